// The project form's values and what they turn into when saved.

import { descriptionText } from '../records';
import type { ProjectFields } from './api';

export interface ProjectFormValues {
  name: string;
  description: string;
  type: string;
  status: string;
  clientId: string;
  /** As typed; "" means not given. */
  budget: string;
  startDate: string;
  dueDate: string;
}

export const EMPTY_FORM: ProjectFormValues = {
  name: '',
  description: '',
  type: 'otro',
  status: 'activo',
  clientId: '',
  budget: '',
  startDate: '',
  dueDate: '',
};

export interface EditableProject {
  name: string;
  description: string | null;
  type: string;
  status: string;
  client_id: string | null;
  budget: number | null;
  start_date: string | null;
  due_date: string | null;
}

export function formFromProject(p: EditableProject): ProjectFormValues {
  return {
    name: p.name,
    // A description from the page's editor is edited here as plain text.
    description: descriptionText(p.description),
    type: p.type,
    status: p.status,
    clientId: p.client_id ?? '',
    budget: String(p.budget ?? 0),
    startDate: p.start_date?.slice(0, 10) ?? '',
    dueDate: p.due_date?.slice(0, 10) ?? '',
  };
}

/** The entered budget: 0 when empty, null when it is not a number of 0 or more. */
export function parseBudget(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  const value = Number(trimmed);
  return Number.isFinite(value) && value >= 0 ? value : null;
}

/** The form can be sent: a name, and a budget that is a number of 0 or more. */
export function formReady(values: ProjectFormValues, withBudget: boolean): boolean {
  return values.name.trim() !== '' && (!withBudget || parseBudget(values.budget) !== null);
}

/**
 * The record written. Without the right to see budgets the field is not shown, so the budget is
 * left out and a stored one stays as it is. When editing (`opening` given), a description not
 * changed in the form is left out too, so the formatting given on the page survives.
 */
export function fieldsFromForm(values: ProjectFormValues, withBudget: boolean, opening?: ProjectFormValues): ProjectFields {
  const description = values.description.trim();
  const fields: ProjectFields = {
    name: values.name.trim(),
    description: description === '' ? null : description,
    client_id: values.clientId || null,
    status: values.status,
    type: values.type,
    start_date: values.startDate || null,
    due_date: values.dueDate || null,
  };
  if (withBudget) fields.budget = parseBudget(values.budget) ?? 0;
  if (opening && values.description === opening.description) delete fields.description;
  return fields;
}
