// Filters and sort orders of the projects list, and the map of last openings that "Últimos
// abiertos" follows.

export const SORT_OPTIONS = [
  { value: 'recientes_abiertos', label: 'Últimos abiertos' },
  { value: 'antiguedad_desc', label: 'Más recientes' },
  { value: 'antiguedad_asc', label: 'Más antiguos' },
  { value: 'presupuesto_desc', label: 'Mayor presupuesto' },
  { value: 'fecha_asc', label: 'Entrega más próxima' },
  { value: 'az', label: 'Nombre (A-Z)' },
  { value: 'za', label: 'Nombre (Z-A)' },
] as const;
export type ProjectSort = (typeof SORT_OPTIONS)[number]['value'];
export const DEFAULT_SORT: ProjectSort = 'recientes_abiertos';

export const LAST_OPENED_KEY = 'vemra-last-opened-projects';

export type LastOpened = Record<string, number>;

function storageOrNull(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** Project id to the time of its last opening (ms); anything unreadable counts as no openings. */
export function readLastOpened(storage: Storage | null = storageOrNull()): LastOpened {
  try {
    const parsed = JSON.parse(storage?.getItem(LAST_OPENED_KEY) ?? 'null') as unknown;
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const out: LastOpened = {};
    for (const [id, at] of Object.entries(parsed))
      if (typeof at === 'number' && Number.isFinite(at)) out[id] = at;
    return out;
  } catch {
    return {};
  }
}

/** Notes that a project was opened now; the project page calls it. */
export function recordProjectOpened(
  projectId: string,
  now: number = Date.now(),
  storage: Storage | null = storageOrNull(),
): void {
  const map = readLastOpened(storage);
  map[projectId] = now;
  try {
    storage?.setItem(LAST_OPENED_KEY, JSON.stringify(map));
  } catch (error) {
    // Only the order of "Últimos abiertos" is affected.
    console.error('Error saving last opened project:', error);
  }
}

export interface ListedProject {
  id: string;
  name: string;
  type: string;
  status: string;
  budget: number | null;
  due_date: string | null;
  created_at: string;
}

/** A filter at `todos` lets everything through. */
export function filterProjects<T extends ListedProject>(
  projects: readonly T[],
  type: string,
  status: string,
): T[] {
  return projects.filter(
    (p) => (type === 'todos' || p.type === type) && (status === 'todos' || p.status === status),
  );
}

const newestFirst = (a: ListedProject, b: ListedProject) =>
  a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0;

/** The list in the chosen order; the sort is stable, so equal keys keep the query's order. */
export function sortProjects<T extends ListedProject>(
  projects: readonly T[],
  sort: ProjectSort,
  lastOpened: LastOpened = {},
): T[] {
  const out = [...projects];
  switch (sort) {
    case 'recientes_abiertos':
      return out.sort((a, b) => (lastOpened[b.id] ?? 0) - (lastOpened[a.id] ?? 0) || newestFirst(a, b));
    case 'antiguedad_desc':
      return out.sort(newestFirst);
    case 'antiguedad_asc':
      return out.sort((a, b) => newestFirst(b, a));
    case 'presupuesto_desc':
      return out.sort((a, b) => (b.budget ?? 0) - (a.budget ?? 0));
    case 'fecha_asc':
      return out.sort((a, b) => {
        if (!a.due_date || !b.due_date) return a.due_date ? -1 : b.due_date ? 1 : 0;
        return a.due_date < b.due_date ? -1 : a.due_date > b.due_date ? 1 : 0;
      });
    case 'az':
      return out.sort((a, b) => a.name.localeCompare(b.name));
    case 'za':
      return out.sort((a, b) => b.name.localeCompare(a.name));
  }
}

export const sortLabel = (sort: string) => SORT_OPTIONS.find((o) => o.value === sort)?.label ?? sort;
