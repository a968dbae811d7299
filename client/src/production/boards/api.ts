// Reads and writes of the boards page, the board view and the board editor. A read that fails
// throws (the caller keeps what it showed); every write answers a `WriteResult`, so the caller
// decides what a failure does.

import { useQuery } from '@tanstack/react-query';
import { backend, type Backend } from '../../core/backend/client';
import { counting, readAll, rowOf, rowsOf } from '../../core/backend/read';
import { changed, failure, succeeded, type WriteResult } from '../../core/backend/write';
import { cacheKeys } from '../../core/cache/keys';
import { fetchCompanyMembers, type MemberProfile } from '../../core/members/api';
import { useActingUser, useIsManager } from '../../core/session/acting';
import { useSession } from '../../core/session/SessionProvider';
import type {
  BoardColumnRow,
  BoardRow,
  ClientRole,
  NamedRow,
  Progress,
  TaskLabelRow,
  TaskRow,
} from '../records';

export interface BoardSubtask {
  id: string;
  task_id: string;
  title: string;
  completed: boolean;
  position: number;
}

export type BoardTask = Pick<
  TaskRow,
  | 'id'
  | 'board_id'
  | 'column_id'
  | 'project_id'
  | 'client_id'
  | 'title'
  | 'description'
  | 'assignee_id'
  | 'due_date'
  | 'start_date'
  | 'recurrence'
  | 'reminder'
  | 'labels'
  | 'completed'
  | 'completed_at'
  | 'pinned'
  | 'position'
  | 'cover_url'
  | 'created_by'
  | 'created_at'
  | 'client_approved'
  | 'client_approved_at'
> & { subtasks: BoardSubtask[] };

export type BoardColumn = Pick<
  BoardColumnRow,
  'id' | 'name' | 'position' | 'color' | 'wip_limit' | 'client_role'
>;

/** What the board loader reads, and what the snapshot cache keeps per board. */
export interface BoardData {
  columns: BoardColumn[];
  tasks: BoardTask[];
  projectId: string | null;
  bg: string;
  /** Task id to the ids of its assignees. */
  assignees: Record<string, string[]>;
}

export type BoardMember = MemberProfile;

export type LabelDef = Pick<TaskLabelRow, 'id' | 'name' | 'color' | 'priority' | 'position'>;

export interface BoardProject {
  id: string;
  name: string;
  clientId: string | null;
  clientName: string | null;
}

const COLUMN_FIELDS = 'id, name, position, color, wip_limit, client_role';
// Beyond what the card shows, the loader keeps the fields an undone deletion puts back
// (completion and approval times, creator); subtasks and assignees come embedded, one request.
export const TASK_FIELDS =
  'id, board_id, column_id, project_id, client_id, title, description, assignee_id, due_date, ' +
  'start_date, recurrence, reminder, labels, completed, completed_at, pinned, position, cover_url, ' +
  'created_by, created_at, client_approved, client_approved_at, ' +
  'subtasks(id, task_id, title, completed, position), task_assignees(user_id)';

type LoadedTask = Omit<BoardTask, 'subtasks'> & {
  subtasks?: BoardSubtask[] | null;
  task_assignees?: { user_id: string }[] | null;
};

/** Turns the loaded rows into the view's data; subtasks by position, labels never null. */
export function shapeBoard(
  columns: BoardColumn[],
  rows: LoadedTask[],
  board: { project_id: string | null; bg: string | null } | null,
): BoardData {
  const assignees: Record<string, string[]> = {};
  const tasks = rows.map(({ subtasks, task_assignees, ...task }) => {
    if (task_assignees?.length) assignees[task.id] = task_assignees.map((a) => a.user_id);
    return {
      ...task,
      labels: task.labels ?? [],
      subtasks: [...(subtasks ?? [])].sort((a, b) => a.position - b.position),
    };
  });
  return {
    columns,
    tasks,
    projectId: board?.project_id ?? null,
    bg: board?.bg || 'pizarra',
    assignees,
  };
}

