// Pure rules of the project page: which tabs show, which one is open, and what its writes send.
import { moduleEnabled, type ModulesEnabled, type ProjectRow } from '../records';
import { richTextIsEmpty } from '../../richtext';
import type { ProjectFormValues } from '../projects/projectForm';

export type ProjectTab = 'resumen' | 'progreso' | 'tablero' | 'reportes' | 'brief' | 'muro';

export const PROJECT_TABS: readonly { key: ProjectTab; label: string; module?: string }[] = [
  { key: 'resumen', label: 'Resumen' },
  { key: 'progreso', label: 'Progreso' },
  { key: 'tablero', label: 'Tablero', module: 'tablero' },
  { key: 'reportes', label: 'Reportes', module: 'reportes' },
  { key: 'brief', label: 'Brief', module: 'brief' },
  { key: 'muro', label: 'Muro', module: 'muro' },
];

/**
 * Modules whose screens this build offers. The social reports have their own screen, which is not
 * part of the application yet; its tab and switch stay away until it is, so nobody turns on a tab
 * that would show nothing.
 */
export const OFFERED_MODULES: ReadonlySet<string> = new Set(['tablero', 'brief', 'muro']);

type ModuleProject = Pick<ProjectRow, 'modules_enabled' | 'type'>;

export function visibleTabs(project: ModuleProject, offered: ReadonlySet<string> = OFFERED_MODULES) {
  return PROJECT_TABS.filter((t) => !t.module || (offered.has(t.module) && moduleEnabled(project, t.module)));
}

/** The tab named by the address when it is shown for this project, else the summary. */
export function chooseTab(
  requested: string | null,
  project: ModuleProject,
  offered: ReadonlySet<string> = OFFERED_MODULES,
): ProjectTab {
  const shown = visibleTabs(project, offered);
  return shown.find((t) => t.key === requested)?.key ?? 'resumen';
}

/** The brief after applying a template: appended after a rule, or alone; null when it adds nothing. */
export function briefWithTemplate(brief: string, template: string): string | null {
  if (richTextIsEmpty(template)) return null;
  return richTextIsEmpty(brief) ? template : `${brief}<hr>${template}`;
}

/** The inline details edit the project form's values (its description is left alone). */
export type DetailsDraft = ProjectFormValues;
export { formFromProject as detailsDraft } from '../projects/projectForm';

/**
 * The fields the inline details send. A blank name keeps the previous one; a budget that is not a
 * number is 0; the budget is left out for people who may not see budgets, so theirs survives.
 */
export function detailsFields(draft: DetailsDraft, previousName: string, canSeeBudget: boolean) {
  const budget = Number(draft.budget);
  return {
    name: draft.name.trim() || previousName,
    type: draft.type,
    status: draft.status,
    client_id: draft.clientId || null,
    ...(canSeeBudget ? { budget: draft.budget.trim() !== '' && Number.isFinite(budget) ? budget : 0 } : {}),
    start_date: draft.startDate || null,
    due_date: draft.dueDate || null,
  };
}

/** `modules_enabled` with one module switched, keeping every other stored value. */
export function switchModule(stored: ModulesEnabled | null | undefined, key: string, on: boolean): ModulesEnabled {
  return { ...(stored ?? {}), [key]: on };
}
