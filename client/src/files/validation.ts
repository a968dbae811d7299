// What may be uploaded, and how large. A file falls into one category, which sets its limit
// and the word of the size message.

export type UploadCategory =
  | 'image'
  | 'icon'
  | 'animation'
  | 'model3d'
  | 'pdf'
  | 'office'
  | 'design'
  | 'text'
  | 'font';

export const MB = 1024 * 1024;

interface CategoryRule {
  limit: number;
  word: string;
  types: string[];
}

export const UPLOAD_CATEGORIES: Record<UploadCategory, CategoryRule> = {
  image: {
    limit: 5 * MB,
    word: 'imágenes',
    types: [
      'image/jpeg',
      'image/png',
      'image/webp',
      'image/gif',
      'image/avif',
      'image/heic',
      'image/heif',
      'image/svg+xml',
    ],
  },
  icon: { limit: 1 * MB, word: 'iconos vectoriales', types: ['image/x-icon', 'image/vnd.microsoft.icon', 'image/icns'] },
  animation: { limit: 5 * MB, word: 'animaciones Lottie', types: ['application/json'] },
  model3d: {
    limit: 50 * MB,
    word: 'modelos 3D',
    types: ['model/gltf+json', 'model/glb', 'model/obj', 'application/octet-stream'],
  },
  pdf: { limit: 50 * MB, word: 'PDFs', types: ['application/pdf'] },
  office: {
    limit: 50 * MB,
    word: 'documentos Office',
    types: [
      'application/msword',
      'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
      'application/vnd.ms-excel',
      'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      'application/vnd.ms-powerpoint',
      'application/vnd.openxmlformats-officedocument.presentationml.presentation',
    ],
  },
  design: {
    limit: 100 * MB,
    word: 'archivos de diseño',
    types: ['application/postscript', 'image/vnd.adobe.photoshop', 'application/x-photoshop'],
  },
  text: { limit: 5 * MB, word: 'archivos de texto', types: ['text/plain', 'text/csv', 'text/markdown'] },
  font: {
    limit: 5 * MB,
    word: 'fuentes tipográficas',
    types: [
      'font/ttf',
      'font/otf',
      'font/woff',
      'font/woff2',
      'application/x-font-ttf',
      'application/x-font-otf',
      'application/font-woff',
      'application/font-woff2',
    ],
  },
};

const BY_TYPE = new Map<string, UploadCategory>(
  (Object.keys(UPLOAD_CATEGORIES) as UploadCategory[]).flatMap((c) =>
    UPLOAD_CATEGORIES[c].types.map((t) => [t, c] as const),
  ),
);

/** The summary under "Formatos permitidos": label, extensions, limit. */
export const ALLOWED_FORMATS: readonly { label: string; extensions: string; limit: string }[] = [
  { label: 'Imágenes', extensions: '.jpg .png .webp .gif .svg .avif .heic', limit: '5 MB' },
  { label: 'PDF', extensions: '.pdf', limit: '50 MB' },
  { label: 'Office', extensions: '.doc .xls .ppt', limit: '50 MB' },
  { label: 'Diseño', extensions: '.ai .psd .sketch .xd .indd .eps', limit: '100 MB' },
  { label: 'Fuentes', extensions: '.ttf .otf .woff .woff2', limit: '5 MB' },
  { label: 'Texto', extensions: '.txt .csv .md', limit: '5 MB' },
  { label: 'Iconos', extensions: '.ico .icns', limit: '1 MB' },
  { label: 'Lottie', extensions: '.json', limit: '5 MB' },
  { label: 'Modelos 3D', extensions: '.glb .gltf .obj .fbx', limit: '50 MB' },
];
export const ALLOWED_FORMATS_TITLE = 'Formatos permitidos';

const CHOOSER_EXTENSIONS =
  '.ai .eps .psd .sketch .xd .indd .doc .docx .xls .xlsx .ppt .pptx .txt .csv .md .ico .icns .glb .gltf .obj .fbx .ttf .otf .woff .woff2';

