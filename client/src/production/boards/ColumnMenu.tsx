import { useEffect, useRef } from 'react';
import { Check, MoreHorizontal } from 'lucide-react';
import clsx from 'clsx';
import { COLUMN_COLORS, type ClientRole } from '../records';
import type { BoardColumn, LabelDef } from './api';
import { FloatingButton } from '../../ui';
import type { SortMode } from './ordering';

export const SORT_OPTIONS: { value: SortMode; label: string }[] = [
  { value: 'manual', label: 'Manual' },
  { value: 'prioridad', label: 'Etiqueta prioritaria' },
  { value: 'antiguedad', label: 'Más antiguas' },
];

const ROLE_CHOICES: { value: ClientRole | null; label: string }[] = [
  { value: null, label: 'Sin rol' },
  { value: 'review', label: 'Por aprobar' },
  { value: 'approved', label: 'Aprobadas' },
];

const ROLE_HELP: Record<string, string> = {
  review: 'El cliente ve y aprueba estas tarjetas.',
  approved: 'Aquí llegan las tarjetas que el cliente aprueba.',
  none: "Marca esta columna como 'Por aprobar' o 'Aprobadas'.",
};

export interface ColumnMenuProps {
  column: BoardColumn;
  isManager: boolean;
  sort: SortMode;
  labelFilter: string | null;
  labels: LabelDef[];
  onSort(sort: SortMode): void;
  onLabelFilter(label: string | null): void;
  onManageLabels?: () => void;
  onRole(column: BoardColumn, role: ClientRole | null): void;
  onRename(column: BoardColumn): void;
  onColor(column: BoardColumn, color: string): void;
  onWip(column: BoardColumn, text: string): void;
  onDelete(column: BoardColumn): void;
}

const Heading = ({ children }: { children: string }) => (
  <p className="px-2 pb-1 pt-2 text-[10px] font-semibold uppercase tracking-wide text-muted">{children}</p>
);

function Item({
  selected,
  onClick,
  children,
  danger,
}: {
  selected?: boolean;
  onClick(): void;
  children: string;
  danger?: boolean;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      aria-checked={selected}
      onClick={onClick}
      className={clsx(
        'flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-xs hover:bg-surface',
        selected && 'font-semibold text-brand',
        danger && 'text-danger',
      )}
    >
      <span className="flex-1">{children}</span>
      {selected && <Check aria-hidden className="h-3.5 w-3.5" />}
    </button>
  );
}

/** Written on leaving the field, and also when the menu closes while it holds an unsaved value. */
function WipField({
  column,
  onWip,
}: {
  column: BoardColumn;
  onWip(column: BoardColumn, text: string): void;
}) {
  const pending = useRef<string | null>(null);
  const latest = useRef({ column, onWip });
  latest.current = { column, onWip };
  useEffect(
    () => () => {
      if (pending.current !== null) latest.current.onWip(latest.current.column, pending.current);
    },
    [],
  );
  return (
    <input
      type="number"
      min={0}
      aria-label="Límite (WIP)"
      placeholder="Sin límite"
      defaultValue={column.wip_limit ?? ''}
      onChange={(e) => {
        pending.current = e.currentTarget.value;
      }}
      onBlur={(e) => {
        pending.current = null;
        onWip(column, e.currentTarget.value);
      }}
      className="w-full rounded-lg border border-line bg-panel px-2 py-1 text-xs text-ink"
    />
  );
}

export function ColumnMenu(props: ColumnMenuProps & { dark: boolean }) {
  const { column, isManager } = props;
  const labelsByName = [...props.labels].sort((a, b) => a.name.localeCompare(b.name, 'es'));
  return (
    <FloatingButton
      label="Opciones de la columna"
      className={clsx(
        'rounded p-0.5',
        props.dark ? 'text-white/70 hover:text-white' : 'text-muted hover:text-ink',
      )}
      button={<MoreHorizontal aria-hidden className="h-4 w-4" />}
      panelClassName="w-64"
    >
      {(close) => (
        <div role="menu" aria-label={column.name}>
          {isManager && (
            <>
              <Heading>Portal del cliente</Heading>
              <div className="flex gap-1 px-1">
                {ROLE_CHOICES.map((r) => (
                  <button
                    key={r.label}
                    type="button"
                    aria-pressed={column.client_role === r.value}
                    onClick={() => props.onRole(column, r.value)}
                    className={clsx(
                      'flex-1 rounded-lg border px-1.5 py-1 text-[11px] font-medium',
                      column.client_role === r.value
                        ? 'border-brand bg-brand/10 text-brand'
                        : 'border-line text-ink hover:bg-surface',
                    )}
                  >
                    {r.label}
                  </button>
                ))}
              </div>
              <p className="px-2 pb-1 pt-1.5 text-[11px] text-muted">
                {ROLE_HELP[column.client_role ?? 'none']}
              </p>
            </>
          )}

          <Heading>Ordenar</Heading>
          {SORT_OPTIONS.map((o) => (
            <Item
              key={o.value}
              selected={props.sort === o.value}
              onClick={() => {
                props.onSort(o.value);
                close();
              }}
            >
              {o.label}
            </Item>
          ))}

          <Heading>Filtrar por etiqueta</Heading>
          <Item
            selected={props.labelFilter === null}
            onClick={() => {
              props.onLabelFilter(null);
              close();
            }}
          >
            Todas
          </Item>
          {labelsByName.map((l) => (
            <Item
              key={l.id}
              selected={props.labelFilter === l.name}
              onClick={() => {
                props.onLabelFilter(l.name);
                close();
              }}
            >
              {l.name}
            </Item>
          ))}

          {props.onManageLabels && (
            <div className="mt-1 border-t border-line pt-1">
              <Item
                onClick={() => {
                  close();
                  props.onManageLabels?.();
                }}
              >
                Gestionar etiquetas
              </Item>
            </div>
          )}

          {isManager && (
            <div className="mt-1 border-t border-line pt-1">
              <Item
                onClick={() => {
                  close();
                  props.onRename(column);
                }}
              >
                Renombrar
              </Item>
              <Heading>Color</Heading>
              <div className="flex flex-wrap gap-1.5 px-2 pb-1">
                {COLUMN_COLORS.map((c) => (
                  <button
                    key={c.color}
                    type="button"
                    title={c.label}
                    aria-label={c.label}
                    aria-pressed={column.color === c.color}
                    onClick={() => props.onColor(column, c.color)}
                    className={clsx(
                      'h-5 w-5 rounded-full',
                      column.color === c.color && 'ring-2 ring-ink ring-offset-2 ring-offset-panel',
                    )}
                    style={{ backgroundColor: c.color }}
                  />
                ))}
              </div>
              <Heading>Límite (WIP)</Heading>
              <div className="px-2 pb-1">
                <WipField column={column} onWip={props.onWip} />
              </div>
              <Item
                danger
                onClick={() => {
                  close();
                  props.onDelete(column);
                }}
              >
                Eliminar columna
              </Item>
            </div>
          )}
        </div>
      )}
    </FloatingButton>
  );
}
