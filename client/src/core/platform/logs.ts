// How an audit entry reads: its badge, module, main detail, and the ranked grid of its fields.

export interface LogEntry {
  id: string;
  created_at: string;
  user_name: string | null;
  user_email: string | null;
  user_avatar: string | null;
  action: string;
  table_name: string | null;
  record_id: string | null;
  details: Record<string, unknown> | null;
  size_bytes: number | null;
}

const MODULES: Record<string, string> = {
  companies: 'empresa',
  projects: 'proyecto',
  tasks: 'tarea',
  memberships: 'membresía',
  profiles: 'perfil',
  clients: 'cliente',
  boards: 'tablero',
  board_columns: 'columna',
};

export function moduleName(table: string | null | undefined): string {
  const t = table ?? '';
  return MODULES[t] ?? t.toLowerCase();
}

/** The table name with its first letter capitalised (the "Módulo" column). */
export function moduleColumn(table: string | null | undefined): string {
  const t = table ?? '';
  return t ? t[0].toUpperCase() + t.slice(1) : '';
}

export interface Badge {
  label: string;
  color: string;
  background: string;
}

export function actionBadge(action: string, table: string | null | undefined): Badge {
  const module = moduleName(table);
  switch (action) {
    case 'INSERT':
      return { label: `Alta de ${module}`, color: '#059669', background: 'rgba(16,185,129,0.12)' };
    case 'UPDATE':
      return { label: `Cambio en ${module}`, color: '#2563eb', background: 'rgba(59,130,246,0.12)' };
    case 'DELETE':
      return { label: `Baja de ${module}`, color: '#dc2626', background: 'rgba(239,68,68,0.12)' };
    case 'LOGIN':
      return { label: 'Inicio de sesión', color: '#7c3aed', background: 'rgba(139,92,246,0.12)' };
    default:
      return {
        label: `${action.toUpperCase()} ${table ?? ''}`,
        color: '#4b5563',
        background: 'rgba(107,114,128,0.12)',
      };
  }
}

const MAIN_FIELDS = ['descripción', 'description', 'name', 'title', 'company_name', 'email', 'file_name'];

function present(v: unknown): boolean {
  return v !== null && v !== undefined && v !== '';
}

export function mainDetail(entry: Pick<LogEntry, 'details' | 'record_id'>): string {
  const d = entry.details ?? {};
  const key = MAIN_FIELDS.find((k) => present(d[k]));
  if (key) return String(d[key]);
  return entry.record_id || '-';
}

/** The name shown for the actor in the table: name, else the e-mail's local part, else "System". */
export function actorName(entry: Pick<LogEntry, 'user_name' | 'user_email'>): string {
  if (entry.user_name) return entry.user_name;
  if (entry.user_email) return entry.user_email.split('@')[0];
  return 'System';
}

/** The unfolded row's sentence. */
export function actionSentence(entry: LogEntry): string {
  const who = entry.user_name || entry.user_email || 'Sistema';
  const badge = actionBadge(entry.action, entry.table_name);
  return `El usuario ${who} realizó una acción de tipo ${badge.label} en la base de datos de ${entry.table_name ?? ''}.`;
}

const LABELS: Record<string, string> = {
  name: 'Nombre',
  title: 'Título',
  pinned: 'Fijado',
  due_date: 'Fecha Límite',
  position: 'Posición',
  reminder: 'Recordatorio',
  completed: 'Completado',
  recurrence: 'Recurrencia',
  start_date: 'Fecha Inicio',
  description: 'Descripción',
  created_at: 'Creado El',
  updated_at: 'Actualizado El',
  created_by: 'Creado Por',
  board_id: 'ID Tablero',
  company_id: 'ID Empresa',
  client_id: 'ID Cliente',
  column_id: 'ID Columna',
  project_id: 'ID Proyecto',
};

export function fieldLabel(key: string): string {
  return LABELS[key.toLowerCase()] ?? key.replaceAll('_', ' ');
}

function rank(key: string): number {
  const k = key.toLowerCase();
  if (k === 'description' || k === 'descripción') return 0;
  if (['title', 'name', 'email', 'full_name'].includes(k)) return 1;
  if (k === 'role') return 2;
  if (k.startsWith('created_') || k.startsWith('updated_')) return 98;
  if (k.endsWith('_id')) return 99;
  return 50;
}

/** The grid's fields: all but `id` and object values, by rank (stable within a rank). */
export function detailFields(details: Record<string, unknown> | null): [string, unknown][] {
  return Object.entries(details ?? {})
    .filter(([k, v]) => k !== 'id' && !(v !== null && typeof v === 'object'))
    .map((e, i) => ({ e, i, r: rank(e[0]) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map((x) => x.e);
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const DATE_TIME = /^\d{4}-\d{2}-\d{2}T/;

export type ValueForm =
  | { kind: 'empty' }
  | { kind: 'id'; id: string }
  | { kind: 'time'; iso: string }
  | { kind: 'text'; text: string };

/** How a detail value is shown: "Vacío", a resolved id, a time, "Sí"/"No", or its text. */
export function valueForm(value: unknown): ValueForm {
  if (value === null || value === undefined || value === '') return { kind: 'empty' };
  if (typeof value === 'string' && UUID.test(value)) return { kind: 'id', id: value };
  if (typeof value === 'string' && DATE_TIME.test(value)) return { kind: 'time', iso: value };
  if (value === true) return { kind: 'text', text: 'Sí' };
  if (value === false) return { kind: 'text', text: 'No' };
  return { kind: 'text', text: String(value) };
}

/** A resolved id: the name and the id's first group, or the id itself while nothing resolves. */
export function idText(id: string, name: string | null | undefined): string {
  return name && name !== id ? `${name} ${id.split('-')[0]}...` : id;
}
