// Key figures and chart data of the projects page.

import { format } from 'date-fns';
import { es } from 'date-fns/locale';
import { cumulativeSeries, parseDateish, weeklyCountSeries } from '../../ui';
import { PROJECT_STATUSES, PROJECT_TYPES, isActiveProject } from '../records';

export interface FigureProject {
  status: string;
  type: string;
  budget: number | null;
  client_id: string | null;
  start_date: string | null;
  created_at: string;
}

export interface ProjectFigures {
  total: number;
  active: number;
  completed: number;
  budget: number;
  totalSeries: number[];
  activeSeries: number[];
  completedSeries: number[];
  budgetSeries: number[];
}

const countSeries = (projects: readonly FigureProject[], now: Date) =>
  cumulativeSeries(
    projects.map((p) => ({ date: p.start_date ?? p.created_at, amount: 1 })),
    now,
  );

export function projectFigures(projects: readonly FigureProject[], now: Date = new Date()): ProjectFigures {
  const active = projects.filter(isActiveProject);
  const completed = projects.filter((p) => p.status === 'completado');
  return {
    total: projects.length,
    active: active.length,
    completed: completed.length,
    budget: projects.reduce((sum, p) => sum + (p.budget ?? 0), 0),
    totalSeries: countSeries(projects, now),
    activeSeries: countSeries(active, now),
    completedSeries: countSeries(completed, now),
    budgetSeries: cumulativeSeries(
      projects.map((p) => ({ date: p.start_date ?? p.created_at, amount: p.budget ?? 0 })),
      now,
    ),
  };
}

export interface Slice {
  key: string;
  label: string;
  value: number;
  color: string;
}

/** Projects per status, in the status table's order, statuses with at least one project. */
export function statusSlices(projects: readonly FigureProject[]): Slice[] {
  return PROJECT_STATUSES.map((s) => ({
    key: s.value,
    label: s.label,
    color: s.dot,
    // A status outside the table displays, and so counts, as `activo`.
    value: projects.filter((p) =>
      s.value === 'activo'
        ? !PROJECT_STATUSES.some((x) => x.value === p.status) || p.status === 'activo'
        : p.status === s.value,
    ).length,
  })).filter((s) => s.value > 0);
}

/** Projects per type, in the type table's order, types with at least one project. */
export function typeBars(projects: readonly FigureProject[]): Slice[] {
  return PROJECT_TYPES.map((t) => ({
    key: t.value,
    label: t.label,
    color: t.color,
    value: projects.filter((p) =>
      t.value === 'otro'
        ? !PROJECT_TYPES.some((x) => x.value === p.type) || p.type === 'otro'
        : p.type === t.value,
    ).length,
  })).filter((t) => t.value > 0);
}

export const NO_CLIENT = 'Sin cliente';

/** Budget sums per client name, above 0, largest first, at most six. */
export function budgetByClient(
  projects: readonly FigureProject[],
  clients: readonly { id: string; name: string }[],
): { name: string; value: number }[] {
  const nameOf = new Map(clients.map((c) => [c.id, c.name]));
  const sums = new Map<string, number>();
  for (const p of projects) {
    const name = (p.client_id && nameOf.get(p.client_id)) || NO_CLIENT;
    sums.set(name, (sums.get(name) ?? 0) + (p.budget ?? 0));
  }
  return [...sums]
    .map(([name, value]) => ({ name, value }))
    .filter((e) => e.value > 0)
    .sort((a, b) => b.value - a.value)
    .slice(0, 6);
}

/** Completed tasks per week over the last eight weeks, points "S1" to "S8". */
export function weeklyCompleted(
  tasks: readonly { completed: boolean; completed_at: string | null }[],
  now: Date = new Date(),
): { week: string; value: number }[] {
  const counts = weeklyCountSeries(
    tasks.filter((t) => t.completed).map((t) => t.completed_at),
    now,
  );
  return counts.map((value, i) => ({ week: `S${i + 1}`, value }));
}

/** "$" + thousands with no decimals + "k", as the budget bars label themselves. */
export function thousands(amount: number): string {
  return `$${Math.round(amount / 1000)}k`;
}

/** A delivery day as a card shows it: "5 mar 2025". */
export function shortDay(day: string | null | undefined): string | null {
  const date = parseDateish(day?.slice(0, 10));
  return date ? format(date, 'd MMM yyyy', { locale: es }) : null;
}

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
