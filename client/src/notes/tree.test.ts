import { describe, expect, it } from 'vitest';
import {
  drop,
  indent,
  keyBetween,
  merge,
  outdent,
  split,
  swap,
  toggleCollapsed,
  visibleRows,
  type Change,
  type NoteBlock,
} from './tree';

// A page written as an outline: two blanks of indentation per level, "+" marks a collapsed block.
function outline(text: string): NoteBlock[] {
  const parents: string[] = [];
  const counts = new Map<string | null, number>();
  return text
    .trim()
    .split('\n')
    .map((line) => {
      const depth = (line.length - line.trimStart().length) / 2;
      const raw = line.trim();
      const collapsed = raw.startsWith('+');
      const name = collapsed ? raw.slice(1) : raw;
      // "·" is an empty block, named by its line's number.
      const content = name === '·' ? '' : name;
      const parent = depth > 0 ? parents[depth - 1] : null;
      const n = counts.get(parent) ?? 0;
      counts.set(parent, n + 1);
      const id = content || `e${n}`;
      parents[depth] = id;
      return { id, company_id: 'c', page_id: 'p', parent_id: parent, sort: n, content, collapsed };
    });
}

// The outline back as text (visible rows; "+" for collapsed), to compare shapes at a glance.
function shape(blocks: NoteBlock[]): string {
  const folded = new Set(blocks.filter((b) => b.collapsed).map((b) => b.id));
  const all = visibleRows(blocks.map((b) => ({ ...b, collapsed: false })));
  return all
    .map((r) => `${'  '.repeat(r.depth)}${folded.has(r.block.id) ? '+' : ''}${r.block.content || '·'}`)
    .join('\n');
}

const page = outline(`
a
  a1
  a2
b
c
  +c1
    c11
`);

describe('rows', () => {
  it('lists depth-first, skipping collapsed subtrees, from the zoom root when given', () => {
    expect(visibleRows(page).map((r) => [r.block.id, r.depth, r.hasChildren])).toEqual([
      ['a', 0, true],
      ['a1', 1, false],
      ['a2', 1, false],
      ['b', 0, false],
      ['c', 0, true],
      ['c1', 1, true],
    ]);
    expect(visibleRows(page, 'a').map((r) => [r.block.id, r.depth])).toEqual([
      ['a', 0],
      ['a1', 1],
      ['a2', 1],
    ]);
  });
});

