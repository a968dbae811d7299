import { useNavigate } from 'react-router-dom';
import { Pencil, Trash2 } from 'lucide-react';
import { formatMoney, progressPercent, projectStatusOf, type Progress, type ProjectRow } from '../records';
import { InitialBadge, ModuleButtons, ProgressBar, TypeChip } from './badges';
import { shortDay } from './figures';

export interface ProjectTableRow {
  project: ProjectRow;
  clientName: string | null;
  progress: Progress | undefined;
}

function TasksRing({ progress }: { progress: Progress }) {
  const percent = progressPercent(progress) ?? 0;
  const pending = progress.total - progress.done;
  const r = 9;
  const c = 2 * Math.PI * r;
  return (
    <span
      className="inline-flex items-center gap-2"
      title={`${pending} pendientes, ${progress.done}/${progress.total} completadas`}
    >
      <svg width="24" height="24" viewBox="0 0 24 24" aria-hidden>
        <circle cx="12" cy="12" r={r} fill="none" strokeWidth="3" className="stroke-skeleton" />
        <circle
          cx="12"
          cy="12"
          r={r}
          fill="none"
          strokeWidth="3"
          stroke={percent >= 100 ? 'var(--vm-success)' : '#2563eb'}
          strokeDasharray={`${(percent / 100) * c} ${c}`}
          strokeLinecap="round"
          transform="rotate(-90 12 12)"
        />
      </svg>
      <span className="text-sm font-medium text-ink">{pending}</span>
    </span>
  );
}

export function ProjectTable({
  rows,
  isManager,
  canSeeBudget,
  onEdit,
  onDelete,
}: {
  rows: ProjectTableRow[];
  isManager: boolean;
  canSeeBudget: boolean;
  onEdit: (project: ProjectRow) => void;
  onDelete: (project: ProjectRow) => void;
}) {
  const navigate = useNavigate();
  const head = 'px-4 py-2.5 text-left text-[11px] font-semibold uppercase tracking-wide text-muted';
  return (
    <div className="overflow-x-auto rounded-2xl border border-line bg-panel">
      <table className="w-full text-sm">
        <thead className="border-b border-line">
          <tr>
            <th className={head}>Proyecto</th>
            <th className={head}>Cliente</th>
            <th className={head}>Avance</th>
            <th className={head}>Tareas</th>
            <th className={head}>Entrega</th>
            {canSeeBudget && <th className={head}>Presupuesto</th>}
            {isManager && <th className={head} aria-label="Acciones" />}
          </tr>
        </thead>
        <tbody>
          {rows.map(({ project, clientName, progress }) => {
            const percent = progress ? (progressPercent(progress) ?? 0) : 0;
            return (
              <tr
                key={project.id}
                data-testid="project-row"
                onClick={() => navigate(`/proyectos/${project.id}`)}
                className="cursor-pointer border-b border-line last:border-0 hover:bg-surface"
              >
                <td className="px-4 py-3">
                  <div className="flex items-center gap-3">
                    <InitialBadge name={project.name} type={project.type} size="sm" />
                    <div className="flex min-w-0 flex-col gap-1">
                      <span className="truncate font-medium text-ink">{project.name}</span>
                      <div className="flex items-center gap-2">
                        <TypeChip type={project.type} />
                        <ModuleButtons project={project} />
                      </div>
                    </div>
                  </div>
                </td>
                <td className="px-4 py-3 text-ink">{clientName ?? '—'}</td>
                <td className="px-4 py-3">
                  <div className="flex min-w-32 flex-col gap-1">
                    <div className="flex justify-between text-xs">
                      <span className="text-muted">{projectStatusOf(project.status).label}</span>
                      <span className="font-semibold text-ink">{percent}%</span>
                    </div>
                    <ProgressBar percent={percent} />
                  </div>
                </td>
                <td className="px-4 py-3">{progress ? <TasksRing progress={progress} /> : '—'}</td>
                <td className="px-4 py-3 text-ink">{shortDay(project.due_date) ?? 'Sin fecha'}</td>
                {canSeeBudget && (
                  <td className="px-4 py-3 text-ink">
                    {(project.budget ?? 0) > 0 ? formatMoney(project.budget) : '—'}
                  </td>
                )}
                {isManager && (
                  <td className="px-4 py-3" onClick={(e) => e.stopPropagation()}>
                    <div className="flex justify-end gap-0.5">
                      <button
                        type="button"
                        aria-label="Editar proyecto"
                        title="Editar proyecto"
                        onClick={() => onEdit(project)}
                        className="rounded-lg p-1.5 text-muted hover:bg-panel hover:text-ink"
                      >
                        <Pencil aria-hidden className="h-3.5 w-3.5" />
                      </button>
                      <button
                        type="button"
                        aria-label="Eliminar proyecto"
                        title="Eliminar proyecto"
                        onClick={() => onDelete(project)}
                        className="rounded-lg p-1.5 text-muted hover:bg-red-50 hover:text-red-600"
                      >
                        <Trash2 aria-hidden className="h-3.5 w-3.5" />
                      </button>
                    </div>
                  </td>
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
