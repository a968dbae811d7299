import { describe, expect, it } from 'vitest';
import {
  cardsOfColumn,
  planMove,
  positionBetween,
  quickAddPosition,
  renumberedOrder,
  type OrderedCard,
} from './ordering';
import { dueLabel } from './dueLabel';
import { calendarGrid } from './calendar';
import { isUndoKey, popUndo, pushUndo, UNDO_LIMIT, type UndoEntry } from './undo';
import { applyRole, nextRole } from './columnRole';
import { barOf, draggedBar, dragShift, ganttAxis, rescheduleFields } from './gantt';
import { boardTitle, sortBoards } from './boardsList';

const card = (id: string, position: number, extra: Partial<OrderedCard> = {}): OrderedCard => ({
  id,
  column_id: 'c1',
  position,
  pinned: false,
  created_at: `2025-01-0${Math.min(9, Math.max(1, Math.round(position)))}T00:00:00Z`,
  labels: [],
  ...extra,
});

describe('positions', () => {
  it.each([
    [undefined, undefined, 1],
    [undefined, 1, 0],
    [3, undefined, 4],
    [1, 2, 1.5],
  ])('between %s and %s is %s', (a, b, p) => {
    expect(positionBetween(a, b)).toBe(p);
  });

  it('moves between shown neighbours and clears approval out of the approved column', () => {
    const shown = [card('a', 1), card('b', 2)];
    const moving = card('x', 9, { column_id: 'c0', client_approved: true });
    expect(planMove(moving, shown, 'c1', null, 0)).toEqual({
      column_id: 'c1',
      position: 0,
      clearApproval: true,
    });
    expect(planMove(moving, shown, 'c1', 'approved', 1)).toEqual({
      column_id: 'c1',
      position: 1.5,
      clearApproval: false,
    });
    expect(planMove(moving, [], 'c1', 'review', 0)?.position).toBe(1);
  });

  it('does nothing when a card is dropped at its own place', () => {
    const shown = [card('a', 1), card('b', 2), card('c', 3)];
    expect(planMove(shown[1], shown, 'c1', null, 1)).toBeNull();
    expect(planMove(shown[0], shown, 'c1', null, 2)?.position).toBe(4); // to the end, after "c"
  });

  it('takes neighbours from the shown order under a sort or filter', () => {
    const tasks = [
      card('old', 5, { created_at: '2024-01-01' }),
      card('new', 1, { created_at: '2025-01-01' }),
      card('pin', 3, { pinned: true, created_at: '2025-06-01' }),
      card('other', 2, { labels: ['X'] }),
    ];
    const shown = cardsOfColumn(tasks, 'c1', 'antiguedad', null, () => 0);
    expect(shown.map((t) => t.id)).toEqual(['pin', 'old', 'new', 'other']);
    const filtered = cardsOfColumn(tasks, 'c1', 'manual', 'X', () => 0);
    expect(filtered.map((t) => t.id)).toEqual(['other']);
    // Dropped between "old" (5) and "new" (1) as shown.
    expect(planMove(card('m', 0, { column_id: 'c2' }), shown, 'c1', null, 2)?.position).toBe(3);
  });

  it('renumbers the column when fifty moves into one gap leave no position between neighbours', () => {
    // A narrow gap between the first two cards, and fifty cards dropped one by one into it.
    let column = [card('a', 1), card('b', 1 + 2 ** -45)];
    let expected = ['a', 'b'];
    let renumbered = 0;
    for (let i = 0; i < 50; i++) {
      const moving = card(`m${i}`, 0, { column_id: 'c0' });
      const plan = planMove(moving, column, 'c1', null, 1)!;
      const moved = { ...moving, column_id: plan.column_id, position: plan.position };
      if (plan.renumber) {
        renumbered++;
        const order = renumberedOrder([...column, moved], moved.id, plan.renumber);
        const all = new Map([...column, moved].map((t) => [t.id, t]));
        column = order.map((id, k) => ({ ...all.get(id)!, position: k + 1 }));
      } else {
        column = [...column, moved].sort((x, y) => x.position - y.position);
      }
      expected = [expected[0], moving.id, ...expected.slice(1)];
      expect(column.map((t) => t.id)).toEqual(expected);
      expect(new Set(column.map((t) => t.position)).size).toBe(column.length);
    }
    expect(renumbered).toBeGreaterThan(0);
  });

  it('places a renumbered card after its shown neighbour, before it, or last', () => {
    const column = [card('a', 3), card('b', 1), card('c', 2), card('x', 9)];
    expect(renumberedOrder(column, 'x', { afterId: 'b', beforeId: 'c' })).toEqual(['b', 'x', 'c', 'a']);
    expect(renumberedOrder(column, 'x', { afterId: null, beforeId: 'b' })).toEqual(['x', 'b', 'c', 'a']);
    expect(renumberedOrder(column, 'x', { afterId: null, beforeId: null })).toEqual(['b', 'c', 'a', 'x']);
  });

  it('sorts by priority weight then position, pinned first', () => {
    const tasks = [card('a', 1), card('b', 2), card('c', 3, { pinned: true })];
    const weight = (t: OrderedCard) => ({ a: 1, b: 5, c: 0 })[t.id as 'a' | 'b' | 'c'];
    expect(cardsOfColumn(tasks, 'c1', 'prioridad', null, weight).map((t) => t.id)).toEqual(['c', 'b', 'a']);
  });

  it('quick-adds after the highest position of the column', () => {
    expect(quickAddPosition([])).toBe(1);
    expect(quickAddPosition([{ position: 7 }, { position: 2 }])).toBe(8);
  });
});

