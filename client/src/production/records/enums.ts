// The stored values of the production records with their Spanish labels and colours, in the
// order the screens list them. Readers go through the `…Of` functions, which map a value
// outside a table to that table's fallback.

export const PROJECT_STATUSES = [
  { value: 'activo', label: 'Activo', bg: '#dbeafe', text: '#1e40af', dot: '#2563eb' },
  { value: 'en_progreso', label: 'En progreso', bg: '#fef9c3', text: '#854d0e', dot: '#ca8a04' },
  { value: 'pausado', label: 'Pausado', bg: '#f1f5f9', text: '#64748b', dot: '#94a3b8' },
  { value: 'completado', label: 'Completado', bg: '#dcfce7', text: '#15803d', dot: '#16a34a' },
] as const;
export type ProjectStatus = (typeof PROJECT_STATUSES)[number]['value'];
export type ProjectStatusInfo = (typeof PROJECT_STATUSES)[number];

export const PROJECT_TYPES = [
  { value: 'branding', label: 'Branding', bg: '#ede9fe', color: '#7c3aed' },
  { value: 'web', label: 'Web', bg: '#dbeafe', color: '#2563eb' },
  { value: 'marketing', label: 'Marketing', bg: '#fef3c7', color: '#d97706' },
  { value: 'video', label: 'Video', bg: '#fce7f3', color: '#db2777' },
  { value: 'social_media', label: 'Social media', bg: '#d1fae5', color: '#059669' },
  { value: 'otro', label: 'Otro', bg: '#f1f5f9', color: '#64748b' },
] as const;
export type ProjectType = (typeof PROJECT_TYPES)[number]['value'];
export type ProjectTypeInfo = (typeof PROJECT_TYPES)[number];

export const PROJECT_MODULES = [
  {
    key: 'tablero',
    label: 'Tablero',
    description: 'Kanban del proyecto: columnas, tarjetas, fechas y vistas de calendario.',
  },
  {
    key: 'brief',
    label: 'Brief',
    description: 'Documento de alcance y notas del proyecto, con plantillas reutilizables.',
  },
  {
    key: 'reportes',
    label: 'Reportes',
    description: 'Estadísticas de redes sociales y reportes de desempeño del proyecto.',
  },
  {
    key: 'muro',
    label: 'Muro',
    description: 'Lienzo infinito tipo moodboard: notas, imágenes, enlaces y flechas para organizar ideas.',
  },
] as const;
export type ProjectModule = (typeof PROJECT_MODULES)[number]['key'];

export const PHASE_STATUSES = [
  { value: 'pendiente', label: 'Pendiente' },
  { value: 'en_progreso', label: 'En progreso' },
  { value: 'completada', label: 'Completada' },
] as const;
export type PhaseStatus = (typeof PHASE_STATUSES)[number]['value'];

export const PHASE_GROUPS = ['Inicio', 'Análisis', 'Creación', 'Técnico', 'Revisión', 'Cierre'] as const;
export type PhaseGroup = (typeof PHASE_GROUPS)[number];

