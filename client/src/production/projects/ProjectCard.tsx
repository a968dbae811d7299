import { useNavigate } from 'react-router-dom';
import { CalendarDays, DollarSign, Pencil, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import { progressPercent, richTextPlain, type Progress, type ProjectRow } from '../records';
import { InitialBadge, ModuleButtons, ProgressBar, StatusBadge, TypeChip } from './badges';
import { shortDay } from './figures';

export interface ProjectItemProps {
  project: ProjectRow;
  clientName: string | null;
  progress: Progress | undefined;
  isManager: boolean;
  canSeeBudget: boolean;
  onEdit: () => void;
  onDelete: () => void;
}

export function ProjectCard({
  project,
  clientName,
  progress,
  isManager,
  canSeeBudget,
  onEdit,
  onDelete,
}: ProjectItemProps) {
  const navigate = useNavigate();
  const description = richTextPlain(project.description);
  const percent = progress ? progressPercent(progress) : null;
  const open = () => navigate(`/proyectos/${project.id}`);
  return (
    <article
      data-testid="project-card"
      role="link"
      tabIndex={0}
      aria-label={project.name}
      onClick={open}
      onKeyDown={(e) => e.key === 'Enter' && e.target === e.currentTarget && open()}
      className="group flex cursor-pointer flex-col gap-3 rounded-2xl border border-line bg-panel p-4 transition hover:border-brand/40 hover:shadow-md"
    >
      <div className="flex items-start gap-3">
        <InitialBadge name={project.name} type={project.type} />
        <div className="min-w-0 flex-1">
          <h3 className="truncate text-sm font-semibold text-ink">{project.name}</h3>
          <div className="mt-1 flex flex-wrap items-center gap-1.5">
            <TypeChip type={project.type} />
            <StatusBadge status={project.status} />
          </div>
        </div>
        {isManager && (
          <div className="flex gap-0.5" onClick={(e) => e.stopPropagation()}>
            <button
              type="button"
              aria-label="Editar proyecto"
              title="Editar proyecto"
              onClick={onEdit}
              className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
            >
              <Pencil aria-hidden className="h-3.5 w-3.5" />
            </button>
            <button
              type="button"
              aria-label="Eliminar proyecto"
              title="Eliminar proyecto"
              onClick={onDelete}
              className="rounded-lg p-1.5 text-muted hover:bg-red-50 hover:text-red-600"
            >
              <Trash2 aria-hidden className="h-3.5 w-3.5" />
            </button>
          </div>
        )}
      </div>
      {description && <p className="truncate text-xs text-muted">{description}</p>}
      {clientName && <p className="truncate text-xs font-medium text-ink">{clientName}</p>}
      <ModuleButtons project={project} />
      {progress && percent !== null && (
        <div data-testid="project-progress" className="flex flex-col gap-1.5">
          <div className="flex items-center justify-between text-xs">
            <span className="text-muted">Avance</span>
            <span className={clsx('font-semibold', percent >= 100 ? 'text-success' : 'text-ink')}>
              {percent}%
            </span>
          </div>
          <ProgressBar percent={percent} />
          <span className="text-[11px] text-muted">
            {progress.done} de {progress.total} {progress.total === 1 ? 'tarea' : 'tareas'}
          </span>
        </div>
      )}
      <footer className="mt-auto flex items-center justify-between border-t border-line pt-3 text-xs text-muted">
        <span className="flex items-center gap-1">
          <CalendarDays aria-hidden className="h-3.5 w-3.5" />
          {shortDay(project.due_date) ?? 'Sin fecha'}
        </span>
        {canSeeBudget && (project.budget ?? 0) > 0 && (
          <span data-testid="project-budget" className="flex items-center gap-0.5 font-medium text-ink">
            <DollarSign aria-hidden className="h-3.5 w-3.5 text-muted" />
            {(project.budget ?? 0).toLocaleString('en-US', { maximumFractionDigits: 2 })}
          </span>
        )}
      </footer>
    </article>
  );
}

export function ProjectCardPlaceholder() {
  return (
    <div
      aria-hidden
      className="flex animate-pulse flex-col gap-3 rounded-2xl border border-line bg-panel p-4"
    >
      <div className="flex gap-3">
        <div className="h-10 w-10 rounded-xl bg-skeleton" />
        <div className="flex flex-1 flex-col gap-2">
          <div className="h-3 w-2/3 rounded bg-skeleton" />
          <div className="h-3 w-1/3 rounded bg-skeleton" />
        </div>
      </div>
      <div className="h-3 w-full rounded bg-skeleton" />
      <div className="h-3 w-1/2 rounded bg-skeleton" />
      <div className="mt-4 h-3 w-1/3 rounded bg-skeleton" />
    </div>
  );
}
