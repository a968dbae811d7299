// The block tree of one page: the rows on screen and the structure changes of the outliner
// (split, merge, indent, outdent, swap, move, collapse). Every change answers the new list and
// the writes that make the backend agree; the caller applies both.
//
// Siblings are ordered by `sort`. When two neighbours leave no distinct midpoint (repeated
// inserts into one gap), the siblings are renumbered 0, 1, 2, … leaving room for the new key.

export interface NoteBlock {
  id: string;
  company_id: string;
  page_id: string;
  parent_id: string | null;
  sort: number;
  content: string;
  collapsed: boolean;
}

export type BlockFields = Partial<Pick<NoteBlock, 'parent_id' | 'sort' | 'content' | 'collapsed'>>;

export type BlockWrite =
  | { op: 'insert'; block: NoteBlock }
  | { op: 'update'; id: string; fields: BlockFields }
  | { op: 'delete'; id: string };

export interface Change {
  blocks: NoteBlock[];
  writes: BlockWrite[];
  /** The block to edit next and where its caret goes. */
  focus?: { id: string; caret: number };
  /** A merge: the block that went away and the block it went into. */
  merged?: { from: string; into: string };
}

export interface Row {
  block: NoteBlock;
  depth: number;
  hasChildren: boolean;
}

const bySort = (a: NoteBlock, b: NoteBlock) => a.sort - b.sort;

export function childrenOf(
  blocks: readonly NoteBlock[],
  parent: string | null,
  except?: string,
): NoteBlock[] {
  return blocks.filter((b) => b.parent_id === parent && b.id !== except).sort(bySort);
}

/** Rows depth-first from the top level (or from the zoom root), skipping collapsed subtrees. */
export function visibleRows(blocks: readonly NoteBlock[], zoomRoot: string | null = null): Row[] {
  const kids = new Map<string | null, NoteBlock[]>();
  for (const b of blocks) {
    const list = kids.get(b.parent_id);
    if (list) list.push(b);
    else kids.set(b.parent_id, [b]);
  }
  for (const list of kids.values()) list.sort(bySort);
  const rows: Row[] = [];
  const walk = (block: NoteBlock, depth: number) => {
    const children = kids.get(block.id) ?? [];
    rows.push({ block, depth, hasChildren: children.length > 0 });
    if (!block.collapsed) for (const c of children) walk(c, depth + 1);
  };
  const root = zoomRoot ? blocks.find((b) => b.id === zoomRoot) : undefined;
  if (root) walk(root, 0);
  else for (const b of kids.get(null) ?? []) walk(b, 0);
  return rows;
}

/** The block's ancestors, top-down. */
export function ancestorsOf(blocks: readonly NoteBlock[], id: string): NoteBlock[] {
  const byId = new Map(blocks.map((b) => [b.id, b]));
  const out: NoteBlock[] = [];
  let cur = byId.get(id)?.parent_id ?? null;
  while (cur && !out.some((b) => b.id === cur)) {
    const b = byId.get(cur);
    if (!b) break;
    out.unshift(b);
    cur = b.parent_id;
  }
  return out;
}

export function isDescendant(blocks: readonly NoteBlock[], id: string, ancestor: string): boolean {
  return ancestorsOf(blocks, id).some((b) => b.id === ancestor);
}

/** A key strictly between two keys (either may be missing), or null when none is left. */
export function keyBetween(before: number | undefined, after: number | undefined): number | null {
  if (before === undefined && after === undefined) return 0;
  if (before === undefined) return after! - 1;
  if (after === undefined) return before + 1;
  const mid = before + (after - before) / 2;
  return mid > before && mid < after ? mid : null;
}

/**
 * A key for a block placed at `index` among the siblings under `parent` (the moved block left
 * out), with the renumbering writes when the gap is used up.
 */
function slot(blocks: readonly NoteBlock[], parent: string | null, index: number, moving?: string) {
  const sibs = childrenOf(blocks, parent, moving);
  const key = keyBetween(sibs[index - 1]?.sort, sibs[index]?.sort);
  if (key !== null) return { sort: key, renumber: new Map<string, number>() };
  const renumber = new Map(sibs.map((b, i) => [b.id, i < index ? i : i + 1]));
  return { sort: index, renumber };
}

function apply(
  blocks: readonly NoteBlock[],
  changes: Map<string, BlockFields>,
): { blocks: NoteBlock[]; writes: BlockWrite[] } {
  const writes: BlockWrite[] = [];
  const out = blocks.map((b) => {
    const fields = changes.get(b.id);
    if (!fields) return b;
    writes.push({ op: 'update', id: b.id, fields });
    return { ...b, ...fields };
  });
  return { blocks: out, writes };
}

/** Applies `fields` to `id` and renumbered keys to siblings; renumbering is written first. */
function move(blocks: readonly NoteBlock[], id: string, fields: BlockFields, renumber: Map<string, number>) {
  const changes = new Map<string, BlockFields>();
  for (const [rid, sort] of renumber) changes.set(rid, { sort });
  const renumbered = apply(blocks, changes);
  const moved = apply(renumbered.blocks, new Map([[id, fields]]));
  return { blocks: moved.blocks, writes: [...renumbered.writes, ...moved.writes] };
}

const find = (blocks: readonly NoteBlock[], id: string) => blocks.find((b) => b.id === id);

