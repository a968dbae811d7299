// Trash, restore and permanent deletion of stored files, and the replacement of the workspace
// logo and the user's photo. Older pictures are removed only after the record points at the
// new one: a refused or failed update keeps the previous picture and fails the operation.
import type { Backend } from '../core/backend/client';
import { callFunction, uploadImage, type UploadDeps } from './upload';
import { keyFromPublicUrl } from './paths';

/** Removes the local copies named after a key (desktop only). */
export type RemoveCopies = (key: string) => Promise<void>;

async function setTrashed(client: Backend, companyId: string, key: string, at: string | null): Promise<void> {
  const { error } = await client
    .from('files')
    .update({ deleted_at: at })
    .eq('company_id', companyId)
    .eq('r2_key', key);
  if (error) throw new Error(error.message);
}

export const softDeleteStoredKey = (client: Backend, companyId: string, key: string) =>
  setTrashed(client, companyId, key, new Date().toISOString());

export const restoreStoredKey = (client: Backend, companyId: string, key: string) =>
  setTrashed(client, companyId, key, null);

/** Deletes the object and its row for good; on the desktop its local copies too. */
export async function deleteStoredKey(
  client: Backend,
  companyId: string,
  key: string,
  removeCopies?: RemoveCopies | null,
): Promise<void> {
  await callFunction(client, 'r2-delete', { companyId, key });
  if (removeCopies) await removeCopies(key).catch((e: unknown) => console.warn('no se pudo borrar la copia local', e));
}

async function logoKeys(client: Backend, companyId: string): Promise<string[]> {
  const { data, error } = await client.from('files').select('r2_key').eq('company_id', companyId).eq('kind', 'logo');
  if (error) throw new Error(error.message);
  return (data as { r2_key: string }[]).map((r) => r.r2_key);
}

/** Runs an update that must change exactly the one row it names. */
async function updateOne(client: Backend, table: string, id: string, fields: Record<string, unknown>) {
  const { data, error } = await client.from(table).update(fields).eq('id', id).select('id');
  if (error) throw new Error(error.message);
  if (!data || data.length === 0) throw new Error('No se pudo guardar el cambio.');
}

const ignore = async (work: () => Promise<unknown>) => {
  try {
    await work();
  } catch (error) {
    console.warn('no se pudo borrar el archivo anterior', error);
  }
};

export async function setCompanyLogo(deps: UploadDeps, companyId: string, file: File): Promise<string> {
  const older = await logoKeys(deps.client, companyId);
  const up = await uploadImage(
    { file, folder: 'system', companyId, kind: 'logo', compress: { maxDim: 512, quality: 0.85 } },
    deps,
  );
  await updateOne(deps.client, 'companies', companyId, { logo_url: up.publicUrl });
  for (const key of older.filter((k) => k !== up.key)) await ignore(() => deleteStoredKey(deps.client, companyId, key));
  return up.publicUrl;
}

export async function removeCompanyLogo(client: Backend, companyId: string): Promise<void> {
  const keys = await logoKeys(client, companyId);
  await updateOne(client, 'companies', companyId, { logo_url: null });
  for (const key of keys) await ignore(() => deleteStoredKey(client, companyId, key));
}

async function oldAvatar(client: Backend, userId: string): Promise<string | null> {
  const { data, error } = await client.from('profiles').select('avatar_url').eq('id', userId).maybeSingle();
  if (error) throw new Error(error.message);
  return (data as { avatar_url: string | null } | null)?.avatar_url ?? null;
}

async function deleteAvatar(client: Backend, url: string | null, publicBase: string) {
  const key = keyFromPublicUrl(url, publicBase);
  if (key) await ignore(() => callFunction(client, 'r2-delete', { key }));
}

export async function setUserAvatar(deps: UploadDeps, publicBase: string, userId: string, file: File): Promise<string> {
  const up = await uploadImage(
    { file, folder: 'avatar', scope: 'user', compress: { maxDim: 512, quality: 0.85 } },
    deps,
  );
  const old = await oldAvatar(deps.client, userId);
  await updateOne(deps.client, 'profiles', userId, { avatar_url: up.publicUrl });
  if (old && old !== up.publicUrl) await deleteAvatar(deps.client, old, publicBase);
  return up.publicUrl;
}

export async function removeUserAvatar(client: Backend, publicBase: string, userId: string): Promise<void> {
  const old = await oldAvatar(client, userId);
  await updateOne(client, 'profiles', userId, { avatar_url: null });
  await deleteAvatar(client, old, publicBase);
}