export const PHASE_CATALOGUE: readonly { key: string; label: string; group: PhaseGroup; color: string }[] = [
  { key: 'kickoff', label: 'Kickoff', group: 'Inicio', color: '#2563eb' },
  { key: 'briefing', label: 'Briefing', group: 'Inicio', color: '#4f46e5' },
  { key: 'reunion', label: 'Reunión de inicio', group: 'Inicio', color: '#0891b2' },
  { key: 'investigacion', label: 'Investigación', group: 'Análisis', color: '#7c3aed' },
  { key: 'estrategia', label: 'Estrategia', group: 'Análisis', color: '#0d9488' },
  { key: 'concepto', label: 'Concepto', group: 'Creación', color: '#d97706' },
  { key: 'diseno', label: 'Diseño', group: 'Creación', color: '#7c3aed' },
  { key: 'contenido', label: 'Contenido', group: 'Creación', color: '#0d9488' },
  { key: 'produccion', label: 'Producción', group: 'Creación', color: '#2563eb' },
  { key: 'fotografia', label: 'Fotografía', group: 'Creación', color: '#ea580c' },
  { key: 'video', label: 'Video', group: 'Creación', color: '#e11d48' },
  { key: 'desarrollo', label: 'Desarrollo', group: 'Técnico', color: '#0891b2' },
  { key: 'pruebas', label: 'Pruebas', group: 'Técnico', color: '#16a34a' },
  { key: 'integracion', label: 'Integración', group: 'Técnico', color: '#4f46e5' },
  { key: 'revision_interna', label: 'Revisión interna', group: 'Revisión', color: '#64748b' },
  { key: 'revision_cliente', label: 'Revisión con cliente', group: 'Revisión', color: '#0891b2' },
  { key: 'correcciones', label: 'Correcciones', group: 'Revisión', color: '#d97706' },
  { key: 'qa', label: 'Control de calidad', group: 'Revisión', color: '#16a34a' },
  { key: 'aprobacion', label: 'Aprobación', group: 'Cierre', color: '#16a34a' },
  { key: 'lanzamiento', label: 'Lanzamiento', group: 'Cierre', color: '#2563eb' },
  { key: 'publicacion', label: 'Publicación', group: 'Cierre', color: '#0891b2' },
  { key: 'entrega', label: 'Entrega final', group: 'Cierre', color: '#16a34a' },
  { key: 'capacitacion', label: 'Capacitación', group: 'Cierre', color: '#7c3aed' },
  { key: 'mantenimiento', label: 'Mantenimiento', group: 'Cierre', color: '#64748b' },
];

export const PHASE_PALETTE = [
  { label: 'Slate', color: '#64748b' },
  { label: 'Azul', color: '#2563eb' },
  { label: 'Índigo', color: '#4f46e5' },
  { label: 'Violeta', color: '#7c3aed' },
  { label: 'Cyan', color: '#0891b2' },
  { label: 'Teal', color: '#0d9488' },
  { label: 'Verde', color: '#16a34a' },
  { label: 'Ámbar', color: '#d97706' },
  { label: 'Naranja', color: '#ea580c' },
  { label: 'Rosa', color: '#e11d48' },
] as const;

export const BOARD_ICONS = [
  'kanban',
  'folder',
  'rocket',
  'megaphone',
  'palette',
  'pen',
  'camera',
  'video',
  'globe',
  'cart',
  'code',
  'briefcase',
  'target',
  'lightbulb',
  'sparkles',
  'star',
  'flag',
  'heart',
  'zap',
  'coffee',
  'music',
  'image',
  'file',
  'calendar',
  'check',
  'todo',
  'layers',
  'box',
] as const;
export type BoardIcon = (typeof BOARD_ICONS)[number];

export const BOARD_COLORS = [
  '#2563eb',
  '#0ea5e9',
  '#06b6d4',
  '#10b981',
  '#22c55e',
  '#84cc16',
  '#eab308',
  '#f59e0b',
  '#f97316',
  '#ef4444',
  '#ec4899',
  '#d946ef',
  '#a855f7',
  '#8b5cf6',
  '#6366f1',
  '#64748b',
] as const;
export const DEFAULT_BOARD_COLOR = '#2563eb';

export const BOARD_BACKGROUND_GROUPS = [
  { key: 'claro', label: 'Claros' },
  { key: 'oscuro', label: 'Oscuros' },
  { key: 'degradado', label: 'Degradados' },
] as const;
export type BoardBackgroundGroup = (typeof BOARD_BACKGROUND_GROUPS)[number]['key'];

