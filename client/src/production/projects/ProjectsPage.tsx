import { lazy, Suspense, useMemo, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { FileText, FolderOpen, Plus, RefreshCw, SearchX } from 'lucide-react';
import {
  EmptyState,
  FilterMenu,
  IncrementalList,
  ViewSwitch,
  readStoredView,
  storeView,
  type ViewMode,
  buttonClass,
} from '../../ui';
import { usePageHeader } from '../../core/frame/pageHeader';
import { cacheKeys } from '../../core/cache/keys';
import { usePermissions } from '../../core/permissions/PermissionsProvider';
import { useSession } from '../../core/session/SessionProvider';
import { PROJECT_STATUSES, PROJECT_TYPES, type ProjectRow } from '../records';
import { useIsManager } from '../../core/session/acting';
import { useProjectsPage } from './api';
import {
  DEFAULT_SORT,
  SORT_OPTIONS,
  filterProjects,
  readLastOpened,
  sortProjects,
  type ProjectSort,
} from './listing';
import { ProjectCard, ProjectCardPlaceholder } from './ProjectCard';
import { ProjectTable } from './ProjectTable';
import { ProjectFormDialog } from './ProjectFormDialog';
import { DeleteProjectDialog } from './DeleteProjectDialog';
import { plural } from './figures';
import { TemplatesDialog } from '../templates';
import { templateImageUploader } from '../../files';

// The figures and charts carry the charting library: a chunk of their own, loaded with the page.
const ProjectKpis = lazy(() => import('./ProjectFigures').then((m) => ({ default: m.ProjectKpis })));
const ProjectAnalytics = lazy(() => import('./ProjectFigures').then((m) => ({ default: m.ProjectAnalytics })));

export const VIEW_KEY = 'vemra-view-projects';
const PAGE = 10;

type FormState = { mode: 'closed' } | { mode: 'new' } | { mode: 'edit'; project: ProjectRow };

const TYPE_OPTIONS = [
  { value: 'todos', label: 'Todos los tipos' },
  ...PROJECT_TYPES.map((t) => ({ value: t.value, label: t.label, color: t.color })),
];
const STATUS_OPTIONS = [
  { value: 'todos', label: 'Todos los estados' },
  ...PROJECT_STATUSES.map((s) => ({ value: s.value, label: s.label, color: s.dot })),
];
const SORT_MENU = SORT_OPTIONS.map((o) => ({ value: o.value, label: o.label }));

export function ProjectsPage() {
  const { activeCompanyId } = useSession();
  const { can } = usePermissions();
  const isManager = useIsManager();
  const canSeeBudget = can('budget.view');
  const query = useProjectsPage();
  const data = query.data;

  const [view, setView] = useState<ViewMode>(() => readStoredView(VIEW_KEY));
  const [type, setType] = useState('todos');
  const [status, setStatus] = useState('todos');
  const [sort, setSort] = useState<ProjectSort>(DEFAULT_SORT);
  const [form, setForm] = useState<FormState>({ mode: 'closed' });
  const [deleting, setDeleting] = useState<ProjectRow | null>(null);
  const [templatesOpen, setTemplatesOpen] = useState(false);
  const queryClient = useQueryClient();
  // Read when the page is shown: the project page writes it while this page is away.
  const [lastOpened] = useState(readLastOpened);

  const chooseView = (next: ViewMode) => {
    setView(next);
    storeView(VIEW_KEY, next);
  };

  const actions = useMemo(
    () => (
      <>
        <button type="button" className={buttonClass.secondary} onClick={() => setTemplatesOpen(true)}>
          <FileText aria-hidden className="h-4 w-4" />
          Plantillas
        </button>
        {isManager && (
          <button type="button" className={buttonClass.primary} onClick={() => setForm({ mode: 'new' })}>
            <Plus aria-hidden className="h-4 w-4" />
            Nuevo proyecto
          </button>
        )}
      </>
    ),
    [isManager],
  );
  usePageHeader({
    title: 'Proyectos',
    subtitle: data ? plural(data.projects.length, 'proyecto', 'proyectos') : undefined,
    actions,
  });

  const clientName = useMemo(() => new Map((data?.clients ?? []).map((c) => [c.id, c.name])), [data]);
  const listed = useMemo(
    () => (data ? sortProjects(filterProjects(data.projects, type, status), sort, lastOpened) : []),
    [data, type, status, sort, lastOpened],
  );
  const filtersChanged = type !== 'todos' || status !== 'todos' || sort !== DEFAULT_SORT;

  let body;
  if (!data && query.isError) {
    body = (
      <EmptyState
        icon={<RefreshCw aria-hidden />}
        title="No se pudieron cargar los proyectos."
        action={
          <button type="button" className={buttonClass.secondary} onClick={() => void query.refetch()}>
            Reintentar
          </button>
        }
      />
    );
  } else if (!data) {
    body = (
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3" data-testid="projects-loading">
        {Array.from({ length: 6 }, (_, i) => (
          <ProjectCardPlaceholder key={i} />
        ))}
      </div>
    );
  } else if (data.projects.length === 0) {
    body = (
      <div className="rounded-2xl border border-line bg-panel">
        <EmptyState
          icon={<FolderOpen aria-hidden />}
          title="Aún no hay proyectos"
          description="Crea tu primer proyecto para organizar fases, tareas y brief en un solo lugar."
          action={
            isManager && (
              <button type="button" className={buttonClass.primary} onClick={() => setForm({ mode: 'new' })}>
                <Plus aria-hidden className="h-4 w-4" />
                Nuevo proyecto
              </button>
            )
          }
        />
      </div>
    );
  } else {
    const rowOf = (p: ProjectRow) => ({
      project: p,
      clientName: (p.client_id && clientName.get(p.client_id)) || null,
      progress: data.progressByProject[p.id],
    });
    body = (
      <>
        <Suspense fallback={<div aria-busy="true" className="h-28" />}>
          <ProjectKpis data={data} canSeeBudget={canSeeBudget} />
          <ProjectAnalytics data={data} canSeeBudget={canSeeBudget} />
        </Suspense>
        <div className="flex flex-wrap items-center gap-2" data-testid="project-filters">
          <FilterMenu label="Tipo" value={type} options={TYPE_OPTIONS} onChange={setType} />
          <FilterMenu label="Estado" value={status} options={STATUS_OPTIONS} onChange={setStatus} />
          <FilterMenu
            label="Ordenar"
            value={sort}
            options={SORT_MENU}
            onChange={(v) => setSort(v as ProjectSort)}
          />
          {filtersChanged && (
            <button
              type="button"
              className="rounded-xl px-3 py-1.5 text-xs font-medium text-brand hover:bg-brand/10"
              onClick={() => {
                setType('todos');
                setStatus('todos');
                setSort(DEFAULT_SORT);
              }}
            >
              Limpiar
            </button>
          )}
          <div className="flex-1" />
          <ViewSwitch value={view} onChange={chooseView} />
        </div>
        {listed.length === 0 ? (
          <div className="rounded-2xl border border-line bg-panel">
            <EmptyState
              icon={<SearchX aria-hidden />}
              title="Sin resultados"
              description="Ningún proyecto coincide con estos filtros."
              action={
                <button
                  type="button"
                  className={buttonClass.secondary}
                  onClick={() => {
                    setType('todos');
                    setStatus('todos');
                  }}
                >
                  Limpiar filtros
                </button>
              }
            />
          </div>
        ) : (
          <IncrementalList
            items={listed}
            pageSize={PAGE}
            render={(visible) =>
              view === 'table' ? (
                <ProjectTable
                  rows={visible.map(rowOf)}
                  isManager={isManager}
                  canSeeBudget={canSeeBudget}
                  onEdit={(project) => setForm({ mode: 'edit', project })}
                  onDelete={setDeleting}
                />
              ) : (
                <div
                  className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3"
                  data-testid="project-cards"
                >
                  {visible.map((p) => (
                    <ProjectCard
                      key={p.id}
                      {...rowOf(p)}
                      isManager={isManager}
                      canSeeBudget={canSeeBudget}
                      onEdit={() => setForm({ mode: 'edit', project: p })}
                      onDelete={() => setDeleting(p)}
                    />
                  ))}
                </div>
              )
            }
          />
        )}
      </>
    );
  }

  return (
    <section className="flex flex-col gap-6" aria-label="Proyectos">
      {body}
      {form.mode !== 'closed' && activeCompanyId && (
        <ProjectFormDialog
          companyId={activeCompanyId}
          project={form.mode === 'edit' ? form.project : undefined}
          clients={data?.clients ?? []}
          canSeeBudget={canSeeBudget}
          onClose={() => setForm({ mode: 'closed' })}
        />
      )}
      {templatesOpen && activeCompanyId && (
        <TemplatesDialog
          companyId={activeCompanyId}
          canManage={isManager}
          uploadImage={templateImageUploader(activeCompanyId)}
          templates={data?.templates ?? []}
          onClose={() => setTemplatesOpen(false)}
          onChanged={() =>
            void queryClient.invalidateQueries({ queryKey: cacheKeys.proyectos(activeCompanyId) })
          }
        />
      )}
      {deleting && activeCompanyId && (
        <DeleteProjectDialog
          companyId={activeCompanyId}
          project={deleting}
          onClose={() => setDeleting(null)}
        />
      )}
    </section>
  );
}
