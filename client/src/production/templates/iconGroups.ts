// Which icon a template's name and each of its questions get: the first group whose words occur
// in the text, letter case ignored.

type Groups<K extends string> = readonly (readonly [K, readonly string[]])[];

function groupOf<K extends string, F extends string>(groups: Groups<K>, text: string, fallback: F): K | F {
  const t = text.toLowerCase();
  return groups.find(([, words]) => words.some((w) => t.includes(w)))?.[0] ?? fallback;
}

export type TemplateGroup = 'branding' | 'web' | 'marketing' | 'video' | 'social' | 'design' | 'general';

const TEMPLATE_GROUPS: Groups<Exclude<TemplateGroup, 'general'>> = [
  ['branding', ['branding', 'identidad', 'marca']],
  ['web', ['web', 'sitio', 'página']],
  ['marketing', ['marketing', 'campaña', 'publicidad']],
  ['video', ['video', 'audiovisual']],
  ['social', ['red', 'redes', 'social']],
  ['design', ['gráfic', 'diseño']],
];

export const templateGroup = (name: string): TemplateGroup => groupOf(TEMPLATE_GROUPS, name, 'general');

export type QuestionGroup =
  | 'company'
  | 'goals'
  | 'audience'
  | 'style'
  | 'scope'
  | 'references'
  | 'budget'
  | 'dates'
  | 'content'
  | 'channels'
  | 'format'
  | 'brand'
  | 'measurement'
  | 'social'
  | 'ideas'
  | 'video'
  | 'deliverables'
  | 'structure'
  | 'functions'
  | 'technical'
  | 'images'
  | 'documents'
  | 'help';

const QUESTION_GROUPS: Groups<Exclude<QuestionGroup, 'help'>> = [
  ['company', ['empresa', 'negocio', 'compañ', 'quién eres', 'sobre']],
  ['goals', ['objetivo', 'meta', 'propósito']],
  ['audience', ['audiencia', 'público', 'cliente ideal', 'a quién']],
  ['style', ['personalidad', 'estilo', 'tono', 'voz', 'estétic']],
  ['scope', ['aplicacion', 'alcance', 'uso']],
  ['references', ['competen', 'referencia', 'inspira']],
  ['budget', ['presupuesto', 'inversión', 'costo']],
  ['dates', ['fecha', 'plazo', 'tiempo', 'cronograma', 'entrega']],
  ['content', ['contenido', 'texto', 'mensaje', 'copy']],
  ['channels', ['canal', 'medio', 'difusión']],
  ['format', ['formato', 'tamaño', 'medida', 'dimension']],
  ['brand', ['marca', 'branding', 'logo', 'identidad']],
  ['measurement', ['medición', 'kpi', 'métrica', 'resultado', 'analítica']],
  ['social', ['redes ', 'social', 'instagram', 'tiktok']],
  ['ideas', ['idea', 'guion', 'concepto', 'creativ']],
  ['video', ['video', 'grabación', 'producción', 'locación', 'talento']],
  ['deliverables', ['entregable', 'pieza', 'producto final']],
  ['structure', ['estructura', 'página', 'sección', 'mapa']],
  ['functions', ['funcionalidad', 'función', 'feature']],
  ['technical', ['técnic', 'dominio', 'hosting', 'integra']],
  ['images', ['imagen', 'foto', 'gráfic', 'visual']],
  ['documents', ['documento', 'brief', 'info']],
];

export const questionGroup = (text: string): QuestionGroup => groupOf(QUESTION_GROUPS, text, 'help');
