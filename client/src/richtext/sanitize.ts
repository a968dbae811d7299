// The one gate between stored rich text and the page: every read-only display passes the HTML
// through here first, so nothing but the editor's own vocabulary is ever rendered or run.

import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { DISPLAY_URL, isDisplayUrl } from './links';

const TAGS = [
  'p',
  'br',
  'span',
  'strong',
  'b',
  'em',
  'i',
  'u',
  's',
  'del',
  'ul',
  'ol',
  'li',
  'h1',
  'h2',
  'h3',
  'blockquote',
  'code',
  'pre',
  'a',
  'img',
  'hr',
];
const ATTRIBUTES = [
  'href',
  'target',
  'rel',
  'src',
  'alt',
  'title',
  'class',
  'data-type',
  'data-id',
  'data-kind',
  'data-label',
];
const URL_ATTRIBUTES = ['href', 'src'];

let purifier: Purifier | null = null;

function instance(): Purifier {
  if (purifier) return purifier;
  // Its own instance, so the hook applies to rich text only. The hook refuses data URIs too,
  // which the library would otherwise let images carry.
  purifier = DOMPurify(window);
  purifier.addHook('uponSanitizeAttribute', (_node, data) => {
    if (URL_ATTRIBUTES.includes(data.attrName) && !isDisplayUrl(data.attrValue)) data.keepAttr = false;
  });
  return purifier;
}

/** Stored rich text reduced to the allowed elements and attributes; comments pass `images: false`. */
export function sanitizeRichText(html: string | null | undefined, { images = true } = {}): string {
  if (!html) return '';
  return instance().sanitize(html, {
    ALLOWED_TAGS: images ? TAGS : TAGS.filter((t) => t !== 'img'),
    ALLOWED_ATTR: ATTRIBUTES,
    ADD_ATTR: ['target'],
    ALLOW_DATA_ATTR: true,
    FORBID_TAGS: ['style', 'script', 'iframe', 'object', 'embed', 'form'],
    FORBID_ATTR: ['style', 'onerror', 'onload', 'onclick'],
    // What a plug-in object would show instead is not text of the document.
    ADD_FORBID_CONTENTS: ['object', 'embed'],
    ALLOWED_URI_REGEXP: DISPLAY_URL,
  });
}
