// The storage page's cached reads and its writes. Both lists are read whole, page by page, and a
// failed read fails the query (the page then keeps what it showed).
import { useQuery, type QueryClient } from '@tanstack/react-query';
import { backend, type Backend } from '../../core/backend/client';
import { counting, readAll } from '../../core/backend/read';
import { cacheKeys } from '../../core/cache/keys';
import { isHost, loadNativeCommands } from '../../host';
import { deleteStoredKey } from '../runtime';
import type { StorageFile, StorageProject } from './model';

const FILE_COLUMNS =
  'id, project_id, client_id, kind, r2_key, public_url, file_name, mime, size_bytes, created_at, deleted_at';

export const fetchStorageFiles = (client: Backend, company: string) =>
  readAll<StorageFile>('files', (counted) =>
    client
      .from('files')
      .select(FILE_COLUMNS, counting(counted))
      .eq('company_id', company)
      .order('created_at', { ascending: false })
      .order('id'),
  );

export const fetchStorageProjects = (client: Backend, company: string) =>
  readAll<StorageProject>('projects', (counted) =>
    client
      .from('projects')
      .select('id, name, status, type, created_at, due_date', counting(counted))
      .eq('company_id', company)
      .order('created_at')
      .order('id'),
  );

export function useStorageFiles(company: string | null, client: Backend = backend()) {
  return useQuery({
    queryKey: cacheKeys.adminStorage(company ?? undefined),
    queryFn: () => fetchStorageFiles(client, company!),
    enabled: !!company,
  });
}

export function useStorageProjects(company: string | null, client: Backend = backend()) {
  return useQuery({
    queryKey: cacheKeys.adminStorageProjects(company ?? undefined),
    queryFn: () => fetchStorageProjects(client, company!),
    enabled: !!company,
  });
}

/** What the desktop says of its disk while unanswered or after a failure. */
export const DISK_FALLBACK = { total: 536_870_912_000, free: 268_435_456_000 };

export function useLocalDiskSpace() {
  return useQuery({
    queryKey: cacheKeys.localDiskSpace(),
    queryFn: async () => {
      try {
        return await (await loadNativeCommands()).getDiskSpace();
      } catch (error) {
        console.error('No se pudo leer el espacio en disco:', error);
        return DISK_FALLBACK;
      }
    },
    enabled: isHost(),
    placeholderData: DISK_FALLBACK,
  });
}

/**
 * Deletes a project and everything of it: first each of its stored files (live or trashed, a
 * failure does not stop the rest, so that the project still goes), then the project itself with
 * its board, tasks and wall. Files the backend still finds are queued for removal there.
 */
export async function deleteProjectWithFiles(
  client: Backend,
  companyId: string,
  projectId: string,
  files: readonly StorageFile[],
  removeKey: (companyId: string, key: string) => Promise<void> = deleteStoredKey,
): Promise<void> {
  for (const f of files) {
    try {
      await removeKey(companyId, f.r2_key);
    } catch (error) {
      console.warn('no se pudo borrar el archivo del proyecto', f.r2_key, error);
    }
  }
  const { error } = await client.rpc('delete_project', { project_id: projectId });
  if (error) throw new Error(error.message);
}

export function invalidateFiles(queryClient: QueryClient, company: string) {
  return queryClient.invalidateQueries({ queryKey: cacheKeys.adminStorage(company) });
}

/** After a project went: the page's project list and every project read of the other screens. */
export function invalidateProjects(queryClient: QueryClient, company: string) {
  return Promise.all([
    queryClient.invalidateQueries({ queryKey: cacheKeys.adminStorageProjects(company) }),
    queryClient.invalidateQueries({
      predicate: (q) => typeof q.queryKey[0] === 'string' && q.queryKey[0].startsWith('proyectos'),
    }),
  ]);
}
