// The wall's clipboard: copied items as a JSON text, and what a paste turns into. Pasted text is
// untrusted: anything malformed is skipped, defaulted or clamped, never stored as given.

import { kindOf } from './kinds';
import type { Point, NewItem, WallItem } from './types';

const MARKER = '__vemra_cards__';
/** Same cap as the backend's on `content`. */
export const CONTENT_LIMIT = 786432;
const OFFSET_LIMIT = 1e6;
export const TOO_BIG = 'No se pudo guardar: el elemento es demasiado grande.';

export function encodeClipboard(wallId: string, items: readonly WallItem[]): string {
  const minX = Math.min(...items.map((i) => i.x));
  const minY = Math.min(...items.map((i) => i.y));
  return JSON.stringify({
    [MARKER]: true,
    originWallId: wallId,
    minX,
    minY,
    items: items.map((i) => ({
      type: i.type,
      w: i.w,
      h: i.h,
      offsetX: i.x - minX,
      offsetY: i.y - minY,
      parent_id: i.parent_id,
      content: i.content,
    })),
  });
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export const contentFits = (content: unknown) => JSON.stringify(content).length <= CONTENT_LIMIT;

/** "<p>" + the text with &, < and > escaped and line breaks as <br> + "</p>". */
export function textToNoteHtml(text: string): string {
  const escaped = text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  return `<p>${escaped.replace(/\r\n|\r|\n/g, '<br>')}</p>`;
}

export type Paste =
  | { kind: 'items'; items: NewItem[] }
  | { kind: 'note'; html: string }
  | { kind: 'tooBig' }
  | { kind: 'nothing' };

export interface PasteContext {
  wallId: string;
  /** The world point in the middle of the viewport. */
  centre: Point;
  maxZ: number;
}

function pastedItems(group: Record<string, unknown>, ctx: PasteContext): NewItem[] {
  const entries = Array.isArray(group.items) ? group.items : [];
  const fromHere = group.originWallId === ctx.wallId;
  const corner = fromHere
    ? { x: clamp(num(group.minX, ctx.centre.x), -OFFSET_LIMIT, OFFSET_LIMIT) + 40, y: clamp(num(group.minY, ctx.centre.y), -OFFSET_LIMIT, OFFSET_LIMIT) + 40 }
    : ctx.centre;
  const out: NewItem[] = [];
  for (const e of entries) {
    if (!isObject(e) || typeof e.type !== 'string' || !e.type.trim() || e.type.length > 40) continue;
    const kind = kindOf(e.type);
    const size = (v: unknown, d: number) => {
      const n = num(v, d);
      return n > 0 && n <= 1e5 ? n : d;
    };
    const content = isObject(e.content) && contentFits(e.content) ? { ...e.content } : kind.content();
    delete content.trashed;
    out.push({
      type: e.type,
      x: corner.x + clamp(num(e.offsetX, 0), -OFFSET_LIMIT, OFFSET_LIMIT),
      y: corner.y + clamp(num(e.offsetY, 0), -OFFSET_LIMIT, OFFSET_LIMIT),
      w: size(e.w, kind.w),
      h: size(e.h, kind.h),
      z: ctx.maxZ + out.length + 1,
      parent_id: null,
      position: 0,
      content,
    });
  }
  return out;
}

/** What pasting `text` does (images are handled before text by the caller). */
export function parsePaste(text: string, ctx: PasteContext): Paste {
  if (text.trimStart().startsWith('{')) {
    let group: unknown = null;
    try {
      group = JSON.parse(text);
    } catch {
      group = null;
    }
    if (isObject(group) && group[MARKER] === true && Array.isArray(group.items)) {
      const items = pastedItems(group, ctx);
      if (items.length) return { kind: 'items', items };
    }
  }
  if (!text.trim()) return { kind: 'nothing' };
  const html = textToNoteHtml(text);
  return contentFits({ html }) ? { kind: 'note', html } : { kind: 'tooBig' };
}