describe('due labels', () => {
  const wed = new Date(2025, 2, 12, 10, 0); // Wednesday
  it.each([
    [null, '2025-03-10', 'Vencida · 10 mar', '#dc2626'],
    [null, '2025-03-12T15:30', 'Hoy · 3:30 pm', '#d97706'],
    [null, '2025-03-13T00:05', 'Mañana · 12:05 am', '#2563eb'],
    [null, '2025-03-15', 'sáb 15 mar', '#d97706'],
    [null, '2025-03-16T12:00', 'dom 16 mar · 12:00 pm', 'muted'],
    ['2025-03-14', null, 'Desde vie 14 mar', '#d97706'],
    ['2025-03-01T09:00', null, 'Desde 1 mar · 9:00 am', 'muted'],
    ['2025-03-01', '2025-03-13', '1 mar → Mañana', '#2563eb'],
    ['2025-03-01', '2025-13-45', 'Desde 1 mar', 'muted'],
  ])('start %s due %s reads %s', (start, due, text, color) => {
    expect(dueLabel(start, due, wed)).toEqual({ text, color });
  });

  it('gives nothing for values that do not parse', () => {
    expect(dueLabel(null, 'mañana', wed)).toBeNull();
    expect(dueLabel(null, null, wed)).toBeNull();
  });
});

describe('calendar grid', () => {
  it.each([
    [2025, 2, 6, '2025-02-24'], // March 2025 starts on Saturday: 36th cell is 31 March
    [2025, 1, 5, '2025-01-27'], // February 2025
    [2021, 1, 4 + 1, '2021-02-01'], // February 2021 starts on Monday and fills four weeks, shown as five
  ])('%i-%i has %i weeks from %s', (y, m, weeks, first) => {
    const grid = calendarGrid(y, m);
    expect(grid).toHaveLength(weeks);
    expect(grid[0][0].day).toBe(first);
    expect(grid.every((w) => w.length === 7)).toBe(true);
  });
});

