// Which suggestion list the text before the caret opens, and what choosing an entry does to
// the text.

export type Trigger =
  | { kind: 'page'; start: number; query: string }
  | { kind: 'ref'; start: number; query: string }
  | { kind: 'command'; start: number; query: string };

export function triggerAt(text: string, caret: number): Trigger | null {
  const before = text.slice(0, caret);
  const link = before.lastIndexOf('[[');
  if (link !== -1 && !before.slice(link).includes(']]'))
    return { kind: 'page', start: link, query: before.slice(link + 2) };
  const ref = before.lastIndexOf('((');
  if (ref !== -1 && !before.slice(ref).includes('))'))
    return { kind: 'ref', start: ref, query: before.slice(ref + 2) };
  const slash = before.lastIndexOf('/');
  if (slash !== -1 && (slash === 0 || /\s/.test(before[slash - 1])) && !/\s/.test(before.slice(slash + 1))) {
    return { kind: 'command', start: slash, query: before.slice(slash + 1) };
  }
  return null;
}

/** The page titles offered for a link query, and whether "Crear «…»" follows them. */
export function pageSuggestions(
  titles: readonly string[],
  query: string,
): { titles: string[]; create: boolean } {
  const q = query.trim().toLowerCase();
  const hits = (q ? titles.filter((t) => t.toLowerCase().includes(q)) : titles).slice(0, 6);
  if (hits.length === 0) return { titles: [], create: false };
  return { titles: hits, create: q !== '' && !titles.some((t) => t.toLowerCase() === q) };
}

/** Replaces the trigger and the query (up to the caret) with `insert`; answers text and caret. */
export function replaceTrigger(
  text: string,
  trigger: Trigger,
  caret: number,
  insert: string,
): { text: string; caret: number } {
  return {
    text: text.slice(0, trigger.start) + insert + text.slice(caret),
    caret: trigger.start + insert.length,
  };
}

export interface Command {
  label: string;
  hint: string;
}

export const COMMANDS: Command[] = [
  { label: 'TODO', hint: 'tarea' },
  { label: 'DOING', hint: 'en curso' },
  { label: 'DONE', hint: 'hecha' },
  { label: 'NOW', hint: 'ahora' },
  { label: 'LATER', hint: 'después' },
  { label: 'Encabezado 1', hint: '#' },
  { label: 'Encabezado 2', hint: '##' },
  { label: 'Encabezado 3', hint: '###' },
  { label: 'Fecha de hoy', hint: '[[…]]' },
  { label: 'Recordatorio', hint: 'fecha y hora' },
];

export function commandSuggestions(query: string, withReminder: boolean): Command[] {
  const q = query.toLowerCase();
  return COMMANDS.filter(
    (c) => (withReminder || c.label !== 'Recordatorio') && c.label.toLowerCase().includes(q),
  );
}
