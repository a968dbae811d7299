// Writes of the templates dialog. A write the row rules refuse changes no row and raises no
// error, so the changed row is asked back to tell the two apart.

import type { Backend } from '../../core/backend/client';
import { failure, type WriteFailure } from '../api';
import { templateFields, type TemplateDraft } from './templateForm';

export async function saveTemplate(
  client: Backend,
  company: string,
  templateId: string | null,
  draft: TemplateDraft,
): Promise<WriteFailure | null> {
  const fields = templateFields(draft);
  const { data, error } = templateId
    ? await client.from('brief_templates').update(fields).eq('id', templateId).select('id')
    : await client
        .from('brief_templates')
        .insert({ company_id: company, ...fields })
        .select('id');
  if (error) return failure(error);
  if (!data || data.length === 0) return failure({ message: '' });
  return null;
}

export async function deleteTemplate(client: Backend, templateId: string): Promise<WriteFailure | null> {
  const { data, error } = await client.from('brief_templates').delete().eq('id', templateId).select('id');
  if (error) return failure(error);
  if (!data || data.length === 0) return failure({ message: '' });
  return null;
}
