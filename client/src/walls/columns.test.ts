import { describe, expect, it } from 'vitest';
import { columnLayout, insertionIndex, placeInColumn } from './columns';

describe('column drops', () => {
  it.each([
    [[], 50, 0],
    [[10, 30, 50], 5, 0],
    [[10, 30, 50], 31, 2],
    [[10, 30, 50], 99, 3],
  ])('middles %j under pointer %s insert at %s', (middles, y, index) => {
    expect(insertionIndex(middles, y)).toBe(index);
  });

  const held = [
    { id: 'a', position: 1 },
    { id: 'b', position: 2 },
  ];
  it.each([
    ['an empty column', [], 0, 1],
    ['before the first', held, 0, 0],
    ['between 1 and 2', held, 1, 1.5],
    ['after the last', held, 2, 3],
    ['the mover itself does not count', [...held, { id: 'm', position: 1.5 }], 1, 1.5],
  ])('%s', (_, list, index, position) => {
    expect(placeInColumn(list, 'm', index)).toEqual({ position });
  });

  it('renumbers the column when the gap cannot be split', () => {
    const tight = [
      { id: 'a', position: 1 },
      { id: 'b', position: 1 + Number.EPSILON },
      { id: 'c', position: 3 },
    ];
    expect(placeInColumn(tight, 'm', 1)).toEqual({
      position: 2,
      renumbered: [
        { id: 'a', position: 1 },
        { id: 'm', position: 2 },
        { id: 'b', position: 3 },
        { id: 'c', position: 4 },
      ],
    });
  });
});

describe('column layout', () => {
  const col = { x: 100, y: 200, w: 280, h: 180, collapsed: false };
  it('stacks held items by position as compact cards and grows to hold them', () => {
    const layout = columnLayout(col, [
      { id: 'b', h: 300, position: 2 },
      { id: 'a', h: 60, position: 1 },
      { id: 'c', h: 240, position: 3 },
    ]);
    expect(layout.cards.map((c) => [c.id, c.y, c.h])).toEqual([
      ['a', 252, 60],
      ['b', 320, 120],
      ['c', 448, 120],
    ]);
    expect(layout.height).toBe(52 + 60 + 8 + 120 + 8 + 120 + 10);
    expect(layout.cards[0]).toMatchObject({ x: 110, w: 260 });
  });

  it('an empty column keeps its height; a collapsed one shows its header only', () => {
    expect(columnLayout(col, [])).toEqual({ height: 180, cards: [] });
    expect(columnLayout({ ...col, collapsed: true }, [{ id: 'a', h: 60, position: 1 }])).toEqual({ height: 52, cards: [] });
  });
});
