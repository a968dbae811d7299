// Key figures and chart data of the projects page.

import { format } from 'date-fns';
import { es } from 'date-fns/locale';
import { parseDateish, weeklyCountSeries, weeklyCutPoints } from '../../ui';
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

/**
 * The counts and the four cumulative weekly series (Total, Activos, Completados, Presupuesto),
 * each project dated by its start, else its creation. One pass, one date read per project: the
 * page draws this on every visit, for workspaces of a thousand projects.
 */
export function projectFigures(projects: readonly FigureProject[], now: Date = new Date()): ProjectFigures {
  const cuts = weeklyCutPoints(now);
  const zeros = () => new Array<number>(cuts.length).fill(0);
  const f: ProjectFigures = {
    total: projects.length,
    active: 0,
    completed: 0,
    budget: 0,
    totalSeries: zeros(),
    activeSeries: zeros(),
    completedSeries: zeros(),
    budgetSeries: zeros(),
  };
  for (const p of projects) {
    const active = isActiveProject(p);
    const completed = p.status === 'completado';
    const budget = p.budget ?? 0;
    if (active) f.active += 1;
    if (completed) f.completed += 1;
    f.budget += budget;
    // A project counts from the first cut point at or after its date on.
    const t = parseDateish(p.start_date ?? p.created_at)?.getTime();
    const first = t === undefined ? -1 : cuts.findIndex((cut) => t <= cut);
    if (first < 0) continue;
    f.totalSeries[first] += 1;
    if (active) f.activeSeries[first] += 1;
    if (completed) f.completedSeries[first] += 1;
    f.budgetSeries[first] += budget;
  }
  for (const series of [f.totalSeries, f.activeSeries, f.completedSeries, f.budgetSeries]) {
    for (let i = 1; i < series.length; i += 1) series[i] += series[i - 1];
  }
  return f;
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
