// Where an item lands in a column: the insertion index under the pointer and its position key.

import { positionBetween } from '../core/ordering';

/** The number of held items whose vertical middle lies above the pointer. */
export function insertionIndex(middles: readonly number[], pointerY: number): number {
  return middles.filter((m) => m < pointerY).length;
}

export interface Placement {
  position: number;
  /** Set when no gap was left: every sibling's new position, the placed item included. */
  renumbered?: { id: string; position: number }[];
}

/**
 * The position of `movingId` inserted at `index` among a column's held items (the mover itself
 * excluded). When the neighbours are too close to split, the column is renumbered 1, 2, 3 …
 */
export function placeInColumn(held: readonly { id: string; position: number }[], movingId: string, index: number): Placement {
  const others = held.filter((h) => h.id !== movingId).sort((a, b) => a.position - b.position);
  const at = Math.max(0, Math.min(index, others.length));
  const before = others[at - 1]?.position;
  const after = others[at]?.position;
  const position = positionBetween(before, after);
  if (position !== before && position !== after && Number.isFinite(position)) return { position };
  const order = [...others.slice(0, at).map((o) => o.id), movingId, ...others.slice(at).map((o) => o.id)];
  return { position: at + 1, renumbered: order.map((id, i) => ({ id, position: i + 1 })) };
}

export const COLUMN_HEADER = 52;
export const COLUMN_PAD = 10;
export const COLUMN_GAP = 8;
export const COLUMN_EMPTY = 64;

/**
 * How a column draws its held items (ascending `position`) as compact cards: each at least the
 * smaller of its height and 120 high. Answers the column's drawn height and each card's box.
 */
export function columnLayout(
  column: { x: number; y: number; w: number; h: number; collapsed: boolean },
  held: readonly { id: string; h: number; position: number }[],
): { height: number; cards: { id: string; x: number; y: number; w: number; h: number }[] } {
  if (column.collapsed) return { height: COLUMN_HEADER, cards: [] };
  const cards: { id: string; x: number; y: number; w: number; h: number }[] = [];
  let y = column.y + COLUMN_HEADER;
  for (const item of [...held].sort((a, b) => a.position - b.position)) {
    const h = Math.max(40, Math.min(item.h, 120));
    cards.push({ id: item.id, x: column.x + COLUMN_PAD, y, w: column.w - 2 * COLUMN_PAD, h });
    y += h + COLUMN_GAP;
  }
  const body = cards.length ? y - COLUMN_GAP - (column.y + COLUMN_HEADER) : COLUMN_EMPTY;
  return { height: Math.max(column.h, COLUMN_HEADER + body + COLUMN_PAD), cards };
}