export async function loadBoard(client: Backend, boardId: string): Promise<BoardData> {
  const [columns, tasks, board] = await Promise.all([
    readAll<BoardColumn>('board_columns', (counted) =>
      client
        .from('board_columns')
        .select(COLUMN_FIELDS, counting(counted))
        .eq('board_id', boardId)
        .order('position')
        .order('id'),
    ),
    readAll<LoadedTask>('tasks', (counted) =>
      client
        .from('tasks')
        .select(TASK_FIELDS, counting(counted))
        .eq('board_id', boardId)
        .order('position')
        .order('id'),
    ),
    client
      .from('boards')
      .select('project_id, bg')
      .eq('id', boardId)
      .maybeSingle()
      .then((answer) => rowOf<{ project_id: string | null; bg: string | null }>('boards', answer)),
  ]);
  return shapeBoard(columns, tasks, board);
}

export const loadMembers = (client: Backend, companyId: string): Promise<BoardMember[]> =>
  fetchCompanyMembers(companyId, client);

export async function loadLabels(client: Backend, companyId: string): Promise<LabelDef[]> {
  return rowsOf<LabelDef>(
    'task_labels',
    await client
      .from('task_labels')
      .select('id, name, color, priority, position')
      .eq('company_id', companyId)
      .order('position'),
  );
}

export async function loadProjects(client: Backend, companyId: string): Promise<BoardProject[]> {
  const [projects, clients] = await Promise.all([
    client.from('projects').select('id, name, client_id').eq('company_id', companyId).order('name'),
    client.from('clients').select('id, name').eq('company_id', companyId).order('name'),
  ]);
  const names = new Map(rowsOf<NamedRow>('clients', clients).map((c) => [c.id, c.name]));
  return rowsOf<{ id: string; name: string; client_id: string | null }>('projects', projects).map((p) => ({
    id: p.id,
    name: p.name,
    clientId: p.client_id,
    clientName: (p.client_id && names.get(p.client_id)) || null,
  }));
}

export async function loadClientNames(client: Backend, companyId: string): Promise<Record<string, string>> {
  const rows = rowsOf<NamedRow>(
    'clients',
    await client.from('clients').select('id, name').eq('company_id', companyId).order('name'),
  );
  return Object.fromEntries(rows.map((c) => [c.id, c.name]));
}

// ---- board view writes ----

export type TaskPatch = Partial<
  Pick<
    BoardTask,
    | 'column_id'
    | 'position'
    | 'completed'
    | 'completed_at'
    | 'pinned'
    | 'start_date'
    | 'due_date'
    | 'client_approved'
    | 'client_approved_at'
  >
>;

export const updateTask = (client: Backend, id: string, patch: TaskPatch) =>
  changed(client.from('tasks').update(patch).eq('id', id).select('id'));

export const deleteTask = (client: Backend, id: string) =>
  changed(client.from('tasks').delete().eq('id', id).select('id'));

export const updateSubtask = (client: Backend, id: string, completed: boolean) =>
  changed(client.from('subtasks').update({ completed }).eq('id', id).select('id'));

export async function insertTask(
  client: Backend,
  row: {
    company_id: string;
    board_id: string;
    column_id: string;
    project_id: string | null;
    title: string;
    position: number;
    created_by: string;
  },
): Promise<WriteResult> {
  return succeeded(client.from('tasks').insert(row));
}

/**
 * Puts a deleted task back with its old id and fields, its subtasks and its assignees, in one
 * transaction. The creator and creation time come back from the backend, which remembers them
 * for re-created ids.
 */
