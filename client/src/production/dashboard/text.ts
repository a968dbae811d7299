// The dashboard's words for days and times: greetings, Spanish dates, week strips, task dates.

import { MONTH_NAMES as MONTHS, parseDateish, toDay } from '../../ui';

const WEEKDAYS = ['domingo', 'lunes', 'martes', 'miércoles', 'jueves', 'viernes', 'sábado'];
export const WEEKDAY_SHORT = ['lun', 'mar', 'mié', 'jue', 'vie', 'sáb', 'dom'];
const MONTHS_SHORT = ['ene', 'feb', 'mar', 'abr', 'may', 'jun', 'jul', 'ago', 'sep', 'oct', 'nov', 'dic'];

export function greeting(now: Date, profileName: string | null | undefined): string {
  const hour = now.getHours();
  const base =
    hour < 6 ? 'Buenas noches' : hour < 13 ? 'Buenos días' : hour < 20 ? 'Buenas tardes' : 'Buenas noches';
  const first = profileName?.trim().split(/\s+/)[0];
  return first ? `${base}, ${first}` : base;
}

/** "lunes, 5 de mayo". */
export function longDay(date: Date): string {
  return `${WEEKDAYS[date.getDay()]}, ${date.getDate()} de ${MONTHS[date.getMonth()]}`;
}

/** "5 de mayo". */
export function dayAndMonth(date: Date): string {
  return `${date.getDate()} de ${MONTHS[date.getMonth()]}`;
}

/** "5 may". */
export function shortDay(date: Date): string {
  return `${date.getDate()} ${MONTHS_SHORT[date.getMonth()]}`;
}

export function addDays(day: string, days: number): string {
  const d = parseDateish(day)!;
  return toDay(new Date(d.getFullYear(), d.getMonth(), d.getDate() + days));
}

/** The seven days from the Monday of `day`'s week. */
export function weekOf(day: string): string[] {
  const d = parseDateish(day)!;
  const monday = addDays(day, -((d.getDay() + 6) % 7));
  return Array.from({ length: 7 }, (_, i) => addDays(monday, i));
}

/** "marzo 2026", or "marzo – abril 2026" when the week spans two months (the first day's year). */
export function weekHeading(week: readonly string[]): string {
  const first = parseDateish(week[0])!;
  const last = parseDateish(week[week.length - 1])!;
  const months =
    first.getMonth() === last.getMonth()
      ? MONTHS[first.getMonth()]
      : `${MONTHS[first.getMonth()]} – ${MONTHS[last.getMonth()]}`;
  return `${months} ${first.getFullYear()}`;
}

/** A task row's date text: a start → due span, a due day (with its time), "Inicia …", or null. */
export function taskDateText(start: string | null, due: string | null): string | null {
  const s = parseDateish(start);
  const d = parseDateish(due);
  if (s && d && start!.slice(0, 10) !== due!.slice(0, 10)) return `${shortDay(s)} → ${shortDay(d)}`;
  if (d) {
    const time = due!.length > 10 ? due!.slice(11, 16) : '';
    return time && time !== '00:00' ? `${shortDay(d)}, ${time}` : shortDay(d);
  }
  if (s) return `Inicia ${shortDay(s)}`;
  return null;
}
