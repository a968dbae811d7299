import { describe, expect, it } from 'vitest';
import { dropTargetAt, nextAim, type ArrowKey } from './dropTarget';

// One column, three cards 100 px tall stacked from y = 0; "b" is being dragged when it is shown.
const rect = (top: number) => ({ left: 0, right: 200, top, bottom: top + 100 });
const drawn = [
  { id: 'a', rect: rect(0) },
  { id: 'b', rect: rect(100) },
  { id: 'c', rect: rect(200) },
];

describe('drop target', () => {
  it.each([
    ['upper half of the first card: before it', 'x', 10, { columnId: 'k', index: 0 }],
    ['lower half of the first card: after it', 'x', 60, { columnId: 'k', index: 1 }],
    ['below every card: at the end', 'x', 500, { columnId: 'k', index: 3 }],
    ['lower half of the last card: at the end', 'x', 260, { columnId: 'k', index: 3 }],
    ['over the dragged card itself: nowhere', 'b', 150, null],
    ['just above its own place: where it is, nowhere', 'b', 60, null],
    ['after the card below it: one down', 'b', 260, { columnId: 'k', index: 2 }],
    ['before the card above it: one up', 'b', 10, { columnId: 'k', index: 0 }],
  ])('%s', (_, dragged, y, expected) => {
    expect(dropTargetAt({ id: 'k' }, ['a', 'b', 'c'], drawn, dragged, 100, y)).toEqual(expected);
  });

  it('lands nowhere outside every column, and at the end of an empty column', () => {
    expect(dropTargetAt(null, [], [], 'x', 0, 0)).toBeNull();
    expect(dropTargetAt({ id: 'k' }, [], [], 'x', 0, 0)).toEqual({ columnId: 'k', index: 0 });
  });
});

describe('keyboard aim', () => {
  // Columns p, q, r holding 2, 0 and 3 cards besides the dragged one.
  const room = (id: string) => ({ p: 2, q: 0, r: 3 })[id]!;
  it.each<[string, string, number, ArrowKey, { columnId: string; index: number } | null]>([
    ['down one', 'p', 0, 'ArrowDown', { columnId: 'p', index: 1 }],
    ['down to the end', 'p', 1, 'ArrowDown', { columnId: 'p', index: 2 }],
    ['down past the end: nowhere', 'p', 2, 'ArrowDown', null],
    ['up past the top: nowhere', 'p', 0, 'ArrowUp', null],
    ['up one', 'r', 3, 'ArrowUp', { columnId: 'r', index: 2 }],
    ['right into an empty column: its top', 'p', 2, 'ArrowRight', { columnId: 'q', index: 0 }],
    ['right at the same index', 'q', 0, 'ArrowRight', { columnId: 'r', index: 0 }],
    [
      'left from deep in a column: the end of a shorter one',
      'r',
      3,
      'ArrowLeft',
      { columnId: 'q', index: 0 },
    ],
    ['right of the last column: nowhere', 'r', 1, 'ArrowRight', null],
    ['left of the first column: nowhere', 'p', 1, 'ArrowLeft', null],
  ])('%s', (_, columnId, index, key, expected) => {
    expect(nextAim({ columnId, index }, key, ['p', 'q', 'r'], room)).toEqual(expected);
  });
});
