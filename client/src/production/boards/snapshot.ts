// A process-wide, in-memory cache of what a board view last showed, so that reopening a board
// within five minutes draws at once while the loader runs quietly behind it. Never persisted.

export const SNAPSHOT_VERSION = 2;
export const SNAPSHOT_TTL_MS = 300_000;

interface Entry {
  data: unknown;
  at: number;
}

const store = new Map<string, Entry>();

export const boardSnapshotKey = (boardId: string) => `board:v${SNAPSHOT_VERSION}:${boardId}`;
export const membersSnapshotKey = (companyId: string) => `members:v${SNAPSHOT_VERSION}:${companyId}`;

/** The stored value, or null when there is none or it is older than five minutes (then dropped). */
export function readSnapshot<T>(key: string, now = Date.now()): T | null {
  const entry = store.get(key);
  if (!entry) return null;
  if (now - entry.at > SNAPSHOT_TTL_MS) {
    store.delete(key);
    return null;
  }
  return entry.data as T;
}

export function writeSnapshot(key: string, data: unknown, now = Date.now()): void {
  store.set(key, { data, at: now });
}

/** Replaces a stored value, keeping its time; nothing when there is no entry. */
export function replaceSnapshot(key: string, data: unknown): void {
  const entry = store.get(key);
  if (entry) entry.data = data;
}

export function clearSnapshots(): void {
  store.clear();
}
