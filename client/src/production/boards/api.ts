// Reads and writes of the board view and the board editor. Every write answers the backend's
// error (or null) so the caller decides what a failure does; reads that fail count as empty.

import type { Backend } from '../../core/backend/client';
import type { BoardColumnRow, ClientRole, TaskLabelRow, TaskRow } from '../records';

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

export interface BoardMember {
  id: string;
  full_name: string | null;
  avatar_url: string | null;
}

export type LabelDef = Pick<TaskLabelRow, 'id' | 'name' | 'color' | 'priority' | 'position'>;

export interface BoardProject {
  id: string;
  name: string;
  clientId: string | null;
  clientName: string | null;
}

export type WriteError = { message: string } | null;

const COLUMN_FIELDS = 'id, name, position, color, wip_limit, client_role';
// Beyond what the card shows, the loader keeps the fields an undone deletion puts back
// (completion and approval times, creator); subtasks and assignees come embedded, one request.
export const TASK_FIELDS =
  'id, board_id, column_id, project_id, client_id, title, description, assignee_id, due_date, ' +
  'start_date, recurrence, reminder, labels, completed, completed_at, pinned, position, cover_url, ' +
  'created_by, created_at, client_approved, client_approved_at, ' +
  'subtasks(id, task_id, title, completed, position), task_assignees(user_id)';

function logRead(what: string, error: { message: string } | null): void {
  if (error) console.error(`Error al cargar ${what}:`, error.message);
}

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
    client.from('board_columns').select(COLUMN_FIELDS).eq('board_id', boardId).order('position'),
    client.from('tasks').select(TASK_FIELDS).eq('board_id', boardId).order('position'),
    client.from('boards').select('project_id, bg').eq('id', boardId).maybeSingle(),
  ]);
  logRead('las columnas', columns.error);
  logRead('las tarjetas', tasks.error);
  logRead('el tablero', board.error);
  return shapeBoard(
    (columns.data ?? []) as BoardColumn[],
    (tasks.data ?? []) as unknown as LoadedTask[],
    board.data as { project_id: string | null; bg: string | null } | null,
  );
}

export async function loadMembers(client: Backend, companyId: string): Promise<BoardMember[]> {
  const { data, error } = await client.from('memberships').select('user_id').eq('company_id', companyId);
  logRead('los miembros', error);
  const ids = (data ?? []).map((m: { user_id: string }) => m.user_id);
  if (!ids.length) return [];
  const profiles = await client.from('profiles').select('id, full_name, avatar_url').in('id', ids);
  logRead('los perfiles', profiles.error);
  return (profiles.data ?? []) as BoardMember[];
}

export async function loadLabels(client: Backend, companyId: string): Promise<LabelDef[]> {
  const { data, error } = await client
    .from('task_labels')
    .select('id, name, color, priority, position')
    .eq('company_id', companyId)
    .order('position');
  logRead('las etiquetas', error);
  return (data ?? []) as LabelDef[];
}

export async function loadProjects(client: Backend, companyId: string): Promise<BoardProject[]> {
  const [projects, clients] = await Promise.all([
    client.from('projects').select('id, name, client_id').eq('company_id', companyId).order('name'),
    client.from('clients').select('id, name').eq('company_id', companyId).order('name'),
  ]);
  logRead('los proyectos', projects.error);
  const names = new Map((clients.data ?? []).map((c: { id: string; name: string }) => [c.id, c.name]));
  return ((projects.data ?? []) as { id: string; name: string; client_id: string | null }[]).map((p) => ({
    id: p.id,
    name: p.name,
    clientId: p.client_id,
    clientName: (p.client_id && names.get(p.client_id)) || null,
  }));
}

export async function loadClientNames(client: Backend, companyId: string): Promise<Record<string, string>> {
  const { data, error } = await client
    .from('clients')
    .select('id, name')
    .eq('company_id', companyId)
    .order('name');
  // Clients may not exist yet in every backend: a failed read only leaves names out.
  if (error) console.warn('Error al cargar los clientes:', error.message);
  return Object.fromEntries((data ?? []).map((c: { id: string; name: string }) => [c.id, c.name]));
}

// ---- board view writes ----

const only = async (p: PromiseLike<{ error: { message: string } | null }>): Promise<WriteError> =>
  (await p).error;

/**
 * An update or delete that asked its rows back: none means the row rules refused it (or the row
 * is gone), which is a failure too, not a silent success.
 */
const changed = async (
  p: PromiseLike<{ data: unknown[] | null; error: { message: string } | null }>,
): Promise<WriteError> => {
  const { data, error } = await p;
  if (error) return error;
  return data && data.length > 0 ? null : { message: 'La escritura no cambió ninguna fila.' };
};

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
): Promise<WriteError> {
  return only(client.from('tasks').insert(row));
}

/**
 * Puts a deleted task back with its old id and fields, then its subtasks and assignees. The
 * creator and creation time come back from the backend, which remembers them for re-created ids.
 */
