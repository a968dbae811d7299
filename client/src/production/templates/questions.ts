// A template's questions: its level-2 and level-3 headings, in order, trimmed, empty ones left out.

export function templateQuestions(html: string): string[] {
  if (!html) return [];
  const doc = new DOMParser().parseFromString(html, 'text/html');
  return [...doc.querySelectorAll('h2, h3')]
    .map((h) => (h.textContent ?? '').replace(/\s+/g, ' ').trim())
    .filter(Boolean);
}

export const CHIP_LIMIT = 8;

/** The chips a card shows and how many questions are left over for "+N más". */
export function questionChips(questions: string[]): { shown: string[]; more: number } {
  return { shown: questions.slice(0, CHIP_LIMIT), more: Math.max(0, questions.length - CHIP_LIMIT) };
}
