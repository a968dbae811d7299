// The notes screen's small rules: recent and side pages, a free title for a new page, and the
// two settings kept on the device.

export const RECENT_MAX = 12;
export const SIDE_MAX = 4;
export const CALENDAR_KEY = 'vemra_notes_calpanel';
export const recentKey = (company: string) => `vemra_notes_recent_${company}`;

/** `id` at the front of `list`, without an earlier copy, cut to `max`. */
export const pushFront = (list: readonly string[], id: string, max: number): string[] =>
  [id, ...list.filter((x) => x !== id)].slice(0, max);

/** The first free "Página sin título", then " 2", " 3", … (letter case ignored). */
export function freeTitle(titles: readonly string[], base = 'Página sin título'): string {
  const taken = new Set(titles.map((t) => t.toLowerCase()));
  if (!taken.has(base.toLowerCase())) return base;
  for (let n = 2; ; n += 1) if (!taken.has(`${base} ${n}`.toLowerCase())) return `${base} ${n}`;
}

/** The stored recent pages; anything unreadable counts as none. */
export function readRecent(storage: Pick<Storage, 'getItem'>, company: string): string[] {
  try {
    const value: unknown = JSON.parse(storage.getItem(recentKey(company)) ?? '[]');
    return Array.isArray(value)
      ? value.filter((x): x is string => typeof x === 'string').slice(0, RECENT_MAX)
      : [];
  } catch {
    return [];
  }
}

export function writeRecent(storage: Pick<Storage, 'setItem'>, company: string, ids: readonly string[]) {
  try {
    storage.setItem(recentKey(company), JSON.stringify(ids));
  } catch {
    // A full or refused storage only loses the list of recent pages.
  }
}

export function readCalendarOpen(storage: Pick<Storage, 'getItem'>): boolean {
  try {
    return storage.getItem(CALENDAR_KEY) === '1';
  } catch {
    return false;
  }
}
