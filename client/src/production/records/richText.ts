// Stored rich text (HTML) reduced to one line of plain text, its emptiness, and the brief
// document with its older `sections` form. No DOM needed, so it runs anywhere.

import type { BriefDocument } from './types';

const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' };

// Character references become the characters they stand for; a card must show "Tom & Jerry",
// not "Tom &amp; Jerry". Unknown names stay as written.
function decodeReferences(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, ref: string) => {
    if (ref[0] === '#') {
      const code = ref[1] === 'x' || ref[1] === 'X' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return NAMED[ref.toLowerCase()] ?? whole;
  });
}

/** Every tag and non-breaking space becomes a blank, white space collapses, ends trimmed. */
export function richTextPlain(html: string | null | undefined): string {
  if (!html) return '';
  const text = decodeReferences(html.replace(/<[^>]*>/g, ' '));
  return text.replace(/\s+/g, ' ').trim();
}

/** True when the HTML holds no text. */
export function richTextIsEmpty(html: string | null | undefined): boolean {
  return richTextPlain(html) === '';
}

const escapeHtml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/**
 * The HTML of a brief document: its `body`; else, for the older form, one heading and one
 * paragraph per section (their texts escaped, since the older form held plain text); else "".
 */
export function briefHtml(doc: unknown): string {
  if (!doc || typeof doc !== 'object') return '';
  const { body, sections } = doc as BriefDocument;
  if (typeof body === 'string') return body;
  if (!Array.isArray(sections)) return '';
  return sections
    .map((section) => {
      const s = section && typeof section === 'object' ? section : {};
      const title = typeof s.title === 'string' ? s.title : '';
      const placeholder = typeof s.placeholder === 'string' ? s.placeholder : '';
      return `<h2>${escapeHtml(title)}</h2><p>${escapeHtml(placeholder)}</p>`;
    })
    .join('');
}

/** The stored form of a brief written now: always `body`. */
export function briefDocument(html: string): { body: string } {
  return { body: html };
}
