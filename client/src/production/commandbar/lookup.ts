// Names found in a command: "@member" and "#client" tokens, and trailing "para …" / "en …" phrases.

import { collapse, normalise, normaliseMapped } from './text';

/** The first item named exactly `query`, else the first whose name starts with it, else contains it. */
export function lookup<T>(items: readonly T[], nameOf: (item: T) => string | null, query: string): T | null {
  const q = normalise(query).trim();
  if (!q) return null;
  const names = items.map((item) => normalise(nameOf(item) ?? ''));
  for (const test of [(n: string) => n === q, (n: string) => n.startsWith(q), (n: string) => n.includes(q)]) {
    const i = names.findIndex(test);
    if (i >= 0) return items[i];
  }
  return null;
}

const TOKEN = /(^|[^\p{L}\p{N}@#])([@#])(\p{L}[\p{L}\p{N}._-]*)/gu;

export interface Tokens<M, C> {
  text: string;
  members: M[];
  client: C | null;
}

/**
 * Takes out the "@" tokens that name a member and the "#" tokens that name a client (the last
 * one found wins); a token that names nobody stays in the text.
 */
export function takeTokens<M, C>(
  text: string,
  members: readonly M[],
  memberName: (m: M) => string | null,
  clients: readonly C[],
  clientName: (c: C) => string | null,
): Tokens<M, C> {
  const found: M[] = [];
  let client: C | null = null;
  const out = text.replace(TOKEN, (whole, lead: string, sigil: string, name: string) => {
    if (sigil === '@') {
      const m = lookup(members, memberName, name);
      if (!m) return whole;
      if (!found.includes(m)) found.push(m);
    } else {
      const c = lookup(clients, clientName, name);
      if (!c) return whole;
      client = c;
    }
    return `${lead} `;
  });
  return { text: collapse(out), members: found, client };
}

const NAME = "(\\p{L}[\\p{L}\\p{N}\\s.&'-]{1,40})";
export const CLIENT_PHRASE = new RegExp(`^(?:para cliente|para el cliente|cliente|para)\\s+${NAME}$`, 'u');
export const PROJECT_PHRASE = new RegExp(`^(?:en proyecto|en el proyecto|proyecto|en)\\s+${NAME}$`, 'u');

/**
 * A phrase at the end of `text` that names one of `items`: the item and the text before it.
 * Phrases are tried from the leftmost, so a name holding the phrase's own words (a client named
 * "Casa para Todos") is still found whole.
 */
export function takeTrailing<T>(
  text: string,
  phrase: RegExp,
  items: readonly T[],
  nameOf: (item: T) => string | null,
): { text: string; item: T | null } {
  const { text: n, origin } = normaliseMapped(text);
  for (let i = 0; i < n.length; i++) {
    if (i > 0 && !/\s/.test(n[i - 1])) continue;
    const m = phrase.exec(n.slice(i));
    if (!m) continue;
    const item = lookup(items, nameOf, m[1].trim());
    if (item) return { text: text.slice(0, origin[i]), item };
  }
  return { text, item: null };
}
