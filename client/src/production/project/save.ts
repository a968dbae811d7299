import { useCallback } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { backend, type Backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { useToast } from '../../core/toast/ToastProvider';
import { invalidateAfterProjectWrite, saveProjectChange } from '../projects/api';
import type { ProjectPageData } from './api';
import type { ProjectRow } from '../records';

export type ProjectChange = Partial<
  Pick<
    ProjectRow,
    | 'name'
    | 'description'
    | 'type'
    | 'status'
    | 'client_id'
    | 'budget'
    | 'start_date'
    | 'due_date'
    | 'brief'
    | 'modules_enabled'
  >
>;

/**
 * Saves changed fields of one project: the page shows them at once, then the backend is asked.
 * A refused or failed save says so and shows what is stored again, rather than "Guardado".
 */
export function useSaveProject(projectId: string, companyId: string, client: Backend = backend()) {
  const queryClient = useQueryClient();
  const { toast } = useToast();
  return useCallback(
    async (change: ProjectChange): Promise<boolean> => {
      const key = cacheKeys.proyectoDetalle(projectId);
      queryClient.setQueryData<ProjectPageData>(key, (data) =>
        data?.project ? { ...data, project: { ...data.project, ...change } } : data,
      );
      const failed = await saveProjectChange(client, projectId, change);
      if (failed) {
        toast(failed.message || 'No se pudo guardar el cambio.', 'error');
        await queryClient.invalidateQueries({ queryKey: key });
        return false;
      }
      toast('Guardado');
      // Lists elsewhere show the name, status and dates; this page keeps its own values.
      void invalidateAfterProjectWrite(queryClient, companyId);
      return true;
    },
    [client, companyId, projectId, queryClient, toast],
  );
}
