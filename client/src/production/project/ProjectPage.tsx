import { useEffect, useMemo, useState } from 'react';
import { useNavigate, useParams, useSearchParams } from 'react-router-dom';
import { useQueryClient } from '@tanstack/react-query';
import clsx from 'clsx';
import { ArrowLeft, Columns3, FolderSearch, Pencil, Trash2 } from 'lucide-react';
import { EmptyState, buttonClass } from '../../ui';
import { useBreadcrumbLabel, usePageHeader } from '../../core/frame';
import { cacheKeys } from '../../core/cache/keys';
import { usePermissions } from '../../core/permissions/PermissionsProvider';
import { useSession } from '../../core/session/SessionProvider';
import { projectStatusOf } from '../records';
import { useActingUser, useIsManager } from '../../core/session/acting';
import { usePhases, useProjectPage } from './api';
import { BoardView } from '../boards';
import { WallCanvas } from '../../walls';
import { useBoardTaskEditor } from '../taskEditor';
import { DeleteProjectDialog } from '../projects/DeleteProjectDialog';
import { PhaseStrip } from '../projects/PhaseStrip';
import { ProjectFormDialog } from '../projects/ProjectFormDialog';
import { recordProjectOpened } from '../projects/listing';
import { BriefTab } from './BriefTab';
import { SummaryTab } from './SummaryTab';
import { chooseTab, visibleTabs } from './projectPage';
import { useSaveProject } from './save';

