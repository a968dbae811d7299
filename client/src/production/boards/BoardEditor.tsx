import { useEffect, useState } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { Check, X } from 'lucide-react';
import clsx from 'clsx';
import { backend, type Backend } from '../../core/backend/client';
import { useToast } from '../../core/toast/ToastProvider';
import {
  BOARD_BACKGROUNDS,
  BOARD_COLORS,
  BOARD_ICONS,
  boardBackgroundOf,
  boardIconOf,
  COLUMN_TEMPLATES,
  DEFAULT_BOARD_COLOR,
} from '../records';
import type { WriteResult } from '../../core/backend/write';
import { useReturnFocus } from '../../ui';
import * as api from './api';
import { BOARD_ICON_COMPONENTS } from './boardIcons';

export const DESCRIPTION_MAX = 120;

export interface EditedBoard {
  id: string;
  name: string | null;
  description: string | null;
  icon: string;
  color: string;
  bg: string;
  project_id: string | null;
}

export interface BoardEditorProps {
  /** null: closed; "new": a new board; otherwise the board being edited. */
  board: EditedBoard | 'new' | null;
  companyId: string;
  onClose(): void;
  /** After a successful save; `created` is the new board's id for a new board. */
  onSaved(created: string | null): void;
  client?: Backend;
}

const label = 'block pb-1.5 text-xs font-semibold text-ink';

