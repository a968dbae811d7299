// The project page: the project with its board's progress, and its phases.

import { useQuery } from '@tanstack/react-query';
import { backend, type Backend } from '../../core/backend/client';
import { counting, readAll, rowOf } from '../../core/backend/read';
import { cacheKeys } from '../../core/cache/keys';
import { useSession } from '../../core/session/SessionProvider';
import {
  BUDGET,
  readBriefTemplates,
  readClientChoices,
  type BriefTemplateSummary,
  type NamedRow,
  type ProjectPhaseRow,
  type ProjectRow,
  type Progress,
} from '../records';

export type ProjectDetail = Pick<
  ProjectRow,
  | 'id'
  | 'name'
  | 'description'
  | 'client_id'
  | 'status'
  | 'type'
  | 'budget'
  | 'start_date'
  | 'due_date'
  | 'brief'
  | 'modules_enabled'
>;

export interface DetailTask {
  id: string;
  title: string;
  completed: boolean;
  completed_at: string | null;
  cover_url: string | null;
}

export interface ProjectPageData {
  project: ProjectDetail | null;
  clients: NamedRow[];
  templates: BriefTemplateSummary[];
  boardId: string | null;
  stats: Progress;
  doneTasks: DetailTask[];
  allTasks: Pick<DetailTask, 'id' | 'title' | 'cover_url'>[];
}

export async function fetchProjectPage(
  client: Backend,
  project: string,
  company: string,
): Promise<ProjectPageData> {
  const [projectRow, clients, templates, board] = await Promise.all([
    client
      .from('projects')
      .select(
        `id, name, description, client_id, status, type, ${BUDGET}, start_date, due_date, brief, modules_enabled`,
      )
      .eq('id', project)
      .maybeSingle()
      .then((answer) => rowOf<ProjectDetail>('projects', answer)),
    readClientChoices(client, company),
    readBriefTemplates(client, company),
    // A project may have several boards; its own is the one the backend made for it, else the
    // oldest.
    client
      .from('boards')
      .select('id')
      .eq('project_id', project)
      .order('is_project_board', { ascending: false })
      .order('created_at')
      .order('id')
      .limit(1)
      .maybeSingle()
      .then((answer) => rowOf<{ id: string }>('boards', answer)),
  ]);

  const boardId = board?.id ?? null;
  const tasks = boardId
    ? await readAll<DetailTask>('tasks', (counted) =>
        client
          .from('tasks')
          .select('id, title, completed, completed_at, cover_url', counting(counted))
          .eq('board_id', boardId)
          .order('id'),
      )
    : [];
  const done = tasks.filter((t) => t.completed);
  const doneTasks = done.sort((a, b) => {
    const x = a.completed_at ?? '';
    const y = b.completed_at ?? '';
    return x < y ? 1 : x > y ? -1 : 0;
  });
  return {
    project: projectRow,
    clients,
    templates,
    boardId,
    stats: { total: tasks.length, done: done.length },
    doneTasks,
    allTasks: tasks.map(({ id, title, cover_url }) => ({ id, title, cover_url })),
  };
}

export async function fetchPhases(client: Backend, project: string): Promise<ProjectPhaseRow[]> {
  return readAll<ProjectPhaseRow>('project_phases', (counted) =>
    client
      .from('project_phases')
      .select(
        'id, project_id, company_id, title, icon, color, status, position, created_at',
        counting(counted),
      )
      .eq('project_id', project)
      .order('position')
      .order('id'),
  );
}

export function useProjectPage(projectId: string | null | undefined, client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  return useQuery({
    queryKey: cacheKeys.proyectoDetalle(projectId ?? undefined),
    queryFn: () => fetchProjectPage(client, projectId!, activeCompanyId!),
    enabled: !!projectId && !!activeCompanyId,
  });
}

export function usePhases(projectId: string | null | undefined, client: Backend = backend()) {
  return useQuery({
    queryKey: cacheKeys.phases(projectId ?? undefined),
    queryFn: () => fetchPhases(client, projectId!),
    enabled: !!projectId,
  });
}
