// The cached queries of the production records and the writes of the projects page.
//
// A read that fails makes its whole query fail: the cache then keeps what it had (or nothing)
// and tries again later, instead of storing a workspace that looks empty. A row that is simply
// not there (an unknown project id) is not a failure and reads as null.
//
// List reads go through `readAll`, which pages: a hosted backend caps how many rows one answer
// carries, and a workspace easily holds more tasks than that.

import { useQuery, type QueryClient } from '@tanstack/react-query';
import type { PostgrestError } from '@supabase/supabase-js';
import { backend, type Backend } from '../core/backend/client';
import { cacheKeys } from '../core/cache/keys';
import { useSession } from '../core/session/SessionProvider';
import {
  progressByProject as countProgressByProject,
  type BriefDocument,
  type BoardRow,
  type CommentReactionRow,
  type ProjectPhaseRow,
  type ProjectRow,
  type Progress,
  type TaskCommentRow,
  type TaskLabelRow,
} from './records';

// ---- reading -----------------------------------------------------------------------------------

/** A read of a cached query that the backend refused or could not answer. */
export class ReadError extends Error {
  readonly read: string;
  readonly code: string | null;
  constructor(read: string, error: Pick<PostgrestError, 'message'> & { code?: string | null }) {
    super(`${read}: ${error.message}`);
    this.name = 'ReadError';
    this.read = read;
    this.code = error.code ?? null;
  }
}

interface Answer {
  data: unknown;
  error: PostgrestError | null;
  count?: number | null;
}

function rowsOf<T>(read: string, answer: Answer): T[] {
  if (answer.error) throw new ReadError(read, answer.error);
  return (Array.isArray(answer.data) ? answer.data : []) as T[];
}

function rowOf<T>(read: string, answer: Answer): T | null {
  if (answer.error) throw new ReadError(read, answer.error);
  return (answer.data ?? null) as T | null;
}

/** Rows asked for per request; hosted backends answer at most this many by default. */
export const PAGE_SIZE = 1000;

interface Ranged {
  range(from: number, to: number): PromiseLike<Answer>;
}

/**
 * Every row of a list read, page by page. `build(counted)` makes the read afresh, with a stable
 * order; the first page also asks for the total, and the rest are fetched together. When the
 * backend answers fewer rows per page than asked, that smaller size is used for the rest.
 */
export async function readAll<T>(read: string, build: (counted: boolean) => Ranged): Promise<T[]> {
  const first = await build(true).range(0, PAGE_SIZE - 1);
  const out = rowsOf<T>(read, first);
  const total = typeof first.count === 'number' ? first.count : null;

  if (total === null) {
    // No total from this backend: go on one page at a time until a short page.
    let step = out.length;
    while (step === PAGE_SIZE) {
      const next = rowsOf<T>(read, await build(false).range(out.length, out.length + PAGE_SIZE - 1));
      out.push(...next);
      step = next.length;
    }
    return out;
  }
  if (out.length >= total || out.length === 0) return out;

  const step = out.length;
  const starts: number[] = [];
  for (let from = out.length; from < total; from += step) starts.push(from);
  const pages = await Promise.all(starts.map((from) => build(false).range(from, from + step - 1)));
  for (const page of pages) out.push(...rowsOf<T>(read, page));
  return out;
}

// ---- result shapes -------------------------------------------------------------------------------

export interface NamedRow {
  id: string;
  name: string;
}

export interface BriefTemplateSummary {
  id: string;
  name: string;
  content: BriefDocument | null;
}

export interface ProyectosTask {
  completed: boolean;
  completed_at: string | null;
  board_id: string;
}

export interface ProyectosData {
  projects: ProjectRow[];
  clients: NamedRow[];
  templates: BriefTemplateSummary[];
  tasks: ProyectosTask[];
  progressByProject: Record<string, Progress>;
}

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

export interface TareasData {
  rows: ListedBoardRow[];
  counts: Record<string, number>;
  info: Record<string, BoardInfo>;
  ownerNames: Record<string, string>;
}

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

export interface ProyectoDetalleData {
  project: ProjectDetail | null;
  clients: NamedRow[];
  templates: BriefTemplateSummary[];
  boardId: string | null;
  stats: Progress;
  doneTasks: DetailTask[];
  allTasks: Pick<DetailTask, 'id' | 'title' | 'cover_url'>[];
}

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