export function BoardEditor({ board, companyId, onClose, onSaved, client = backend() }: BoardEditorProps) {
  const returnFocus = useReturnFocus(board !== null);
  return (
    <Dialog.Root open={board !== null} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-slate-900/40" />
        <Dialog.Content
          aria-describedby={undefined}
          onCloseAutoFocus={returnFocus.onCloseAutoFocus}
          className="fixed left-1/2 top-1/2 z-50 flex max-h-[90vh] w-[calc(100vw-2rem)] max-w-2xl -translate-x-1/2 -translate-y-1/2 flex-col rounded-2xl border border-line bg-panel shadow-2xl"
        >
          {board !== null && (
            <EditorForm
              key={board === 'new' ? 'new' : board.id}
              board={board}
              companyId={companyId}
              onClose={onClose}
              onSaved={onSaved}
              client={client}
            />
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function EditorForm({
  board,
  companyId,
  onClose,
  onSaved,
  client,
}: Omit<BoardEditorProps, 'board' | 'client'> & { board: EditedBoard | 'new'; client: Backend }) {
  const { toast } = useToast();
  const editing = board !== 'new' ? board : null;
  const [name, setName] = useState(editing?.name ?? '');
  const [description, setDescription] = useState(editing?.description ?? '');
  const [icon, setIcon] = useState(boardIconOf(editing?.icon));
  const [color, setColor] = useState(editing?.color ?? DEFAULT_BOARD_COLOR);
  const [bg, setBg] = useState(boardBackgroundOf(editing?.bg).key);
  const [projectId, setProjectId] = useState<string | null>(editing?.project_id ?? null);
  const [template, setTemplate] = useState('basico');
  const [projects, setProjects] = useState<{ id: string; name: string }[]>([]);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void api.loadProjectChoices(client, companyId).then((p) => live && setProjects(p));
    return () => {
      live = false;
    };
  }, [client, companyId]);

  const Icon = BOARD_ICON_COMPONENTS[icon];
  const canSave = !saving && name.trim() !== '';

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    setError(null);
    const fields: api.BoardFields = {
      name: name.trim(),
      description: description.trim() || null,
      icon,
      color,
      bg,
      project_id: projectId,
    };
    let failure: WriteResult;
    let created: string | null = null;
    if (editing) {
      failure = await api.updateBoard(client, editing.id, fields);
    } else {
      const columns = COLUMN_TEMPLATES.find((t) => t.key === template)?.columns ?? [];
      const result = await api.createBoard(client, companyId, fields, columns);
      failure = result.error;
      created = result.id;
    }
    setSaving(false);
    if (failure) {
      const message = failure.message || 'Error desconocido';
      console.error('Error al guardar el tablero:', message);
      setError(message);
      toast(message, 'error');
      return;
    }
    if (!editing) toast('Tablero creado', 'success');
    onSaved(created);
  };

  return (
    <>
      <header className="flex items-center gap-3 border-b border-line px-6 py-4">
        <span
          className="flex h-9 w-9 items-center justify-center rounded-xl"
          style={{ backgroundColor: `${color}1f`, color }}
        >
          <Icon aria-hidden className="h-5 w-5" />
        </span>
        <Dialog.Title className="flex-1 text-lg font-semibold text-ink">
          {editing ? 'Editar tablero' : 'Nuevo tablero'}
        </Dialog.Title>
        <Dialog.Close
          aria-label="Cerrar"
          className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
        >
          <X aria-hidden className="h-4 w-4" />
        </Dialog.Close>
      </header>

      <div className="min-h-0 flex-1 space-y-5 overflow-auto px-6 py-5">
        <div>
          <label className={label} htmlFor="board-name">
            Nombre *
          </label>
          <input
            id="board-name"
            autoFocus
            value={name}
            placeholder="Ej: Campaña verano"
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                void save();
              }
            }}
            className="w-full rounded-xl border border-line bg-panel px-3 py-2 text-sm text-ink outline-none focus:border-brand"
          />
        </div>
        <div>
          <label className={label} htmlFor="board-description">
            Descripción corta
          </label>
          <input
            id="board-description"
            value={description}
            maxLength={DESCRIPTION_MAX}
            placeholder="Una línea sobre el tablero (opcional)"
            onChange={(e) => setDescription(e.target.value.slice(0, DESCRIPTION_MAX))}
            className="w-full rounded-xl border border-line bg-panel px-3 py-2 text-sm text-ink outline-none focus:border-brand"
          />
        </div>

        <fieldset>
          <legend className={label}>Icono</legend>
          <div className="grid grid-cols-14 gap-1">
            {BOARD_ICONS.map((key) => {
              const Choice = BOARD_ICON_COMPONENTS[key];
              return (
                <button
                  key={key}
                  type="button"
                  aria-label={key}
                  aria-pressed={icon === key}
                  onClick={() => setIcon(key)}
                  className={clsx(
                    'flex h-8 w-8 items-center justify-center rounded-lg border',
                    icon === key ? 'border-current' : 'border-transparent text-muted hover:bg-surface',
                  )}
                  style={icon === key ? { color } : undefined}
                >
                  <Choice aria-hidden className="h-4 w-4" />
                </button>
              );
            })}
          </div>
        </fieldset>

        <fieldset>
          <legend className={label}>Color</legend>
          <div className="flex flex-wrap gap-1.5">
            {BOARD_COLORS.map((c) => (
              <button
                key={c}
                type="button"
                title={c}
                aria-label={c}
                aria-pressed={color === c}
                onClick={() => setColor(c)}
                className={clsx(
                  'flex h-7 w-7 items-center justify-center rounded-full text-white',
                  color === c && 'ring-2 ring-ink ring-offset-2 ring-offset-panel',
                )}
                style={{ backgroundColor: c }}
              >
                {color === c && <Check aria-hidden className="h-3.5 w-3.5" />}
              </button>
            ))}
          </div>
        </fieldset>

        <fieldset>
          <legend className={label}>Fondo del tablero</legend>
          <div className="grid grid-cols-6 gap-1.5">
            {BOARD_BACKGROUNDS.map((b) => (
              <button
                key={b.key}
                type="button"
                aria-pressed={bg === b.key}
                onClick={() => setBg(b.key)}
                className={clsx(
                  'flex h-11 items-end rounded-lg border p-1 text-left text-[10px] font-medium',
                  b.dark ? 'text-white' : 'text-slate-700',
                  bg === b.key ? 'border-brand ring-2 ring-brand' : 'border-line',
                )}
                style={{ background: b.paint }}
              >
                {b.label}
              </button>
            ))}
          </div>
        </fieldset>

        <div>
          <label className={label} htmlFor="board-project">
            Proyecto asociado (opcional)
          </label>
          <select
            id="board-project"
            value={projectId ?? ''}
            onChange={(e) => setProjectId(e.target.value || null)}
            className="w-full rounded-xl border border-line bg-panel px-3 py-2 text-sm text-ink"
          >
            <option value="">Sin proyecto</option>
            {projects.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </div>

        {!editing && (
          <fieldset>
            <legend className={label}>Columnas iniciales</legend>
            <div className="grid grid-cols-2 gap-2">
              {COLUMN_TEMPLATES.map((t) => (
                <button
                  key={t.key}
                  type="button"
                  aria-pressed={template === t.key}
                  onClick={() => setTemplate(t.key)}
                  className={clsx(
                    'rounded-xl border px-3 py-2 text-left',
                    template === t.key ? 'border-brand bg-brand/5' : 'border-line hover:bg-surface',
                  )}
                >
                  <span className="block text-sm font-semibold text-ink">{t.label}</span>
                  <span className="block text-[11px] text-muted">
                    {t.columns.length ? t.columns.map((c) => c.name).join(' · ') : 'Sin columnas'}
                  </span>
                </button>
              ))}
            </div>
          </fieldset>
        )}

        {error && (
          <p
            role="alert"
            className="rounded-xl bg-red-50 px-3 py-2 text-sm text-red-700 dark:bg-red-950/40 dark:text-red-300"
          >
            {error}
          </p>
        )}
      </div>

      <footer className="flex justify-end gap-2 border-t border-line px-6 py-4">
        <button
          type="button"
          onClick={onClose}
          className="rounded-xl border border-line px-4 py-2 text-sm font-medium text-ink hover:bg-surface"
        >
          Cancelar
        </button>
        <button
          type="button"
          disabled={!canSave}
          onClick={() => void save()}
          className="rounded-xl bg-brand px-4 py-2 text-sm font-medium text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {saving ? 'Guardando…' : editing ? 'Guardar' : 'Crear tablero'}
        </button>
      </footer>
    </>
  );
}
