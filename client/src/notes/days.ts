// Days and times of notes, always on the local calendar: the daily page's title and key, the
// month grid of the calendar panel, and the times and groups of reminders.

import { toDay, toTime } from '../ui';

// Formatters are made per call: one made earlier keeps the zone of its making.
const format = (date: Date, options: Intl.DateTimeFormatOptions) =>
  new Intl.DateTimeFormat('es-ES', options).format(date);

/** The title of the daily page of a local day: "5 de marzo de 2026". */
export const dailyTitle = (date: Date): string =>
  format(date, { day: 'numeric', month: 'long', year: 'numeric' });

/** The key of the daily page of a local day. */
export const dayKey = (date: Date): string => toDay(date);

/** A "YYYY-MM-DD" key as the local midnight of that day. */
export function fromDayKey(key: string): Date {
  const [y, m, d] = key.split('-').map(Number);
  return new Date(y, m - 1, d);
}

export const MONTHS = [
  'Enero',
  'Febrero',
  'Marzo',
  'Abril',
  'Mayo',
  'Junio',
  'Julio',
  'Agosto',
  'Septiembre',
  'Octubre',
  'Noviembre',
  'Diciembre',
] as const;

/** The cells of a month starting on Monday: null for the blanks before the first day. */
export function monthGrid(year: number, month: number): (string | null)[] {
  const first = new Date(year, month, 1);
  const blanks = (first.getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  return [
    ...Array.from({ length: blanks }, () => null),
    ...Array.from({ length: days }, (_, i) => dayKey(new Date(year, month, i + 1))),
  ];
}

// Reminders ---------------------------------------------------------------------------------------

export interface ReminderTime {
  remind_at: string;
}

const shortMonthOf = (d: Date) => format(d, { month: 'short' }).replace('.', '');

/** Chip text: "5 mar, 09:30". */
export function chipLabel(instant: string): string {
  const d = new Date(instant);
  return `${d.getDate()} ${shortMonthOf(d)}, ${toTime(d)}`;
}

/** List text: "jue, 5 mar, 09:30". */
export function listLabel(instant: string): string {
  const d = new Date(instant);
  return `${format(d, { weekday: 'short' }).replace('.', '')}, ${chipLabel(instant)}`;
}

/** Day and short month of an instant, for the all-pages list: "5 mar". */
export function shortDay(instant: string): string {
  const d = new Date(instant);
  return `${d.getDate()} ${shortMonthOf(d)}`;
}

/** A local date and time as the picker's "YYYY-MM-DDTHH:MM". */
export const localValue = (date: Date): string => `${toDay(date)}T${toTime(date)}`;

/** The editor's first value for a new reminder: the start of the next hour. */
export function proposedTime(now: Date): string {
  const d = new Date(now.getTime() + 3600_000);
  d.setMinutes(0, 0, 0);
  return localValue(d);
}

/** A picker value "YYYY-MM-DDTHH:MM" read as local time, as an ISO instant; null when invalid. */
export function instantOf(value: string): string | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(value);
  if (!m) return null;
  const [y, mo, d, h, mi] = m.slice(1).map(Number);
  const date = new Date(y, mo - 1, d, h, mi);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}

export const isOverdue = (r: ReminderTime, now: Date) => new Date(r.remind_at).getTime() < now.getTime();

export interface ReminderGroups<R> {
  overdue: R[];
  today: R[];
  upcoming: R[];
}

/** Past days, today and later days on the local calendar; list order is kept. */
export function groupReminders<R extends ReminderTime>(list: readonly R[], now: Date): ReminderGroups<R> {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime();
  const out: ReminderGroups<R> = { overdue: [], today: [], upcoming: [] };
  for (const r of list) {
    const t = new Date(r.remind_at).getTime();
    (t < start ? out.overdue : t < end ? out.today : out.upcoming).push(r);
  }
  return out;
}

/** The reminders falling on a local day, by instant. */
export function remindersOfDay<R extends ReminderTime>(list: readonly R[], day: string): R[] {
  return list
    .filter((r) => dayKey(new Date(r.remind_at)) === day)
    .sort((a, b) => new Date(a.remind_at).getTime() - new Date(b.remind_at).getTime());
}
