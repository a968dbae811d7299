// A task's comments and their reactions, for the task editor (not built yet).

import { useQuery } from '@tanstack/react-query';
import { backend, type Backend } from '../../core/backend/client';
import { counting, readAll } from '../../core/backend/read';
import { cacheKeys } from '../../core/cache/keys';
import type { CommentReactionRow, TaskCommentRow } from '../records';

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
