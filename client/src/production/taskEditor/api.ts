// Reads and writes of the task editor: the task, its subtasks, label definitions, attachments,
// comments and reactions. Writes answer a `WriteResult`; updates and deletes ask their rows back,
// so one that changes no row (refused, or the row is gone) counts as a failure.

import { useQuery } from '@tanstack/react-query';
import { backend, type Backend } from '../../core/backend/client';
import { counting, readAll, rowOf, rowsOf } from '../../core/backend/read';
import { changed, failure, succeeded, type WriteResult } from '../../core/backend/write';
import { cacheKeys } from '../../core/cache/keys';
import type { CommentReactionRow, LabelPriority, ReactionKey, TaskCommentRow, TaskRow } from '../records';
import type { TaskUpdate, SavePlan } from './workingCopy';
import { loadLabels, type LabelDef } from '../boards';

export type TaskComment = Omit<TaskCommentRow, 'company_id'>;
export type CommentReaction = Omit<CommentReactionRow, 'company_id'>;

export async function fetchTaskComments(client: Backend, task: string): Promise<TaskComment[]> {
  return readAll<TaskComment>('task_comments', (counted) =>
    client
      .from('task_comments')
      .select(
        'id, task_id, parent_id, author_kind, author_id, author_name, body, mentions, created_at',
        counting(counted),
      )
      .eq('task_id', task)
      .order('created_at')
      .order('id'),
  );
}

export async function fetchCommentReactions(client: Backend, task: string): Promise<CommentReaction[]> {
  const comments = await readAll<{ id: string }>('task_comments', (counted) =>
    client.from('task_comments').select('id', counting(counted)).eq('task_id', task).order('id'),
  );
  if (comments.length === 0) return [];
  return readAll<CommentReaction>('comment_reactions', (counted) =>
    client
      .from('comment_reactions')
      .select('id, comment_id, reaction, actor_kind, actor_id, actor_name', counting(counted))
      .in(
        'comment_id',
        comments.map((c) => c.id),
      )
      .order('id'),
  );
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

// ---- the task ----

export type FullTask = TaskRow;

/** The task (every column) and its assignees, read together; null when the task is gone. */
export async function loadTaskForEditor(
  client: Backend,
  taskId: string,
): Promise<{ task: FullTask; assigneeIds: string[] } | null> {
  const [task, assignees] = await Promise.all([
    client.from('tasks').select('*').eq('id', taskId).maybeSingle().then((a) => rowOf<FullTask>('tasks', a)),
    client
      .from('task_assignees')
      .select('user_id')
      .eq('task_id', taskId)
      .then((a) => rowsOf<{ user_id: string }>('task_assignees', a)),
  ]);
  return task ? { task, assigneeIds: assignees.map((a) => a.user_id) } : null;
}

/** The task update, then one delete of the removed assignees and one insert of the added ones. */
export async function saveTask(
  client: Backend,
  companyId: string,
  taskId: string,
  plan: SavePlan,
): Promise<WriteResult> {
  const update: TaskUpdate = plan.update;
  // Even with nothing changed the row is asked back, so a task deleted meanwhile is reported.
  const error = await changed(
    Object.keys(update).length > 0
      ? client.from('tasks').update(update).eq('id', taskId).select('id')
      : client.from('tasks').select('id').eq('id', taskId),
  );
  if (error) return error;
  if (plan.removed.length > 0) {
    // Rows someone else already removed are no failure: the goal is reached.
    const removed = await succeeded(
      client.from('task_assignees').delete().eq('task_id', taskId).in('user_id', plan.removed),
    );
    if (removed) return removed;
  }
  if (plan.added.length > 0) {
    return succeeded(
      client
        .from('task_assignees')
        .insert(plan.added.map((user_id) => ({ company_id: companyId, task_id: taskId, user_id }))),
    );
  }
  return null;
}

export const deleteTaskById = (client: Backend, taskId: string) =>
  changed(client.from('tasks').delete().eq('id', taskId).select('id'));

// ---- subtasks ----

export interface Subtask {
  id: string;
  title: string;
  completed: boolean;
  position: number;
}

export const loadSubtasks = async (client: Backend, taskId: string): Promise<Subtask[]> =>
  rowsOf<Subtask>(
    'subtasks',
    await client.from('subtasks').select('id, title, completed, position').eq('task_id', taskId).order('position'),
  );

export async function insertSubtask(
  client: Backend,
  row: { company_id: string; task_id: string; title: string; position: number },
): Promise<Subtask | null> {
  const { data, error } = await client.from('subtasks').insert(row).select('id, title, completed, position').single();
  if (error) {
    failure(error);
    return null;
  }
  return data as Subtask;
}

export const updateSubtask = (client: Backend, id: string, patch: Partial<Pick<Subtask, 'title' | 'completed'>>) =>
  changed(client.from('subtasks').update(patch).eq('id', id).select('id'));

export const deleteSubtask = (client: Backend, id: string) =>
  changed(client.from('subtasks').delete().eq('id', id).select('id'));

// ---- label definitions ----

export type LabelDefinitionRow = LabelDef;

export const loadLabelDefinitions = loadLabels;

export const insertLabel = (
  client: Backend,
  row: { company_id: string; name: string; color: string; priority: LabelPriority; position: number },
) => succeeded(client.from('task_labels').insert(row));

export const updateLabel = (client: Backend, id: string, patch: { priority?: LabelPriority; color?: string }) =>
  changed(client.from('task_labels').update(patch).eq('id', id).select('id'));

export const deleteLabel = (client: Backend, id: string) =>
  changed(client.from('task_labels').delete().eq('id', id).select('id'));

// ---- attachments ----

export interface AttachmentRow {
  id: string;
  file_name: string;
  public_url: string | null;
  mime: string | null;
  size_bytes: number | null;
  r2_key: string | null;
  created_at: string;
}

export const loadAttachments = async (client: Backend, taskId: string) =>
  rowsOf<AttachmentRow>(
    'files',
    await client
      .from('files')
      .select('id, file_name, public_url, mime, size_bytes, r2_key, created_at')
      .eq('task_id', taskId)
      // Files moved to the trash are no longer the task's.
      .is('deleted_at', null)
      .order('created_at'),
  );

export const renameAttachment = (client: Backend, id: string, name: string) =>
  changed(client.from('files').update({ file_name: name }).eq('id', id).select('id'));

// ---- comments and reactions ----

export interface NewComment {
  company_id: string;
  task_id: string;
  parent_id: string | null;
  author_kind: 'team' | 'client';
  author_id: string | null;
  author_name: string;
  body: string;
  mentions: { id: string; kind: string; name: string }[];
}

export const insertComment = (client: Backend, row: NewComment) => succeeded(client.from('task_comments').insert(row));

export const insertReaction = (
  client: Backend,
  row: {
    company_id: string;
    comment_id: string;
    reaction: ReactionKey;
    actor_kind: 'team' | 'client';
    actor_id: string | null;
    actor_name: string;
  },
) => succeeded(client.from('comment_reactions').insert(row));

export const deleteReaction = (client: Backend, id: string) =>
  changed(client.from('comment_reactions').delete().eq('id', id).select('id'));
