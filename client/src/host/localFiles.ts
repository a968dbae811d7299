// Local copies of uploads. Every path is relative to {Documents}/Vemra; the host
// refuses anything that would leave it ("..", absolute paths, backslashes,
// links pointing out).
import { invoke } from './bridge';

/** The user's Documents folder (absolute). */
export function documentsDir(): Promise<string> {
  return invoke<string>('plugin:local-files|documents_dir');
}

/** Makes the folder and any missing parents. */
export function createDir(path: string): Promise<void> {
  return invoke<void>('plugin:local-files|create_dir', { path });
}

/** Writes the file, replacing one of the same name; its folder must exist. */
export function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  return invoke<void>('plugin:local-files|write_file', { path, data: bytes });
}

export async function exists(path: string): Promise<boolean> {
  return (await invoke<unknown>('plugin:local-files|exists', { path })) === true;
}

/** A URL under which the page can show the local file (for <img src>, fetch, …). */
export function fileUrl(path: string): Promise<string> {
  return invoke<string>('plugin:local-files|file_url', { path });
}

/** Removes the files named after `key` with any extension (permanent deletion of an upload). */
export function removeCopies(key: string): Promise<void> {
  return invoke<void>('plugin:local-files|remove_copies', { key });
}