export async function restoreTask(
  client: Backend,
  companyId: string,
  task: BoardTask,
  assigneeIds: string[],
): Promise<WriteError> {
  const inserted = await only(
    client.from('tasks').insert({
      id: task.id,
      company_id: companyId,
      board_id: task.board_id,
      column_id: task.column_id,
      project_id: task.project_id,
      client_id: task.client_id,
      title: task.title,
      description: task.description,
      assignee_id: task.assignee_id,
      due_date: task.due_date,
      start_date: task.start_date,
      recurrence: task.recurrence,
      reminder: task.reminder,
      labels: task.labels,
      completed: task.completed,
      completed_at: task.completed ? (task.completed_at ?? new Date().toISOString()) : null,
      pinned: task.pinned,
      position: task.position,
      cover_url: task.cover_url,
      client_approved: task.client_approved,
      client_approved_at: task.client_approved ? task.client_approved_at : null,
    }),
  );
  if (inserted) return inserted;
  const [subtasks, assignees] = await Promise.all([
    task.subtasks.length
      ? only(
          client.from('subtasks').insert(
            task.subtasks.map((s) => ({
              id: s.id,
              company_id: companyId,
              task_id: task.id,
              title: s.title,
              completed: s.completed,
              position: s.position,
            })),
          ),
        )
      : null,
    assigneeIds.length
      ? only(
          client
            .from('task_assignees')
            .insert(assigneeIds.map((user_id) => ({ company_id: companyId, task_id: task.id, user_id }))),
        )
      : null,
  ]);
  return subtasks ?? assignees;
}

export const setBoardBackground = (client: Backend, boardId: string, bg: string) =>
  changed(client.from('boards').update({ bg }).eq('id', boardId).select('id'));

export async function reorderColumns(client: Backend, columnIds: string[]): Promise<WriteError> {
  const results = await Promise.all(
    columnIds.map((id, position) =>
      changed(client.from('board_columns').update({ position }).eq('id', id).select('id')),
    ),
  );
  return results.find((e) => e) ?? null;
}

export const insertColumn = (
  client: Backend,
  row: { company_id: string; board_id: string; name: string; position: number; color: string },
) => only(client.from('board_columns').insert(row));

export const updateColumn = (
  client: Backend,
  id: string,
  patch: Partial<Pick<BoardColumn, 'name' | 'color' | 'wip_limit'>>,
) => changed(client.from('board_columns').update(patch).eq('id', id).select('id'));

/** One role per board: first taken from the board's other columns, then given to this one. */
export async function setColumnRole(
  client: Backend,
  boardId: string,
  columnId: string,
  role: ClientRole | null,
): Promise<WriteError> {
  if (role) {
    const error = await only(
      client
        .from('board_columns')
        .update({ client_role: null })
        .eq('board_id', boardId)
        .eq('client_role', role)
        .neq('id', columnId),
    );
    if (error) return error;
  }
  return changed(client.from('board_columns').update({ client_role: role }).eq('id', columnId).select('id'));
}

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

export async function createBoard(
  client: Backend,
  companyId: string,
  ownerId: string,
  fields: BoardFields,
  columns: readonly { name: string; color: string; role: ClientRole | null }[],
): Promise<{ id: string | null; error: WriteError }> {
  const { data, error } = await client
    .from('boards')
    .insert({ company_id: companyId, kind: 'custom', owner_id: ownerId, ...fields })
    .select('id')
    .single();
  if (error || !data) return { id: null, error: error ?? { message: 'Error desconocido' } };
  const id = (data as { id: string }).id;
  if (columns.length) {
    const failed = await only(
      client.from('board_columns').insert(
        columns.map((c, position) => ({
          company_id: companyId,
          board_id: id,
          name: c.name,
          position,
          color: c.color,
          client_role: c.role,
        })),
      ),
    );
    if (failed) {
      // A board without its columns is not what was asked for: take it back, so saving again
      // does not leave a second board behind.
      const undone = await deleteBoard(client, id);
      if (undone) console.error('Error al retirar el tablero incompleto:', undone.message);
      return { id: null, error: failed };
    }
  }
  return { id, error: null };
}

export const updateBoard = (client: Backend, id: string, fields: BoardFields) =>
  changed(client.from('boards').update(fields).eq('id', id).select('id'));

/** Tasks, columns and the board go together in one transaction, or nothing changes. */
export const deleteBoard = (client: Backend, id: string) =>
  only(client.rpc('delete_board', { board_id: id }));

export async function loadProjectChoices(
  client: Backend,
  companyId: string,
): Promise<{ id: string; name: string }[]> {
  const { data, error } = await client
    .from('projects')
    .select('id, name')
    .eq('company_id', companyId)
    .order('name');
  logRead('los proyectos', error);
  return (data ?? []) as { id: string; name: string }[];
}