/** `paint` is a CSS background value. */
export const BOARD_BACKGROUNDS: readonly {
  key: string;
  label: string;
  paint: string;
  dark: boolean;
  group: BoardBackgroundGroup;
}[] = [
  { key: 'pizarra', label: 'Pizarra', paint: '#eef1f6', dark: false, group: 'claro' },
  { key: 'nube', label: 'Nube', paint: '#e6f0ff', dark: false, group: 'claro' },
  { key: 'menta', label: 'Menta', paint: '#e6f6ee', dark: false, group: 'claro' },
  { key: 'lavanda', label: 'Lavanda', paint: '#f1ecfd', dark: false, group: 'claro' },
  { key: 'durazno', label: 'Durazno', paint: '#fdeee0', dark: false, group: 'claro' },
  { key: 'rosa', label: 'Rosa', paint: '#fdeaf1', dark: false, group: 'claro' },
  { key: 'medianoche', label: 'Medianoche', paint: '#0f1729', dark: true, group: 'oscuro' },
  { key: 'marino', label: 'Marino', paint: '#0b1f3a', dark: true, group: 'oscuro' },
  { key: 'bosque', label: 'Bosque', paint: '#0c2018', dark: true, group: 'oscuro' },
  { key: 'ciruela', label: 'Ciruela', paint: '#1d1430', dark: true, group: 'oscuro' },
  { key: 'carbon', label: 'Carbón', paint: '#15171c', dark: true, group: 'oscuro' },
  {
    key: 'vemra',
    label: 'Vemra',
    paint: 'linear-gradient(135deg, #002eed, #3fbdff)',
    dark: true,
    group: 'degradado',
  },
  {
    key: 'oceano',
    label: 'Océano',
    paint: 'linear-gradient(135deg, #2563eb, #06b6d4)',
    dark: true,
    group: 'degradado',
  },
  {
    key: 'atardecer',
    label: 'Atardecer',
    paint: 'linear-gradient(135deg, #f97316, #ec4899)',
    dark: true,
    group: 'degradado',
  },
  {
    key: 'selva',
    label: 'Selva',
    paint: 'linear-gradient(135deg, #16a34a, #0d9488)',
    dark: true,
    group: 'degradado',
  },
  {
    key: 'uva',
    label: 'Uva',
    paint: 'linear-gradient(135deg, #7c3aed, #db2777)',
    dark: true,
    group: 'degradado',
  },
  {
    key: 'lava',
    label: 'Lava',
    paint: 'linear-gradient(160deg, #7f1d1d, #b91c1c)',
    dark: true,
    group: 'degradado',
  },
];
export type BoardBackground = (typeof BOARD_BACKGROUNDS)[number];

export const COLUMN_COLORS = [
  { label: 'Gris', color: '#94a3b8' },
  { label: 'Azul', color: '#60a5fa' },
  { label: 'Índigo', color: '#818cf8' },
  { label: 'Morado', color: '#a78bfa' },
  { label: 'Rosa', color: '#f472b6' },
  { label: 'Rojo', color: '#f87171' },
  { label: 'Naranja', color: '#fb923c' },
  { label: 'Amarillo', color: '#facc15' },
  { label: 'Verde', color: '#4ade80' },
  { label: 'Teal', color: '#2dd4bf' },
] as const;
export const DEFAULT_COLUMN_COLOR = '#94a3b8';

export const CLIENT_ROLES = [
  { value: 'review', label: 'Por aprobar' },
  { value: 'approved', label: 'Aprobadas' },
] as const;
export type ClientRole = (typeof CLIENT_ROLES)[number]['value'];

/** Columns offered when a board is created; the backend gives every project board `basico`. */
export const COLUMN_TEMPLATES: readonly {
  key: string;
  label: string;
  columns: readonly { name: string; color: string; role: ClientRole | null }[];
}[] = [
  {
    key: 'basico',
    label: 'Básico',
    columns: [
      { name: 'Por hacer', color: '#94a3b8', role: null },
      { name: 'En progreso', color: '#2563eb', role: null },
      { name: 'Por aprobar', color: '#d97706', role: 'review' },
      { name: 'Aprobado', color: '#16a34a', role: 'approved' },
    ],
  },
  {
    key: 'completo',
    label: 'Completo',
    columns: [
      { name: 'Por hacer', color: '#94a3b8', role: null },
      { name: 'En progreso', color: '#2563eb', role: null },
      { name: 'Revisión', color: '#ca8a04', role: null },
      { name: 'Por aprobar', color: '#d97706', role: 'review' },
      { name: 'Aprobado', color: '#16a34a', role: 'approved' },
    ],
  },
  {
    key: 'contenido',
    label: 'Contenido',
    columns: [
      { name: 'Ideas', color: '#a855f7', role: null },
      { name: 'Guion', color: '#2563eb', role: null },
      { name: 'Producción', color: '#f59e0b', role: null },
      { name: 'Por aprobar', color: '#d97706', role: 'review' },
      { name: 'Aprobado', color: '#16a34a', role: 'approved' },
    ],
  },
  { key: 'blanco', label: 'En blanco', columns: [] },
];