/** The `accept` value of a drop zone's file chooser (which also allows several files). */
export const UPLOAD_ACCEPT = [...BY_TYPE.keys(), ...CHOOSER_EXTENSIONS.split(' ')].join(',');

// Extensions that choose their category whatever the declared type. Besides fonts and design
// files, every extension the summary advertises selects its row's category when the type is
// empty or unknown: browsers give no type for .glb, .fbx or .icns, which would otherwise be
// refused while the summary lists them.
const BY_EXTENSION: Record<string, UploadCategory> = {
  ttf: 'font',
  otf: 'font',
  woff: 'font',
  woff2: 'font',
  ai: 'design',
  eps: 'design',
  psd: 'design',
  sketch: 'design',
  xd: 'design',
  indd: 'design',
};
const FALLBACK_BY_EXTENSION: Record<string, UploadCategory> = {
  jpg: 'image',
  jpeg: 'image',
  png: 'image',
  webp: 'image',
  gif: 'image',
  svg: 'image',
  avif: 'image',
  heic: 'image',
  pdf: 'pdf',
  doc: 'office',
  docx: 'office',
  xls: 'office',
  xlsx: 'office',
  ppt: 'office',
  pptx: 'office',
  txt: 'text',
  csv: 'text',
  md: 'text',
  ico: 'icon',
  icns: 'icon',
  json: 'animation',
  glb: 'model3d',
  gltf: 'model3d',
  obj: 'model3d',
  fbx: 'model3d',
};

const BLOCKED = new Set(['exe', 'dmg', 'app', 'pkg', 'msi', 'bat', 'sh', 'iso', 'dll']);
const ARCHIVES = new Set(['zip', 'rar', '7z', 'tar', 'gz']);

/** The part after the last dot (the whole name without one), in lower case. */
export function fileExtension(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

export interface FileLike {
  name: string;
  type: string;
  size: number;
}

/** The category of an acceptable file's type and name, or null. */
export function uploadCategory(file: Pick<FileLike, 'name' | 'type'>): UploadCategory | null {
  const ext = fileExtension(file.name);
  const type = file.type.toLowerCase();
  return BY_EXTENSION[ext] ?? BY_TYPE.get(type) ?? FALLBACK_BY_EXTENSION[ext] ?? null;
}

/** Megabytes when at least one, else kilobytes, as whole numbers. */
export function limitText(bytes: number): string {
  return bytes >= MB ? `${Math.round(bytes / MB)} MB` : `${Math.round(bytes / 1024)} KB`;
}

/** The message refusing the file, or null when it may be uploaded. */
export function validateUploadFile(file: FileLike): string | null {
  const ext = fileExtension(file.name);
  const type = file.type.toLowerCase();
  if (type.startsWith('video/') || type.startsWith('audio/')) {
    const what = type.startsWith('video/') ? 'video' : 'audio';
    return `Los archivos de ${what} no están permitidos. Usá un enlace externo (YouTube, Vimeo, Spotify…).`;
  }
  if (ARCHIVES.has(ext))
    return `Los archivos comprimidos (.${ext}) no están permitidos. Compartí el contenido directamente o usá un enlace de Drive o Dropbox.`;
  if (BLOCKED.has(ext)) return `Los archivos .${ext} no están permitidos por razones de seguridad.`;
  const category = uploadCategory(file);
  if (!category) return `El tipo de archivo "${type || `.${ext}`}" no está permitido.`;
  const { limit, word } = UPLOAD_CATEGORIES[category];
  if (file.size > limit) return `"${file.name}" supera el límite de ${limitText(limit)} para ${word}.`;
  return null;
}

/** Splits a batch into the files that pass and the messages of those that do not, in order. */
export function partitionUploadFiles<F extends FileLike>(files: readonly F[]): { valid: F[]; errors: string[] } {
  const valid: F[] = [];
  const errors: string[] = [];
  for (const file of files) {
    const error = validateUploadFile(file);
    if (error) errors.push(error);
    else valid.push(file);
  }
  return { valid, errors };
}
