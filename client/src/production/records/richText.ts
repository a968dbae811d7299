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