export const RECURRENCES = [
  { value: 'nunca', label: 'Nunca' },
  { value: 'diario', label: 'Diariamente' },
  { value: 'semanal', label: 'Semanalmente' },
  { value: 'quincenal', label: 'Cada 2 semanas' },
  { value: 'mensual', label: 'Mensualmente' },
  { value: 'anual', label: 'Anualmente' },
] as const;
export type Recurrence = (typeof RECURRENCES)[number]['value'];

export const REMINDERS = [
  { value: 'ninguno', label: 'Ninguno' },
  { value: 'al_vencer', label: 'En el momento del vencimiento' },
  { value: '5min', label: '5 minutos antes' },
  { value: '10min', label: '10 minutos antes' },
  { value: '15min', label: '15 minutos antes' },
  { value: '1hora', label: '1 hora antes' },
  { value: '2horas', label: '2 horas antes' },
  { value: '1dia', label: '1 día antes' },
  { value: '2dias', label: '2 días antes' },
] as const;
export type Reminder = (typeof REMINDERS)[number]['value'];

export const LABEL_PALETTE = [
  '#6d28d9',
  '#1d4ed8',
  '#0e7490',
  '#047857',
  '#b45309',
  '#be123c',
  '#be185d',
  '#374151',
  '#ea580c',
  '#0ea5e9',
] as const;
/** Colour of a label created from inside the task editor. */
export const EDITOR_LABEL_COLOR = '#6366f1';
/** Colour of a task label name without a definition. */
export const UNDEFINED_LABEL_COLOR = '#64748b';

export const LABEL_PRIORITIES = [
  { value: 'ninguna', label: 'Normal', weight: 0, color: '#94a3b8' },
  { value: 'media', label: 'Media', weight: 1, color: '#ca8a04' },
  { value: 'alta', label: 'Alta', weight: 2, color: '#ea580c' },
  { value: 'urgente', label: 'Urgente', weight: 3, color: '#dc2626' },
] as const;
export type LabelPriority = (typeof LABEL_PRIORITIES)[number]['value'];
export type LabelPriorityInfo = (typeof LABEL_PRIORITIES)[number];

export const REACTIONS = [
  { value: 'like', label: 'Me gusta', color: '#2563eb' },
  { value: 'love', label: 'Me encanta', color: '#e11d48' },
  { value: 'celebrate', label: 'Celebrar', color: '#d97706' },
  { value: 'seen', label: 'Visto', color: '#64748b' },
  { value: 'done', label: 'Hecho', color: '#16a34a' },
] as const;
export type ReactionKey = (typeof REACTIONS)[number]['value'];

function lookup<T, K extends keyof T>(table: readonly T[], key: K, value: unknown, fallback: T): T {
  return table.find((entry) => entry[key] === value) ?? fallback;
}

export const projectStatusOf = (value: unknown): ProjectStatusInfo =>
  lookup(PROJECT_STATUSES, 'value', value, PROJECT_STATUSES[0]);
export const projectTypeOf = (value: unknown): ProjectTypeInfo =>
  lookup(PROJECT_TYPES, 'value', value, PROJECT_TYPES[5]);
export const boardBackgroundOf = (key: unknown): BoardBackground =>
  lookup(BOARD_BACKGROUNDS, 'key', key, BOARD_BACKGROUNDS[0]);
export const boardIconOf = (key: unknown): BoardIcon =>
  (BOARD_ICONS as readonly unknown[]).includes(key) ? (key as BoardIcon) : 'kanban';
export const labelPriorityOf = (key: unknown): LabelPriorityInfo =>
  lookup(LABEL_PRIORITIES, 'value', key, LABEL_PRIORITIES[0]);
export const phaseStatusLabel = (status: PhaseStatus): string =>
  lookup(PHASE_STATUSES, 'value', status, PHASE_STATUSES[0]).label;
export const phaseCatalogueEntry = (key: string) =>
  PHASE_CATALOGUE.find((entry) => entry.key === key) ?? null;
export const recurrenceLabel = (value: string | null): string =>
  lookup(RECURRENCES, 'value', value ?? 'nunca', RECURRENCES[0]).label;
export const reminderLabel = (value: string | null): string =>
  lookup(REMINDERS, 'value', value ?? 'ninguno', REMINDERS[0]).label;
