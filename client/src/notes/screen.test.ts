import { describe, expect, it } from 'vitest';
import {
  freeTitle,
  pushFront,
  readCalendarOpen,
  readRecent,
  RECENT_MAX,
  recentKey,
  SIDE_MAX,
} from './screen';

describe('notes screen rules', () => {
  it.each([
    [[], 'Página sin título'],
    [['Otra'], 'Página sin título'],
    [['Página sin título', 'página sin título 2'], 'Página sin título 3'],
    [['PÁGINA SIN TÍTULO', 'Página sin título 3'], 'Página sin título 2'],
  ])('a new page among %j is %j', (titles, expected) => {
    expect(freeTitle(titles)).toBe(expected);
  });

  it('moves an opened page to the front without copies, within the limit', () => {
    expect(pushFront(['a', 'b', 'c'], 'b', RECENT_MAX)).toEqual(['b', 'a', 'c']);
    let side: string[] = [];
    for (const id of ['p1', 'p2', 'p3', 'p4', 'p5']) side = pushFront(side, id, SIDE_MAX);
    expect(side).toEqual(['p5', 'p4', 'p3', 'p2']);
    const many = Array.from({ length: 20 }, (_, i) => `r${i}`).reduce<string[]>(
      (l, id) => pushFront(l, id, RECENT_MAX),
      [],
    );
    expect(many).toHaveLength(RECENT_MAX);
    expect(many[0]).toBe('r19');
  });

  it.each([
    ['["a","b"]', ['a', 'b']],
    ['["a",3,null]', ['a']],
    ['{"a":1}', []],
    ['no es json', []],
    [null, []],
  ])('stored recents %j read as %j', (stored, expected) => {
    const storage = { getItem: (k: string) => (k === recentKey('c1') ? stored : null) };
    expect(readRecent(storage, 'c1')).toEqual(expected);
  });

  it('reads the calendar panel as open only for "1", and a refusing storage as closed', () => {
    expect(readCalendarOpen({ getItem: () => '1' })).toBe(true);
    expect(readCalendarOpen({ getItem: () => 'true' })).toBe(false);
    expect(
      readCalendarOpen({
        getItem: () => {
          throw new Error('denied');
        },
      }),
    ).toBe(false);
  });
});
