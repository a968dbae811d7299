import { parseDateish, toDay } from '../../ui';

export const DAY_WIDTH = 34;
export const DRAG_THRESHOLD = 4;

export interface GanttTask {
  id: string;
  start_date: string | null;
  due_date: string | null;
}

export interface Bar {
  start: string;
  end: string;
}

const dayOf = (v: string | null) => (v ? (parseDateish(v.slice(0, 10)) ? v.slice(0, 10) : null) : null);

export function addDays(day: string, n: number): string {
  const d = parseDateish(day)!;
  return toDay(new Date(d.getFullYear(), d.getMonth(), d.getDate() + n));
}

export function daysBetween(from: string, to: string): number {
  const a = parseDateish(from)!;
  const b = parseDateish(to)!;
  return Math.round((b.getTime() - a.getTime()) / 86400000);
}

/** A bar from the earlier to the later of the two days; null without any day. */
export function barOf(task: GanttTask): Bar | null {
  const s = dayOf(task.start_date);
  const d = dayOf(task.due_date);
  if (!s && !d) return null;
  const [start, end] = [s ?? d!, d ?? s!].sort();
  return { start, end };
}

/** Axis: three days before the earliest start, at least 35 days, a week past the latest end. */
export function ganttAxis(bars: Bar[]): { start: string; days: number } | null {
  if (!bars.length) return null;
  const earliest = bars.map((b) => b.start).sort()[0];
  const latest = bars
    .map((b) => b.end)
    .sort()
    .at(-1)!;
  const start = addDays(earliest, -3);
  return { start, days: Math.max(35, daysBetween(start, latest) + 7) };
}

export type DragKind = 'move' | 'start' | 'end';

/** Whole days for a horizontal drag; null until the pointer moved past the threshold. */
export function dragShift(dx: number): number | null {
  return Math.abs(dx) < DRAG_THRESHOLD ? null : Math.round(dx / DAY_WIDTH);
}

/** The bar after a drag; an edge never passes the other one. */
export function draggedBar(bar: Bar, kind: DragKind, shift: number): Bar {
  if (kind === 'move') return { start: addDays(bar.start, shift), end: addDays(bar.end, shift) };
  if (kind === 'start') {
    const start = addDays(bar.start, shift);
    return { start: start > bar.end ? bar.end : start, end: bar.end };
  }
  const end = addDays(bar.end, shift);
  return { start: bar.start, end: end < bar.start ? bar.start : end };
}

/** The fields a finished drag writes. */
export function rescheduleFields(
  task: GanttTask,
  before: Bar,
  after: Bar,
  kind: DragKind,
): Partial<GanttTask> {
  if (kind === 'move')
    return task.start_date ? { due_date: after.end, start_date: after.start } : { due_date: after.end };
  if (kind === 'start') return { start_date: after.start };
  return task.start_date ? { due_date: after.end } : { due_date: after.end, start_date: before.start };
}
