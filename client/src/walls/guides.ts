// Smart guides: the dragged box snaps to another item's edge or centre line nearby.

import type { Box } from './types';

export interface GuideMatch {
  dx: number;
  dy: number;
  /** World x of the vertical guide line, when one matched. */
  vx: number | null;
  /** World y of the horizontal guide line. */
  hy: number | null;
}

const lines = (start: number, size: number) => [start, start + size / 2, start + size];

function nearest(own: number[], others: number[][], threshold: number): { shift: number; at: number } | null {
  let best: { shift: number; at: number } | null = null;
  let bestDist = threshold;
  for (const theirs of others) {
    for (const mine of own) {
      for (const line of theirs) {
        const d = Math.abs(line - mine);
        if (d < bestDist) {
          bestDist = d;
          best = { shift: line - mine, at: line };
        }
      }
    }
  }
  return best;
}

/**
 * Compares the moving box with the others (in ascending z: on a tie the first pair found wins)
 * within 6 / zoom world units on each axis.
 */
export function matchGuides(moving: Box, others: readonly Box[], zoom: number): GuideMatch {
  const threshold = 6 / zoom;
  const h = nearest(lines(moving.x, moving.w), others.map((o) => lines(o.x, o.w)), threshold);
  const v = nearest(lines(moving.y, moving.h), others.map((o) => lines(o.y, o.h)), threshold);
  return { dx: h?.shift ?? 0, dy: v?.shift ?? 0, vx: h?.at ?? null, hy: v?.at ?? null };
}