describe('undo stack', () => {
  it('keeps the newest twenty', () => {
    let stack: UndoEntry[] = [];
    for (let i = 0; i < UNDO_LIMIT + 1; i++) stack = pushUndo(stack, { label: String(i), undo: () => {} });
    expect(stack).toHaveLength(20);
    expect(stack[0].label).toBe('1');
    const [top, rest] = popUndo(stack);
    expect(top?.label).toBe('20');
    expect(rest).toHaveLength(19);
  });

  it('ignores the shortcut while typing or with Shift', () => {
    const key = (init: KeyboardEventInit, target: HTMLElement) => {
      const e = new KeyboardEvent('keydown', { key: 'z', ...init });
      Object.defineProperty(e, 'target', { value: target });
      return isUndoKey(e);
    };
    expect(key({ ctrlKey: true }, document.body)).toBe(true);
    expect(key({ metaKey: true }, document.body)).toBe(true);
    expect(key({ ctrlKey: true, shiftKey: true }, document.body)).toBe(false);
    expect(key({ ctrlKey: true }, document.createElement('textarea'))).toBe(false);
  });
});

describe('column roles', () => {
  const cols = [
    { id: 'a', client_role: 'review' as const },
    { id: 'b', client_role: null },
  ];
  it('moves a role to one column and clears it when chosen again', () => {
    expect(applyRole(cols, 'b', nextRole(null, 'review')).map((c) => c.client_role)).toEqual([
      null,
      'review',
    ]);
    expect(applyRole(cols, 'a', nextRole('review', 'review')).map((c) => c.client_role)).toEqual([
      null,
      null,
    ]);
  });
});

describe('gantt', () => {
  it('builds bars and the axis', () => {
    expect(barOf({ id: '1', start_date: '2025-03-10', due_date: '2025-03-05T10:00' })).toEqual({
      start: '2025-03-05',
      end: '2025-03-10',
    });
    expect(barOf({ id: '1', start_date: null, due_date: null })).toBeNull();
    expect(ganttAxis([{ start: '2025-03-05', end: '2025-03-10' }])).toEqual({
      start: '2025-03-02',
      days: 35,
    });
    expect(ganttAxis([{ start: '2025-01-01', end: '2025-03-01' }])?.days).toBe(69);
  });

  it('drags whole days and never crosses edges', () => {
    expect(dragShift(3)).toBeNull();
    expect(dragShift(-52)).toBe(-2);
    const bar = { start: '2025-03-05', end: '2025-03-07' };
    expect(draggedBar(bar, 'start', 5)).toEqual({ start: '2025-03-07', end: '2025-03-07' });
    expect(draggedBar(bar, 'end', -5)).toEqual({ start: '2025-03-05', end: '2025-03-05' });
    expect(draggedBar(bar, 'move', 1)).toEqual({ start: '2025-03-06', end: '2025-03-08' });
    const dueOnly = { id: 't', start_date: null, due_date: '2025-03-07' };
    const one = { start: '2025-03-07', end: '2025-03-07' };
    expect(rescheduleFields(dueOnly, one, draggedBar(one, 'end', 2), 'end')).toEqual({
      due_date: '2025-03-09',
      start_date: '2025-03-07',
    });
    expect(rescheduleFields(dueOnly, one, draggedBar(one, 'move', 2), 'move')).toEqual({
      due_date: '2025-03-09',
    });
  });
});

describe('boards list', () => {
  const rows = [
    { id: 'inbox', kind: 'inbox', name: null, created_at: '2025-01-02', owner_id: 'me', openTasks: 1 },
    { id: 'b1', kind: 'custom', name: 'Zeta', created_at: '2025-01-03', owner_id: 'me', openTasks: 4 },
    { id: 'b2', kind: 'custom', name: 'alfa', created_at: '2025-01-01', owner_id: 'me', openTasks: 4 },
  ];
  it.each([
    ['antiguedad_desc', ['b1', 'inbox', 'b2']],
    ['volumen_desc', ['b1', 'b2', 'inbox']],
    ['az', ['b2', 'inbox', 'b1']],
  ] as const)('%s', (sort, ids) => {
    expect(sortBoards(rows, sort).map((r) => r.id)).toEqual(ids);
  });

  it('titles inboxes by owner', () => {
    expect(boardTitle(rows[0], 'me', {})).toBe('Inbox');
    expect(boardTitle(rows[0], 'you', { me: 'Ana' })).toBe('Inbox · Ana');
    expect(boardTitle({ kind: 'inbox', name: null, owner_id: 'x' }, 'you', {})).toBe('Inbox · Usuario');
    expect(boardTitle({ kind: 'custom', name: '', owner_id: 'x' }, 'you', {})).toBe('Tablero');
  });
});

