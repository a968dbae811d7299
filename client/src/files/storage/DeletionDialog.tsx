import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { TriangleAlert } from 'lucide-react';
import { buttonClass } from '../../ui';
import { deletionTexts, type Deletion } from './model';

/** Asks before a permanent deletion; both buttons wait while an action runs. */
export function DeletionDialog({
  deletion,
  busy,
  onCancel,
  onConfirm,
}: {
  deletion: Deletion | null;
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const texts = deletion ? deletionTexts(deletion) : null;
  return (
    <AlertDialog.Root open={!!texts} onOpenChange={(open) => !open && !busy && onCancel()}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-40 bg-slate-900/40" />
        {texts && (
          <AlertDialog.Content className="fixed left-1/2 top-1/2 z-50 w-[calc(100vw-2rem)] max-w-md -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-panel p-6 shadow-2xl">
            <div className="flex items-start gap-3">
              <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-red-100 text-red-600 dark:bg-red-950 dark:text-red-400">
                <TriangleAlert aria-hidden className="h-5 w-5" />
              </span>
              <div className="min-w-0">
                <AlertDialog.Title className="text-base font-semibold text-ink">{texts.title}</AlertDialog.Title>
                <AlertDialog.Description className="mt-2 text-sm text-ink">
                  {texts.body.map((p, i) => (typeof p === 'string' ? <span key={i}>{p}</span> : <strong key={i}>{p.bold}</strong>))}
                </AlertDialog.Description>
                <p className="mt-2 text-sm font-medium text-red-600 dark:text-red-400">
                  Esta acción es permanente y no se puede deshacer.
                </p>
              </div>
            </div>
            <div className="mt-6 flex justify-end gap-3">
              <AlertDialog.Cancel className={buttonClass.secondary} disabled={busy}>
                Cancelar
              </AlertDialog.Cancel>
              <button type="button" className={buttonClass.danger} disabled={busy} onClick={onConfirm}>
                {texts.confirm}
              </button>
            </div>
          </AlertDialog.Content>
        )}
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
