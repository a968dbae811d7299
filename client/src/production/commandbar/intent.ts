// What the typed text asks for: a creation, a navigation, or a search.

import { collapse, normaliseMapped } from './text';

export type IntentKind = 'task' | 'project' | 'client' | 'navigate' | 'search';

export interface Intent {
  kind: IntentKind;
  /** The text left once the command words are taken off (the whole text for a search). */
  rest: string;
}

const SLASH: Record<string, IntentKind> = {
  tarea: 'task',
  task: 'task',
  proyecto: 'project',
  project: 'project',
  cliente: 'client',
  client: 'client',
  ir: 'navigate',
  abrir: 'navigate',
};

const END = '(?![\\p{L}\\p{N}])';
const CREATE = '(?:(?:crear|agregar|nuevo|nueva)\\s+)?';
const PHRASES: [RegExp, IntentKind][] = [
  [new RegExp(`^${CREATE}(?:tarea|pendiente|todo|to-do)${END}\\s*:?\\s*`, 'u'), 'task'],
  [new RegExp(`^${CREATE}proyecto${END}`, 'u'), 'project'],
  [new RegExp(`^${CREATE}cliente${END}`, 'u'), 'client'],
  [new RegExp(`^(?:ir a|abrir|ve a|ver)${END}`, 'u'), 'navigate'],
];
const VERB = new RegExp(
  `^(?:llamar|enviar|mandar|escribir|comprar|revisar|preparar|disenar|hacer|seguimiento)${END}`,
  'u',
);

/**
 * Reads the intent of `text`. Without `mayCreateRecords` project and client commands read as a
 * search, since only managers may create those records.
 */
export function readIntent(text: string, mayCreateRecords = true): Intent {
  const t = text.trim();
  const { text: n, origin } = normaliseMapped(t);
  const allowed = (kind: IntentKind) => mayCreateRecords || (kind !== 'project' && kind !== 'client');
  const after = (normalisedLength: number) => t.slice(origin[normalisedLength]);

  const slash = new RegExp(`^/(\\p{L}+)${END}`, 'u').exec(n);
  if (slash) {
    const kind = SLASH[slash[1]];
    if (kind && allowed(kind)) return { kind, rest: after(slash[0].length).trim() };
  }
  for (const [pattern, kind] of PHRASES) {
    const m = pattern.exec(n);
    if (m && allowed(kind)) return { kind, rest: collapse(after(m[0].length)) };
  }
  if (VERB.test(n)) return { kind: 'task', rest: t };
  return { kind: 'search', rest: t };
}
