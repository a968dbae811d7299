// The upload pipeline: validate, shrink, sign, send, record, keep a local copy. Each step that
// fails ends the upload with an error whose message is the text to show.
import { FunctionsHttpError } from '@supabase/supabase-js';
import type { Backend } from '../core/backend/client';
import { compressImage, errorText, type CompressOptions, type CompressStages } from './compress';
import { localCopyPath } from './paths';
import { validateUploadFile } from './validation';

export interface UploadOptions {
  file: File;
  folder: string;
  scope?: 'company' | 'user';
  companyId?: string | null;
  projectId?: string | null;
  taskId?: string | null;
  clientId?: string | null;
  kind?: string;
  compress?: false | CompressOptions;
}

export interface UploadResult {
  id: string;
  key: string;
  publicUrl: string;
  rawUrl: string;
}

/** The host's file services a local copy needs. */
export interface LocalWriter {
  createDir(path: string): Promise<void>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
}

export interface UploadDeps {
  client: Backend;
  compression: CompressStages;
  /** Present on the desktop only. */
  local?: LocalWriter | null;
  fetch?: typeof fetch;
  log?: (message: string, detail?: unknown) => void;
}

export const PUT_FAILED = 'No se pudo subir el archivo a R2.';

/** The text of a failed edge-function call: the answer's own `error` when it has one. */
export async function functionErrorText(error: unknown): Promise<string> {
  if (error instanceof FunctionsHttpError) {
    try {
      const body: unknown = await (error.context as Response).clone().json();
      const text = body && typeof body === 'object' ? (body as { error?: unknown }).error : null;
      if (typeof text === 'string' && text) return text;
    } catch {
      // not JSON: the library's own text below
    }
  }
  return errorText(error);
}

/** Calls an edge function; a failed call or an `error` in its answer throws that text. */
export async function callFunction<T>(client: Backend, name: string, body: Record<string, unknown>): Promise<T> {
  const { data: current } = await client.auth.getSession();
  const token = current.session?.access_token;
  const { data, error } = await client.functions.invoke(name, {
    body,
    headers: token ? { Authorization: `Bearer ${token}` } : {},
  });
  if (error) throw new Error(await functionErrorText(error));
  const refused = data && typeof data === 'object' ? (data as { error?: unknown }).error : null;
  if (typeof refused === 'string' && refused) throw new Error(refused);
  return data as T;
}

/** Writes the file as the user chose it beside its key; failures are only logged. */
export async function saveOriginalLocally(
  key: string,
  file: File,
  local: LocalWriter | null | undefined,
  log: (message: string, detail?: unknown) => void = console.warn,
): Promise<void> {
  if (!local) return;
  try {
    const path = localCopyPath(key, file.name);
    if (!path) throw new Error(`clave no válida: ${key}`);
    const folder = path.slice(0, path.lastIndexOf('/'));
    if (folder) await local.createDir(folder);
    await local.writeFile(path, new Uint8Array(await file.arrayBuffer()));
  } catch (error) {
    log('no se pudo guardar la copia local', error);
  }
}

export async function uploadImage(options: UploadOptions, deps: UploadDeps): Promise<UploadResult> {
  const log = deps.log ?? console.info;
  const scope = options.scope === 'user' ? 'user' : 'company';
  const original = options.file;
  const refused = validateUploadFile(original);
  if (refused) throw new Error(refused);

  const stored = options.compress === false ? original : await compressImage(original, options.compress ?? {}, deps.compression);

  const body =
    scope === 'user'
      ? { scope: 'user', fileName: stored.name, folder: options.folder }
      : { companyId: options.companyId, fileName: stored.name, folder: options.folder };
  const signed = await callFunction<{ uploadUrl: string; key: string; publicUrl: string }>(
    deps.client,
    'r2-sign-upload',
    body,
  );

  const put = await (deps.fetch ?? fetch)(signed.uploadUrl, {
    method: 'PUT',
    body: stored,
    headers: { 'Content-Type': stored.type || 'application/octet-stream' },
  }).catch(() => null);
  if (!put?.ok) throw new Error(PUT_FAILED);
  log('archivo subido', { key: signed.key, size: stored.size, type: stored.type });

  let id = '';
  if (scope === 'company' && options.companyId) {
    const { data, error } = await deps.client
      .from('files')
      .insert({
        company_id: options.companyId,
        project_id: options.projectId ?? null,
        task_id: options.taskId ?? null,
        client_id: options.clientId ?? null,
        kind: options.kind ?? 'file',
        r2_key: signed.key,
        public_url: signed.publicUrl,
        file_name: original.name,
        mime: stored.type || null,
        size_bytes: stored.size,
      })
      .select('id')
      .single();
    if (error) throw new Error(error.message);
    id = (data as { id: string }).id;
  }

  void saveOriginalLocally(signed.key, original, deps.local, deps.log ?? console.warn);
  return { id, key: signed.key, publicUrl: signed.publicUrl, rawUrl: signed.publicUrl };
}