export interface MemberProfile {
  id: string;
  full_name: string | null;
  avatar_url: string | null;
}

export interface DashboardData {
  tasks: DashboardTask[];
  clients: DashboardClient[];
  projects: DashboardProject[];
  members: MemberProfile[];
  assigneesByTask: Record<string, string[]>;
  labelDefs: Pick<TaskLabelRow, 'id' | 'name' | 'color' | 'priority'>[];
  subtasks: Record<string, Progress>;
}

export interface BoardTarget {
  boardId: string;
  columnId: string | null;
}

export interface CommandData {
  clients: (NamedRow & { contact_email: string | null })[];
  projects: Pick<ProjectRow, 'id' | 'name' | 'client_id' | 'status' | 'type' | 'due_date'>[];
  tasks: {
    id: string;
    title: string;
    due_date: string | null;
    completed: boolean;
    project_id: string | null;
    client_id: string | null;
    board_id: string;
  }[];
  templates: NamedRow[];
  members: { id: string; full_name: string | null }[];
  inbox: BoardTarget | null;
  projectBoard: Record<string, BoardTarget>;
}

export type TaskComment = Omit<TaskCommentRow, 'company_id'>;
export type CommentReaction = Omit<CommentReactionRow, 'company_id'>;

// ---- the queries -------------------------------------------------------------------------------

/**
 * A project's budget, kept in its own table so that only people with budget.view read it: the
 * one-to-one embed spreads it into the project as `budget` (null for everyone else).
 */
const BUDGET = '...project_budgets(budget)';

