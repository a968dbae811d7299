// Rows and reads that several production screens share.

import type { Backend } from '../../core/backend/client';
import { counting, readAll } from '../../core/backend/read';
import type { BriefDocument } from './types';

export interface NamedRow {
  id: string;
  name: string;
}

export interface BriefTemplateSummary {
  id: string;
  name: string;
  content: BriefDocument | null;
}

/**
 * A project's budget, kept in its own table so that only people with budget.view read it: the
 * one-to-one embed spreads it into the project as `budget` (null for everyone else).
 */
export const BUDGET = '...project_budgets(budget)';

/** The workspace's clients by name, for pickers. */
export const readClientChoices = (client: Backend, company: string) =>
  readAll<NamedRow>('clients', (counted) =>
    client
      .from('clients')
      .select('id, name', counting(counted))
      .eq('company_id', company)
      .order('name')
      .order('id'),
  );

/** The workspace's brief templates by name, for the brief pickers. */
export const readBriefTemplates = (client: Backend, company: string) =>
  readAll<BriefTemplateSummary>('brief_templates', (counted) =>
    client
      .from('brief_templates')
      .select('id, name, content', counting(counted))
      .eq('company_id', company)
      .order('name')
      .order('id'),
  );