/** Enter at caret `p`; `newId` names the block made. Null when nothing changes. */
export function split(blocks: readonly NoteBlock[], id: string, p: number, newId: string): Change | null {
  const block = find(blocks, id);
  if (!block) return null;
  const kids = childrenOf(blocks, id);
  if (block.content.trim() === '' && kids.length === 0 && block.parent_id) return outdent(blocks, id, 0);

  const before = block.content.slice(0, p);
  const after = block.content.slice(p);
  let parent = block.parent_id;
  let place: { sort: number; renumber: Map<string, number> };
  if (kids.length > 0 && !block.collapsed) {
    parent = id;
    place = { sort: kids[0].sort - 1, renumber: new Map() };
  } else {
    const sibs = childrenOf(blocks, block.parent_id);
    place = slot(blocks, block.parent_id, sibs.findIndex((b) => b.id === id) + 1);
  }
  const fresh: NoteBlock = {
    ...block,
    id: newId,
    parent_id: parent,
    sort: place.sort,
    content: after,
    collapsed: false,
  };
  const kept = move(blocks, id, { content: before }, place.renumber);
  return {
    blocks: [...kept.blocks, fresh],
    writes: [...kept.writes, { op: 'insert', block: fresh }],
    focus: { id: newId, caret: 0 },
  };
}

export function indent(blocks: readonly NoteBlock[], id: string, caret: number): Change | null {
  const block = find(blocks, id);
  if (!block) return null;
  const sibs = childrenOf(blocks, block.parent_id);
  const i = sibs.findIndex((b) => b.id === id);
  if (i <= 0) return null;
  const parent = sibs[i - 1];
  const last = childrenOf(blocks, parent.id).at(-1);
  const fields = { parent_id: parent.id, sort: last ? last.sort + 1 : 0 };
  // The new parent opens so the block stays in sight.
  const opened = parent.collapsed
    ? move(blocks, parent.id, { collapsed: false }, new Map())
    : { blocks: [...blocks], writes: [] };
  const moved = move(opened.blocks, id, fields, new Map());
  return { blocks: moved.blocks, writes: [...opened.writes, ...moved.writes], focus: { id, caret } };
}

export function outdent(blocks: readonly NoteBlock[], id: string, caret: number): Change | null {
  const block = find(blocks, id);
  const parent = block?.parent_id ? find(blocks, block.parent_id) : undefined;
  if (!block || !parent) return null;
  const sibs = childrenOf(blocks, parent.parent_id, id);
  const place = slot(blocks, parent.parent_id, sibs.findIndex((b) => b.id === parent.id) + 1, id);
  const moved = move(blocks, id, { parent_id: parent.parent_id, sort: place.sort }, place.renumber);
  return { ...moved, focus: { id, caret } };
}

/** Backspace at the start of a block; null when the key should act as an ordinary backspace. */
export function merge(
  blocks: readonly NoteBlock[],
  id: string,
  zoomRoot: string | null = null,
): Change | null {
  const block = find(blocks, id);
  if (!block || childrenOf(blocks, id).length > 0) return null;
  const rows = visibleRows(blocks, zoomRoot);
  const i = rows.findIndex((r) => r.block.id === id);
  const prev = i > 0 ? rows[i - 1] : undefined;
  if (!prev) return null;
  if (prev.hasChildren && block.content !== '') return null;
  const joint = prev.block.content.length;
  const writes: BlockWrite[] = [{ op: 'delete', id }];
  let out = blocks.filter((b) => b.id !== id);
  if (block.content !== '') {
    const content = prev.block.content + block.content;
    out = out.map((b) => (b.id === prev.block.id ? { ...b, content } : b));
    writes.push({ op: 'update', id: prev.block.id, fields: { content } });
  }
  return {
    blocks: out,
    writes,
    focus: { id: prev.block.id, caret: joint },
    merged: { from: id, into: prev.block.id },
  };
}

/** Alt+Arrow: exchange keys with the previous (-1) or next (+1) sibling. */
export function swap(blocks: readonly NoteBlock[], id: string, dir: -1 | 1, caret: number): Change | null {
  const block = find(blocks, id);
  if (!block) return null;
  const sibs = childrenOf(blocks, block.parent_id);
  const other = sibs[sibs.findIndex((b) => b.id === id) + dir];
  if (!other) return null;
  const changed = apply(
    blocks,
    new Map([
      [id, { sort: other.sort }],
      [other.id, { sort: block.sort }],
    ]),
  );
  return { ...changed, focus: { id, caret } };
}

export type DropPlace = 'before' | 'after' | 'child';

/** Drops `id` relative to `target`; null for a drop onto itself or its own subtree. */
export function drop(
  blocks: readonly NoteBlock[],
  id: string,
  target: string,
  place: DropPlace,
): Change | null {
  const t = find(blocks, target);
  if (!t || !find(blocks, id) || id === target || isDescendant(blocks, target, id)) return null;
  if (place === 'child') {
    const last = childrenOf(blocks, target, id).at(-1);
    return move(blocks, id, { parent_id: target, sort: last ? last.sort + 1 : 0 }, new Map());
  }
  const sibs = childrenOf(blocks, t.parent_id, id);
  const at = sibs.findIndex((b) => b.id === target) + (place === 'after' ? 1 : 0);
  const s = slot(blocks, t.parent_id, at, id);
  return move(blocks, id, { parent_id: t.parent_id, sort: s.sort }, s.renumber);
}

export function toggleCollapsed(blocks: readonly NoteBlock[], id: string): Change | null {
  const block = find(blocks, id);
  return block ? move(blocks, id, { collapsed: !block.collapsed }, new Map()) : null;
}
