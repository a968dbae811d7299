import { describe, expect, it } from 'vitest';
import type { RowChange } from '../../../core/cache/realtime';
import { shapeBoard, type BoardColumn } from '../api';
import { isOwnEcho } from './echo';

const column: BoardColumn = {
  id: 'k1',
  name: 'Hacer',
  position: 0,
  color: '#94a3b8',
  wip_limit: null,
  client_role: null,
};
const task = {
  id: 't1',
  board_id: 'b1',
  column_id: 'k1',
  project_id: null,
  client_id: null,
  title: 'Uno',
  description: null,
  assignee_id: null,
  due_date: null,
  start_date: null,
  recurrence: null,
  reminder: null,
  labels: [],
  completed: false,
  completed_at: null,
  pinned: false,
  position: 2,
  cover_url: null,
  created_by: 'u1',
  created_at: '2025-01-01T00:00:00+00:00',
  client_approved: false,
  client_approved_at: null,
  task_assignees: [{ user_id: 'u1' }],
};
const board = shapeBoard([column], [task], { project_id: null, bg: 'pizarra' });
// The database row carries fields the view does not keep; those do not count.
const row = { ...task, task_assignees: undefined, company_id: 'c1' };

const change = (
  table: string,
  eventType: RowChange['eventType'],
  values: object,
  old: object = {},
): RowChange => ({
  table,
  eventType,
  new: values as Record<string, unknown>,
  old: old as Record<string, unknown>,
});

describe('own echoes', () => {
  it.each<[string, RowChange, boolean]>([
    ['a task row equal to the view', change('tasks', 'UPDATE', row), true],
    ['a task moved elsewhere than the view shows', change('tasks', 'UPDATE', { ...row, position: 3 }), false],
    ['a task the view does not hold', change('tasks', 'INSERT', { ...row, id: 't2' }), false],
    ['a deletion of a task the view already dropped', change('tasks', 'DELETE', {}, { id: 't9' }), true],
    ['a deletion of a task the view still shows', change('tasks', 'DELETE', {}, { id: 't1' }), false],
    ['a column equal to the view', change('board_columns', 'UPDATE', { ...column, board_id: 'b1' }), true],
    ['a renamed column', change('board_columns', 'UPDATE', { ...column, name: 'Otra' }), false],
    [
      "an assignee of another board's task",
      change('task_assignees', 'INSERT', { task_id: 'tx', user_id: 'u2' }),
      true,
    ],
    [
      'an assignee the view shows',
      change('task_assignees', 'INSERT', { task_id: 't1', user_id: 'u1' }),
      true,
    ],
    [
      'a new assignee of a shown task',
      change('task_assignees', 'INSERT', { task_id: 't1', user_id: 'u2' }),
      false,
    ],
    ['a removed assignee reported by key only', change('task_assignees', 'DELETE', {}, { id: 'a1' }), false],
  ])('%s: %s', (_, event, echo) => {
    expect(isOwnEcho(board, event)).toBe(echo);
  });

  it('reloads while the view holds no board yet', () => {
    expect(isOwnEcho(null, change('tasks', 'UPDATE', row))).toBe(false);
  });
});
