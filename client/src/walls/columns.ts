// Where an item lands in a column: the insertion index under the pointer and its position key.

import { positionBetween } from '../production/boards';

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
