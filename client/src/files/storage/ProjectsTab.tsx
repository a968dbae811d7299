import type { ReactNode } from 'react';
import { ChevronRight, Trash2 } from 'lucide-react';
import clsx from 'clsx';
import { FileThumb, StatusBadge } from './parts';
import { formatDate, formatSize, isImage, type Figure, type ProjectGroup, type StorageFile } from './model';

const countWord = (n: number) => `${n} ${n === 1 ? 'archivo' : 'archivos'}`;

export function ProjectsTab({
  groups,
  loose,
  showLoose,
  onShowLoose,
  expanded,
  onExpand,
  isOwner,
  busy,
  onDeleteProject,
  onTrash,
  onPreview,
}: {
  groups: ProjectGroup[];
  loose: Figure & { files: StorageFile[] };
  showLoose: boolean;
  onShowLoose: (on: boolean) => void;
  expanded: ReadonlySet<string>;
  onExpand: (id: string) => void;
  isOwner: boolean;
  busy: boolean;
  onDeleteProject: (group: ProjectGroup) => void;
  onTrash: (file: StorageFile) => void;
  onPreview: (file: StorageFile) => void;
}) {
  const looseShown = showLoose && loose.count > 0;
  const files = (list: StorageFile[], empty: string) =>
    list.length === 0 ? (
      <p className="px-10 py-3 text-sm text-muted">{empty}</p>
    ) : (
      <ul className="divide-y divide-line">
        {list.map((f) => (
          <li key={f.id} className="flex items-center gap-3 py-2 pl-10 pr-3 text-sm" data-testid="project-file">
            <FileThumb file={f} size="sm" onOpen={isImage(f) ? () => onPreview(f) : undefined} />
            <span className="min-w-0 flex-1 truncate text-ink">{f.file_name || 'archivo'}</span>
            <span className="tabular-nums text-muted">{formatSize(f.size_bytes)}</span>
            <button
              type="button"
              title="Enviar a la papelera"
              aria-label={`Enviar a la papelera ${f.file_name ?? ''}`.trim()}
              disabled={busy}
              onClick={() => onTrash(f)}
              className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-red-600 disabled:opacity-50"
            >
              <Trash2 aria-hidden className="h-4 w-4" />
            </button>
          </li>
        ))}
      </ul>
    );

  return (
    <div className="space-y-3">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <p className="text-sm text-muted">
          Del más antiguo al más reciente. Revisa fecha y estado para decidir qué proyectos depurar.
        </p>
        <label className="flex items-center gap-2 text-sm text-ink">
          <button
            type="button"
            role="switch"
            aria-checked={showLoose}
            aria-label="Mostrar archivos sin proyecto"
            onClick={() => onShowLoose(!showLoose)}
            className={clsx('relative h-5 w-9 rounded-full transition-colors', showLoose ? 'bg-brand' : 'bg-slate-300 dark:bg-slate-600')}
          >
            <span className={clsx('absolute top-0.5 h-4 w-4 rounded-full bg-white transition-all', showLoose ? 'left-4' : 'left-0.5')} />
          </button>
          <span aria-hidden>Mostrar archivos sin proyecto</span>
        </label>
      </div>
      {groups.length === 0 && !looseShown ? (
        <p className="py-10 text-center text-sm text-muted">No hay proyectos.</p>
      ) : (
        <ul className="space-y-2">
          {groups.map((g) => (
            <li key={g.project.id} className="group rounded-xl border border-line" data-testid="project-row">
              <Header
                open={expanded.has(g.project.id)}
                onToggle={() => onExpand(g.project.id)}
                title={
                  <>
                    <span className="truncate font-medium text-ink">{g.project.name}</span>
                    <StatusBadge status={g.project.status} />
                  </>
                }
                line={
                  `Creado ${formatDate(g.project.created_at)}` +
                  (g.project.due_date ? ` · entrega ${formatDate(g.project.due_date)}` : '') +
                  ` · ${countWord(g.count)} · ${formatSize(g.bytes)}`
                }
                action={
                  isOwner && (
                    <button
                      type="button"
                      disabled={busy}
                      onClick={() => onDeleteProject(g)}
                      className="rounded-lg px-3 py-1.5 text-xs font-medium text-red-600 opacity-0 hover:bg-red-50 focus:opacity-100 group-hover:opacity-100 disabled:opacity-50 dark:text-red-400 dark:hover:bg-red-950"
                    >
                      Eliminar
                    </button>
                  )
                }
              />
              {expanded.has(g.project.id) && files(g.files, 'Este proyecto no tiene archivos activos.')}
            </li>
          ))}
          {looseShown && (
            <li className="rounded-xl border border-dashed border-line" data-testid="loose-row">
              <Header
                open={expanded.has('')}
                onToggle={() => onExpand('')}
                title={<span className="font-medium text-ink">Sistema y clientes</span>}
                line={`Logo, avatares y material de clientes · ${loose.count} archivos · ${formatSize(loose.bytes)}`}
              />
              {expanded.has('') && files(loose.files, 'No hay archivos sin proyecto activos.')}
            </li>
          )}
        </ul>
      )}
    </div>
  );
}

function Header({
  open,
  onToggle,
  title,
  line,
  action,
}: {
  open: boolean;
  onToggle: () => void;
  title: ReactNode;
  line: string;
  action?: ReactNode;
}) {
  return (
    <div className="flex items-center gap-2 px-3 py-2.5">
      <button
        type="button"
        aria-expanded={open}
        onClick={onToggle}
        className="flex min-w-0 flex-1 items-center gap-2 text-left"
      >
        <ChevronRight aria-hidden className={clsx('h-4 w-4 shrink-0 text-muted transition-transform', open && 'rotate-90')} />
        <span className="min-w-0 flex-1">
          <span className="flex items-center gap-2">{title}</span>
          <span className="block truncate text-xs text-muted">{line}</span>
        </span>
      </button>
      {action}
    </div>
  );
}
