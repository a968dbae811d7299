// World rectangle, screen/world mapping, zoom steps and fitting. At zoom 1 one world unit is
// one screen pixel; the zoom shown as 100 % is 0.9.

import type { Box, Point } from './types';

export const DEFAULT_AREA: Box = { x: 0, y: 0, w: 2600, h: 1700 };
export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 3;
export const ZOOM_BASE = 0.9;
export const GRID = 15;
const MARGIN = 400;
const STEP = 1000;
// Stored values are bounded by the backend; this only guards against anything odder.
const LIMIT = 1e7;

const finite = (v: number) => Number.isFinite(v) && Math.abs(v) <= LIMIT;

/** The default area united with the boxes, grown by 400 and widened outward to multiples of 1000. */
export function worldRect(boxes: readonly Box[]): Box {
  let x0 = DEFAULT_AREA.x;
  let y0 = DEFAULT_AREA.y;
  let x1 = DEFAULT_AREA.x + DEFAULT_AREA.w;
  let y1 = DEFAULT_AREA.y + DEFAULT_AREA.h;
  for (const b of boxes) {
    if (!finite(b.x) || !finite(b.y) || !finite(b.w) || !finite(b.h)) continue;
    x0 = Math.min(x0, b.x);
    y0 = Math.min(y0, b.y);
    x1 = Math.max(x1, b.x + b.w);
    y1 = Math.max(y1, b.y + b.h);
  }
  const left = Math.floor((x0 - MARGIN) / STEP) * STEP;
  const top = Math.floor((y0 - MARGIN) / STEP) * STEP;
  const right = Math.ceil((x1 + MARGIN) / STEP) * STEP;
  const bottom = Math.ceil((y1 + MARGIN) / STEP) * STEP;
  return { x: left, y: top, w: right - left, h: bottom - top };
}

/** A point relative to the viewport's top-left corner, in world units. */
export function toWorld(viewportPoint: Point, scroll: Point, zoom: number, origin: Point): Point {
  return {
    x: (viewportPoint.x + scroll.x) / zoom + origin.x,
    y: (viewportPoint.y + scroll.y) / zoom + origin.y,
  };
}

/** The viewport point of a world point. */
export function toViewport(world: Point, scroll: Point, zoom: number, origin: Point): Point {
  return { x: (world.x - origin.x) * zoom - scroll.x, y: (world.y - origin.y) * zoom - scroll.y };
}

export const clampZoom = (z: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

/** The zoom after multiplying by `factor`; a step that crosses 0.9 stops there. */
export function stepZoom(current: number, factor: number): number {
  const next = clampZoom(current * factor);
  if ((current < ZOOM_BASE && next > ZOOM_BASE) || (current > ZOOM_BASE && next < ZOOM_BASE)) return ZOOM_BASE;
  return next;
}

export const zoomPercent = (zoom: number) => `${Math.round((zoom / ZOOM_BASE) * 100)}%`;

/** The scroll that keeps the world point under `anchor` (viewport point) fixed across a zoom change. */
export function scrollAround(anchor: Point, scroll: Point, zoom: number, nextZoom: number): Point {
  return {
    x: ((anchor.x + scroll.x) / zoom) * nextZoom - anchor.x,
    y: ((anchor.y + scroll.y) / zoom) * nextZoom - anchor.y,
  };
}

/** The scroll that puts a world point in the middle of the viewport. */
export function scrollToCentre(world: Point, zoom: number, origin: Point, viewport: { w: number; h: number }): Point {
  return { x: (world.x - origin.x) * zoom - viewport.w / 2, y: (world.y - origin.y) * zoom - viewport.h / 2 };
}

/** Bounding box of boxes, null for none. */
export function boundsOf(boxes: readonly Box[]): Box | null {
  if (boxes.length === 0) return null;
  const x0 = Math.min(...boxes.map((b) => b.x));
  const y0 = Math.min(...boxes.map((b) => b.y));
  const x1 = Math.max(...boxes.map((b) => b.x + b.w));
  const y1 = Math.max(...boxes.map((b) => b.y + b.h));
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

export const centreOf = (b: Box): Point => ({ x: b.x + b.w / 2, y: b.y + b.h / 2 });

/** "Ajustar al contenido": the zoom fitting the box with 96 px to spare per axis, and its centre. */
export function fitView(box: Box | null, viewport: { w: number; h: number }, current: number): { zoom: number; centre: Point } {
  if (!box) return { zoom: current, centre: centreOf(DEFAULT_AREA) };
  const zoom = clampZoom(Math.min((viewport.w - 96) / Math.max(box.w, 1), (viewport.h - 96) / Math.max(box.h, 1)));
  return { zoom, centre: centreOf(box) };
}

/**
 * Mod+wheel zoom gathered between frames: each event multiplies the pending factor, faster
 * wheels accelerating; a frame takes the factor and starts afresh at 1.
 */
export class WheelZoom {
  private pending = 1;
  private last = -Infinity;

  add(deltaY: number, now: number): void {
    const elapsed = Math.max(1, now - this.last);
    this.last = now;
    const acceleration = 1 + Math.min((Math.abs(deltaY) / elapsed) * 7, 3.5);
    this.pending *= Math.exp(-deltaY * 0.0022 * acceleration);
  }

  /** The factor gathered since the last frame, or null when nothing is pending. */
  take(): number | null {
    if (this.pending === 1) return null;
    const f = this.pending;
    this.pending = 1;
    return f;
  }
}

/** The drawn box of an item: an image with a known aspect is as high as its width allows. */
export function drawnBox(item: { x: number; y: number; w: number; h: number; type: string; content: Record<string, unknown> }, measuredH?: number): Box {
  const aspect = item.content.aspect;
  if (item.type === 'imagen' && typeof aspect === 'number' && aspect > 0 && Number.isFinite(aspect)) {
    return { x: item.x, y: item.y, w: item.w, h: item.w / aspect };
  }
  return { x: item.x, y: item.y, w: item.w, h: measuredH !== undefined ? Math.max(item.h, measuredH) : item.h };
}

export const intersects = (a: Box, b: Box) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
export const contains = (b: Box, p: Point) => p.x >= b.x && p.x <= b.x + b.w && p.y >= b.y && p.y <= b.y + b.h;

/** A rectangle from two corners. */
export function rectFrom(a: Point, b: Point): Box {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) };
}
