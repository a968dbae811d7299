import { MONTH_NAMES as MONTHS, parseDateish, toDay, toTime } from './days';

export const WEEKDAY_INITIALS = ['L', 'M', 'X', 'J', 'V', 'S', 'D'];

export function monthName(month: number): string {
  return MONTHS[month];
}

/** "5 de marzo de 2025", with ", 14:30" when the value carries a time; '' for no date. */
export function formatLongEs(value: string): string {
  const date = parseDateish(value);
  if (!date) return '';
  const day = `${date.getDate()} de ${MONTHS[date.getMonth()]} de ${date.getFullYear()}`;
  return value.length > 10 ? `${day}, ${toTime(date)}` : day;
}

/** Cells of a month panel: blanks (null) up to the first day's weekday (Monday first), then the days. */
export function monthCells(year: number, month: number): (number | null)[] {
  const first = new Date(year, month, 1);
  const lead = (first.getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  return [...new Array<null>(lead).fill(null), ...Array.from({ length: days }, (_, i) => i + 1)];
}

export function timeOf(value: string): string | null {
  return value.length > 10 ? value.slice(11, 16) : null;
}

/** The value after choosing a day; with a time picker the current time is kept, 09:00 when none. */
export function chooseDay(
  value: string,
  year: number,
  month: number,
  day: number,
  withTime: boolean,
): string {
  const d = toDay(new Date(year, month, day));
  return withTime ? `${d}T${timeOf(value) ?? '09:00'}` : d;
}

/** The value after editing the time field: the current day (today when none) at that time. */
export function chooseTime(value: string, time: string, now: Date = new Date()): string {
  const day = value ? value.slice(0, 10) : toDay(now);
  return `${day}T${time}`;
}

export function todayValue(withTime: boolean, now: Date = new Date()): string {
  return withTime ? `${toDay(now)}T${toTime(now)}` : toDay(now);
}

/** The month a panel opens on: the value's, else the current one. */
export function initialMonth(value: string, now: Date = new Date()): { year: number; month: number } {
  const d = parseDateish(value) ?? now;
  return { year: d.getFullYear(), month: d.getMonth() };
}
