// The home dashboard's data, and the one write its rows make (completing a task).

import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { changed } from '../../core/backend/write';
import { useFrame } from '../../core/frame';
import { backend, type Backend } from '../../core/backend/client';
import { counting, readAll } from '../../core/backend/read';
import { cacheKeys } from '../../core/cache/keys';
import { fetchCompanyMembers, type MemberProfile } from '../../core/members/api';
import { useSession } from '../../core/session/SessionProvider';
import { BUDGET, type ProjectRow, type Progress, type TaskLabelRow } from '../records';

export interface DashboardTask {
  id: string;
  title: string;
  due_date: string | null;
  start_date: string | null;
  completed: boolean;
  completed_at: string | null;
  client_id: string | null;
  project_id: string | null;
  assignee_id: string | null;
  board_id: string;
  column_id: string;
  labels: string[];
  cover_url: string | null;
  pinned: boolean;
}

export interface DashboardClient {
  id: string;
  name: string;
  contact_email: string | null;
  created_at: string;
  renewal_date: string | null;
  contract_end_date: string | null;
  retainer: boolean;
  retainer_frequency: string | null;
}

export type DashboardProject = Pick<
  ProjectRow,
  'id' | 'name' | 'client_id' | 'status' | 'type' | 'budget' | 'start_date' | 'due_date' | 'created_at'
>;

export interface DashboardData {
  tasks: DashboardTask[];
  clients: DashboardClient[];
  projects: DashboardProject[];
  members: MemberProfile[];
  assigneesByTask: Record<string, string[]>;
  labelDefs: Pick<TaskLabelRow, 'id' | 'name' | 'color' | 'priority'>[];
  subtasks: Record<string, Progress>;
}

export async function fetchDashboard(client: Backend, company: string): Promise<DashboardData> {
  const [tasks, clients, projects, members, labelDefs, subtaskRows, assigneeRows] = await Promise.all([
    readAll<DashboardTask>('tasks', (counted) =>
      client
        .from('tasks')
        .select(
          'id, title, due_date, start_date, completed, completed_at, client_id, project_id, assignee_id, board_id, column_id, labels, cover_url, pinned',
          counting(counted),
        )
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<DashboardClient>('clients', (counted) =>
      client
        .from('clients')
        .select(
          'id, name, contact_email, created_at, renewal_date, contract_end_date, retainer, retainer_frequency',
          counting(counted),
        )
        .eq('company_id', company)
        .order('created_at', { ascending: false })
        .order('id'),
    ),
    readAll<DashboardProject>('projects', (counted) =>
      client
        .from('projects')
        .select(
          `id, name, client_id, status, type, ${BUDGET}, start_date, due_date, created_at`,
          counting(counted),
        )
        .eq('company_id', company)
        .order('id'),
    ),
    fetchCompanyMembers(company, client),
    readAll<Pick<TaskLabelRow, 'id' | 'name' | 'color' | 'priority'>>('task_labels', (counted) =>
      client
        .from('task_labels')
        .select('id, name, color, priority', counting(counted))
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<{ task_id: string; completed: boolean }>('subtasks', (counted) =>
      client
        .from('subtasks')
        .select('task_id, completed', counting(counted))
        .eq('company_id', company)
        .order('id'),
    ),
    // The assignees of the workspace's tasks. Read by workspace rather than by a list of every
    // task id, which would not fit in one request; the row rules show exactly the assignees of
    // the tasks the caller sees, and the result is narrowed to the tasks read above.
    readAll<{ task_id: string; user_id: string }>('task_assignees', (counted) =>
      client
        .from('task_assignees')
        .select('task_id, user_id', counting(counted))
        .eq('company_id', company)
        .order('task_id')
        .order('user_id'),
    ),
  ]);

  const taskIds = new Set(tasks.map((t) => t.id));
  const assigneesByTask: Record<string, string[]> = {};
  for (const a of assigneeRows) {
    if (taskIds.has(a.task_id)) (assigneesByTask[a.task_id] ??= []).push(a.user_id);
  }
  const subtasks: Record<string, Progress> = {};
  for (const s of subtaskRows) {
    const p = (subtasks[s.task_id] ??= { done: 0, total: 0 });
    p.total += 1;
    if (s.completed) p.done += 1;
  }
  return { tasks, clients, projects, members, assigneesByTask, labelDefs, subtasks };
}

export function useDashboard(client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  return useQuery({
    queryKey: cacheKeys.dashboard(activeCompanyId ?? undefined),
    queryFn: () => fetchDashboard(client, activeCompanyId!),
    enabled: !!activeCompanyId,
  });
}

export const SAVE_FAILED = 'No se pudo guardar el cambio.';

/**
 * Flips a task's completion in the cached dashboard at once, writes it, and reloads the stored
 * state. A refused write says so; the reload then shows what is really stored.
 */
export function useToggleCompletion(client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  const queryClient = useQueryClient();
  const { toast } = useFrame();
  return useCallback(
    async (taskId: string, completed: boolean) => {
      const key = cacheKeys.dashboard(activeCompanyId ?? undefined);
      const completedAt = completed ? new Date().toISOString() : null;
      await queryClient.cancelQueries({ queryKey: key });
      queryClient.setQueryData<DashboardData>(
        key,
        (data) =>
          data && {
            ...data,
            tasks: data.tasks.map((t) =>
              t.id === taskId ? { ...t, completed, completed_at: completedAt } : t,
            ),
          },
      );
      const result = await changed(
        client.from('tasks').update({ completed, completed_at: completedAt }).eq('id', taskId).select('id'),
      );
      if (result) toast(SAVE_FAILED, 'error');
      await queryClient.invalidateQueries({ queryKey: key });
    },
    [activeCompanyId, client, queryClient, toast],
  );
}
