import { useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import {
  DndContext,
  KeyboardSensor,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
  type DragEndEvent,
} from '@dnd-kit/core';
import {
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
  verticalListSortingStrategy,
} from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { Check, GripVertical, ListChecks, Sparkles, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import { backend, type Backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { useToast } from '../../core/toast/ToastProvider';
import { PHASE_PALETTE, type ProjectPhaseRow } from '../records';
import { savePhases } from './api';
import { Dialog, buttonClass } from '../../ui';
import { PhaseIcon } from './phaseIcons';
import {
  addEntry,
  catalogueGroups,
  moveRow,
  removeRow,
  rowsFromPhases,
  suggestedRows,
  updateRow,
  type EditorRow,
} from './phases';

type Row = EditorRow & { uid: string };

const GROUPS = catalogueGroups();

export interface PhaseEditorProps {
  phases: readonly ProjectPhaseRow[];
  projectId: string;
  companyId: string;
  projectType: string;
  onClose: () => void;
  onSaved?: () => void;
  client?: Backend;
}

function SortableRow({
  row,
  onRename,
  onColor,
  onRemove,
}: {
  row: Row;
  onRename: (title: string) => void;
  onColor: (color: string) => void;
  onRemove: () => void;
}) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } =
    useSortable({
      id: row.uid,
    });
  const [editing, setEditing] = useState(false);
  const [palette, setPalette] = useState(false);
  return (
    <li
      ref={setNodeRef}
      data-testid="phase-row"
      style={{ transform: CSS.Transform.toString(transform), transition }}
      className={clsx(
        'relative flex items-center gap-2 rounded-xl border border-line bg-panel px-2 py-2',
        isDragging && 'z-10 shadow-lg',
      )}
    >
      <button
        type="button"
        ref={setActivatorNodeRef}
        aria-label="Arrastrar para reordenar"
        className="cursor-grab touch-none rounded p-1 text-muted hover:text-ink"
        {...attributes}
        {...listeners}
      >
        <GripVertical aria-hidden className="h-4 w-4" />
      </button>
      <span
        className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg"
        style={{ backgroundColor: `${row.color}1f`, color: row.color }}
      >
        <PhaseIcon icon={row.key} className="h-4 w-4" />
      </span>
      {editing ? (
        <input
          autoFocus
          aria-label="Nombre de la fase"
          value={row.title}
          onChange={(e) => onRename(e.target.value)}
          onBlur={() => setEditing(false)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === 'Escape') {
              // Escape ends the editing here; it must not close the whole dialog.
              e.preventDefault();
              e.stopPropagation();
              setEditing(false);
            }
          }}
          className="min-w-0 flex-1 rounded-lg border border-brand bg-panel px-2 py-1 text-sm text-ink focus:outline-none"
        />
      ) : (
        <button
          type="button"
          onClick={() => setEditing(true)}
          className="min-w-0 flex-1 truncate rounded-lg px-2 py-1 text-left text-sm text-ink hover:bg-surface"
        >
          {row.title}
        </button>
      )}
      <button
        type="button"
        title="Cambiar color"
        aria-label="Cambiar color"
        aria-expanded={palette}
        onClick={() => setPalette((p) => !p)}
        className="rounded-lg p-1.5 hover:bg-surface"
      >
        <span className="block h-4 w-4 rounded-full" style={{ backgroundColor: row.color }} />
      </button>
      <button
        type="button"
        title="Eliminar fase"
        aria-label="Eliminar fase"
        onClick={onRemove}
        className="rounded-lg p-1.5 text-muted hover:bg-red-50 hover:text-red-600"
      >
        <Trash2 aria-hidden className="h-4 w-4" />
      </button>
      {palette && (
        <div
          role="listbox"
          aria-label="Cambiar color"
          className="absolute right-10 top-full z-20 mt-1 grid grid-cols-5 gap-1.5 rounded-xl border border-line bg-panel p-2 shadow-lg"
        >
          {PHASE_PALETTE.map((p) => (
            <button
              key={p.color}
              type="button"
              role="option"
              aria-selected={p.color === row.color}
              title={p.label}
              aria-label={p.label}
              onClick={() => {
                onColor(p.color);
                setPalette(false);
              }}
              className={clsx(
                'h-6 w-6 rounded-full',
                p.color === row.color && 'ring-2 ring-offset-2 ring-offset-panel',
              )}
              style={{ backgroundColor: p.color, ['--tw-ring-color' as string]: p.color }}
            />
          ))}
        </div>
      )}
    </li>
  );
}

/**
 * Edits a project's phases as a list, saved in one step: a save that fails keeps the dialog open
 * with the list as it was, and the stored phases unchanged.
 */
