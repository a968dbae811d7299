// Object keys, public addresses and the places of local copies. Local paths are relative to
// {Documents}/Vemra and come only from keys made of safe segments: a key with "..", an absolute
// start, backslashes or NUL gives no path at all (the host refuses such paths too).

export const LOCAL_PREFIX = 'vemra-local://';

/** Extensions a local copy of a picture may carry, in the order they are looked for. */
export const PICTURE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'webp', 'gif', 'avif', 'bmp'] as const;

export const isLocalUrl = (url: string | null | undefined): boolean => !!url && url.startsWith(LOCAL_PREFIX);

/** True when every segment of the key is a plain name. */
export function isSafeKey(key: string): boolean {
  if (!key || key.length > 1024 || /[\\\0]/.test(key)) return false;
  return key.split('/').every((s) => s !== '' && s !== '.' && s !== '..' && !s.includes(':'));
}

/** The extension of the file as the user chose it: after the last dot, "bin" when empty. */
export function sourceExtension(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase() || 'bin';
}

/** The key without the extension of its last segment. */
export function keyStem(key: string): string {
  const slash = key.lastIndexOf('/');
  const dot = key.lastIndexOf('.');
  return dot > slash + 1 ? key.slice(0, dot) : key;
}

/** Where the local copy of `key` lies for a source named `sourceName`; null for an unsafe key. */
export function localCopyPath(key: string, sourceName: string): string | null {
  const ext = sourceExtension(sourceName);
  if (!isSafeKey(key) || !isSafeKey(ext)) return null;
  return `${keyStem(key)}.${ext}`;
}

/** The local paths that may hold a picture's copy: the key as is, then each picture extension. */
export function lookupPaths(key: string, includeKey = true): string[] {
  if (!isSafeKey(key)) return [];
  const stem = keyStem(key);
  const paths = PICTURE_EXTENSIONS.map((e) => `${stem}.${e}`);
  return includeKey ? [...new Set([key, ...paths])] : paths;
}

/** The key of a public address: whatever follows the public base and its slash. */
export function keyFromPublicUrl(url: string | null | undefined, publicBase: string): string | null {
  if (!url) return null;
  if (isLocalUrl(url)) return url.slice(LOCAL_PREFIX.length) || null;
  const base = publicBase.replace(/\/+$/, '');
  if (!base) return null;
  const at = url.indexOf(`${base}/`);
  if (at < 0) return null;
  const key = url.slice(at + base.length + 1).split(/[?#]/)[0];
  return key || null;
}

/** The host's local-file services that resolving and looking up need. */
export interface LocalFileAccess {
  exists(path: string): Promise<boolean>;
  fileUrl(path: string): Promise<string>;
}

/** The first existing path's local-file URL, or empty text. */
export async function firstLocalUrl(paths: readonly string[], files: LocalFileAccess): Promise<string> {
  for (const path of paths) {
    if (await files.exists(path)) return files.fileUrl(path);
  }
  return '';
}

/**
 * A displayable address for a stored one. Local addresses give the local copy on the desktop
 * (whatever its extension: compressed pictures keep their original's) and nothing elsewhere.
 */
export async function resolveFileUrl(
  url: string | null | undefined,
  files: LocalFileAccess | null,
  log: (message: string, error: unknown) => void = () => {},
): Promise<string> {
  if (!url) return '';
  if (!isLocalUrl(url)) return url;
  if (!files) return '';
  try {
    return await firstLocalUrl(lookupPaths(url.slice(LOCAL_PREFIX.length)), files);
  } catch (error) {
    log('no se pudo resolver la copia local', error);
    return '';
  }
}
