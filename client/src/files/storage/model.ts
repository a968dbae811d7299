// The storage page's rules: categories, size classes, figures, filters and the texts that
// depend on a count. Everything here is pure; the page only wires it to the cache.
import { format } from 'date-fns';
import { es } from 'date-fns/locale';

export interface StorageFile {
  id: string;
  project_id: string | null;
  client_id: string | null;
  kind: string;
  r2_key: string;
  public_url: string;
  file_name: string | null;
  mime: string | null;
  size_bytes: number;
  created_at: string;
  deleted_at: string | null;
}

export interface StorageProject {
  id: string;
  name: string;
  status: string | null;
  type: string | null;
  created_at: string;
  due_date: string | null;
}

export type Category = 'image' | 'pdf' | 'office' | 'design' | 'other';
export type SizeClass = 'large' | 'medium' | 'small';
export type Tab = 'archivos' | 'proyectos' | 'papelera';

/** The categories in the order they are always listed. */
export const CATEGORIES: readonly { key: Category; label: string; color: string }[] = [
  { key: 'image', label: 'Imágenes', color: '#0EA5E9' },
  { key: 'pdf', label: 'PDF', color: '#EF4444' },
  { key: 'office', label: 'Documentos', color: '#2563EB' },
  { key: 'design', label: 'Diseño', color: '#8B5CF6' },
  { key: 'other', label: 'Otros', color: '#64748B' },
];

export const categoryInfo = (key: Category) => CATEGORIES.find((c) => c.key === key)!;

