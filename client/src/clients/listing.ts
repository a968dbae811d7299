// The clients page's figures, rankings and orders.

import { cumulativeSeries, parseDateish, weeklyCountSeries } from '../ui';
import { budgetValue, isActiveForClient, type ClientFigures, type ClientRow } from './records';

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** "1 cliente", "3 clientes". */
export const clientsSubtitle = (n: number) => plural(n, 'cliente', 'clientes');

export interface PageProject {
  id: string;
  client_id: string | null;
  status: string;
  budget?: unknown;
  due_date: string | null;
  start_date: string | null;
  created_at: string | null;
}

export interface PageTask {
  client_id: string | null;
  completed: boolean;
  completed_at: string | null;
}

export interface ClientsKpis {
  clients: number;
  active: number;
  revenue: number;
  completed: number;
  clientsSeries: number[];
  activeSeries: number[];
  revenueSeries: number[];
  completedSeries: number[];
}

/**
 * The four cards' figures over the whole workspace: projects without a client count here too.
 * Projects are dated by their start, else their creation.
 */
export function clientsKpis(
  clients: readonly Pick<ClientRow, 'created_at'>[],
  projects: readonly PageProject[],
  tasks: readonly PageTask[],
  now: Date = new Date(),
): ClientsKpis {
  const active = projects.filter(isActiveForClient);
  const done = tasks.filter((t) => t.completed);
  const dated = (p: PageProject) => p.start_date ?? p.created_at;
  return {
    clients: clients.length,
    active: active.length,
    revenue: projects.reduce((sum, p) => sum + budgetValue(p.budget), 0),
    completed: done.length,
    clientsSeries: cumulativeSeries(clients.map((c) => ({ date: c.created_at, amount: 1 })), now),
    activeSeries: cumulativeSeries(active.map((p) => ({ date: dated(p), amount: 1 })), now),
    revenueSeries: cumulativeSeries(projects.map((p) => ({ date: dated(p), amount: budgetValue(p.budget) })), now),
    completedSeries: weeklyCountSeries(done.map((t) => t.completed_at), now),
  };
}

export interface Ranked {
  id: string;
  name: string;
  value: number;
}

const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name, 'es');

/** Clients by one figure, largest first, ties in name order; only values above 0; at most 7. */
export function ranking(
  clients: readonly Pick<ClientRow, 'id' | 'name'>[],
  figures: ReadonlyMap<string, ClientFigures>,
  pick: (f: ClientFigures) => number,
): Ranked[] {
  return clients
    .map((c) => ({ id: c.id, name: c.name, value: pick(figures.get(c.id) ?? { projects: 0, active: 0, budget: 0, tasks: 0, done: 0 }) }))
    .filter((r) => r.value > 0)
    .sort((a, b) => b.value - a.value || byName(a, b))
    .slice(0, 7);
}

export const CLIENT_SORTS = [
  { value: 'antiguedad_desc', label: 'Más recientes' },
  { value: 'antiguedad_asc', label: 'Más antiguos' },
  { value: 'presupuesto_desc', label: 'Mayor presupuesto' },
  { value: 'volumen_desc', label: 'Más proyectos' },
  { value: 'az', label: 'Nombre (A-Z)' },
  { value: 'za', label: 'Nombre (Z-A)' },
] as const;
export type ClientSort = (typeof CLIENT_SORTS)[number]['value'];
export const DEFAULT_CLIENT_SORT: ClientSort = 'antiguedad_desc';

/** A creation time as a number; a missing or unreadable one is the earliest of all. */
const createdAt = (c: Pick<ClientRow, 'created_at'>) => parseDateish(c.created_at)?.getTime() ?? -Infinity;

/** The listed order. Equal keys keep the incoming (name) order: Array.sort is stable. */
export function sortClients<C extends Pick<ClientRow, 'id' | 'name' | 'created_at'>>(
  clients: readonly C[],
  sort: ClientSort,
  figures: ReadonlyMap<string, ClientFigures>,
): C[] {
  const figure = (c: C, pick: (f: ClientFigures) => number) => {
    const f = figures.get(c.id);
    return f ? pick(f) : 0;
  };
  const diff = (a: number, b: number) => (a === b ? 0 : a < b ? -1 : 1);
  const compare: Record<ClientSort, (a: C, b: C) => number> = {
    antiguedad_desc: (a, b) => diff(createdAt(b), createdAt(a)),
    antiguedad_asc: (a, b) => diff(createdAt(a), createdAt(b)),
    presupuesto_desc: (a, b) => figure(b, (f) => f.budget) - figure(a, (f) => f.budget),
    volumen_desc: (a, b) => figure(b, (f) => f.projects) - figure(a, (f) => f.projects),
    az: byName,
    za: (a, b) => byName(b, a),
  };
  return [...clients].sort(compare[sort]);
}
