import { toDay } from '../../ui';

export interface CalendarCell {
  day: string;
  inMonth: boolean;
}

/** Month grid from Monday: six weeks when the 36th cell is still in the month, else five. */
export function calendarGrid(year: number, month: number): CalendarCell[][] {
  const first = new Date(year, month, 1);
  const lead = (first.getDay() + 6) % 7;
  const cell = (i: number): CalendarCell => {
    const d = new Date(year, month, 1 - lead + i);
    return { day: toDay(d), inMonth: d.getMonth() === month };
  };
  const weeks = cell(35).inMonth ? 6 : 5;
  return Array.from({ length: weeks }, (_, w) => Array.from({ length: 7 }, (_, i) => cell(w * 7 + i)));
}
