// How the console writes sizes, times, counts and page ranges.

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

/** Overview and workspaces: the largest unit that fits (at most TB), one decimal above bytes. */
export function sizeA(bytes: number | null | undefined): string {
  const b = Number(bytes) || 0;
  if (b <= 0) return '0 B';
  const n = Math.min(4, Math.max(0, Math.floor(Math.log(b) / Math.log(1024))));
  const value = b / 1024 ** n;
  return `${n === 0 ? Math.round(value) : value.toFixed(1)} ${UNITS[n]}`;
}

/** Logs and reports: bytes, then KB, MB and GB with one decimal. */
export function sizeB(bytes: number | null | undefined): string {
  const b = Number(bytes) || 0;
  if (b === 0) return '0 B';
  if (b < 1024) return `${Math.trunc(b)} B`;
  if (b < 1024 ** 2) return `${(b / 1024).toFixed(1)} KB`;
  if (b < 1024 ** 3) return `${(b / 1024 ** 2).toFixed(1)} MB`;
  return `${(b / 1024 ** 3).toFixed(1)} GB`;
}

/** "hace 5m", "hace 3h", "hace 2d" since a sign-up. */
export function signupAgo(iso: string, now: number = Date.now()): string {
  const minutes = Math.floor((now - new Date(iso).getTime()) / 60_000);
  if (minutes < 60) return `hace ${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `hace ${hours}h`;
  return `hace ${Math.floor(hours / 24)}d`;
}

/** The last sign-in: "Nunca", "Justo ahora", minutes, hours, days below 30, else the date. */
export function lastSignIn(iso: string | null | undefined, now: number = Date.now()): string {
  if (!iso) return 'Nunca';
  const ms = now - new Date(iso).getTime();
  if (ms < 60_000) return 'Justo ahora';
  const days = Math.floor(ms / 86_400_000);
  if (days < 30) return signupAgo(iso, now);
  return shortDate(iso);
}

/** Day/month/year in Mexican Spanish. */
export function shortDate(iso: string): string {
  return new Date(iso).toLocaleDateString('es-MX');
}

/** A log entry's time: short month, day, hour and minute. */
export function logTime(iso: string): string {
  return new Date(iso).toLocaleString('es-MX', {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** A detail value's time: short month, day, year, hour and minute. */
export function detailTime(iso: string): string {
  return new Date(iso).toLocaleString('es-MX', {
    month: 'short',
    day: 'numeric',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** "57 espacios registrados", "1 usuario registrado": each word plural unless exactly one. */
export function countLine(total: number, ...words: string[]): string {
  const s = total === 1 ? '' : 's';
  return `${total}${words.map((w) => ` ${w}${s}`).join('')}`;
}

export interface PageRange {
  /** "21–40 de 57" */
  text: string;
  /** Page shown from 1, and the number of pages. */
  shown: string;
  pages: number;
  hasPrevious: boolean;
  hasNext: boolean;
}

/** Where `page` (from 0) of `size` rows stands among `total`; null when one page holds all. */
export function pageRange(page: number, size: number, total: number): PageRange | null {
  const pages = Math.max(1, Math.ceil(total / size));
  if (pages <= 1) return null;
  const first = page * size + 1;
  const last = Math.min(total, (page + 1) * size);
  return {
    text: `${first}–${last} de ${total}`,
    shown: `${page + 1} / ${pages}`,
    pages,
    hasPrevious: page > 0,
    hasNext: page + 1 < pages,
  };
}

/** The upper-case first letter of the first non-empty text, or "?". */
export function initial(...texts: (string | null | undefined)[]): string {
  const t = texts.find((x) => x && x.trim());
  return t ? t.trim()[0].toUpperCase() : '?';
}
