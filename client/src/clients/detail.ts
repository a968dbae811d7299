// The client page's derived figures.

import { format } from 'date-fns';
import { es } from 'date-fns/locale';
import { parseDateish, toDay } from '../ui';

/** Completed share of the work, whole per cent; 0 without tasks. */
export const completionPercent = (done: number, all: number) => (all > 0 ? Math.round((done / all) * 100) : 0);

export interface DueTask {
  id: string;
  title: string;
  completed: boolean;
  due_date: string | null;
}

export interface Delivery<T> {
  task: T;
  /** The due moment in local time. */
  due: Date;
  /** The due day is before today's local day. */
  late: boolean;
}

/**
 * Incomplete tasks with a due value, earliest first, at most six. A day alone is the start of
 * that local day, a day with a time that local time.
 */
export function upcomingDeliveries<T extends DueTask>(tasks: readonly T[], now: Date = new Date()): Delivery<T>[] {
  const today = toDay(now);
  const out: Delivery<T>[] = [];
  for (const task of tasks) {
    if (task.completed) continue;
    const due = parseDateish(task.due_date);
    if (!due) continue;
    out.push({ task, due, late: toDay(due) < today });
  }
  return out.sort((a, b) => a.due.getTime() - b.due.getTime()).slice(0, 6);
}

/** "5 mar" */
export const dayMonth = (d: Date) => format(d, 'd MMM', { locale: es });

/** "5 mar 2025", or "Sin fecha". */
export function shortDate(value: string | null | undefined): string {
  const d = parseDateish(value);
  return d ? format(d, 'd MMM yyyy', { locale: es }) : 'Sin fecha';
}

export const hasSocialProject = (projects: readonly { type: string }[]) =>
  projects.some((p) => p.type === 'social_media');
