// The phase editor's list operations, the suggested phases per project type, and the summary the
// phase strip shows.

import { PHASE_CATALOGUE, phaseCatalogueEntry, phaseProgress } from '../records';

export interface EditorRow {
  /** Absent for a phase not stored yet. */
  id?: string;
  key: string;
  title: string;
  color: string;
  position: number;
}

export const SUGGESTED_PHASES: Record<string, readonly (readonly [string, string])[]> = {
  branding: [
    ['briefing', '#4f46e5'],
    ['investigacion', '#7c3aed'],
    ['concepto', '#d97706'],
    ['diseno', '#2563eb'],
    ['revision_cliente', '#0891b2'],
    ['aprobacion', '#16a34a'],
    ['entrega', '#16a34a'],
  ],
  web: [
    ['briefing', '#4f46e5'],
    ['estrategia', '#0d9488'],
    ['diseno', '#7c3aed'],
    ['desarrollo', '#0891b2'],
    ['pruebas', '#16a34a'],
    ['revision_cliente', '#d97706'],
    ['lanzamiento', '#2563eb'],
  ],
  marketing: [
    ['briefing', '#4f46e5'],
    ['estrategia', '#0d9488'],
    ['contenido', '#d97706'],
    ['produccion', '#7c3aed'],
    ['revision_cliente', '#0891b2'],
    ['lanzamiento', '#2563eb'],
  ],
  video: [
    ['briefing', '#4f46e5'],
    ['produccion', '#ea580c'],
    ['fotografia', '#d97706'],
    ['video', '#e11d48'],
    ['revision_interna', '#64748b'],
    ['revision_cliente', '#0891b2'],
    ['entrega', '#16a34a'],
  ],
  social_media: [
    ['briefing', '#4f46e5'],
    ['estrategia', '#0d9488'],
    ['contenido', '#d97706'],
    ['revision_cliente', '#0891b2'],
    ['publicacion', '#2563eb'],
  ],
  otro: [
    ['kickoff', '#2563eb'],
    ['produccion', '#7c3aed'],
    ['revision_cliente', '#0891b2'],
    ['entrega', '#16a34a'],
  ],
};

const renumber = <T extends EditorRow>(rows: T[]): T[] => rows.map((r, position) => ({ ...r, position }));

/** The editor's starting list: the stored phases in position order. */
export function rowsFromPhases(
  phases: readonly { id: string; icon: string; title: string; color: string; position: number }[],
): EditorRow[] {
  return [...phases]
    .sort((a, b) => a.position - b.position)
    .map((p) => ({ id: p.id, key: p.icon, title: p.title, color: p.color, position: p.position }));
}

/** Appends a catalogue entry, unless a row already has that key. */
export function addEntry(rows: readonly EditorRow[], key: string): EditorRow[] {
  const entry = phaseCatalogueEntry(key);
  if (!entry || rows.some((r) => r.key === key)) return [...rows];
  const position = rows.length === 0 ? 0 : Math.max(...rows.map((r) => r.position)) + 1;
  return [...rows, { key, title: entry.label, color: entry.color, position }];
}

/** The project type's suggested phases, replacing the whole list. */
export function suggestedRows(type: string): EditorRow[] {
  const phases = SUGGESTED_PHASES[type] ?? SUGGESTED_PHASES.otro;
  return phases.map(([key, color], position) => ({
    key,
    title: phaseCatalogueEntry(key)?.label ?? key,
    color,
    position,
  }));
}

/** Takes the row at `from` out and puts it in at `to`; positions become 0, 1, 2 ... */
export function moveRow<T extends EditorRow>(rows: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || to < 0 || from >= rows.length || to >= rows.length) return [...rows];
  const out = [...rows];
  const [moved] = out.splice(from, 1);
  out.splice(to, 0, moved);
  return renumber(out);
}

export function removeRow<T extends EditorRow>(rows: readonly T[], index: number): T[] {
  return rows.filter((_, i) => i !== index);
}

export function updateRow<T extends EditorRow>(
  rows: readonly T[],
  index: number,
  change: Partial<EditorRow>,
): T[] {
  return rows.map((r, i) => (i === index ? { ...r, ...change } : r));
}

/** Catalogue groups in order of first appearance, each with its entries. */
export function catalogueGroups() {
  const groups: { group: string; entries: typeof PHASE_CATALOGUE }[] = [];
  for (const entry of PHASE_CATALOGUE) {
    const found = groups.find((g) => g.group === entry.group);
    if (found) (found.entries as (typeof entry)[]).push(entry);
    else groups.push({ group: entry.group, entries: [entry] });
  }
  return groups;
}

export interface StripSummary {
  percent: number;
  completed: number;
  total: number;
  statusLine: string;
}

export function stripSummary(
  phases: readonly { title: string; status: string; position: number }[],
): StripSummary {
  const ordered = [...phases].sort((a, b) => a.position - b.position);
  const completed = ordered.filter((p) => p.status === 'completada').length;
  const current = ordered.find((p) => p.status === 'en_progreso');
  let statusLine = 'Sin etapas activas';
  if (current) statusLine = `En progreso · ${current.title}`;
  else if (ordered.length > 0 && completed === ordered.length) statusLine = 'Proyecto completado';
  return { percent: phaseProgress(ordered), completed, total: ordered.length, statusLine };
}
