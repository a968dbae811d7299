import { memo, type MouseEvent } from 'react';
import { Check, Pin, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import confetti from 'canvas-confetti';
import { AvatarStack, textOn } from '../../ui';
import { richTextPlain, UNDEFINED_LABEL_COLOR } from '../records';
import type { BoardMember, BoardProject, BoardTask, LabelDef } from './api';
import { DUE_COLORS, dueLabel } from './dueLabel';
import { isLocalUrl, keyFromPublicUrl, StoredImage } from '../../files';
import { isHost } from '../../host';

/** What every card of a board shares: look-ups and actions, one object per board view. */
export interface CardContext {
  membersById: Map<string, BoardMember>;
  labelsByName: Map<string, LabelDef>;
  projectsById: Map<string, BoardProject>;
  clientNames: Record<string, string>;
  onOpen(task: BoardTask): void;
  onToggleComplete(task: BoardTask): boolean;
  onTogglePin(task: BoardTask): void;
  onDelete(task: BoardTask): void;
  onToggleSubtask(task: BoardTask, subtaskId: string): void;
}

const SHOWN_SUBTASKS = 5;
const SHOWN_LABELS = 6;
const CONFETTI_TICKS = 48; // about 0.8 s at 60 frames a second

/** Local-only cover addresses show a cover on the desktop (from the local copy), none elsewhere. */
export function coverSource(url: string | null | undefined): string | null {
  if (!url || (isLocalUrl(url) && !isHost())) return null;
  return url;
}

function burst(from: HTMLElement) {
  const r = from.getBoundingClientRect();
  void confetti({
    particleCount: 40,
    spread: 70,
    startVelocity: 22,
    ticks: CONFETTI_TICKS,
    scalar: 0.7,
    origin: { x: (r.left + r.width / 2) / window.innerWidth, y: (r.top + r.height / 2) / window.innerHeight },
    disableForReducedMotion: true,
  });
}

const stop = (e: MouseEvent) => e.stopPropagation();

// Due dates take the theme's own red, amber and blue, which read on the card in both themes.
const DUE_CLASS: Record<string, string> = {
  [DUE_COLORS.overdue]: 'text-danger',
  [DUE_COLORS.soon]: 'text-warning',
  [DUE_COLORS.tomorrow]: 'text-brand',
};

const labelStyle = (color: string) => ({ backgroundColor: color, color: textOn(color) });

/** The card's face; memoised so that a drag or a reload redraws only the cards that changed. */
export const CardBody = memo(function CardBody({
  task,
  assigneeIds,
  ctx,
}: {
  task: BoardTask;
  assigneeIds: string[] | undefined;
  ctx: CardContext;
}) {
  const cover = coverSource(task.cover_url);
  const description = task.description ? richTextPlain(task.description) : '';
  const pending = task.subtasks.filter((s) => !s.completed);
  const done = task.subtasks.length - pending.length;
  const labels = task.labels ?? [];
  const due = dueLabel(task.start_date, task.due_date);
  const project = task.project_id ? ctx.projectsById.get(task.project_id) : undefined;
  const clientName = task.client_id ? ctx.clientNames[task.client_id] : undefined;
  const assignees = (assigneeIds ?? [])
    .map((id) => ctx.membersById.get(id))
    .filter((m): m is BoardMember => !!m);

  return (
    <div className="rounded-xl border border-line bg-panel text-ink shadow-sm">
      {cover && (
        <StoredImage
          src={cover}
          storageKey={keyFromPublicUrl(cover)}
          loading="lazy"
          className="h-28 w-full rounded-t-xl object-cover"
          draggable={false}
        />
      )}
      <div className="space-y-2 p-2.5">
        <div className="flex items-start gap-2">
          <button
            type="button"
            aria-label={task.completed ? 'Marcar pendiente' : 'Completar'}
            aria-pressed={task.completed}
            onClick={(e) => {
              e.stopPropagation();
              const target = e.currentTarget;
              if (ctx.onToggleComplete(task)) burst(target);
            }}
            className={clsx(
              'mt-0.5 flex h-4.5 w-4.5 shrink-0 items-center justify-center rounded-full border-2',
              task.completed
                ? 'border-[#22c55e] bg-[#22c55e] text-white'
                : 'border-slate-300 hover:border-[#22c55e]',
            )}
          >
            {task.completed && <Check aria-hidden className="h-3 w-3" strokeWidth={3} />}
          </button>
          <p
            data-testid="card-title"
            className={clsx(
              'min-w-0 flex-1 break-words text-sm font-medium leading-snug',
              task.completed && 'text-muted line-through',
            )}
          >
            {task.title}
          </p>
          <button
            type="button"
            title={task.pinned ? 'Quitar fijado' : 'Fijar arriba'}
            aria-label={task.pinned ? 'Quitar fijado' : 'Fijar arriba'}
            onClick={(e) => {
              e.stopPropagation();
              ctx.onTogglePin(task);
            }}
            className={clsx(
              'shrink-0 rounded p-0.5',
              task.pinned ? 'text-brand' : 'text-muted hover:text-ink',
            )}
          >
            <Pin aria-hidden className="h-3.5 w-3.5" fill={task.pinned ? 'currentColor' : 'none'} />
          </button>
          <button
            type="button"
            aria-label="Eliminar tarjeta"
            title="Eliminar"
            onClick={(e) => {
              e.stopPropagation();
              ctx.onDelete(task);
            }}
            className="shrink-0 rounded p-0.5 text-muted hover:text-red-600"
          >
            <Trash2 aria-hidden className="h-3.5 w-3.5" />
          </button>
        </div>

        {description && <p className="truncate text-xs text-muted">{description}</p>}

        {task.subtasks.length > 0 && (
          <div className="space-y-1" onClick={stop}>
            <p className="text-[11px] font-medium text-muted">
              {done}/{task.subtasks.length}
            </p>
            {pending.slice(0, SHOWN_SUBTASKS).map((s) => (
              <button
                key={s.id}
                type="button"
                onClick={() => ctx.onToggleSubtask(task, s.id)}
                className="flex w-full items-center gap-1.5 rounded text-left text-xs text-ink hover:bg-surface"
              >
                <span className="h-3 w-3 shrink-0 rounded border border-slate-400" />
                <span className="truncate">{s.title}</span>
              </button>
            ))}
            {pending.length > SHOWN_SUBTASKS && (
              <p className="text-[11px] text-muted">+{pending.length - SHOWN_SUBTASKS} más</p>
            )}
          </div>
        )}

        {labels.length > 0 && (
          <div className="flex flex-wrap gap-1">
            {labels.slice(0, SHOWN_LABELS).map((name) => (
              <span
                key={name}
                className="rounded-md px-1.5 py-0.5 text-[10px] font-semibold"
                style={labelStyle(ctx.labelsByName.get(name)?.color ?? UNDEFINED_LABEL_COLOR)}
              >
                {name}
              </span>
            ))}
            {labels.length > SHOWN_LABELS && (
              <span className="px-1 text-[10px] text-muted">+{labels.length - SHOWN_LABELS} más</span>
            )}
          </div>
        )}

        {(task.client_approved || due || task.completed) && (
          <div className="flex flex-wrap items-center gap-1.5 text-[11px]">
            {task.client_approved && (
              <span className="rounded-md bg-emerald-100 px-1.5 py-0.5 font-medium text-emerald-800">
                Aprobada por cliente
              </span>
            )}
            {due && (
              <span className={clsx('font-medium', DUE_CLASS[due.color] ?? 'text-muted')}>{due.text}</span>
            )}
            {task.completed && (
              <span className="rounded-md bg-green-100 px-1.5 py-0.5 font-medium text-green-800">
                Completada
              </span>
            )}
          </div>
        )}

        {(project || assignees.length > 0) && (
          <div className="flex items-center justify-between gap-2" onClick={stop}>
            <span className="truncate text-[11px] text-muted">
              {project ? project.name + (clientName ? ` · ${clientName}` : '') : ''}
            </span>
            {assignees.length > 0 && <AvatarStack members={assignees} size={22} />}
          </div>
        )}
      </div>
    </div>
  );
});