describe('structure changes', () => {
  const run = (change: Change | null) => (change ? shape(change.blocks) : null);

  it.each<[string, (b: NoteBlock[]) => Change | null, string | null]>([
    [
      'split "b" in the middle makes the next sibling',
      (b) => split(b, 'b', 1, 'x'),
      'a\n  a1\n  a2\nb\n·\nc\n  +c1\n    c11',
    ],
    [
      'split a block with open children makes its first child',
      (b) => split(b, 'a', 1, 'x'),
      'a\n  ·\n  a1\n  a2\nb\nc\n  +c1\n    c11',
    ],
    [
      'split a collapsed block makes its next sibling',
      (b) => split(b, 'c1', 2, 'x'),
      'a\n  a1\n  a2\nb\nc\n  +c1\n    c11\n  ·',
    ],
    [
      'tab makes the previous sibling the parent, last child',
      (b) => indent(b, 'a2', 0),
      'a\n  a1\n    a2\nb\nc\n  +c1\n    c11',
    ],
    ['tab on a first child does nothing', (b) => indent(b, 'a1', 0), null],
    [
      'shift-tab moves right after the old parent',
      (b) => outdent(b, 'a1', 0),
      'a\n  a2\na1\nb\nc\n  +c1\n    c11',
    ],
    ['shift-tab on the top level does nothing', (b) => outdent(b, 'b', 0), null],
    [
      'alt-down exchanges with the next sibling',
      (b) => swap(b, 'a1', 1, 0),
      'a\n  a2\n  a1\nb\nc\n  +c1\n    c11',
    ],
    ['alt-up on a first sibling does nothing', (b) => swap(b, 'a', -1, 0), null],
    ['backspace merges into the previous row', (b) => merge(b, 'b'), 'a\n  a1\n  a2b\nc\n  +c1\n    c11'],
    ['backspace on a block with children does not merge', (b) => merge(b, 'c'), null],
    ['backspace on the first row does not merge', (b) => merge(b, 'a'), null],
    ['backspace under a parent with text does not merge', (b) => merge(b, 'a1'), null],
    [
      'drop as a child puts it last',
      (b) => drop(b, 'b', 'a', 'child'),
      'a\n  a1\n  a2\n  b\nc\n  +c1\n    c11',
    ],
    ['drop before a block', (b) => drop(b, 'c', 'a2', 'before'), 'a\n  a1\n  c\n    +c1\n      c11\n  a2\nb'],
    ['drop onto its own descendant is ignored', (b) => drop(b, 'c', 'c11', 'after'), null],
    ['drop onto itself is ignored', (b) => drop(b, 'c', 'c', 'child'), null],
  ])('%s', (_, change, expected) => {
    expect(run(change(page))).toBe(expected);
  });

  it('splits at the caret and writes the kept text before inserting the new block', () => {
    const change = split(outline('abcd'), 'abcd', 2, 'x')!;
    expect(change.blocks.map((b) => b.content)).toEqual(['ab', 'cd']);
    expect(change.writes.map((w) => w.op)).toEqual(['update', 'insert']);
    expect(change.focus).toEqual({ id: 'x', caret: 0 });
  });

  it('Enter on an empty child outdents it; on an empty top-level block makes a sibling', () => {
    expect(shape(split(outline('a\n  ·\nb'), 'e0', 0, 'x')!.blocks)).toBe('a\n·\nb');
    expect(shape(split(outline('a\n·\nb'), 'e1', 0, 'x')!.blocks)).toBe('a\n·\n·\nb');
  });

  it('merging an empty block into a parent deletes it without writing the parent', () => {
    const change = merge(outline('a\n  ·'), 'e0')!;
    expect(change.writes).toEqual([{ op: 'delete', id: 'e0' }]);
    expect(change.focus).toEqual({ id: 'a', caret: 1 });
    expect(change.merged).toEqual({ from: 'e0', into: 'a' });
  });

  it('collapse is written', () => {
    expect(toggleCollapsed(page, 'a')!.writes).toEqual([
      { op: 'update', id: 'a', fields: { collapsed: true } },
    ]);
  });
});

describe('ordering keys', () => {
  it.each([
    [undefined, undefined, 0],
    [undefined, 3, 2],
    [3, undefined, 4],
    [1, 2, 1.5],
    [1, 1, null],
    [1, 1 + Number.EPSILON, null],
  ])('between %s and %s', (a, b, expected) => {
    expect(keyBetween(a, b)).toBe(expected);
  });

  it('keeps order through many inserts into one gap, renumbering when the gap runs out', () => {
    // Keys away from zero run out of midpoints after about fifty halvings.
    let blocks = outline('a\nz').map((b) => ({ ...b, sort: b.sort + 1 }));
    let renumbered = 0;
    for (let i = 0; i < 80; i += 1) {
      const change = split(blocks, 'a', 1, `n${i}`)!;
      if (change.writes.some((w) => w.op === 'update' && w.id === 'z')) renumbered += 1;
      blocks = change.blocks;
    }
    expect(renumbered).toBeGreaterThan(0);
    const order = visibleRows(blocks).map((r) => r.block.id);
    expect(order[0]).toBe('a');
    expect(order.at(-1)).toBe('z');
    expect(order.slice(1, -1)).toEqual(Array.from({ length: 80 }, (_, i) => `n${79 - i}`));
    expect(new Set(blocks.map((b) => b.sort)).size).toBe(blocks.length);
  });
});
