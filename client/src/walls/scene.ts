// What the canvas shows of the cached items: the items lying on it (ascending z), the items each
// column holds, and every shown item's drawn box in world units.

import { columnLayout } from './columns';
import { drawnBox } from './geometry';
import { isTrashed, type Box, type WallItem } from './types';

export interface Scene {
  canvas: WallItem[];
  held: Map<string, WallItem[]>;
  boxes: Map<string, Box>;
  /** Ids of items held by a column (shown inside it). */
  heldIds: Set<string>;
  /** Ids of held items whose column is collapsed: not shown, their arrows hidden. */
  hiddenIds: Set<string>;
  byId: Map<string, WallItem>;
  maxZ: number;
}

export function buildScene(items: readonly WallItem[]): Scene {
  const live = items.filter((i) => !isTrashed(i));
  const byId = new Map(live.map((i) => [i.id, i]));
  const canvas = live.filter((i) => i.parent_id === null || !byId.has(i.parent_id) || byId.get(i.parent_id)!.type !== 'columna');
  canvas.sort((a, b) => a.z - b.z);
  const held = new Map<string, WallItem[]>();
  for (const i of live) {
    if (i.parent_id === null || canvas.includes(i)) continue;
    const list = held.get(i.parent_id) ?? [];
    list.push(i);
    held.set(i.parent_id, list);
  }
  const boxes = new Map<string, Box>();
  const heldIds = new Set<string>();
  const hiddenIds = new Set<string>();
  for (const item of canvas) {
    if (item.type !== 'columna') {
      boxes.set(item.id, drawnBox(item));
      continue;
    }
    const inside = (held.get(item.id) ?? []).sort((a, b) => a.position - b.position);
    held.set(item.id, inside);
    const collapsed = item.content.collapsed === true;
    const layout = columnLayout({ ...item, collapsed }, inside);
    boxes.set(item.id, { x: item.x, y: item.y, w: item.w, h: layout.height });
    for (const i of inside) heldIds.add(i.id);
    if (collapsed) inside.forEach((i) => hiddenIds.add(i.id));
    for (const card of layout.cards) boxes.set(card.id, card);
  }
  const maxZ = items.reduce((m, i) => Math.max(m, i.z), -Infinity);
  return { canvas, held, boxes, heldIds, hiddenIds, byId, maxZ: Number.isFinite(maxZ) ? maxZ : 0 };
}
