// The pipeline wired to this page: the shared backend client, the host's encoder and local
// files on the desktop, the image worker elsewhere.
import { backend } from '../core/backend/client';
import { config } from '../core/config';
import { isHost, loadLocalFiles, loadNativeCommands } from '../host';
import type { CompressStages } from './compress';
import { keyFromPublicUrl as keyFromUrl, resolveFileUrl as resolveWith, type LocalFileAccess } from './paths';
import { renderInWorker } from './render';
import * as stored from './stored';
import { uploadImage as upload, type UploadDeps, type UploadOptions, type UploadResult } from './upload';

/** The object store's public base: the configured one, else the local backend's. */
export function storagePublicBase(): string {
  const c = config();
  return c.storagePublicBase || `${c.backendUrl.replace(/\/+$/, '')}/storage/v1/public`;
}

/** The host's local-file services on the desktop; null in a browser. */
export async function hostLocalFiles(): Promise<(LocalFileAccess & typeof import('../host/localFiles')) | null> {
  return isHost() ? loadLocalFiles() : null;
}

async function deps(): Promise<UploadDeps> {
  const local = await hostLocalFiles();
  const native = isHost() ? (await loadNativeCommands()).compressToWebp : undefined;
  const compression: CompressStages = {
    native,
    render: renderInWorker,
    alert: (text) => window.alert(text),
    log: (message, error) => console.error(message, error),
  };
  return { client: backend(), compression, local };
}

export async function uploadImage(options: UploadOptions): Promise<UploadResult> {
  return upload(options, await deps());
}

export async function resolveFileUrl(url: string | null | undefined): Promise<string> {
  return resolveWith(url, await hostLocalFiles(), (m, e) => console.warn(m, e));
}

export const softDeleteStoredKey = (companyId: string, key: string) => stored.softDeleteStoredKey(backend(), companyId, key);
export const restoreStoredKey = (companyId: string, key: string) => stored.restoreStoredKey(backend(), companyId, key);

export async function deleteStoredKey(companyId: string, key: string): Promise<void> {
  const local = await hostLocalFiles();
  return stored.deleteStoredKey(backend(), companyId, key, local?.removeCopies ?? null);
}

export const setCompanyLogo = async (companyId: string, file: File) => stored.setCompanyLogo(await deps(), companyId, file);
export const removeCompanyLogo = (companyId: string) => stored.removeCompanyLogo(backend(), companyId);
export const setUserAvatar = async (userId: string, file: File) =>
  stored.setUserAvatar(await deps(), storagePublicBase(), userId, file);
export const removeUserAvatar = (userId: string) => stored.removeUserAvatar(backend(), storagePublicBase(), userId);
export const keyFromPublicUrl = (url: string | null | undefined) => keyFromUrl(url, storagePublicBase());

