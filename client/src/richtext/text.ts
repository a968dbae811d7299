// Small readings of stored rich text that every screen uses: one line of plain text, emptiness,
// and the mentions it carries. The first two need no DOM, so they run anywhere.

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

/** True when the HTML holds no text (an image alone does not count). */
export function richTextIsEmpty(html: string | null | undefined): boolean {
  return richTextPlain(html) === '';
}

/** True when the HTML holds text or an image: what a comment needs before it is sent. */
export function richTextHasContent(html: string | null | undefined): boolean {
  if (!html) return false;
  return !richTextIsEmpty(html) || /<img\b/i.test(html);
}

export interface MentionRef {
  id: string;
  /** "client" for a client, "team" for a member. */
  kind: string;
  name: string;
}

/** The mentions of an HTML text, in document order. */
export function extractMentions(html: string | null | undefined): MentionRef[] {
  if (!html) return [];
  const doc = new DOMParser().parseFromString(html, 'text/html');
  return [...doc.querySelectorAll('span[data-type="mention"]')].map((span) => ({
    id: span.getAttribute('data-id') ?? '',
    kind: span.getAttribute('data-kind') || 'team',
    name: (span.textContent ?? '').replace(/^@/, ''),
  }));
}
