// The date-range picker's rules. Values are task days: "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM",
// read as local days.

import { format } from 'date-fns';
import { es } from 'date-fns/locale';
import { parseDateish, toDay } from '../../ui';
import { dayOf, timeOf } from '../records';
import { NO_DATES, type DateRange } from './workingCopy';

export type Field = 'start' | 'due';

const shortDay = (value: string) => {
  const d = parseDateish(dayOf(value))!;
  return `${d.getDate()}/${d.getMonth() + 1}/${d.getFullYear()}`;
};

/** "5 de marzo de 2025", with ", 3:30 pm" when the day has a time. */
function longDue(value: string): string {
  const d = parseDateish(value)!;
  const day = format(d, "d 'de' MMMM 'de' yyyy", { locale: es });
  if (!timeOf(value)) return day;
  const h = d.getHours() % 12 || 12;
  return `${day}, ${h}:${String(d.getMinutes()).padStart(2, '0')} ${d.getHours() < 12 ? 'am' : 'pm'}`;
}

export const PLACEHOLDER = 'Fecha límite';

/** The trigger's text. */
export function triggerText(range: Pick<DateRange, 'start' | 'due'>): string {
  if (range.start && range.due) return `${shortDay(range.start)} → ${longDue(range.due)}`;
  if (range.due) return longDue(range.due);
  if (range.start) return `Inicio ${shortDay(range.start)}`;
  return PLACEHOLDER;
}

/** A field's text: "D/M/AAAA" form, empty when unset. */
export const fieldText = (value: string | null): string => (value ? shortDay(value) : '');

/** The month the calendar opens on (first day), and the field a day click sets. */
export function openingState(range: DateRange, today: string): { month: string; active: Field } {
  const shown = dayOf(range.due) ?? dayOf(range.start) ?? today;
  return { month: `${shown.slice(0, 7)}-01`, active: range.due ? 'due' : range.start ? 'start' : 'due' };
}

/** A field's switch: on takes the other field's day (or today); off clears it. */
export function switchField(range: DateRange, field: Field, on: boolean, today: string): DateRange {
  if (!on) return { ...range, [field]: null };
  const other = dayOf(field === 'start' ? range.due : range.start) ?? today;
  return { ...range, [field]: other };
}

/** A calendar day click sets the active field; a due time stays. */
export function pickDay(range: DateRange, active: Field, day: string): DateRange {
  if (active === 'start') return { ...range, start: day };
  const time = timeOf(range.due);
  return { ...range, due: time ? `${day}T${time}` : day };
}

/** "Incluir hora": on adds 12:00 to the due day, off keeps the day only. */
export function switchTime(range: DateRange, on: boolean): DateRange {
  const day = dayOf(range.due);
  if (!day) return range;
  return { ...range, due: on ? `${day}T12:00` : day };
}

/** The time field; an empty time counts as 00:00. */
export function setTime(range: DateRange, time: string): DateRange {
  const day = dayOf(range.due);
  if (!day) return range;
  return { ...range, due: `${day}T${time || '00:00'}` };
}

export const CLEARED: DateRange = NO_DATES;

/** The 6×7 days shown for a month, Monday first. */
export function monthGrid(month: string): string[] {
  const first = parseDateish(month)!;
  const lead = (first.getDay() + 6) % 7;
  const start = new Date(first.getFullYear(), first.getMonth(), 1 - lead);
  return Array.from({ length: 42 }, (_, i) => toDay(new Date(start.getFullYear(), start.getMonth(), start.getDate() + i)));
}

/** The first day of the month `steps` months away. */
export function shiftMonth(month: string, steps: number): string {
  const d = parseDateish(month)!;
  return toDay(new Date(d.getFullYear(), d.getMonth() + steps, 1));
}

/** Where a day sits in the range: an end, strictly between, or outside. */
export function dayRole(day: string, range: Pick<DateRange, 'start' | 'due'>): 'start' | 'due' | 'between' | null {
  const s = dayOf(range.start);
  const d = dayOf(range.due);
  if (day === s) return 'start';
  if (day === d) return 'due';
  if (s && d && day > s && day < d) return 'between';
  return null;
}
