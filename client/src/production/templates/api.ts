// Writes of the templates dialog. A write the row rules refuse changes no row and raises no
// error, so the changed row is asked back to tell the two apart.

import type { Backend } from '../../core/backend/client';
import { changed, changedRows, type WriteResult } from '../../core/backend/write';
import { templateFields, type TemplateDraft } from './templateForm';

export async function saveTemplate(
  client: Backend,
  company: string,
  templateId: string | null,
  draft: TemplateDraft,
): Promise<WriteResult> {
  const fields = templateFields(draft);
  return changedRows(
    templateId
      ? await client.from('brief_templates').update(fields).eq('id', templateId).select('id')
      : await client
          .from('brief_templates')
          .insert({ company_id: company, ...fields })
          .select('id'),
  );
}

export async function deleteTemplate(client: Backend, templateId: string): Promise<WriteResult> {
  return changed(client.from('brief_templates').delete().eq('id', templateId).select('id'));
}
