import { useState } from 'react';
import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { useQueryClient } from '@tanstack/react-query';
import { backend, type Backend } from '../../core/backend/client';
import { useToast } from '../../core/toast/ToastProvider';
import { deleteProject, invalidateAfterProjectWrite } from './api';
import { buttonClass, useReturnFocus } from '../../ui';

/**
 * Asks before deleting a project (with its board, phases and files); the lists change only once
 * the backend has deleted it, and a refusal is reported.
 */
export function DeleteProjectDialog({
  companyId,
  project,
  onClose,
  onDeleted,
  client = backend(),
}: {
  companyId: string;
  project: { id: string; name: string };
  onClose: () => void;
  onDeleted?: () => void;
  client?: Backend;
}) {
  const queryClient = useQueryClient();
  const { toast } = useToast();
  const [busy, setBusy] = useState(false);
  const returnFocus = useReturnFocus(true);

  const confirm = async () => {
    setBusy(true);
    const failed = await deleteProject(client, project.id);
    setBusy(false);
    if (failed) toast(failed.message ?? 'No se pudo eliminar el proyecto.', 'error');
    // Either way the lists show what is stored now.
    void invalidateAfterProjectWrite(queryClient, companyId, project.id);
    onClose();
    if (!failed) onDeleted?.();
  };

  return (
    <AlertDialog.Root open onOpenChange={(open) => !open && !busy && onClose()}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-40 bg-slate-900/40" />
        <AlertDialog.Content
          aria-describedby={undefined}
          onCloseAutoFocus={returnFocus.onCloseAutoFocus}
          className="fixed left-1/2 top-1/2 z-50 w-[calc(100vw-2rem)] max-w-md -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-panel p-6 shadow-2xl"
        >
          <AlertDialog.Title className="text-base font-semibold text-ink">
            ¿Eliminar "{project.name}"?
          </AlertDialog.Title>
          <div className="mt-6 flex justify-end gap-3">
            <AlertDialog.Cancel className={buttonClass.secondary} disabled={busy}>
              Cancelar
            </AlertDialog.Cancel>
            <button
              type="button"
              className={buttonClass.danger}
              disabled={busy}
              onClick={() => void confirm()}
            >
              Eliminar
            </button>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
