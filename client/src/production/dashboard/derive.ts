// The dashboard's figures, worked out from the query result and the current instant in one pass
// over the tasks. "Today" is the local day of `now`.

import { parseDateish, toDay } from '../../ui';
import { percent, PROJECT_STATUSES, type ProjectStatusInfo } from '../records';
import type { DashboardClient, DashboardData, DashboardTask } from './api';

export const DAY_MS = 86_400_000;
export const WEEK_MS = 7 * DAY_MS;

export type RenewalKind = 'Renovación' | 'Fin de contrato';

export interface Renewal {
  client: DashboardClient;
  day: string;
  kind: RenewalKind;
  /** Whole days from now to the start of that day, rounded up. */
  days: number;
}

export interface DashboardFigures {
  today: string;
  pending: number;
  /** Pending tasks due before today, by due value. */
  overdue: DashboardTask[];
  /** Pending tasks with a due value, by due day, each day's list ordered by due value. */
  dueByDay: Map<string, DashboardTask[]>;
  nextSevenDays: number;
  /** Completed in the last 7 days, most recent first. */
  completedThisWeek: DashboardTask[];
  completedWeekBefore: number;
  completionRate: number;
  onTimeRate: number | null;
  unassigned: number;
  budgetAtRisk: number;
  /** "S1" … "S8", the oldest week first. */
  weekly: number[];
  renewals: Renewal[];
  newClients: DashboardClient[];
  projectStatuses: { status: ProjectStatusInfo; count: number }[];
}

const byDue = (a: DashboardTask, b: DashboardTask) =>
  (a.due_date ?? '') < (b.due_date ?? '') ? -1 : (a.due_date ?? '') > (b.due_date ?? '') ? 1 : 0;

/** The local day of an instant or day value, or null. */
function localDay(value: string | null): string | null {
  const date = parseDateish(value);
  return date ? toDay(date) : null;
}

function startOfDay(day: string): number {
  return parseDateish(day)!.getTime();
}

export function deriveDashboard(data: DashboardData, now: Date): DashboardFigures {
  const t = now.getTime();
  const today = toDay(now);
  const weekAhead = toDay(new Date(t + WEEK_MS));
  const monthAhead = toDay(new Date(t + 30 * DAY_MS));

  const overdue: DashboardTask[] = [];
  const dueByDay = new Map<string, DashboardTask[]>();
  const completedThisWeek: { task: DashboardTask; at: number }[] = [];
  const weekly = [0, 0, 0, 0, 0, 0, 0, 0];
  const overdueProjects = new Set<string>();
  const clientsInUse = new Set<string>();
  let pending = 0;
  let nextSevenDays = 0;
  let completedWeekBefore = 0;
  let unassigned = 0;
  let onTimeCounted = 0;
  let onTime = 0;

  for (const task of data.tasks) {
    if (task.client_id) clientsInUse.add(task.client_id);
    const due = task.due_date ? task.due_date.slice(0, 10) : null;
    if (!task.completed) {
      pending += 1;
      if (!task.assignee_id && !(data.assigneesByTask[task.id]?.length > 0)) unassigned += 1;
      if (!due) continue;
      const list = dueByDay.get(due);
      if (list) list.push(task);
      else dueByDay.set(due, [task]);
      if (due < today) {
        overdue.push(task);
        if (task.project_id) overdueProjects.add(task.project_id);
      } else if (due <= weekAhead) nextSevenDays += 1;
      continue;
    }
    const completedAt = parseDateish(task.completed_at)?.getTime();
    if (completedAt === undefined) continue;
    const age = t - completedAt;
    if (age <= WEEK_MS) completedThisWeek.push({ task, at: completedAt });
    else if (age <= 2 * WEEK_MS) completedWeekBefore += 1;
    // Point i holds the completions of (now − (9 − i) weeks, now − (8 − i) weeks].
    if (age >= 0 && age < 8 * WEEK_MS) weekly[7 - Math.floor(age / WEEK_MS)] += 1;
    if (due) {
      onTimeCounted += 1;
      // Compared as local days: work finished on the evening of its due day is on time.
      if (localDay(task.completed_at)! <= due) onTime += 1;
    }
  }
  overdue.sort(byDue);
  for (const list of dueByDay.values()) list.sort(byDue);
  completedThisWeek.sort((a, b) => b.at - a.at);

  let budgetAtRisk = 0;
  const statusCounts = new Map<string, number>();
  for (const p of data.projects) {
    if (overdueProjects.has(p.id)) budgetAtRisk += Number(p.budget ?? 0) || 0;
    if (p.client_id) clientsInUse.add(p.client_id);
    statusCounts.set(p.status, (statusCounts.get(p.status) ?? 0) + 1);
  }

  const renewals: Renewal[] = [];
  for (const client of data.clients) {
    const { renewal_date: renewal, contract_end_date: end } = client;
    if (!renewal && !end) continue;
    const day = renewal && end ? (renewal <= end ? renewal : end) : (renewal ?? end)!;
    if (day < today || day > monthAhead) continue;
    const kind: RenewalKind = renewal && (!end || renewal <= end) ? 'Renovación' : 'Fin de contrato';
    renewals.push({ client, day, kind, days: Math.max(0, Math.ceil((startOfDay(day) - t) / DAY_MS)) });
  }
  renewals.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0));

  const completed = completedThisWeek.length;
  return {
    today,
    pending,
    overdue,
    dueByDay,
    nextSevenDays,
    completedThisWeek: completedThisWeek.map((c) => c.task),
    completedWeekBefore,
    completionRate: pending + completed === 0 ? 0 : percent(completed, pending + completed),
    onTimeRate: onTimeCounted === 0 ? null : percent(onTime, onTimeCounted),
    unassigned,
    budgetAtRisk,
    weekly,
    renewals,
    newClients: data.clients.filter((c) => !clientsInUse.has(c.id)).slice(0, 4),
    projectStatuses: PROJECT_STATUSES.map((status) => ({
      status,
      count: statusCounts.get(status.value) ?? 0,
    })).filter((s) => s.count > 0),
  };
}
