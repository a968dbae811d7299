// Arrow geometry: a quadratic curve between the centres of its ends, bent through a middle
// handle and clipped where it leaves the source box and enters the target box.

import { contains } from './geometry';
import type { Box, Point } from './types';

/** An arrow's end: an item's drawn box or a free point. */
export type End = { box: Box } | { point: Point };

export interface ArrowPath {
  /** Where the visible piece starts and ends (the end and start handles). */
  start: Point;
  end: Point;
  /** Control point of the visible piece. */
  control: Point;
  /** The middle handle. */
  mid: Point;
  /** The middle of the straight visible segment: a bend is stored relative to it. */
  straightMid: Point;
  /** The whole curve, for the hidden pieces drawn while selected. */
  from: Point;
  to: Point;
  curveControl: Point;
  v: number;
  w: number;
}

/** A document's box is drawn smaller than its card so that its arrows meet the icon. */
export const documentArrowBox = (b: Box): Box => ({ x: b.x + 24, y: b.y + 16, w: Math.max(0, b.w - 48), h: Math.max(0, b.h - 32) });

const centre = (e: End): Point => ('box' in e ? { x: e.box.x + e.box.w / 2, y: e.box.y + e.box.h / 2 } : e.point);
const lerp = (a: Point, b: Point, t: number): Point => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });

function quad(r: Point, p: Point, a: Point, t: number): Point {
  const u = 1 - t;
  return { x: u * u * r.x + 2 * u * t * p.x + t * t * a.x, y: u * u * r.y + 2 * u * t * p.y + t * t * a.y };
}

function quadDerivative(r: Point, p: Point, a: Point, t: number): Point {
  return { x: 2 * (1 - t) * (p.x - r.x) + 2 * t * (a.x - p.x), y: 2 * (1 - t) * (p.y - r.y) + 2 * t * (a.y - p.y) };
}

/** The first t (steps of 0.01 from 0) where the path is out of the source box; 0 for a point. */
function leave(e: End, at: (t: number) => Point): number {
  if (!('box' in e)) return 0;
  for (let i = 0; i <= 100; i++) if (!contains(e.box, at(i / 100))) return i / 100;
  return 1;
}

/** The last t (steps of 0.01 down from 1) where the path is still out of the target box; 1 for a point. */
function enter(e: End, at: (t: number) => Point): number {
  if (!('box' in e)) return 1;
  for (let i = 100; i >= 0; i--) if (!contains(e.box, at(i / 100))) return i / 100;
  return 0;
}

export function arrowPath(source: End, target: End, curve: Point | undefined): ArrowPath {
  const r = centre(source);
  const a = centre(target);
  const straight = (t: number) => lerp(r, a, t);
  const o = leave(source, straight);
  const c = Math.max(o, enter(target, straight));
  const straightMid = lerp(straight(o), straight(c), 0.5);
  const mid = { x: straightMid.x + (curve?.x ?? 0), y: straightMid.y + (curve?.y ?? 0) };
  const p = { x: 2 * mid.x - 0.5 * r.x - 0.5 * a.x, y: 2 * mid.y - 0.5 * r.y - 0.5 * a.y };
  const curved = (t: number) => quad(r, p, a, t);
  const v = leave(source, curved);
  const w = Math.max(v, enter(target, curved));
  const start = curved(v);
  const d = quadDerivative(r, p, a, v);
  const k = (w - v) / 2;
  return {
    start,
    end: curved(w),
    control: { x: start.x + d.x * k, y: start.y + d.y * k },
    mid,
    straightMid,
    from: r,
    to: a,
    curveControl: p,
    v,
    w,
  };
}

/** The bend stored for a middle handle at `pointer`; straight again within 10 / zoom of the middle. */
export function bendFor(pointer: Point, straightMid: Point, zoom: number): Point | undefined {
  const dx = pointer.x - straightMid.x;
  const dy = pointer.y - straightMid.y;
  return Math.hypot(dx, dy) <= 10 / zoom ? undefined : { x: dx, y: dy };
}

export interface Candidate {
  id: string;
  box: Box;
  z: number;
  held: boolean;
}

/** The item under the pointer for an arrow's end: held items before canvas items, then highest z. */
export function pickTarget(point: Point, candidates: readonly Candidate[], sourceId: string | null): string | null {
  let best: Candidate | null = null;
  for (const c of candidates) {
    if (c.id === sourceId || !contains(c.box, point)) continue;
    if (!best || (c.held && !best.held) || (c.held === best.held && c.z > best.z)) best = c;
  }
  return best?.id ?? null;
}

/** SVG path text of a quadratic piece. */
export const quadPathText = (from: Point, control: Point, to: Point) =>
  `M ${from.x} ${from.y} Q ${control.x} ${control.y} ${to.x} ${to.y}`;
