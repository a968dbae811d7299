import { useCallback, useRef, useState, type ReactNode } from 'react';
import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { useReturnFocus } from './returnFocus';

/**
 * A yes/no question for destructive actions: `ask(message)` shows it and answers whether the
 * user confirmed. Render `dialog` once in the component that asks.
 */
export function useConfirm(): { dialog: ReactNode; ask: (message: string) => Promise<boolean> } {
  const [message, setMessage] = useState<string | null>(null);
  const answer = useRef<((yes: boolean) => void) | null>(null);

  const ask = useCallback(
    (text: string) =>
      new Promise<boolean>((resolve) => {
        answer.current?.(false);
        answer.current = resolve;
        setMessage(text);
      }),
    [],
  );

  const close = (yes: boolean) => {
    answer.current?.(yes);
    answer.current = null;
    setMessage(null);
  };

  const returnFocus = useReturnFocus(message !== null);

  const dialog = (
    <AlertDialog.Root open={message !== null} onOpenChange={(open) => !open && close(false)}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-[900] bg-black/40" />
        <AlertDialog.Content
          aria-describedby={undefined}
          onCloseAutoFocus={returnFocus.onCloseAutoFocus}
          className="fixed left-1/2 top-1/2 z-[901] w-[min(92vw,420px)] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-panel p-5 shadow-xl"
        >
          <AlertDialog.Title className="text-sm font-medium text-ink">{message}</AlertDialog.Title>
          <div className="mt-5 flex justify-end gap-2">
            <AlertDialog.Cancel className="rounded-xl border border-line px-3 py-1.5 text-sm text-ink hover:bg-surface">
              Cancelar
            </AlertDialog.Cancel>
            <AlertDialog.Action
              onClick={() => close(true)}
              className="rounded-xl bg-red-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-red-700"
            >
              Eliminar
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );

  return { dialog, ask };
}
