// Calendar days are local days: "YYYY-MM-DD" means local midnight, never UTC.

const DAY = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?$/;

/** Parses a day ("YYYY-MM-DD"), a day with a local time ("YYYY-MM-DDTHH:MM") or an ISO instant. */
export function parseDateish(value: string | null | undefined): Date | null {
  if (!value) return null;
  const m = DAY.exec(value);
  if (m) {
    const [y, mo, d, h, mi] = [m[1], m[2], m[3], m[4] ?? '0', m[5] ?? '0'].map(Number);
    const date = new Date(y, mo - 1, d, h, mi);
    // Reject rolled-over values such as 2025-02-31.
    return date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d ? date : null;
  }
  const t = Date.parse(value);
  return Number.isNaN(t) ? null : new Date(t);
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The local day of a date as "YYYY-MM-DD". */
export function toDay(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The local time of a date as "HH:MM". */
export function toTime(date: Date): string {
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

export function todayLocal(now: Date = new Date()): string {
  return toDay(now);
}

/** The months' Spanish names, January first, as `Date.getMonth()` counts them. */
export const MONTH_NAMES: readonly string[] = [
  'enero',
  'febrero',
  'marzo',
  'abril',
  'mayo',
  'junio',
  'julio',
  'agosto',
  'septiembre',
  'octubre',
  'noviembre',
  'diciembre',
];
