// The command bar's data: names to search and look up, and where new tasks go.

import { useQuery } from '@tanstack/react-query';
import { backend, type Backend } from '../../core/backend/client';
import { counting, readAll, rowsOf } from '../../core/backend/read';
import { cacheKeys } from '../../core/cache/keys';
import { fetchCompanyMembers } from '../../core/members/api';
import { useActingUser } from '../../core/session/acting';
import { useSession } from '../../core/session/SessionProvider';
import type { NamedRow, ProjectRow } from '../records';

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

export const COMMAND_TASK_LIMIT = 500;

export async function fetchCommandData(client: Backend, company: string, user: string): Promise<CommandData> {
  const [clients, projects, members, boards, tasksAnswer, templates] = await Promise.all([
    readAll<CommandData['clients'][number]>('clients', (counted) =>
      client
        .from('clients')
        .select('id, name, contact_email', counting(counted))
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
    readAll<CommandData['projects'][number]>('projects', (counted) =>
      client
        .from('projects')
        .select('id, name, client_id, status, type, due_date', counting(counted))
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
    fetchCompanyMembers(company, client),
    readAll<{
      id: string;
      kind: string;
      project_id: string | null;
      owner_id: string | null;
      is_project_board: boolean;
    }>('boards', (counted) =>
      client
        .from('boards')
        .select('id, kind, project_id, owner_id, is_project_board', counting(counted))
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
        .select('id, name', counting(counted))
        .eq('company_id', company)
        .order('name')
        .order('id'),
    ),
  ]);
  const tasks = rowsOf<CommandData['tasks'][number]>('tasks', tasksAnswer);

  // The first column of every board, read by workspace for the same reason as the assignees of
  // the dashboard; the row rules show the columns of exactly the boards read above.
  const columns =
    boards.length > 0
      ? await readAll<{ id: string; board_id: string; position: number }>('board_columns', (counted) =>
          client
            .from('board_columns')
            .select('id, board_id, position', counting(counted))
            .eq('company_id', company)
            .order('position')
            .order('id'),
        )
      : [];

  const firstColumn = new Map<string, string>();
  for (const c of columns) if (!firstColumn.has(c.board_id)) firstColumn.set(c.board_id, c.id);
  const target = (boardId: string): BoardTarget => ({ boardId, columnId: firstColumn.get(boardId) ?? null });

  // New tasks go only into the user's own inbox: a manager sees every member's, and must not
  // drop work into someone else's.
  const inboxBoard = boards.find((b) => b.kind === 'inbox' && b.owner_id === user);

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
    members: members.map(({ id, full_name }) => ({ id, full_name })),
    inbox: inboxBoard ? target(inboxBoard.id) : null,
    projectBoard,
  };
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
