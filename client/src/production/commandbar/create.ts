// Creating what a command describes: a task in the project's board or the user's inbox, a project,
// or a client. Every outcome is one value: the notice to show, with its route, or a failure text.

import type { Backend } from '../../core/backend/client';
import type { BoardTarget, CommandData } from './api';
import type { ParseResult } from './parse';

export type CreationOutcome =
  | {
      ok: true;
      message: string;
      route: string;
      id: string;
      /** A later step that failed. */ warning?: string;
    }
  | { ok: false; message: string };

export const NO_INBOX = 'No encontré una bandeja donde crear la tarea.';
export const NO_COLUMN = 'El tablero no tiene columnas todavía.';
export const ASSIGNEES_FAILED = 'No se pudo asignar la tarea a todas las personas indicadas.';

interface Scope {
  company: string;
  user: string;
  data: Pick<CommandData, 'inbox' | 'projectBoard'>;
}

type Created = ParseResult & { kind: 'create_task' | 'create_project' | 'create_client' };

const failed = (error: { message?: string } | null, fallback: string): CreationOutcome => {
  console.error('Error de escritura:', error);
  return { ok: false, message: error?.message?.trim() || fallback };
};

const created = (id: string, title: string) =>
  ({ ok: true, id, message: `Tarea creada: ${title || 'sin título'}`, route: '/tareas' }) as const;

async function createTask(client: Backend, task: Created & { kind: 'create_task' }, scope: Scope) {
  const target: BoardTarget | null = task.project
    ? (scope.data.projectBoard[task.project.id] ?? null)
    : scope.data.inbox;
  if (!target) return { ok: false, message: NO_INBOX } as const;

  let columnId = target.columnId;
  if (!columnId) {
    const first = await client
      .from('board_columns')
      .select('id')
      .eq('board_id', target.boardId)
      .order('position')
      .limit(1);
    if (first.error) return failed(first.error, NO_COLUMN);
    columnId = (first.data?.[0] as { id: string } | undefined)?.id ?? null;
    if (!columnId) return { ok: false, message: NO_COLUMN } as const;
  }

  const last = await client
    .from('tasks')
    .select('position')
    .eq('column_id', columnId)
    .order('position', { ascending: false })
    .limit(1);
  if (last.error) return failed(last.error, 'No se pudo crear la tarea.');
  const top = (last.data?.[0] as { position: number } | undefined)?.position;
  const position = typeof top === 'number' ? top + 1 : 1;

  const inserted = await client
    .from('tasks')
    .insert({
      company_id: scope.company,
      board_id: target.boardId,
      column_id: columnId,
      project_id: task.project?.id ?? null,
      client_id: task.client?.id ?? null,
      title: task.title || 'Tarea sin título',
      start_date: task.start,
      due_date: task.due,
      position,
      created_by: scope.user,
    })
    .select('id')
    .single();
  if (inserted.error || !inserted.data) return failed(inserted.error, 'No se pudo crear la tarea.');
  const id = (inserted.data as { id: string }).id;

  if (task.assigneeIds.length > 0) {
    const assigned = await client
      .from('task_assignees')
      .insert(task.assigneeIds.map((user_id) => ({ company_id: scope.company, task_id: id, user_id })));
    if (assigned.error) console.error('Error de escritura:', assigned.error);
    if (assigned.error) return { ...created(id, task.title), warning: ASSIGNEES_FAILED };
  }
  return created(id, task.title);
}

async function insertRecord(
  client: Backend,
  table: 'projects' | 'clients',
  values: Record<string, unknown>,
  texts: { message: string; route: string; failure: string },
): Promise<CreationOutcome> {
  const { data, error } = await client.from(table).insert(values).select('id').single();
  if (error || !data) return failed(error, texts.failure);
  return { ok: true, id: (data as { id: string }).id, message: texts.message, route: texts.route };
}

/** Creates the record `result` describes, in the calls and order the records' rules expect. */
export async function createFromCommand(
  client: Backend,
  result: Created,
  scope: Scope,
): Promise<CreationOutcome> {
  switch (result.kind) {
    case 'create_task':
      return createTask(client, result, scope);
    case 'create_project': {
      const name = result.name || 'Proyecto sin título';
      return insertRecord(
        client,
        'projects',
        {
          company_id: scope.company,
          name,
          client_id: result.client?.id ?? null,
          status: 'activo',
          type: 'otro',
          // The budget (0) is kept apart, in the row the backend makes with the project.
          start_date: result.start?.slice(0, 10) ?? null,
          due_date: result.due?.slice(0, 10) ?? null,
        },
        {
          message: `Proyecto creado: ${name}`,
          route: '/proyectos',
          failure: 'No se pudo crear el proyecto.',
        },
      );
    }
    case 'create_client': {
      const name = result.name || 'Cliente sin nombre';
      return insertRecord(
        client,
        'clients',
        {
          company_id: scope.company,
          name,
          contact_email: result.email,
          contact_phone: result.phone,
          created_by: scope.user,
        },
        { message: `Cliente creado: ${name}`, route: '/clientes', failure: 'No se pudo crear el cliente.' },
      );
    }
  }
}