const OFFICE_TYPE_WORDS = ['word', 'excel', 'spreadsheet', 'presentation', 'powerpoint'];
const OFFICE_EXTENSIONS = new Set(['doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'txt', 'csv', 'md']);
const DESIGN_EXTENSIONS = new Set(['ai', 'eps', 'psd', 'sketch', 'xd', 'indd']);

function extensionOf(name: string | null): string {
  const n = name ?? '';
  const dot = n.lastIndexOf('.');
  return dot === -1 ? '' : n.slice(dot + 1).toLowerCase();
}

export function storageCategory(mime: string | null, name: string | null): Category {
  const type = (mime ?? '').toLowerCase();
  const ext = extensionOf(name);
  if (type.startsWith('image/')) return 'image';
  if (type === 'application/pdf' || ext === 'pdf') return 'pdf';
  if (OFFICE_TYPE_WORDS.some((w) => type.includes(w)) || type.startsWith('text/') || OFFICE_EXTENSIONS.has(ext)) {
    return 'office';
  }
  if (DESIGN_EXTENSIONS.has(ext) || type === 'application/postscript') return 'design';
  return 'other';
}

const MB = 1_048_576;

export function sizeClass(bytes: number): SizeClass {
  if (bytes >= 10 * MB) return 'large';
  if (bytes >= MB) return 'medium';
  return 'small';
}

export const SIZE_OPTIONS: readonly { key: SizeClass | 'all'; label: string }[] = [
  { key: 'all', label: 'Todos los tamaños' },
  { key: 'large', label: 'Archivos grandes (≥ 10 MB)' },
  { key: 'medium', label: 'Archivos medianos (1-10 MB)' },
  { key: 'small', label: 'Archivos pequeños (< 1 MB)' },
];

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatSize(bytes: number): string {
  if (!(bytes > 0)) return '0 B';
  let unit = 0;
  let value = bytes;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${unit === 0 ? Math.round(value) : value.toFixed(1)} ${UNITS[unit]}`;
}

export function formatDate(iso: string | null | undefined): string {
  if (!iso) return '—';
  // A bare day is a local day; a timestamp is read as it stands.
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  const date = day ? new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])) : new Date(iso);
  if (Number.isNaN(date.getTime())) return '—';
  return format(date, 'dd MMM yyyy', { locale: es });
}

export const isImage = (f: Pick<StorageFile, 'mime' | 'file_name'>) => storageCategory(f.mime, f.file_name) === 'image';

// ---- figures ---------------------------------------------------------------------------------------

export interface Figure {
  bytes: number;
  count: number;
}

export interface Summary {
  total: Figure;
  byCategory: Record<Category, Figure>;
}

const sum = (files: readonly StorageFile[]): Figure => ({
  bytes: files.reduce((s, f) => s + Number(f.size_bytes || 0), 0),
  count: files.length,
});

export function summarise(live: readonly StorageFile[]): Summary {
  const byCategory = Object.fromEntries(CATEGORIES.map((c) => [c.key, { bytes: 0, count: 0 }])) as Record<
    Category,
    Figure
  >;
  for (const f of live) {
    const fig = byCategory[storageCategory(f.mime, f.file_name)];
    fig.bytes += Number(f.size_bytes || 0);
    fig.count += 1;
  }
  return { total: sum(live), byCategory };
}

/** Bar segments: the categories that have bytes, each with its share of the total in percent. */
export function barSegments(summary: Summary) {
  const total = summary.total.bytes;
  return CATEGORIES.filter((c) => summary.byCategory[c.key].bytes > 0).map((c) => ({
    ...c,
    bytes: summary.byCategory[c.key].bytes,
    percent: total > 0 ? (summary.byCategory[c.key].bytes / total) * 100 : 0,
  }));
}

export interface ProjectGroup extends Figure {
  project: StorageProject;
  files: StorageFile[];
}

const byTime = (a: string, b: string) => Date.parse(a) - Date.parse(b);

/** The workspace's projects oldest first, each with its live files; and the files without project. */
export function groupByProject(projects: readonly StorageProject[], live: readonly StorageFile[]) {
  const files = new Map<string, StorageFile[]>();
  const loose: StorageFile[] = [];
  for (const f of live) {
    if (!f.project_id) loose.push(f);
    else files.set(f.project_id, [...(files.get(f.project_id) ?? []), f]);
  }
  const groups: ProjectGroup[] = [...projects]
    .sort((a, b) => byTime(a.created_at, b.created_at))
    .map((project) => {
      const own = files.get(project.id) ?? [];
      return { project, files: own, ...sum(own) };
    });
  return { groups, loose: { files: loose, ...sum(loose) } };
}

/** Every file of a project, live or trashed: what deleting the project removes. */
export const projectFiles = (all: readonly StorageFile[], projectId: string) =>
  all.filter((f) => f.project_id === projectId);

export function association(file: StorageFile, projectNames: ReadonlyMap<string, string>): string {
  if (file.project_id) return projectNames.get(file.project_id) ?? 'Proyecto';
  return file.client_id ? 'Cliente' : 'Sistema';
}

// ---- filters and selection ---------------------------------------------------------------------------

export interface Filters {
  category: Category | 'all';
  search: string;
  size: SizeClass | 'all';
}

export function matches(file: StorageFile, { category, search, size }: Filters): boolean {
  if (category !== 'all' && storageCategory(file.mime, file.file_name) !== category) return false;
  if (size !== 'all' && sizeClass(Number(file.size_bytes || 0)) !== size) return false;
  const needle = search.trim().toLowerCase();
  return !needle || (file.file_name ?? '').toLowerCase().includes(needle);
}

/** The rows a tab lists: its files that pass the filters, newest first. */
export function visibleFiles(files: readonly StorageFile[], filters: Filters): StorageFile[] {
  return files.filter((f) => matches(f, filters)).sort((a, b) => byTime(b.created_at, a.created_at));
}

/**
 * Choosing a size in the list menu: the new size filter, and for a class the ids of the tab's
 * files that pass the filters with it (replacing the selection). "all" keeps the selection.
 */
export function chooseSize(
  files: readonly StorageFile[],
  filters: Filters,
  size: SizeClass | 'all',
  selected: ReadonlySet<string>,
): { size: SizeClass | 'all'; selected: Set<string> } {
  if (size === 'all') return { size, selected: new Set(selected) };
  return { size, selected: new Set(visibleFiles(files, { ...filters, size }).map((f) => f.id)) };
}

export const allSelected = (shown: readonly StorageFile[], selected: ReadonlySet<string>) =>
  shown.length > 0 && shown.every((f) => selected.has(f.id));

// ---- texts that depend on a count ------------------------------------------------------------------

const s = (n: number) => (n === 1 ? '' : 's');

export const filesWord = (n: number) => `${n} archivo${s(n)}`;
export const selectionText = (n: number) => `${n} archivo${s(n)} seleccionado${s(n)}`;
export const trashedToast = (n: number) => `${n} archivo${s(n)} enviado${s(n)} a la papelera`;
export const restoredToast = (n: number) => `${n} archivo${s(n)} restaurado${s(n)}`;

/** A piece of a dialog body; bold pieces are set in bold. */
export type Piece = string | { bold: string };

export type Deletion =
  | { kind: 'one'; file: StorageFile }
  | { kind: 'selected'; files: readonly StorageFile[] }
  | { kind: 'empty'; files: readonly StorageFile[] }
  | { kind: 'project'; project: StorageProject; files: readonly StorageFile[] };

export interface DeletionTexts {
  title: string;
  confirm: string;
  body: Piece[];
}

const CLOUD_AND_DEVICE = 'la nube y de tu equipo';

export function deletionTexts(d: Deletion): DeletionTexts {
  switch (d.kind) {
    case 'one':
      return {
        title: 'Borrar definitivamente',
        confirm: 'Borrar para siempre',
        body: [
          'Vas a borrar ',
          { bold: d.file.file_name || 'archivo' },
          ` (${formatSize(d.file.size_bytes)}). Se elimina de `,
          CLOUD_AND_DEVICE,
          '.',
        ],
      };
    case 'selected':
      return {
        title: 'Borrar definitivamente seleccionados',
        confirm: `Borrar ${filesWord(d.files.length)}`,
        body: [
          'Vas a borrar ',
          { bold: filesWord(d.files.length) },
          ` (${formatSize(sum(d.files).bytes)}) permanentemente. Se eliminarán de `,
          CLOUD_AND_DEVICE,
          '.',
        ],
      };
    case 'empty':
      return {
        title: 'Vaciar la papelera',
        confirm: `Borrar ${filesWord(d.files.length)}`,
        body: ['Se borrarán permanentemente ', { bold: filesWord(d.files.length) }, '.'],
      };
    case 'project':
      return {
        title: 'Eliminar proyecto y sus archivos',
        confirm: 'Eliminar proyecto',
        body: [
          'Vas a eliminar el proyecto ',
          { bold: d.project.name },
          ' con sus ',
          { bold: filesWord(d.files.length) },
          ` (${formatSize(sum(d.files).bytes)}): tablero, muro, brief y todo su contenido.`,
        ],
      };
  }
}

export const bodyText = (pieces: readonly Piece[]) => pieces.map((p) => (typeof p === 'string' ? p : p.bold)).join('');

/**
 * Runs `step` over `items` one after another; the first failure stops the rest and is thrown.
 * Items handled before it stay handled.
 */
export async function inSequence<T>(items: readonly T[], step: (item: T) => Promise<unknown>): Promise<void> {
  for (const item of items) await step(item);
}
