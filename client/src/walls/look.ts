// How cards and the item toolbar look and sit: text colour by background brightness, resize
// limits, the toolbar's place next to the window's edges.

import type { ResizeMode } from './kinds';

export interface CardColours {
  text: string;
  muted: string;
  border: string;
}

const HEX = /^#([0-9a-f]{6})$/i;

/** Text and border colours for a hex background; null leaves the theme's. */
export function cardColours(bg: unknown): CardColours | null {
  if (typeof bg !== 'string') return null;
  const m = HEX.exec(bg.trim());
  if (!m) return null;
  const n = parseInt(m[1], 16);
  const brightness = (0.299 * (n >> 16) + 0.587 * ((n >> 8) & 255) + 0.114 * (n & 255)) / 255;
  return brightness > 0.55
    ? { text: '#1f2937', muted: '#6b7280', border: 'rgba(0,0,0,.10)' }
    : { text: '#f1f5f9', muted: 'rgba(255,255,255,.6)', border: 'rgba(255,255,255,.18)' };
}

/** The size while resizing: the start size plus the pointer's movement in world units, limited. */
export function resizedSize(
  mode: ResizeMode,
  start: { w: number; h: number },
  delta: { x: number; y: number },
): { w: number; h: number } {
  const w = start.w + delta.x;
  const h = start.h + delta.y;
  switch (mode) {
    case 'width':
      return { w: Math.max(120, w), h: start.h };
    case 'ratio': {
      const width = Math.max(120, w);
      return { w: width, h: width / (start.w / start.h) };
    }
    case 'swatch':
      return h < 100 ? { w: Math.max(125, w), h: Math.max(75, h) } : { w: Math.max(100, w), h: Math.max(120, h) };
    case 'none':
      return start;
    default:
      return { w: Math.max(120, w), h: Math.max(56, h) };
  }
}

/** The toolbar's top-left corner (window pixels) for an item's window rectangle. */
export function toolbarPlace(
  item: { left: number; top: number; width: number; height: number },
  bar: { width: number; height: number },
  windowWidth: number,
): { left: number; top: number } {
  const above = item.top - 12 - bar.height;
  const top = above < 72 ? item.top + item.height + 16 : above;
  const centred = item.left + item.width / 2 - bar.width / 2;
  const left = Math.max(8, Math.min(centred, windowWidth - 8 - bar.width));
  return { left, top };
}
