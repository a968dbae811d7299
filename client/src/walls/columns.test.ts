import { describe, expect, it } from 'vitest';
import { insertionIndex, placeInColumn } from './columns';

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
