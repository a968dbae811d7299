// Label rules of the editor and the labels manager.

import { EDITOR_LABEL_COLOR, type LabelPriority } from '../records';

interface Definition {
  name: string;
  position: number;
}

export interface NewLabel {
  name: string;
  color: string;
  priority: LabelPriority;
  position: number;
}

/** Position of a new definition: after the last one, or 1 for the first. */
export const nextLabelPosition = (definitions: readonly Definition[]): number =>
  definitions.length === 0 ? 1 : definitions[definitions.length - 1]!.position + 1;

const known = (name: string, definitions: readonly Definition[]) =>
  definitions.some((d) => d.name.toLowerCase() === name.toLowerCase());

/**
 * "Crear nueva…" in the editor: the definition to create (none when a definition already has the
 * name in any letter case) and the task's labels afterwards (the name as typed, once).
 */
export function createFromEditor(
  typed: string,
  definitions: readonly Definition[],
  taskLabels: readonly string[],
): { create: NewLabel | null; labels: string[] } | null {
  const name = typed.trim();
  if (!name) return null;
  return {
    create: known(name, definitions)
      ? null
      : { name, color: EDITOR_LABEL_COLOR, priority: 'ninguna', position: nextLabelPosition(definitions) },
    labels: taskLabels.includes(name) ? [...taskLabels] : [...taskLabels, name],
  };
}

/** The manager's new-label row: nothing for a blank or existing name. */
export function createFromManager(typed: string, color: string, definitions: readonly Definition[]): NewLabel | null {
  const name = typed.trim();
  if (!name || known(name, definitions)) return null;
  return { name, color, priority: 'ninguna', position: nextLabelPosition(definitions) };
}

/** Moves one label to another index (a sideways drag of its chip). */
export function moveLabel(labels: readonly string[], from: number, to: number): string[] {
  const next = [...labels];
  const [moved] = next.splice(from, 1);
  if (moved === undefined) return next;
  next.splice(to, 0, moved);
  return next;
}