export function restoreTask(
  client: Backend,
  companyId: string,
  task: BoardTask,
  assigneeIds: string[],
): Promise<WriteResult> {
  // The backend ignores the creator and creation time sent; it restores its own record of them.
  const { subtasks, ...fields } = task;
  return succeeded(
    client.rpc('restore_task', {
      task: {
        ...fields,
        company_id: companyId,
        completed_at: task.completed ? (task.completed_at ?? new Date().toISOString()) : null,
        client_approved_at: task.client_approved ? task.client_approved_at : null,
      },
      subtasks,
      assignees: assigneeIds,
    }),
  );
}

/** Gives the listed cards of a column the positions 1, 2, 3 ... in that order, in one write. */
export const renumberCards = (client: Backend, columnId: string, taskIds: readonly string[]) =>
  succeeded(client.rpc('renumber_cards', { column_id: columnId, ids: taskIds }));

export const setBoardBackground = (client: Backend, boardId: string, bg: string) =>
  changed(client.from('boards').update({ bg }).eq('id', boardId).select('id'));

/** The board's columns in this order; the backend refuses a list that is not all of them. */
export const reorderColumns = (client: Backend, boardId: string, columnIds: readonly string[]) =>
  succeeded(client.rpc('reorder_columns', { board_id: boardId, ids: columnIds }));

export const insertColumn = (
  client: Backend,
  row: { company_id: string; board_id: string; name: string; position: number; color: string },
) => succeeded(client.from('board_columns').insert(row));

export const updateColumn = (
  client: Backend,
  id: string,
  patch: Partial<Pick<BoardColumn, 'name' | 'color' | 'wip_limit'>>,
) => changed(client.from('board_columns').update(patch).eq('id', id).select('id'));

/** One role per board: the backend takes the role from the board's other columns. */
export const setColumnRole = (client: Backend, columnId: string, role: ClientRole | null) =>
  changed(client.from('board_columns').update({ client_role: role }).eq('id', columnId).select('id'));

export const deleteColumn = (client: Backend, id: string) =>
  changed(client.from('board_columns').delete().eq('id', id).select('id'));

// ---- boards page writes ----

export interface BoardFields {
  name: string;
  description: string | null;
  icon: string;
  color: string;
  bg: string;
  project_id: string | null;
}

/** A custom board of the caller with its columns, made in one transaction. */
export async function createBoard(
  client: Backend,
  companyId: string,
  fields: BoardFields,
  columns: readonly { name: string; color: string; role: ClientRole | null }[],
): Promise<{ id: string | null; error: WriteResult }> {
  const { data, error } = await client.rpc('create_board', {
    fields: { company_id: companyId, ...fields },
    columns: columns.map((c) => ({ name: c.name, color: c.color, client_role: c.role })),
  });
  if (error || typeof data !== 'string') return { id: null, error: failure(error ?? { message: '' }) };
  return { id: data, error: null };
}

export const updateBoard = (client: Backend, id: string, fields: BoardFields) =>
  changed(client.from('boards').update(fields).eq('id', id).select('id'));

/** Tasks, columns and the board go together in one transaction, or nothing changes. */
export const deleteBoard = (client: Backend, id: string) =>
  succeeded(client.rpc('delete_board', { board_id: id }));

export async function loadProjectChoices(
  client: Backend,
  companyId: string,
): Promise<{ id: string; name: string }[]> {
  return rowsOf<NamedRow>(
    'projects',
    await client.from('projects').select('id, name').eq('company_id', companyId).order('name'),
  );
}

// ---- the boards page's list ----

export type ListedBoardRow = Pick<
  BoardRow,
  | 'id'
  | 'name'
  | 'kind'
  | 'project_id'
  | 'owner_id'
  | 'icon'
  | 'color'
  | 'bg'
  | 'description'
  | 'created_at'
  | 'is_project_board'
>;

export interface BoardInfo {
  projectName: string | null;
  clientName: string | null;
  done: number;
  total: number;
}

export interface BoardsListData {
  rows: ListedBoardRow[];
  counts: Record<string, number>;
  info: Record<string, BoardInfo>;
  ownerNames: Record<string, string>;
}

