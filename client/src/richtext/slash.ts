// The slash menu: when it is open, what it lists, and which commands it offers.

export type SlashKey = 'h1' | 'h2' | 'h3' | 'ul' | 'ol' | 'quote' | 'code' | 'hr' | 'link';

export const SLASH_COMMANDS: { key: SlashKey; label: string }[] = [
  { key: 'h1', label: 'Título 1' },
  { key: 'h2', label: 'Título 2' },
  { key: 'h3', label: 'Título 3' },
  { key: 'ul', label: 'Lista con viñetas' },
  { key: 'ol', label: 'Lista numerada' },
  { key: 'quote', label: 'Cita' },
  { key: 'code', label: 'Bloque de código' },
  { key: 'hr', label: 'Divisor' },
  { key: 'link', label: 'Enlace' },
];

// "/" at the start of the paragraph or after white space, then letters, digits, "_" or the
// Spanish accented letters, up to the cursor.
const TRIGGER = /(?:^|\s)\/([\wáéíóúñ]*)$/i;

/** The query typed after "/" in a paragraph's text before the cursor, or null for no menu. */
export function slashQuery(textBefore: string): string | null {
  const match = TRIGGER.exec(textBefore);
  return match ? match[1] : null;
}

export function slashMatches(query: string) {
  const q = query.toLowerCase();
  return SLASH_COMMANDS.filter((c) => c.label.toLowerCase().includes(q));
}
