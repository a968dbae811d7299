// Per-client figures from the workspace's projects and tasks.

import { isActiveForClient } from './catalogue';

export interface ClientFigures {
  projects: number;
  active: number;
  budget: number;
  tasks: number;
  done: number;
}

export interface AggregateProject {
  client_id: string | null;
  status: string;
  budget?: unknown;
}

export interface AggregateTask {
  client_id: string | null;
  completed: boolean;
}

/** A budget as a number: missing, non-numeric or not finite counts 0. */
export function budgetValue(budget: unknown): number {
  const n = typeof budget === 'number' ? budget : typeof budget === 'string' && budget.trim() ? Number(budget) : NaN;
  return Number.isFinite(n) ? n : 0;
}

export const emptyFigures = (): ClientFigures => ({ projects: 0, active: 0, budget: 0, tasks: 0, done: 0 });

/**
 * Figures for each listed client. Projects and tasks without a client, or whose client is not
 * in the list, are left out.
 */
export function clientAggregates(
  clients: readonly { id: string }[],
  projects: readonly AggregateProject[],
  tasks: readonly AggregateTask[],
): Map<string, ClientFigures> {
  const out = new Map<string, ClientFigures>(clients.map((c) => [c.id, emptyFigures()]));
  for (const p of projects) {
    const f = p.client_id ? out.get(p.client_id) : undefined;
    if (!f) continue;
    f.projects += 1;
    if (isActiveForClient(p)) f.active += 1;
    f.budget += budgetValue(p.budget);
  }
  for (const t of tasks) {
    const f = t.client_id ? out.get(t.client_id) : undefined;
    if (!f) continue;
    f.tasks += 1;
    if (t.completed) f.done += 1;
  }
  return out;
}
