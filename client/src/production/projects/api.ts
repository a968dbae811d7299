// The projects page: its cached read and the writes of projects and their phases.

import { useQuery, type QueryClient } from '@tanstack/react-query';
import { backend, type Backend } from '../../core/backend/client';
import { counting, readAll } from '../../core/backend/read';
import { changed, changedRows, failure, succeeded, type WriteResult } from '../../core/backend/write';
import { cacheKeys } from '../../core/cache/keys';
import { useSession } from '../../core/session/SessionProvider';
import {
  BUDGET,
  progressByProject as countProgressByProject,
  readBriefTemplates,
  readClientChoices,
  type BriefTemplateSummary,
  type NamedRow,
  type ProjectRow,
  type Progress,
} from '../records';

export interface ProjectsPageTask {
  completed: boolean;
  completed_at: string | null;
  board_id: string;
}

export interface ProjectsPageData {
  projects: ProjectRow[];
  clients: NamedRow[];
  templates: BriefTemplateSummary[];
  tasks: ProjectsPageTask[];
  progressByProject: Record<string, Progress>;
}

export async function fetchProjectsPage(client: Backend, company: string): Promise<ProjectsPageData> {
  const [projects, clients, templates, tasks, boards] = await Promise.all([
    readAll<ProjectRow>('projects', (counted) =>
      client
        .from('projects')
        .select(`*, ${BUDGET}`, counting(counted))
        .eq('company_id', company)
        .order('created_at', { ascending: false })
        .order('id'),
    ),
    readClientChoices(client, company),
    readBriefTemplates(client, company),
    readAll<ProjectsPageTask>('tasks', (counted) =>
      client
        .from('tasks')
        .select('completed, completed_at, board_id', counting(counted))
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<{ id: string; project_id: string | null }>('boards', (counted) =>
      client.from('boards').select('id, project_id', counting(counted)).eq('company_id', company).order('id'),
    ),
  ]);
  return { projects, clients, templates, tasks, progressByProject: countProgressByProject(tasks, boards) };
}

export function useProjectsPage(client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  return useQuery({
    queryKey: cacheKeys.proyectos(activeCompanyId ?? undefined),
    queryFn: () => fetchProjectsPage(client, activeCompanyId!),
    enabled: !!activeCompanyId,
  });
}

// ---- writes of the projects page ------------------------------------------------------------------

/** The fields the project form writes; `budget` is left out by users who may not see budgets. */
export interface ProjectFields {
  name: string;
  /** Left out: the stored description stays. */
  description?: string | null;
  client_id: string | null;
  status: string;
  type: string;
  budget?: number;
  start_date: string | null;
  due_date: string | null;
}

/** Sets a project's budget (its row is made with the project); only with budget.view. */
export async function saveProjectBudget(
  client: Backend,
  projectId: string,
  budget: number,
): Promise<WriteResult> {
  return changedRows(
    await client.from('project_budgets').update({ budget }).eq('project_id', projectId).select('project_id'),
  );
}

/**
 * Saves changed fields of a project: the budget goes to its own table, and only when it is
 * among the fields (people without budget.view never send one).
 */
export async function saveProjectChange(
  client: Backend,
  projectId: string,
  change: { budget?: number | null } & Record<string, unknown>,
): Promise<WriteResult> {
  const { budget, ...rest } = change;
  if (Object.keys(rest).length > 0) {
    const failed = changedRows(await client.from('projects').update(rest).eq('id', projectId).select('id'));
    if (failed) return failed;
  }
  return budget === undefined || budget === null ? null : saveProjectBudget(client, projectId, budget);
}

export async function createProject(
  client: Backend,
  company: string,
  fields: ProjectFields,
): Promise<WriteResult> {
  const { budget, ...rest } = fields;
  const { data, error } = await client
    .from('projects')
    .insert({ company_id: company, ...rest })
    .select('id')
    .single();
  if (error) return failure(error);
  return budget ? saveProjectBudget(client, (data as { id: string }).id, budget) : null;
}

export async function updateProject(
  client: Backend,
  projectId: string,
  fields: ProjectFields,
): Promise<WriteResult> {
  return saveProjectChange(client, projectId, { ...fields });
}

/**
 * Deletes a project with its phases, its own board and everything on it, and its files; boards
 * that only referred to it stay, unlinked.
 */
export async function deleteProject(client: Backend, projectId: string): Promise<WriteResult> {
  return succeeded(client.rpc('delete_project', { project_id: projectId }));
}

export async function setPhaseStatus(client: Backend, phaseId: string, status: string): Promise<WriteResult> {
  return changed(client.from('project_phases').update({ status }).eq('id', phaseId).select('id'));
}

export interface PhaseDraft {
  id?: string;
  key: string;
  title: string;
  color: string;
}

/**
 * Replaces the phases the editor loaded (`loaded`, their ids) by `rows`, in that order, in one
 * transaction of the backend: a failure leaves the stored phases as they were, and the backend
 * refuses the save when the stored phases are no longer those loaded.
 */
export async function savePhases(
  client: Backend,
  projectId: string,
  rows: readonly PhaseDraft[],
  loaded: readonly string[],
): Promise<WriteResult> {
  const phases = rows.map((r) => ({
    ...(r.id ? { id: r.id } : {}),
    title: r.title,
    icon: r.key,
    color: r.color,
  }));
  return succeeded(client.rpc('save_project_phases', { project_id: projectId, phases, loaded }));
}

/** After a project was created, edited or deleted: every cached listing that shows projects. */
export function invalidateAfterProjectWrite(queryClient: QueryClient, company: string, projectId?: string) {
  const keys = [
    cacheKeys.proyectos(company),
    cacheKeys.tareas(company),
    cacheKeys.dashboard(company),
    cacheKeys.commandData(company),
    cacheKeys.sidebar(company),
  ];
  if (projectId) keys.push(cacheKeys.proyectoDetalle(projectId));
  return Promise.all(keys.map((queryKey) => queryClient.invalidateQueries({ queryKey })));
}
