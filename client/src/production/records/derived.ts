// Values derived from the production records. "Today" is always the local day.

import { todayLocal } from '../../ui';
import { labelPriorityOf, UNDEFINED_LABEL_COLOR, type PhaseStatus } from './enums';
import type { ProjectRow } from './types';

/** The day part of a day or day-with-time value ("YYYY-MM-DD[THH:MM[:SS]]"). */
export function dayOf(value: string | null | undefined): string | null {
  return value ? value.slice(0, 10) : null;
}

/** The "HH:MM" time of a day-with-time value, or null for a plain day. */
export function timeOf(value: string | null | undefined): string | null {
  const m = value ? /^\d{4}-\d{2}-\d{2}T(\d{2}:\d{2})/.exec(value) : null;
  return m ? m[1] : null;
}

/** round-half-up(numerator / denominator × 100) in whole numbers, exact for every integer pair. */
export function percent(numerator: number, denominator: number): number {
  return Math.floor((200 * numerator + denominator) / (2 * denominator));
}

export interface Progress {
  done: number;
  total: number;
}

export function taskProgress(tasks: readonly { completed: boolean }[]): Progress {
  return { done: tasks.filter((t) => t.completed).length, total: tasks.length };
}

/** Percentage of a progress; null when there is nothing to count (screens then show none, or 0). */
export function progressPercent({ done, total }: Progress): number | null {
  return total > 0 ? percent(done, total) : null;
}

/** (completed + ½ in progress) / phases × 100, rounded half up; 0 without phases. */
export function phaseProgress(phases: readonly { status: string }[]): number {
  if (phases.length === 0) return 0;
  const completed = phases.filter((p) => p.status === 'completada').length;
  const inProgress = phases.filter((p) => p.status === 'en_progreso').length;
  // (c + h/2) / n × 100 = (2c + h) / 2n × 100
  return percent(2 * completed + inProgress, 2 * phases.length);
}

const PHASE_CYCLE: Record<PhaseStatus, PhaseStatus> = {
  pendiente: 'en_progreso',
  en_progreso: 'completada',
  completada: 'pendiente',
};

export function nextPhaseStatus(status: string): PhaseStatus {
  return PHASE_CYCLE[status as PhaseStatus] ?? 'en_progreso';
}

/** Open, with a due value whose day lies before today's local day. */
export function isOverdue(
  task: { completed: boolean; due_date: string | null },
  today: string = todayLocal(),
): boolean {
  const due = dayOf(task.due_date);
  return !task.completed && due !== null && due < today;
}

export function isActiveProject(project: { status: string }): boolean {
  return project.status === 'activo' || project.status === 'en_progreso';
}

export interface LabelDefinition {
  name: string;
  color: string;
  priority: string;
}

/** The largest priority weight among the task's label names that have a definition; 0 if none. */
export function priorityWeight(
  labels: readonly string[] | null,
  definitions: readonly LabelDefinition[],
): number {
  let weight = 0;
  for (const name of labels ?? []) {
    const def = definitions.find((d) => d.name === name);
    if (def) weight = Math.max(weight, labelPriorityOf(def.priority).weight);
  }
  return weight;
}

/** The colour a task label name is drawn in. */
export function labelColor(name: string, definitions: readonly LabelDefinition[]): string {
  return definitions.find((d) => d.name === name)?.color ?? UNDEFINED_LABEL_COLOR;
}

/** Whether a project module is on: the stored boolean, else the module's default. */
export function moduleEnabled(project: Pick<ProjectRow, 'modules_enabled' | 'type'>, key: string): boolean {
  const stored = project.modules_enabled?.[key];
  if (typeof stored === 'boolean') return stored;
  if (key === 'tablero' || key === 'brief') return true;
  if (key === 'reportes') return project.type === 'social_media';
  return false;
}

/** Money as shown: "$" with English digit grouping. */
export function formatMoney(amount: number | null | undefined): string {
  return '$' + (amount ?? 0).toLocaleString('en-US', { maximumFractionDigits: 2 });
}

/**
 * Task counts per project, from every task whose board belongs to a project; tasks on boards
 * without a project count nowhere.
 */
export function progressByProject(
  tasks: readonly { board_id: string; completed: boolean }[],
  boards: readonly { id: string; project_id: string | null }[],
): Record<string, Progress> {
  const projectOfBoard = new Map(boards.map((b) => [b.id, b.project_id]));
  const result: Record<string, Progress> = {};
  for (const task of tasks) {
    const projectId = projectOfBoard.get(task.board_id);
    if (!projectId) continue;
    const entry = (result[projectId] ??= { done: 0, total: 0 });
    entry.total += 1;
    if (task.completed) entry.done += 1;
  }
  return result;
}