/** Board list rank: the user's own inbox, other inboxes, then every other board. */
function boardRank(board: { kind: string; owner_id: string | null }, user: string): number {
  if (board.kind !== 'inbox') return 2;
  return board.owner_id === user ? 0 : 1;
}

export async function fetchBoardsList(
  client: Backend,
  company: string,
  user: string,
  includeAllInboxes: boolean,
): Promise<BoardsListData> {
  const [boards, tasks, projects, clients] = await Promise.all([
    readAll<ListedBoardRow>('boards', (counted) =>
      client
        .from('boards')
        .select(
          // is_project_board: a project's own board is not deleted from the boards page.
          'id, name, kind, project_id, owner_id, icon, color, bg, description, created_at, is_project_board',
          counting(counted),
        )
        .eq('company_id', company)
        .order('kind')
        .order('name')
        .order('id'),
    ),
    readAll<{ board_id: string; completed: boolean }>('tasks', (counted) =>
      client
        .from('tasks')
        .select('board_id, completed', counting(counted))
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<{ id: string; name: string; client_id: string | null }>('projects', (counted) =>
      client
        .from('projects')
        .select('id, name, client_id', counting(counted))
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<NamedRow>('clients', (counted) =>
      client.from('clients').select('id, name', counting(counted)).eq('company_id', company).order('id'),
    ),
  ]);

  const rows = boards
    .filter((b) => b.kind !== 'inbox' || b.owner_id === user || includeAllInboxes)
    .map((b, index) => ({ b, index }))
    .sort(
      (x, y) =>
        boardRank(x.b, user) - boardRank(y.b, user) ||
        (x.b.name ?? '').localeCompare(y.b.name ?? '') ||
        x.index - y.index,
    )
    .map(({ b }) => b);

  const counts: Record<string, number> = {};
  const perBoard: Record<string, Progress> = {};
  for (const t of tasks) {
    const p = (perBoard[t.board_id] ??= { done: 0, total: 0 });
    p.total += 1;
    if (t.completed) p.done += 1;
    else counts[t.board_id] = (counts[t.board_id] ?? 0) + 1;
  }
  for (const b of rows) counts[b.id] ??= 0;

  const projectById = new Map(projects.map((p) => [p.id, p]));
  const clientName = new Map(clients.map((c) => [c.id, c.name]));
  const info: Record<string, BoardInfo> = {};
  for (const b of rows) {
    const project = b.project_id ? projectById.get(b.project_id) : undefined;
    info[b.id] = {
      projectName: project?.name ?? null,
      clientName: project?.client_id ? (clientName.get(project.client_id) ?? null) : null,
      done: perBoard[b.id]?.done ?? 0,
      total: perBoard[b.id]?.total ?? 0,
    };
  }

  const owners = [
    ...new Set(
      rows.filter((b) => b.kind === 'inbox' && b.owner_id && b.owner_id !== user).map((b) => b.owner_id!),
    ),
  ];
  const ownerNames: Record<string, string> = {};
  if (owners.length > 0) {
    const profiles = rowsOf<{ id: string; full_name: string | null }>(
      'profiles',
      await client.from('profiles').select('id, full_name').in('id', owners),
    );
    const nameOf = new Map(profiles.map((p) => [p.id, p.full_name]));
    for (const id of owners) ownerNames[id] = nameOf.get(id) || 'Usuario';
  }
  return { rows, counts, info, ownerNames };
}

export function useBoardsList(client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  const { userId } = useActingUser();
  const seeAll = useIsManager();
  return useQuery({
    queryKey: cacheKeys.tareas(activeCompanyId ?? undefined, userId ?? undefined, seeAll),
    queryFn: () => fetchBoardsList(client, activeCompanyId!, userId!, seeAll),
    enabled: !!activeCompanyId && !!userId,
  });
}
