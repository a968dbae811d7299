import { memo, useEffect, useState } from 'react';
import { Check, Plus, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import { backend } from '../../core/backend/client';
import { useToast } from '../../core/toast/ToastProvider';
import { deleteSubtask, insertSubtask, loadSubtasks, updateSubtask, type Subtask } from './api';
import { nextSubtaskPosition, subtaskProgress, toggleSubtask } from './subtasks';
import { InlineEdit } from './InlineEdit';

/** "Subtareas": written at once; a failed write shows an error and reloads the list. */
export const SubtaskList = memo(function SubtaskList({
  taskId,
  companyId,
  onWritten,
}: {
  taskId: string;
  companyId: string | null;
  onWritten: () => void;
}) {
  const { toast } = useToast();
  const [list, setList] = useState<Subtask[]>([]);
  const [adding, setAdding] = useState(false);
  const [typed, setTyped] = useState('');
  const [editing, setEditing] = useState<string | null>(null);

  const reload = () =>
    loadSubtasks(backend(), taskId).then(setList, (e: unknown) => console.error('Error al leer subtareas:', e));
  useEffect(() => {
    void reload();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [taskId]);

  const written = async (work: Promise<unknown>) => {
    onWritten();
    if (await work) {
      toast('No se pudo guardar la subtarea.', 'error');
      await reload();
    }
  };

  const add = async () => {
    const title = typed.trim();
    if (!title || !companyId) return;
    setTyped('');
    onWritten();
    const row = await insertSubtask(backend(), {
      company_id: companyId,
      task_id: taskId,
      title,
      position: nextSubtaskPosition(list),
    });
    if (row) setList((l) => [...l, row]);
    else {
      toast('No se pudo añadir la subtarea.', 'error');
      await reload();
    }
  };

  const progress = subtaskProgress(list);
  return (
    <section className="space-y-2">
      <div className="flex items-center gap-3">
        <h3 className="text-xs font-semibold uppercase tracking-wide text-muted">Subtareas</h3>
        {progress.total > 0 && (
          <>
            <span className="text-xs text-muted">
              {progress.done}/{progress.total}
            </span>
            <div className="h-1.5 flex-1 overflow-hidden rounded-full bg-surface" role="progressbar" aria-label="Subtareas" aria-valuenow={progress.percent}>
              <div
                className={clsx('h-full rounded-full', progress.percent === 100 ? 'bg-green-500' : 'bg-brand')}
                style={{ width: `${progress.percent}%` }}
              />
            </div>
          </>
        )}
      </div>
      <ul className="space-y-1">
        {list.map((s) => (
          <li key={s.id} data-testid="subtask" className="group flex items-center gap-2 rounded-lg px-1 py-0.5 hover:bg-surface">
            <button
              type="button"
              role="checkbox"
              aria-checked={s.completed}
              aria-label={s.title}
              onClick={() => {
                setList(toggleSubtask(list, s.id));
                void written(updateSubtask(backend(), s.id, { completed: !s.completed }));
              }}
              className={clsx(
                'flex h-4 w-4 shrink-0 items-center justify-center rounded border',
                s.completed ? 'border-green-500 bg-green-500 text-white' : 'border-line text-transparent',
              )}
            >
              <Check aria-hidden className="h-3 w-3" />
            </button>
            {editing === s.id ? (
              <InlineEdit
                value={s.title}
                label="Título de la subtarea"
                onDone={() => setEditing(null)}
                onSave={(title) => {
                  setList((l) => l.map((x) => (x.id === s.id ? { ...x, title } : x)));
                  void written(updateSubtask(backend(), s.id, { title }));
                }}
              />
            ) : (
              <span
                className={clsx('flex-1 text-sm', s.completed ? 'text-muted line-through' : 'cursor-text')}
                onClick={() => !s.completed && setEditing(s.id)}
              >
                {s.title}
              </span>
            )}
            <button
              type="button"
              aria-label={`Eliminar ${s.title}`}
              onClick={() => {
                setList((l) => l.filter((x) => x.id !== s.id));
                void written(deleteSubtask(backend(), s.id));
              }}
              className="rounded p-0.5 text-muted opacity-0 hover:text-red-600 dark:hover:text-red-400 group-hover:opacity-100 focus:opacity-100"
            >
              <Trash2 aria-hidden className="h-3.5 w-3.5" />
            </button>
          </li>
        ))}
      </ul>
      {adding ? (
        <div className="flex gap-1.5">
          <input
            autoFocus
            data-own-escape
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
            placeholder="Nueva subtarea y Enter…"
            aria-label="Nueva subtarea y Enter…"
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                void add();
              }
              if (e.key === 'Escape') {
                e.stopPropagation();
                e.preventDefault();
                setTyped('');
                setAdding(false);
              }
            }}
            onBlur={() => !typed.trim() && setAdding(false)}
            className="min-w-0 flex-1 rounded-lg border border-line bg-panel px-2 py-1 text-sm"
          />
          <button
            type="button"
            aria-label="Añadir subtarea"
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => void add()}
            className="rounded-lg bg-brand px-2 text-white"
          >
            <Plus aria-hidden className="h-4 w-4" />
          </button>
        </div>
      ) : (
        <button type="button" onClick={() => setAdding(true)} className="inline-flex items-center gap-1 text-sm text-muted hover:text-ink">
          <Plus aria-hidden className="h-4 w-4" />
          Agregar nueva subtarea
        </button>
      )}
    </section>
  );
});
