// The brief document with its older `sections` form. The plain-text readings of rich text live
// with the editor and are passed on from here for the production screens.

import type { BriefDocument } from './types';

export { richTextIsEmpty, richTextPlain } from '../../richtext';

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

// Project descriptions are written by the page's rich text editor (HTML) and, in older records
// or from the project form, as plain text.
const MARKUP = /<\/?[a-z][^>]*>/i;

/** A stored description as plain text for a plain field: each block on its own line. */
export function descriptionText(stored: string | null | undefined): string {
  if (!stored) return '';
  if (!MARKUP.test(stored)) return stored;
  const broken = stored.replace(/<br\s*\/?>/gi, '\n').replace(/<\/(p|h[1-6]|li|blockquote|pre|div)>/gi, '$&\n');
  const text = new DOMParser().parseFromString(broken, 'text/html').body.textContent ?? '';
  return text.replace(/\u00a0/g, ' ').replace(/\n{3,}/g, '\n\n').trim();
}

/** A stored description for the rich text editor: plain text becomes one paragraph per line. */
export function descriptionHtml(stored: string | null | undefined): string {
  if (!stored || MARKUP.test(stored)) return stored ?? '';
  return stored
    .split(/\r?\n/)
    .map((line) => `<p>${escapeHtml(line)}</p>`)
    .join('');
}