describe('snapshot cache', () => {
  it('keeps an entry five minutes under a versioned key, and replacements keep its time', async () => {
    const { boardSnapshotKey, readSnapshot, writeSnapshot, replaceSnapshot } = await import('./snapshot');
    const key = boardSnapshotKey('b1');
    expect(key).toContain('v2');
    writeSnapshot(key, { bg: 'nube' }, 1_000);
    replaceSnapshot(key, { bg: 'menta' });
    replaceSnapshot(boardSnapshotKey('none'), { bg: 'menta' });
    expect(readSnapshot(boardSnapshotKey('none'), 1_000)).toBeNull();
    expect(readSnapshot(key, 1_000 + 300_000)).toEqual({ bg: 'menta' });
    expect(readSnapshot(key, 1_000 + 300_001)).toBeNull();
    // Once stale it is gone for good.
    expect(readSnapshot(key, 1_000)).toBeNull();
  });
});

describe('board data', () => {
  it('shapes loaded rows: subtasks by position, assignees by task, pizarra by default', async () => {
    const { shapeBoard } = await import('./api');
    const row = {
      id: 't1',
      labels: null,
      subtasks: [
        { id: 's2', task_id: 't1', title: 'b', completed: false, position: 2 },
        { id: 's1', task_id: 't1', title: 'a', completed: true, position: 1 },
      ],
      task_assignees: [{ user_id: 'u1' }, { user_id: 'u2' }],
    } as never;
    const data = shapeBoard([], [row], { project_id: null, bg: null });
    expect(data.tasks[0].subtasks.map((s) => s.id)).toEqual(['s1', 's2']);
    expect(data.tasks[0].labels).toEqual([]);
    expect(data.tasks[0]).not.toHaveProperty('task_assignees');
    expect(data.assignees).toEqual({ t1: ['u1', 'u2'] });
    expect(data.bg).toBe('pizarra');
  });

  it('compares loaded data as JSON would, key order aside', async () => {
    const { sameData } = await import('./useBoard');
    const task = { id: 'a', labels: ['x'], subtasks: [{ id: 's', completed: false }], due_date: null };
    expect(sameData(task, JSON.parse(JSON.stringify(task)))).toBe(true);
    expect(
      sameData(task, { due_date: null, subtasks: [{ completed: false, id: 's' }], labels: ['x'], id: 'a' }),
    ).toBe(true);
    expect(sameData(task, { ...task, labels: ['x', 'y'] })).toBe(false);
    expect(sameData(task, { ...task, subtasks: [{ id: 's', completed: true }] })).toBe(false);
    expect(sameData(task, { ...task, due_date: '2030-01-01' })).toBe(false);
    expect(sameData(task, { ...task, extra: undefined })).toBe(true);
    expect(sameData(task, { ...task, extra: 0 })).toBe(false);
    expect(sameData({ a: null }, {})).toBe(false);
    expect(sameData([], {})).toBe(false);
    expect(sameData({ a: 1 }, { a: '1' })).toBe(false);
  });

  it('a reload keeps the objects of unchanged tasks, and the list itself when nothing changed', async () => {
    const { mergeTasks } = await import('./useBoard');
    const t = (id: string, title: string) =>
      ({ id, title, subtasks: [] }) as never as import('./api').BoardTask;
    const current = [t('a', 'A'), t('b', 'B')];
    expect(mergeTasks(current, [t('a', 'A'), t('b', 'B')])).toBe(current);
    const changed = mergeTasks(current, [t('a', 'A'), t('b', 'B2'), t('c', 'C')]);
    expect(changed[0]).toBe(current[0]);
    expect(changed[1]).not.toBe(current[1]);
    expect(changed.map((x) => x.title)).toEqual(['A', 'B2', 'C']);
    // Same tasks in another order is a change of order.
    expect(mergeTasks(current, [t('b', 'B'), t('a', 'A')]).map((x) => x.id)).toEqual(['b', 'a']);
  });
});