/** One project: summary, phases, its board and its brief, one tab at a time. */
export function ProjectPage() {
  const { id = '' } = useParams();
  const [params, setParams] = useSearchParams();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const { activeCompanyId } = useSession();
  const { userId } = useActingUser();
  const { can } = usePermissions();
  const isManager = useIsManager();
  const canSeeBudget = can('budget.view');
  const detail = useProjectPage(id);
  const phases = usePhases(id);
  const [editing, setEditing] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const save = useSaveProject(id, activeCompanyId ?? '');
  const taskEditor = useBoardTaskEditor();

  const project = detail.data?.project ?? null;
  const requested = params.get('tab');
  const tab = project ? chooseTab(requested, project) : 'resumen';

  // The address always names the open tab: an unknown tab, or one whose module went off, becomes
  // the summary.
  useEffect(() => {
    if (project && requested !== null && requested !== tab) {
      setParams(
        (p) => {
          const next = new URLSearchParams(p);
          next.set('tab', tab);
          return next;
        },
        { replace: true },
      );
    }
  }, [project, requested, tab, setParams]);

  useEffect(() => {
    if (project) recordProjectOpened(project.id);
  }, [project?.id]); // eslint-disable-line react-hooks/exhaustive-deps

  useBreadcrumbLabel(project?.name);
  const actions = useMemo(
    () =>
      project && isManager ? (
        <>
          <button type="button" className={buttonClass.secondary} onClick={() => setEditing(true)}>
            <Pencil aria-hidden className="h-4 w-4" />
            Editar
          </button>
          <button type="button" className={buttonClass.secondary} onClick={() => setDeleting(true)}>
            <Trash2 aria-hidden className="h-4 w-4" />
            Eliminar
          </button>
        </>
      ) : undefined,
    [project, isManager],
  );
  usePageHeader({
    title: project?.name ?? 'Proyecto',
    subtitle: project ? projectStatusOf(project.status).label : undefined,
    actions,
  });

  const select = (key: string) =>
    setParams((p) => {
      const next = new URLSearchParams(p);
      next.set('tab', key);
      return next;
    });

  if (!detail.data) {
    if (detail.isError) {
      return (
        <EmptyState
          icon={<FolderSearch aria-hidden />}
          title="No se pudo cargar el proyecto."
          action={
            <button type="button" className={buttonClass.secondary} onClick={() => void detail.refetch()}>
              Reintentar
            </button>
          }
        />
      );
    }
    return (
      <div className="flex animate-pulse flex-col gap-4" data-testid="project-loading">
        <div className="h-10 w-80 rounded-xl bg-slate-200 dark:bg-slate-800" />
        <div className="grid grid-cols-2 gap-3 xl:grid-cols-4">
          {Array.from({ length: 4 }, (_, i) => (
            <div key={i} className="h-20 rounded-2xl bg-slate-200 dark:bg-slate-800" />
          ))}
        </div>
        <div className="h-64 rounded-2xl bg-slate-200 dark:bg-slate-800" />
      </div>
    );
  }

  if (!project) {
    return (
      <div className="flex flex-col gap-4">
        <div>
          <button type="button" className={buttonClass.secondary} onClick={() => navigate('/proyectos')}>
            <ArrowLeft aria-hidden className="h-4 w-4" />
            Proyectos
          </button>
        </div>
        <EmptyState
          icon={<FolderSearch aria-hidden />}
          title="Proyecto no encontrado"
          description="Puede que haya sido eliminado o que el enlace no sea válido."
        />
      </div>
    );
  }

  const data = detail.data;
  const companyId = activeCompanyId ?? '';
  return (
    <div className="flex flex-col gap-5">
      <div
        role="tablist"
        aria-label="Secciones del proyecto"
        className="flex gap-1 overflow-x-auto border-b border-line"
        onKeyDown={(e) => {
          // One Tab stop for the list; the arrows, Home and End choose (and show) a section.
          const keys = visibleTabs(project).map((t) => t.key);
          const at = keys.indexOf(tab);
          const next =
            e.key === 'ArrowRight' ? keys[(at + 1) % keys.length]
            : e.key === 'ArrowLeft' ? keys[(at - 1 + keys.length) % keys.length]
            : e.key === 'Home' ? keys[0]
            : e.key === 'End' ? keys[keys.length - 1]
            : null;
          if (!next) return;
          e.preventDefault();
          select(next);
          e.currentTarget.querySelector<HTMLElement>(`[data-tab="${next}"]`)?.focus();
        }}
      >
        {visibleTabs(project).map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            data-tab={t.key}
            aria-selected={t.key === tab}
            tabIndex={t.key === tab ? 0 : -1}
            onClick={() => select(t.key)}
            className={clsx(
              '-mb-px whitespace-nowrap border-b-2 px-4 py-2 text-sm font-medium transition-colors',
              t.key === tab ? 'border-brand text-brand' : 'border-transparent text-muted hover:text-ink',
            )}
          >
            {t.label}
          </button>
        ))}
      </div>

      {tab === 'resumen' && (
        <SummaryTab data={data} project={project} companyId={companyId} isManager={isManager} canSeeBudget={canSeeBudget} save={save} />
      )}
      {tab === 'progreso' && (
        <section className="rounded-2xl border border-line bg-panel p-5">
          <PhaseStrip
            phases={phases.data}
            loadFailed={phases.isError}
            onRetry={() => void phases.refetch()}
            canManage={isManager}
            projectId={project.id}
            companyId={companyId}
            projectType={project.type}
          />
        </section>
      )}
      {tab === 'tablero' &&
        (data.boardId && userId ? (
          <>
            <BoardView
              boardId={data.boardId}
              companyId={companyId}
              userId={userId}
              isManager={isManager}
              onOpenTask={taskEditor.onOpenTask}
              onManageLabels={taskEditor.onManageLabels}
            />
            {taskEditor.node}
          </>
        ) : (
          <EmptyState
            icon={<Columns3 aria-hidden />}
            title="Sin tablero"
            description="Este proyecto no tiene tablero asociado."
          />
        ))}
      {tab === 'muro' && (
        <div className="h-[calc(100vh-13rem)] min-h-[480px] overflow-hidden rounded-2xl border border-line">
          <WallCanvas projectId={project.id} companyId={companyId} canEdit={isManager} projectName={project.name} />
        </div>
      )}
      {tab === 'brief' && (
        <BriefTab
          projectId={project.id}
          companyId={companyId}
          brief={project.brief}
          templates={data.templates}
          isManager={isManager}
          save={save}
        />
      )}

      {deleting && (
        <DeleteProjectDialog
          companyId={companyId}
          project={project}
          onClose={() => setDeleting(false)}
          onDeleted={() => navigate('/proyectos', { replace: true })}
        />
      )}
      {editing && (
        <ProjectFormDialog
          companyId={companyId}
          project={project}
          clients={data.clients}
          canSeeBudget={canSeeBudget}
          onClose={() => {
            setEditing(false);
            void queryClient.invalidateQueries({ queryKey: cacheKeys.proyectoDetalle(project.id) });
          }}
        />
      )}
    </div>
  );
}
