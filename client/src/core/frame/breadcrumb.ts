// The breadcrumb trail: the paths visited in this run, kept in session storage so that a reload
// keeps it, and the labels pages gave their paths.

export const TRAIL_KEY = 'vemra-bc-stack';
export const LABELS_KEY = 'vemra-bc-labels';

export const KNOWN_LABELS: Readonly<Record<string, string>> = {
  '/': 'Dashboard',
  '/proyectos': 'Proyectos',
  '/tareas': 'Tareas',
  '/clientes': 'Clientes',
  '/portal': 'Portal del cliente',
  '/presupuesto': 'Presupuesto',
  '/reportes': 'Reportes',
  '/configuracion': 'Configuración',
};

/** The trail after visiting `path`: a path already in it cuts what came after; "/" always leads. */
export function nextTrail(trail: readonly string[], path: string): string[] {
  const at = trail.indexOf(path);
  const next = at >= 0 ? trail.slice(0, at + 1) : [...trail, path];
  if (next[0] !== '/') return ['/', ...next.filter((p) => p !== '/')];
  return next;
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export function crumbLabel(path: string, labels: Readonly<Record<string, string>>): string {
  const known = KNOWN_LABELS[path];
  if (known) return known;
  const registered = labels[path];
  if (typeof registered === 'string' && registered) return registered;
  if (path.startsWith('/proyectos/')) return 'Proyecto';
  if (path.startsWith('/clientes/')) return 'Cliente';
  const last = path.split('/').filter(Boolean).at(-1);
  return last ? decodeSegment(last) || '—' : '—';
}

export interface Crumb {
  /** Null for a leaf the page set: it names no address of its own. */
  path: string | null;
  label: string;
}

export interface TrailLayout<T> {
  first: T[];
  /** Crumbs behind the "…" button; empty when everything fits. */
  hidden: T[];
  rest: T[];
}

/** Up to four crumbs are all shown; beyond that the first, "…" and the last two. */
export function layoutTrail<T>(crumbs: readonly T[]): TrailLayout<T> {
  if (crumbs.length <= 4) return { first: [...crumbs], hidden: [], rest: [] };
  return { first: [crumbs[0]], hidden: crumbs.slice(1, -2), rest: crumbs.slice(-2) };
}

// Session storage may be missing, full or hold someone's garbage: every failure means defaults.

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export function readTrail(storage: Storage | null = sessionStore()): string[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(TRAIL_KEY) ?? 'null');
    if (Array.isArray(parsed) && parsed.length > 0 && parsed.every((p) => typeof p === 'string')) {
      return parsed;
    }
  } catch {
    // The default below.
  }
  return ['/'];
}

export function readLabels(storage: Storage | null = sessionStore()): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(LABELS_KEY) ?? 'null');
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
      return Object.fromEntries(
        Object.entries(parsed).filter((e): e is [string, string] => typeof e[1] === 'string'),
      );
    }
  } catch {
    // The default below.
  }
  return {};
}

export function writeStored(key: string, value: unknown, storage: Storage | null = sessionStore()): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // Not kept across a reload; nothing else depends on it.
  }
}
