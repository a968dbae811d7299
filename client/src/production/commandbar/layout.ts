// Where the bar floats when a screen opens it under one of its own controls.

import type { CommandBarAnchor } from '../../core/frame';

export const MIN_ANCHORED_WIDTH = 460;
export const WINDOW_MARGIN = 16;
export const BELOW_ANCHOR_TOP = 6;

/**
 * At the anchor's left edge (moved left to stay inside the window's margin), just below its top,
 * as wide as the anchor but at least 460 px and at most the window width less both margins.
 */
export function anchoredBox(anchor: CommandBarAnchor, windowWidth: number) {
  const width = Math.min(Math.max(anchor.width, MIN_ANCHORED_WIDTH), windowWidth - 2 * WINDOW_MARGIN);
  const left = Math.max(WINDOW_MARGIN, Math.min(anchor.left, windowWidth - WINDOW_MARGIN - width));
  return { left, top: anchor.top + BELOW_ANCHOR_TOP, width };
}
