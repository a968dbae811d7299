// The editor's working copy of a task, and what "Guardar" writes of it. Only fields that differ
// from the values at opening are written, so opening a card and clicking away never undoes what
// somebody else changed meanwhile.

import type { Recurrence, Reminder, TaskRow } from '../records';

export interface DateRange {
  start: string | null;
  due: string | null;
  recurrence: Recurrence;
  reminder: Reminder;
}

export interface WorkingCopy {
  title: string;
  description: string;
  assigneeIds: string[];
  projectId: string | null;
  clientId: string | null;
  dates: DateRange;
  completed: boolean;
  labels: string[];
  cover: string | null;
}

export type EditedTask = Pick<
  TaskRow,
  | 'id'
  | 'title'
  | 'description'
  | 'project_id'
  | 'client_id'
  | 'due_date'
  | 'start_date'
  | 'recurrence'
  | 'reminder'
  | 'labels'
  | 'completed'
  | 'cover_url'
>;

export const NO_DATES: DateRange = { start: null, due: null, recurrence: 'nunca', reminder: 'ninguno' };

export function workingCopyOf(task: EditedTask, assigneeIds: readonly string[]): WorkingCopy {
  return {
    title: task.title,
    description: task.description ?? '',
    assigneeIds: [...assigneeIds],
    projectId: task.project_id,
    clientId: task.client_id,
    dates: {
      start: task.start_date,
      due: task.due_date,
      recurrence: task.recurrence ?? 'nunca',
      reminder: task.reminder ?? 'ninguno',
    },
    completed: task.completed,
    labels: [...(task.labels ?? [])],
    cover: task.cover_url,
  };
}

export type TaskUpdate = Partial<{
  title: string;
  description: string | null;
  labels: string[];
  assignee_id: string | null;
  project_id: string | null;
  client_id: string | null;
  due_date: string | null;
  start_date: string | null;
  recurrence: Recurrence;
  reminder: Reminder;
  completed: boolean;
  completed_at: string | null;
  cover_url: string | null;
}>;

export interface SavePlan {
  update: TaskUpdate;
  removed: string[];
  added: string[];
}

const sameList = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((x, i) => x === b[i]);

/** The task update and the assignee rows to delete and insert for a save. */
export function savePlan(opening: WorkingCopy, copy: WorkingCopy, now: Date): SavePlan {
  const before = rowOf(opening);
  const after = rowOf(copy);
  const update: TaskUpdate = {};
  for (const key of Object.keys(after) as (keyof typeof after)[]) {
    const a = after[key];
    const b = before[key];
    const same = Array.isArray(a) && Array.isArray(b) ? sameList(a, b) : a === b;
    if (!same) Object.assign(update, { [key]: a });
  }
  const listChanged = !sameList(opening.assigneeIds, copy.assigneeIds);
  if (listChanged) update.assignee_id = copy.assigneeIds[0] ?? null;
  if (copy.completed !== opening.completed) update.completed_at = copy.completed ? now.toISOString() : null;
  return {
    update,
    removed: opening.assigneeIds.filter((id) => !copy.assigneeIds.includes(id)),
    added: copy.assigneeIds.filter((id) => !opening.assigneeIds.includes(id)),
  };
}

function rowOf(copy: WorkingCopy) {
  return {
    title: copy.title.trim(),
    description: copy.description.trim() || null,
    labels: copy.labels,
    project_id: copy.projectId,
    client_id: copy.clientId,
    due_date: copy.dates.due,
    start_date: copy.dates.start,
    recurrence: copy.dates.recurrence,
    reminder: copy.dates.reminder,
    completed: copy.completed,
    cover_url: copy.cover,
  };
}

/** Choosing a project whose client is known also chooses that client. */
export function chooseProject(
  copy: WorkingCopy,
  projectId: string | null,
  projects: readonly { id: string; clientId: string | null }[],
): WorkingCopy {
  const clientId = projects.find((p) => p.id === projectId)?.clientId;
  return { ...copy, projectId, clientId: clientId ?? copy.clientId };
}
