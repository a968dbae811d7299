// The rules of the template editor's save.

import { richTextIsEmpty } from '../../richtext';
import { briefDocument } from '../records';

export interface TemplateDraft {
  name: string;
  html: string;
}

/** The error that stops a save, or null when the template may be written. */
export function templateError({ name, html }: TemplateDraft): string | null {
  if (!name.trim()) return 'Pon un nombre a la plantilla.';
  if (richTextIsEmpty(html)) return 'La plantilla no puede estar vacía.';
  return null;
}

/** The fields written for a template: the trimmed name and the brief document in its `body` form. */
export function templateFields({ name, html }: TemplateDraft) {
  return { name: name.trim(), content: briefDocument(html) };
}