export function PhaseEditor({
  phases,
  projectId,
  projectType,
  onClose,
  onSaved,
  client = backend(),
}: PhaseEditorProps) {
  const queryClient = useQueryClient();
  const { toast } = useToast();
  const serial = useRef(0);
  // Rows keep a local id for dragging; stored phases and new rows alike.
  const withUid = (list: (EditorRow | Row)[]): Row[] =>
    list.map((r) => ('uid' in r ? r : { ...r, uid: `row-${(serial.current += 1)}` }));
  const [rows, setRows] = useState<Row[]>(() => withUid(rowsFromPhases(phases)));
  // What the editor started from: the save deletes only these, and is refused when the stored
  // phases have changed since.
  const [loaded] = useState(() => phases.map((p) => p.id));
  const [group, setGroup] = useState<string>(GROUPS[0].group);
  const [saving, setSaving] = useState(false);

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    setRows((list) =>
      moveRow(
        list,
        list.findIndex((r) => r.uid === active.id),
        list.findIndex((r) => r.uid === over.id),
      ),
    );
  };

  const save = async () => {
    setSaving(true);
    const failed = await savePhases(client, projectId, rows, loaded);
    setSaving(false);
    if (failed) {
      toast(failed.message ? `No se pudo guardar las fases. ${failed.message}` : 'No se pudo guardar las fases.', 'error');
      return;
    }
    await queryClient.invalidateQueries({ queryKey: cacheKeys.phases(projectId) });
    onSaved?.();
    onClose();
  };

  const entries = GROUPS.find((g) => g.group === group)?.entries ?? [];

  return (
    <Dialog
      open
      wide
      onClose={onClose}
      title="Gestionar fases"
      subtitle="Añade, reordena o elimina las etapas del proyecto"
      headerActions={
        <button
          type="button"
          className={clsx(buttonClass.secondary, 'py-1.5')}
          onClick={() => setRows(withUid(suggestedRows(projectType)))}
        >
          <Sparkles aria-hidden className="h-4 w-4" />
          Plantilla sugerida
        </button>
      }
      footer={
        <>
          <span className="flex-1 text-sm text-muted" data-testid="phase-count">
            {rows.length} {rows.length === 1 ? 'fase' : 'fases'}
          </span>
          <button type="button" className={buttonClass.secondary} onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className={buttonClass.primary} disabled={saving} onClick={() => void save()}>
            {saving ? 'Guardando…' : 'Guardar fases'}
          </button>
        </>
      }
    >
      <div className="grid min-h-80 gap-5 md:grid-cols-[minmax(0,5fr)_minmax(0,7fr)]">
        <div className="flex flex-col gap-3">
          <div role="tablist" aria-label="Catálogo de fases" className="flex flex-wrap gap-1">
            {GROUPS.map((g) => (
              <button
                key={g.group}
                type="button"
                role="tab"
                aria-selected={g.group === group}
                onClick={() => setGroup(g.group)}
                className={clsx(
                  'rounded-lg px-2.5 py-1 text-xs font-medium',
                  g.group === group ? 'bg-brand/10 text-brand' : 'text-muted hover:text-ink',
                )}
              >
                {g.group}
              </button>
            ))}
          </div>
          <div role="tabpanel" className="flex flex-col gap-1.5">
            {entries.map((entry) => {
              const taken = rows.some((r) => r.key === entry.key);
              return (
                <button
                  key={entry.key}
                  type="button"
                  disabled={taken}
                  title={taken ? 'Ya en la lista' : `Añadir "${entry.label}"`}
                  onClick={() => setRows((list) => withUid(addEntry(list, entry.key)))}
                  className={clsx(
                    'flex items-center gap-2 rounded-xl border border-line px-3 py-2 text-left text-sm',
                    taken ? 'cursor-default opacity-60' : 'hover:border-brand/50 hover:bg-surface',
                  )}
                >
                  <span
                    className="flex h-7 w-7 items-center justify-center rounded-lg"
                    style={{ backgroundColor: `${entry.color}1f`, color: entry.color }}
                  >
                    <PhaseIcon icon={entry.key} className="h-3.5 w-3.5" />
                  </span>
                  <span className="flex-1 text-ink">{entry.label}</span>
                  {taken && <Check aria-hidden className="h-4 w-4 text-success" />}
                </button>
              );
            })}
          </div>
        </div>
        <div className="flex flex-col">
          {rows.length === 0 ? (
            <div className="flex flex-1 flex-col items-center justify-center gap-1 rounded-xl border border-dashed border-line p-6 text-center">
              <ListChecks aria-hidden className="mb-1 h-6 w-6 text-muted" />
              <p className="text-sm font-semibold text-ink">Sin fases</p>
              <p className="text-xs text-muted">Selecciona etapas del panel izquierdo</p>
              <p className="text-xs text-muted">o usa la plantilla sugerida.</p>
            </div>
          ) : (
            <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
              <SortableContext items={rows.map((r) => r.uid)} strategy={verticalListSortingStrategy}>
                <ol className="flex flex-col gap-2">
                  {rows.map((row, index) => (
                    <SortableRow
                      key={row.uid}
                      row={row}
                      onRename={(title) => setRows((list) => updateRow(list, index, { title }))}
                      onColor={(color) => setRows((list) => updateRow(list, index, { color }))}
                      onRemove={() => setRows((list) => removeRow(list, index))}
                    />
                  ))}
                </ol>
              </SortableContext>
            </DndContext>
          )}
        </div>
      </div>
    </Dialog>
  );
}
