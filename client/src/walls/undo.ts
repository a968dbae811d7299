// Undo steps of the wall. A step is the list of items on the wall (trashed ones left out) at one
// moment; items are immutable, so steps share the records that did not change. Undoing compares
// the step with the items now, by id. It never destroys what this visit did not make: an item
// that came with a load is left alone, one restored from the trash goes back there, and a step's
// item that now lies in the trash is restored by id rather than re-created as a copy.

import { isTrashed, type ItemPatch, type NewItem, type WallItem } from './types';

export const UNDO_STEPS = 50;

export interface UndoStep {
  items: readonly WallItem[];
  /** The visit's clock when the step was recorded. */
  at: number;
}

/** What this visit did to items, by the clock: created (by any means) or restored from the trash. */
export interface VisitLog {
  created: ReadonlyMap<string, number>;
  restored: ReadonlyMap<string, number>;
}

export function pushStep(stack: readonly UndoStep[], step: UndoStep): UndoStep[] {
  const next = [...stack, step];
  return next.length > UNDO_STEPS ? next.slice(next.length - UNDO_STEPS) : next;
}

export interface UndoPlan {
  remove: string[];
  retrash: string[];
  /** Trashed items brought back by id, with the fields they had in the step. */
  restore: { id: string; patch: ItemPatch }[];
  /** Items to make again; `from` is the id they had, for their held items' `parent_id`. */
  create: (NewItem & { from: string })[];
  update: { id: string; patch: ItemPatch }[];
}

const FIELDS = ['x', 'y', 'w', 'h', 'z', 'parent_id', 'position', 'locked', 'content'] as const;

const same = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

function differences(then: WallItem, now: WallItem): ItemPatch {
  const patch: Record<string, unknown> = {};
  for (const f of FIELDS) if (!same(then[f], now[f])) patch[f] = then[f];
  return patch as ItemPatch;
}

/** `all` is every item of the wall, trashed ones included. */
export function planUndo(step: UndoStep, all: readonly WallItem[], log: VisitLog): UndoPlan {
  const plan: UndoPlan = { remove: [], retrash: [], restore: [], create: [], update: [] };
  const then = new Map(step.items.map((i) => [i.id, i]));
  const byId = new Map(all.map((i) => [i.id, i]));
  for (const item of all) {
    if (isTrashed(item) || then.has(item.id)) continue;
    if ((log.created.get(item.id) ?? -Infinity) >= step.at) plan.remove.push(item.id);
    else if ((log.restored.get(item.id) ?? -Infinity) >= step.at) plan.retrash.push(item.id);
  }
  for (const old of step.items) {
    const now = byId.get(old.id);
    if (!now) {
      plan.create.push({
        from: old.id,
        type: old.type,
        x: old.x,
        y: old.y,
        w: old.w,
        h: old.h,
        z: old.z,
        parent_id: old.parent_id,
        position: old.position,
        content: old.content,
        locked: old.locked,
      });
    } else if (isTrashed(now)) {
      plan.restore.push({ id: old.id, patch: { ...differences(old, now), content: old.content } });
    } else {
      const patch = differences(old, now);
      if (Object.keys(patch).length) plan.update.push({ id: old.id, patch });
    }
  }
  return plan;
}
