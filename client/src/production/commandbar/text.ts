// Text forms the command bar compares on: names and commands are matched without case or accents.

const MARKS = /\p{M}/gu;

/** Lower case, with accents and other combining marks removed. */
export function normalise(text: string): string {
  return text.normalize('NFD').replace(MARKS, '').toLowerCase();
}

/**
 * The normalised text with, for every normalised character, the index of the character of `text`
 * it came from, so that a match found on the normalised form can be cut from the original.
 */
export function normaliseMapped(text: string): { text: string; origin: number[] } {
  let out = '';
  const origin: number[] = [];
  for (let i = 0; i < text.length; i++) {
    const part = normalise(text[i]);
    for (let k = 0; k < part.length; k++) origin.push(i);
    out += part;
  }
  origin.push(text.length);
  return { text: out, origin };
}

/** Runs of blanks made one, ends trimmed. */
export function collapse(text: string): string {
  return text.replace(/\s{2,}/g, ' ').trim();
}

/** Letters and digits of any script: what a "whole word" is bounded by. */
export const WORD_CHAR = '[\\p{L}\\p{N}]';
