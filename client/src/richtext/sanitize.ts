// The one gate between stored rich text and the page: every read-only display passes the HTML
// through here first, so nothing but the editor's own vocabulary is ever rendered or run.

import DOMPurify, { type DOMPurify as Purifier, type Config } from 'dompurify';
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
// Wall text may also carry these declarations, with plain values (a colour, a keyword).
const WALL_DECLARATIONS = ['color', 'background-color', 'text-align'];
const PLAIN_VALUE = /^(?:#[0-9a-f]{3,8}|[a-z-]+|(?:rgba?|hsla?)\([0-9.,%\s]+\))$/i;

/** Only the wall's own declarations, or "" when none is left. */
export function wallStyle(style: string): string {
  return style
    .split(';')
    .map((d) => d.split(':'))
    .filter(([prop, value, ...rest]) => {
      const name = prop?.trim().toLowerCase();
      return rest.length === 0 && WALL_DECLARATIONS.includes(name) && PLAIN_VALUE.test(value?.trim() ?? '');
    })
    .map(([prop, value]) => `${prop.trim().toLowerCase()}: ${value.trim()}`)
    .join('; ');
}

// One instance per profile, each with its own hook; both refuse data URIs, which the library
// would otherwise let images carry.
function purifier(wall: boolean): Purifier {
  const p = DOMPurify(window);
  p.addHook('uponSanitizeAttribute', (_node, data) => {
    if (URL_ATTRIBUTES.includes(data.attrName) && !isDisplayUrl(data.attrValue)) data.keepAttr = false;
    if (wall && data.attrName === 'style') {
      const kept = wallStyle(data.attrValue);
      if (kept) data.attrValue = kept;
      else data.keepAttr = false;
    }
  });
  return p;
}

const instances: { standard?: Purifier; wall?: Purifier } = {};

function config(images: boolean, wall: boolean): Config {
  const tags = images ? TAGS : TAGS.filter((t) => t !== 'img');
  return {
    ALLOWED_TAGS: wall ? [...tags, 'mark'] : tags,
    ALLOWED_ATTR: wall ? [...ATTRIBUTES, 'style'] : ATTRIBUTES,
    ADD_ATTR: ['target'],
    ALLOW_DATA_ATTR: true,
    FORBID_TAGS: ['style', 'script', 'iframe', 'object', 'embed', 'form'],
    FORBID_ATTR: wall ? ['onerror', 'onload', 'onclick'] : ['style', 'onerror', 'onload', 'onclick'],
    // What a plug-in object would show instead is not text of the document.
    ADD_FORBID_CONTENTS: ['object', 'embed'],
    ALLOWED_URI_REGEXP: DISPLAY_URL,
  };
}

/** Stored rich text reduced to the allowed elements and attributes; comments pass `images: false`. */
export function sanitizeRichText(html: string | null | undefined, { images = true } = {}): string {
  if (!html) return '';
  instances.standard ??= purifier(false);
  return instances.standard.sanitize(html, config(images, false));
}

/** The same for wall text, which also keeps highlights, colours and alignment. */
export function sanitizeWallRichText(html: string | null | undefined, { images = true } = {}): string {
  if (!html) return '';
  instances.wall ??= purifier(true);
  return instances.wall.sanitize(html, config(images, true));
}
