import { useQuery } from '@tanstack/react-query';
import { backend, type Backend } from '../backend/client';
import { cacheKeys } from '../cache/keys';
import { toDay } from '../../ui/days';

export interface SummaryProjectRow {
  id: string;
  name: string;
  status: string | null;
  client_id: string | null;
}

export interface SummaryTaskRow {
  completed: boolean | null;
  due_date: string | null;
  client_id: string | null;
}

export interface SummaryClientRow {
  id: string;
  name: string;
}

export interface SidebarClient {
  id: string;
  name: string;
  needsAction: boolean;
}

export interface SidebarSummary {
  activeProjects: { id: string; name: string }[];
  activeProjectsCount: number;
  pendingTasks: number;
  totalTasks: number;
  activeClients: SidebarClient[];
  clientsNeedingAction: number;
}

const ACTIVE_STATUSES = new Set(['activo', 'en_progreso']);

/** Open and due before `today` (a local day, "YYYY-MM-DD"). */
export function isOverdue(task: SummaryTaskRow, today: string): boolean {
  return !task.completed && !!task.due_date && task.due_date.slice(0, 10) < today;
}

/**
 * Projects come newest first and clients in name order, as read; both orders are kept. "Today"
 * is the user's local day: a task due today is not late anywhere on the user's clock.
 */
export function computeSidebarSummary(
  projects: SummaryProjectRow[],
  tasks: SummaryTaskRow[],
  clients: SummaryClientRow[],
  today: string,
): SidebarSummary {
  const active = projects.filter((p) => p.status !== null && ACTIVE_STATUSES.has(p.status));
  const withActiveProject = new Set(active.map((p) => p.client_id).filter(Boolean));
  const withOverdueTask = new Set(
    tasks.filter((t) => t.client_id && isOverdue(t, today)).map((t) => t.client_id),
  );
  const activeClients = clients
    .filter((c) => withActiveProject.has(c.id) || withOverdueTask.has(c.id))
    .map((c) => ({ id: c.id, name: c.name, needsAction: withOverdueTask.has(c.id) }));
  return {
    activeProjects: active.map((p) => ({ id: p.id, name: p.name })),
    activeProjectsCount: active.length,
    pendingTasks: tasks.filter((t) => !t.completed).length,
    totalTasks: tasks.length,
    activeClients,
    clientsNeedingAction: activeClients.filter((c) => c.needsAction).length,
  };
}

export async function fetchSidebarSummary(
  company: string,
  client: Backend = backend(),
  now: Date = new Date(),
): Promise<SidebarSummary> {
  const [projects, tasks, clients] = await Promise.all([
    client
      .from('projects')
      .select('id, name, status, client_id')
      .eq('company_id', company)
      .order('created_at', { ascending: false }),
    client.from('tasks').select('completed, due_date, client_id').eq('company_id', company),
    client.from('clients').select('id, name').eq('company_id', company).order('name'),
  ]);
  for (const [what, res] of [
    ['proyectos', projects],
    ['tareas', tasks],
    ['clientes', clients],
  ] as const) {
    if (res.error) console.error(`Error al cargar ${what} de la barra lateral:`, res.error.message);
  }
  return computeSidebarSummary(
    (projects.data ?? []) as SummaryProjectRow[],
    (tasks.data ?? []) as SummaryTaskRow[],
    (clients.data ?? []) as SummaryClientRow[],
    toDay(now),
  );
}

export function useSidebarSummary(company: string | null) {
  return useQuery({
    queryKey: cacheKeys.sidebar(company ?? undefined),
    queryFn: () => fetchSidebarSummary(company!),
    enabled: !!company,
  });
}
