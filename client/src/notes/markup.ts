// The plain-text markup of a note block: its kind (property, separator, quote or text with an
// optional task marker or heading), the inline forms inside a body, and the small text
// functions built on them (marker changes, snippets, reminder text, reference matching).
// Rendering draws these tokens as text; nothing here produces markup for the page.

export const MARKERS = ['TODO', 'DOING', 'NOW', 'LATER', 'DONE', 'CANCELED'] as const;
export type Marker = (typeof MARKERS)[number];

export interface MarkerInfo {
  marker: Marker | null;
  done: boolean;
  heading: 0 | 1 | 2 | 3;
  /** Index of the body in the content. */
  bodyStart: number;
  body: string;
}

const MARKER_RE = /^(TODO|DOING|NOW|LATER|DONE|CANCELED|CANCELLED)\s+/;
const HEADING_RE = /^(#{1,3})\s+/;

export function parseMarker(content: string): MarkerInfo {
  const m = MARKER_RE.exec(content);
  if (m) {
    const marker = (m[1] === 'CANCELLED' ? 'CANCELED' : m[1]) as Marker;
    const bodyStart = m[0].length;
    return {
      marker,
      done: marker === 'DONE' || marker === 'CANCELED',
      heading: 0,
      bodyStart,
      body: content.slice(bodyStart),
    };
  }
  const h = HEADING_RE.exec(content);
  if (h) {
    return {
      marker: null,
      done: false,
      heading: h[1].length as 1 | 2 | 3,
      bodyStart: h[0].length,
      body: content.slice(h[0].length),
    };
  }
  return { marker: null, done: false, heading: 0, bodyStart: 0, body: content };
}

const CYCLE: Record<Marker, Marker> = {
  TODO: 'DOING',
  DOING: 'DONE',
  DONE: 'TODO',
  LATER: 'NOW',
  NOW: 'DONE',
  CANCELED: 'TODO',
};

export const cycleMarker = (marker: Marker): Marker => CYCLE[marker];

/** Replaces the marker (and its white space) with `marker` and one blank; null removes it. */
export function setMarker(content: string, marker: Marker | null): string {
  const m = MARKER_RE.exec(content);
  const rest = m ? content.slice(m[0].length) : content;
  return marker ? `${marker} ${rest}` : rest;
}

/** What clicking a task checkbox makes of the content. */
export function toggleDone(content: string): string {
  const { done } = parseMarker(content);
  return setMarker(content, done ? 'TODO' : 'DONE');
}

/** Removes a heading prefix of one to three "#" and puts one of `level` in front. */
export function setHeading(content: string, level: 1 | 2 | 3): string {
  return `${'#'.repeat(level)} ${content.replace(HEADING_RE, '')}`;
}

const cut = (text: string, max: number) => (text.length > max ? `${text.slice(0, max)}…` : text);

/** A block as one line in lists of blocks. */
export function snippet(content: string): string {
  return cut(content.replace(/[[\]()#*`]/g, '').trim() || '(vacío)', 48);
}

/** A block as a crumb of the zoom path. */
export function crumbLabel(content: string): string {
  return cut(
    parseMarker(content)
      .body.replace(/[[\]#*`]/g, '')
      .trim() || 'bloque',
    24,
  );
}

/** The text a reminder keeps of its block. */
export function reminderText(content: string): string {
  return parseMarker(content)
    .body.replace(/\[\[([^\]]*)\]\]/g, '$1')
    .replace(/\(\([0-9a-fA-F-]{36}\)\)/g, '')
    .replace(/[`*_]/g, '')
    .trim();
}

// Block kinds -------------------------------------------------------------------------------------

export type BlockKind =
  | { kind: 'property'; key: string; value: string }
  | { kind: 'separator' }
  | { kind: 'quote'; text: string; textStart: number }
  | ({ kind: 'text' } & MarkerInfo);

const PROPERTY_RE = /^([A-Za-z0-9_-]+)::[ ]?(.*)$/;
const SEPARATOR_RE = /^(-{3,}|\*{3,}|_{3,})$/;
const QUOTE_RE = /^>\s+/;
const TAG_KEYS = new Set(['tags', 'etiquetas', 'alias', 'tag']);

export function blockKind(content: string): BlockKind {
  const trimmed = content.trim();
  const p = !trimmed.includes('\n') ? PROPERTY_RE.exec(trimmed) : null;
  if (p) return { kind: 'property', key: p[1], value: p[2] };
  if (SEPARATOR_RE.test(trimmed)) return { kind: 'separator' };
  const q = !content.includes('\n') ? QUOTE_RE.exec(content) : null;
  if (q) return { kind: 'quote', text: content.slice(q[0].length), textStart: q[0].length };
  return { kind: 'text', ...parseMarker(content) };
}

/** The tag items of a property value, or null when the key does not hold tags. */
export function propertyTags(key: string, value: string): string[] | null {
  if (!TAG_KEYS.has(key.toLowerCase())) return null;
  return value
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean);
}

// Inline forms ------------------------------------------------------------------------------------

export type Inline =
  | { t: 'text'; text: string }
  | { t: 'link'; name: string }
  | { t: 'tag'; name: string }
  | { t: 'bold'; text: string }
  | { t: 'italic'; text: string }
  | { t: 'code'; text: string }
  | { t: 'url'; href: string }
  | { t: 'ref'; id: string };

/** A token with where it stands in the source and how many source characters precede its text. */
export type Token = Inline & { start: number; end: number; lead: number };

// Alternatives in their precedence order, each anchored at the scan position (sticky).
const FORMS: [RegExp, (m: RegExpExecArray) => Inline, number][] = [
  [/\[\[([^\]]*)\]\]/y, (m) => ({ t: 'link', name: m[1].trim() }), 2],
  [/#([\p{L}\p{N}_-]+)/uy, (m) => ({ t: 'tag', name: m[1] }), 0],
  [/\*\*(.+?)\*\*/y, (m) => ({ t: 'bold', text: m[1] }), 2],
  [/\*([^*]+?)\*/y, (m) => ({ t: 'italic', text: m[1] }), 1],
  [/`([^`]+)`/y, (m) => ({ t: 'code', text: m[1] }), 1],
  [/https?:\/\/[^\s)]+/y, (m) => ({ t: 'url', href: m[0] }), 0],
  [/\(\(([0-9a-fA-F-]{36})\)\)/y, (m) => ({ t: 'ref', id: m[1] }), 2],
];

/** The inline tokens of a text; `offset` is where the text starts in the block's content. */
export function parseInline(text: string, offset = 0): Token[] {
  const out: Token[] = [];
  let plain = '';
  let plainStart = 0;
  const flush = (at: number) => {
    if (plain) out.push({ t: 'text', text: plain, start: offset + plainStart, end: offset + at, lead: 0 });
    plain = '';
  };
  let i = 0;
  while (i < text.length) {
    let hit: Token | null = null;
    for (const [re, make, lead] of FORMS) {
      re.lastIndex = i;
      const m = re.exec(text);
      if (m) {
        hit = { ...make(m), start: offset + i, end: offset + i + m[0].length, lead };
        break;
      }
    }
    if (hit) {
      flush(i);
      out.push(hit);
      i = hit.end - offset;
      plainStart = i;
    } else {
      if (!plain) plainStart = i;
      plain += text[i];
      i += 1;
    }
  }
  flush(text.length);
  return out;
}

/** The visible text of a token (what the reader sees of it). */
export function visibleText(token: Inline): string {
  switch (token.t) {
    case 'link':
      return token.name;
    case 'tag':
      return `#${token.name}`;
    case 'url':
      return token.href;
    case 'ref':
      return '';
    default:
      return token.text;
  }
}

/**
 * The source position of a visible character of a token: markup characters before the text are
 * skipped so the caret lands on the character the pointer was on. A link's name is trimmed, so
 * its leading blanks are skipped too.
 */
export function sourceOffset(token: Token, source: string, visible: number): number {
  let lead = token.lead;
  if (token.t === 'link') {
    const inner = source.slice(token.start + 2, token.end - 2);
    lead += inner.length - inner.trimStart().length;
  }
  const text = visibleText(token);
  const v = Math.max(0, Math.min(visible, text.length));
  return token.t === 'ref' ? token.end : token.start + lead + v;
}

// References and searches -----------------------------------------------------------------------

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** A search text for `ilike`: "\", "%" and "_" stand for themselves. */
export const escapeLike = (q: string) => q.replace(/[\\%_]/g, '\\$&');

/** Whether a block's content really names the page titled `title`. */
export function refersTo(content: string, title: string): boolean {
  const t = title.trim();
  if (!t) return false;
  const e = escapeRe(t);
  if (new RegExp(`\\[\\[${e}\\]\\]`, 'iu').test(content)) return true;
  if (new RegExp(`#${e}(?![\\p{L}\\p{N}_-])`, 'u').test(content)) return true;
  const item = new RegExp(`(^|[,\\s])${e}($|[,\\s])`, 'iu');
  return content.split('\n').some((line) => {
    const p = PROPERTY_RE.exec(line.trim());
    return p !== null && item.test(p[2]);
  });
}