export async function fetchProyectos(client: Backend, company: string): Promise<ProyectosData> {
  const [projects, clients, templates, tasks, boards] = await Promise.all([
    readAll<ProjectRow>('projects', (counted) =>
      client
        .from('projects')
        .select(`*, ${BUDGET}`, counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('created_at', { ascending: false })
        .order('id'),
    ),
    readAll<NamedRow>('clients', (counted) =>
      client
        .from('clients')
        .select('id, name', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
    readAll<BriefTemplateSummary>('brief_templates', (counted) =>
      client
        .from('brief_templates')
        .select('id, name, content', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
    readAll<ProyectosTask>('tasks', (counted) =>
      client
        .from('tasks')
        .select('completed, completed_at, board_id', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<{ id: string; project_id: string | null }>('boards', (counted) =>
      client
        .from('boards')
        .select('id, project_id', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('id'),
    ),
  ]);
  return { projects, clients, templates, tasks, progressByProject: countProgressByProject(tasks, boards) };
}

/** Board list rank: the user's own inbox, other inboxes, then every other board. */
function boardRank(board: { kind: string; owner_id: string | null }, user: string): number {
  if (board.kind !== 'inbox') return 2;
  return board.owner_id === user ? 0 : 1;
}

export async function fetchTareas(
  client: Backend,
  company: string,
  user: string,
  includeAllInboxes: boolean,
): Promise<TareasData> {
  const [boards, tasks, projects, clients] = await Promise.all([
    readAll<ListedBoardRow>('boards', (counted) =>
      client
        .from('boards')
        .select(
          // is_project_board: a project's own board is not deleted from the boards page.
          'id, name, kind, project_id, owner_id, icon, color, bg, description, created_at, is_project_board',
          counted ? { count: 'exact' } : undefined,
        )
        .eq('company_id', company)
        .order('kind')
        .order('name')
        .order('id'),
    ),
    readAll<{ board_id: string; completed: boolean }>('tasks', (counted) =>
      client
        .from('tasks')
        .select('board_id, completed', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<{ id: string; name: string; client_id: string | null }>('projects', (counted) =>
      client
        .from('projects')
        .select('id, name, client_id', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<NamedRow>('clients', (counted) =>
      client
        .from('clients')
        .select('id, name', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('id'),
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

export async function fetchProyectoDetalle(
  client: Backend,
  project: string,
  company: string,
): Promise<ProyectoDetalleData> {
  const [projectRow, clients, templates, board] = await Promise.all([
    client
      .from('projects')
      .select(
        `id, name, description, client_id, status, type, ${BUDGET}, start_date, due_date, brief, modules_enabled`,
      )
      .eq('id', project)
      .maybeSingle()
      .then((answer) => rowOf<ProjectDetail>('projects', answer)),
    readAll<NamedRow>('clients', (counted) =>
      client
        .from('clients')
        .select('id, name', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
    readAll<BriefTemplateSummary>('brief_templates', (counted) =>
      client
        .from('brief_templates')
        .select('id, name, content', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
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
          .select('id, title, completed, completed_at, cover_url', counted ? { count: 'exact' } : undefined)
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
        counted ? { count: 'exact' } : undefined,
      )
      .eq('project_id', project)
      .order('position')
      .order('id'),
  );
}

export async function fetchDashboard(client: Backend, company: string): Promise<DashboardData> {
  const [tasks, clients, projects, memberships, labelDefs, subtaskRows, assigneeRows] = await Promise.all([
    readAll<DashboardTask>('tasks', (counted) =>
      client
        .from('tasks')
        .select(
          'id, title, due_date, start_date, completed, completed_at, client_id, project_id, assignee_id, board_id, column_id, labels, cover_url, pinned',
          counted ? { count: 'exact' } : undefined,
        )
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<DashboardClient>('clients', (counted) =>
      client
        .from('clients')
        .select(
          'id, name, contact_email, created_at, renewal_date, contract_end_date, retainer, retainer_frequency',
          counted ? { count: 'exact' } : undefined,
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
          counted ? { count: 'exact' } : undefined,
        )
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<{ user_id: string }>('memberships', (counted) =>
      client
        .from('memberships')
        .select('user_id', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('user_id'),
    ),
    readAll<Pick<TaskLabelRow, 'id' | 'name' | 'color' | 'priority'>>('task_labels', (counted) =>
      client
        .from('task_labels')
        .select('id, name, color, priority', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('id'),
    ),
    readAll<{ task_id: string; completed: boolean }>('subtasks', (counted) =>
      client
        .from('subtasks')
        .select('task_id, completed', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('id'),
    ),
    // The assignees of the workspace's tasks. Read by workspace rather than by a list of every
    // task id, which would not fit in one request; the row rules show exactly the assignees of
    // the tasks the caller sees, and the result is narrowed to the tasks read above.
    readAll<{ task_id: string; user_id: string }>('task_assignees', (counted) =>
      client
        .from('task_assignees')
        .select('task_id, user_id', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('task_id')
        .order('user_id'),
    ),
  ]);

  const userIds = [...new Set(memberships.map((m) => m.user_id))];
  const members =
    userIds.length > 0
      ? rowsOf<MemberProfile>(
          'profiles',
          await client.from('profiles').select('id, full_name, avatar_url').in('id', userIds),
        )
      : [];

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

export const COMMAND_TASK_LIMIT = 500;

export async function fetchCommandData(client: Backend, company: string, user: string): Promise<CommandData> {
  const [clients, projects, memberships, boards, tasksAnswer, templates] = await Promise.all([
    readAll<CommandData['clients'][number]>('clients', (counted) =>
      client
        .from('clients')
        .select('id, name, contact_email', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
    readAll<CommandData['projects'][number]>('projects', (counted) =>
      client
        .from('projects')
        .select('id, name, client_id, status, type, due_date', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
    readAll<{ user_id: string }>('memberships', (counted) =>
      client
        .from('memberships')
        .select('user_id', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('user_id'),
    ),
    readAll<{
      id: string;
      kind: string;
      project_id: string | null;
      owner_id: string | null;
      is_project_board: boolean;
    }>('boards', (counted) =>
      client
        .from('boards')
        .select('id, kind, project_id, owner_id, is_project_board', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('created_at')
        .order('id'),
    ),
    client
      .from('tasks')
      .select('id, title, due_date, completed, project_id, client_id, board_id')
      .eq('company_id', company)
      .order('created_at', { ascending: false })
      .order('id')
      .limit(COMMAND_TASK_LIMIT),
    readAll<NamedRow>('brief_templates', (counted) =>
      client
        .from('brief_templates')
        .select('id, name', counted ? { count: 'exact' } : undefined)
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
  ]);
  const tasks = rowsOf<CommandData['tasks'][number]>('tasks', tasksAnswer);

  const userIds = [...new Set(memberships.map((m) => m.user_id))];
  // The first column of every board, read by workspace for the same reason as the assignees of
  // the dashboard; the row rules show the columns of exactly the boards read above.
  const [profiles, columns] = await Promise.all([
    userIds.length > 0
      ? client
          .from('profiles')
          .select('id, full_name')
          .in('id', userIds)
          .then((answer) => rowsOf<{ id: string; full_name: string | null }>('profiles', answer))
      : Promise.resolve([]),
    boards.length > 0
      ? readAll<{ id: string; board_id: string; position: number }>('board_columns', (counted) =>
          client
            .from('board_columns')
            .select('id, board_id, position', counted ? { count: 'exact' } : undefined)
            .eq('company_id', company)
            .order('position')
            .order('id'),
        )
      : Promise.resolve([]),
  ]);

  const firstColumn = new Map<string, string>();
  for (const c of columns) if (!firstColumn.has(c.board_id)) firstColumn.set(c.board_id, c.id);
  const target = (boardId: string): BoardTarget => ({ boardId, columnId: firstColumn.get(boardId) ?? null });

  const inboxes = boards.filter((b) => b.kind === 'inbox');
  const inboxBoard = inboxes.find((b) => b.owner_id === user) ?? inboxes[0];

  // Boards come oldest first; a project's own board wins over any other board of the project,
  // else the oldest does (the same board the project page shows).
  const projectBoard: Record<string, BoardTarget> = {};
  const fromOwnBoard = new Set<string>();
  for (const b of boards) {
    if (!b.project_id || fromOwnBoard.has(b.project_id)) continue;
    if (b.is_project_board) {
      projectBoard[b.project_id] = target(b.id);
      fromOwnBoard.add(b.project_id);
    } else {
      projectBoard[b.project_id] ??= target(b.id);
    }
  }

  return {
    clients,
    projects,
    tasks,
    templates,
    members: profiles,
    inbox: inboxBoard ? target(inboxBoard.id) : null,
    projectBoard,
  };
}

export async function fetchTaskComments(client: Backend, task: string): Promise<TaskComment[]> {
  return readAll<TaskComment>('task_comments', (counted) =>
    client
      .from('task_comments')
      .select(
        'id, task_id, parent_id, author_kind, author_id, author_name, body, mentions, created_at',
        counted ? { count: 'exact' } : undefined,
      )
      .eq('task_id', task)
      .order('created_at')
      .order('id'),
  );
}

export async function fetchCommentReactions(client: Backend, task: string): Promise<CommentReaction[]> {
  const comments = await readAll<{ id: string }>('task_comments', (counted) =>
    client
      .from('task_comments')
      .select('id', counted ? { count: 'exact' } : undefined)
      .eq('task_id', task)
      .order('id'),
  );
  if (comments.length === 0) return [];
  return readAll<CommentReaction>('comment_reactions', (counted) =>
    client
      .from('comment_reactions')
      .select(
        'id, comment_id, reaction, actor_kind, actor_id, actor_name',
        counted ? { count: 'exact' } : undefined,
      )
      .in(
        'comment_id',
        comments.map((c) => c.id),
      )
      .order('id'),
  );
}

// ---- hooks ---------------------------------------------------------------------------------------

/** The person the screens act for: the viewed user while an administrator views as someone. */
export function useActingUser(): { userId: string | null; role: string | null } {
  const { user, impersonatedUserId, impersonatedRoleKey, role } = useSession();
  return impersonatedUserId
    ? { userId: impersonatedUserId, role: impersonatedRoleKey }
    : { userId: user?.id ?? null, role };
}

/** Owner or admin of the active workspace: creates, edits and deletes production records. */
export function useIsManager(): boolean {
  const { role } = useActingUser();
  return role === 'owner' || role === 'admin';
}

export function useProyectos(client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  return useQuery({
    queryKey: cacheKeys.proyectos(activeCompanyId ?? undefined),
    queryFn: () => fetchProyectos(client, activeCompanyId!),
    enabled: !!activeCompanyId,
  });
}

export function useTareas(client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  const { userId } = useActingUser();
  const seeAll = useIsManager();
  return useQuery({
    queryKey: cacheKeys.tareas(activeCompanyId ?? undefined, userId ?? undefined, seeAll),
    queryFn: () => fetchTareas(client, activeCompanyId!, userId!, seeAll),
    enabled: !!activeCompanyId && !!userId,
  });
}

export function useProyectoDetalle(projectId: string | null | undefined, client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  return useQuery({
    queryKey: cacheKeys.proyectoDetalle(projectId ?? undefined),
    queryFn: () => fetchProyectoDetalle(client, projectId!, activeCompanyId!),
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

export function useDashboard(client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  return useQuery({
    queryKey: cacheKeys.dashboard(activeCompanyId ?? undefined),
    queryFn: () => fetchDashboard(client, activeCompanyId!),
    enabled: !!activeCompanyId,
  });
}

export function useCommandData(client: Backend = backend()) {
  const { activeCompanyId } = useSession();
  const { userId } = useActingUser();
  return useQuery({
    queryKey: cacheKeys.commandData(activeCompanyId ?? undefined, userId ?? undefined),
    queryFn: () => fetchCommandData(client, activeCompanyId!, userId!),
    enabled: !!activeCompanyId && !!userId,
  });
}

export function useTaskComments(taskId: string | null | undefined, client: Backend = backend()) {
  return useQuery({
    queryKey: cacheKeys.taskComments(taskId ?? undefined),
    queryFn: () => fetchTaskComments(client, taskId!),
    enabled: !!taskId,
  });
}

export function useCommentReactions(taskId: string | null | undefined, client: Backend = backend()) {
  return useQuery({
    queryKey: cacheKeys.commentReactions(taskId ?? undefined),
    queryFn: () => fetchCommentReactions(client, taskId!),
    enabled: !!taskId,
  });
}

// ---- writes of the projects page ------------------------------------------------------------------

/** The fields the project form writes; `budget` is left out by users who may not see budgets. */
export interface ProjectFields {
  name: string;
  description: string | null;
  client_id: string | null;
  status: string;
  type: string;
  budget?: number;
  start_date: string | null;
  due_date: string | null;
}

/** A failed write: the backend's message when it gave one. */
export interface WriteFailure {
  message: string | null;
}

export function failure(error: { message?: string } | null): WriteFailure | null {
  if (!error) return null;
  console.error('Error de escritura:', error);
  return { message: error.message?.trim() || null };
}

/** An update or delete that answered no row was refused by the row rules (or the row is gone). */
export function changedRows(answer: {
  data: unknown[] | null;
  error: { message?: string } | null;
}): WriteFailure | null {
  if (answer.error) return failure(answer.error);
  if (!answer.data || answer.data.length === 0) return failure({ message: '' });
  return null;
}

/** Sets a project's budget (its row is made with the project); only with budget.view. */
export async function saveProjectBudget(
  client: Backend,
  projectId: string,
  budget: number,
): Promise<WriteFailure | null> {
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
): Promise<WriteFailure | null> {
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
): Promise<WriteFailure | null> {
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
): Promise<WriteFailure | null> {
  return saveProjectChange(client, projectId, { ...fields });
}

/**
 * Deletes a project with its phases, its own board and everything on it, and its files; boards
 * that only referred to it stay, unlinked.
 */
export async function deleteProject(client: Backend, projectId: string): Promise<WriteFailure | null> {
  const { error } = await client.rpc('delete_project', { project_id: projectId });
  return failure(error);
}

export async function setPhaseStatus(
  client: Backend,
  phaseId: string,
  status: string,
): Promise<WriteFailure | null> {
  const { data, error } = await client
    .from('project_phases')
    .update({ status })
    .eq('id', phaseId)
    .select('id');
  if (error) return failure(error);
  if (!data || data.length === 0) return failure({ message: '' });
  return null;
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
): Promise<WriteFailure | null> {
  const phases = rows.map((r) => ({
    ...(r.id ? { id: r.id } : {}),
    title: r.title,
    icon: r.key,
    color: r.color,
  }));
  const { error } = await client.rpc('save_project_phases', { project_id: projectId, phases, loaded });
  return failure(error);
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
