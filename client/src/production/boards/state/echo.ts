// Which realtime events a board view may leave alone. The view writes optimistically, so the
// events of its own writes come back describing rows it already shows: reloading for them would
// only read the board again. An event whose row equals the view's copy is such an echo; so is an
// event about a task the view does not hold (an assignee of another board's task).

import type { RowChange } from '../../../core/cache/realtime';
import type { BoardColumn, BoardData, BoardTask } from '../api';

/** Whether every field the view keeps of `kept` has the same value in the event's row. */
function sameFields(kept: object, row: Record<string, unknown>): boolean {
  for (const [key, value] of Object.entries(kept)) {
    if (key === 'subtasks' || !(key in row)) continue;
    if (JSON.stringify(row[key]) !== JSON.stringify(value)) return false;
  }
  return true;
}

const idOf = (change: RowChange): unknown => (change.eventType === 'DELETE' ? change.old.id : change.new.id);

/** True when `change` tells the view nothing it does not already show. */
export function isOwnEcho(data: BoardData | null, change: RowChange): boolean {
  if (!data) return false;
  switch (change.table) {
    case 'tasks': {
      const task = data.tasks.find((t: BoardTask) => t.id === idOf(change));
      return change.eventType === 'DELETE' ? !task : !!task && sameFields(task, change.new);
    }
    case 'board_columns': {
      const column = data.columns.find((c: BoardColumn) => c.id === idOf(change));
      return change.eventType === 'DELETE' ? !column : !!column && sameFields(column, change.new);
    }
    case 'task_assignees': {
      const row = change.eventType === 'DELETE' ? change.old : change.new;
      const taskId = row.task_id as string | undefined;
      // Without a task id (a deletion reported by key only) the view cannot tell: reload.
      if (!taskId) return false;
      if (!data.tasks.some((t) => t.id === taskId)) return true;
      const held = (data.assignees[taskId] ?? []).includes(row.user_id as string);
      return change.eventType === 'DELETE' ? !held : held;
    }
    default:
      return false;
  }
}
