import type { KeyboardEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import clsx from 'clsx';
import { CalendarDays, Check, ExternalLink, ListChecks } from 'lucide-react';
import { AvatarStack, type Member } from '../../ui';
import type { Progress } from '../records';
import type { DashboardTask } from './api';
import { taskDateText } from './text';

/** Labels without a definition (or one without colour) are drawn in stone grey. */
const LABEL_FALLBACK = '#78716c';

export interface TaskRowProps {
  task: DashboardTask;
  today: string;
  projectName?: string;
  clientName?: string;
  labelColors: ReadonlyMap<string, string | null>;
  subtasks?: Progress;
  assignees: Member[];
  onToggle(task: DashboardTask): void;
  onOpen(task: DashboardTask): void;
}

export function TaskRow({
  task,
  today,
  projectName,
  clientName,
  labelColors,
  subtasks,
  assignees,
  onToggle,
  onOpen,
}: TaskRowProps) {
  const navigate = useNavigate();
  const overdue = !task.completed && !!task.due_date && task.due_date.slice(0, 10) < today;
  const dateText = taskDateText(task.start_date, task.due_date);
  const meta = [projectName, clientName].filter(Boolean).join(' · ');
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && e.target === e.currentTarget) onOpen(task);
  };
  return (
    <div
      role="group"
      tabIndex={0}
      data-testid="dashboard-task"
      aria-label={task.title}
      onClick={() => onOpen(task)}
      onKeyDown={onKeyDown}
      className="group flex cursor-pointer items-center gap-3 rounded-xl px-2 py-2 hover:bg-surface focus-visible:outline focus-visible:outline-2 focus-visible:outline-brand"
    >
      <button
        type="button"
        aria-label={task.completed ? 'Marcar pendiente' : 'Completar'}
        title={task.completed ? 'Marcar pendiente' : 'Completar'}
        onClick={(e) => {
          e.stopPropagation();
          onToggle(task);
        }}
        onKeyDown={(e) => e.stopPropagation()}
        className={clsx(
          'flex h-5 w-5 shrink-0 items-center justify-center rounded-full border-2',
          task.completed
            ? 'border-[#22c55e] bg-[#22c55e] text-white'
            : 'border-slate-300 dark:border-slate-600',
        )}
      >
        {task.completed && <Check aria-hidden className="h-3 w-3" strokeWidth={3} />}
      </button>
      <div className="min-w-0 flex-1">
        <p className={clsx('truncate text-sm text-ink', task.completed && 'text-muted line-through')}>
          {task.title}
        </p>
        <div className="flex flex-wrap items-center gap-1.5 text-xs text-muted">
          {meta && <span className="truncate">{meta}</span>}
          {task.labels.slice(0, 3).map((name) => {
            const color = labelColors.get(name) || LABEL_FALLBACK;
            return (
              <span
                key={name}
                className="rounded-md px-1.5 py-px text-[11px] font-medium"
                style={{ color, backgroundColor: `${color}1f` }}
              >
                {name}
              </span>
            );
          })}
          {subtasks && subtasks.total > 0 && (
            <span className="flex items-center gap-0.5">
              <ListChecks aria-hidden className="h-3 w-3" />
              {subtasks.done}/{subtasks.total}
            </span>
          )}
        </div>
      </div>
      {dateText && (
        <span
          data-testid="task-date"
          className={clsx('flex shrink-0 items-center gap-1 text-xs', overdue ? 'text-danger' : 'text-muted')}
        >
          <CalendarDays aria-hidden className="h-3.5 w-3.5" />
          {dateText}
        </span>
      )}
      {assignees.length > 0 && <AvatarStack members={assignees} max={3} size={22} />}
      <button
        type="button"
        aria-label={task.project_id ? 'Abrir proyecto' : 'Abrir en tablero'}
        title={task.project_id ? 'Abrir proyecto' : 'Abrir en tablero'}
        onClick={(e) => {
          e.stopPropagation();
          navigate(task.project_id ? `/proyectos/${task.project_id}` : '/tareas');
        }}
        onKeyDown={(e) => e.stopPropagation()}
        className="shrink-0 rounded-lg p-1 text-muted hover:bg-panel hover:text-ink"
      >
        <ExternalLink aria-hidden className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}
