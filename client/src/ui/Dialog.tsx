import type { ReactNode } from 'react';
import * as RadixDialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import clsx from 'clsx';
import { useReturnFocus } from './returnFocus';

// Date pickers and menus inside the dialog draw their panels in a portal at the end of the page;
// a press or Escape there belongs to that panel, not to the dialog's outside.
const inFloatingPanel = (target: EventTarget | null) =>
  target instanceof Element && target.closest('[data-floating-ui-portal]') !== null;
const floatingPanelOpen = () => document.querySelector('[data-floating-ui-portal] [role="dialog"]') !== null;

/**
 * A centred dialog over a dimmed page: Escape or a click outside closes it (through `onClose`).
 * Not modal in Radix's sense, which would make the portalled panels of date pickers unreachable.
 */
export function Dialog({
  open,
  onClose,
  title,
  subtitle,
  headerActions,
  children,
  footer,
  wide,
}: {
  open: boolean;
  onClose: () => void;
  title: string;
  subtitle?: string;
  headerActions?: ReactNode;
  children: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
}) {
  const returnFocus = useReturnFocus(open);
  return (
    <RadixDialog.Root modal={false} open={open} onOpenChange={(next) => !next && onClose()}>
      <RadixDialog.Portal>
        <div aria-hidden className="fixed inset-0 z-40 bg-slate-900/40" />
        <RadixDialog.Content
          aria-describedby={undefined}
          aria-modal
          onCloseAutoFocus={returnFocus.onCloseAutoFocus}
          onInteractOutside={(e) => inFloatingPanel(e.target) && e.preventDefault()}
          onEscapeKeyDown={(e) => floatingPanelOpen() && e.preventDefault()}
          className={clsx(
            'fixed left-1/2 top-1/2 z-50 flex max-h-[90vh] w-[calc(100vw-2rem)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-2xl border border-line bg-panel shadow-2xl',
            wide ? 'max-w-4xl' : 'max-w-xl',
          )}
        >
          <header className="flex items-start gap-3 border-b border-line px-6 py-4">
            <div className="min-w-0 flex-1">
              <RadixDialog.Title className="text-lg font-semibold text-ink">{title}</RadixDialog.Title>
              {subtitle && <p className="mt-0.5 text-sm text-muted">{subtitle}</p>}
            </div>
            {headerActions}
            <RadixDialog.Close
              aria-label="Cerrar"
              className="rounded-lg p-1.5 text-muted hover:bg-surface hover:text-ink"
            >
              <X aria-hidden className="h-4 w-4" />
            </RadixDialog.Close>
          </header>
          <div className="min-h-0 flex-1 overflow-auto px-6 py-5">{children}</div>
          {footer && (
            <footer className="flex items-center gap-3 border-t border-line px-6 py-4">{footer}</footer>
          )}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

export const buttonClass = {
  primary:
    'inline-flex items-center justify-center gap-1.5 rounded-xl bg-brand px-4 py-2 text-sm font-medium text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50',
  secondary:
    'inline-flex items-center justify-center gap-1.5 rounded-xl border border-line bg-panel px-4 py-2 text-sm font-medium text-ink hover:bg-surface disabled:opacity-50',
  danger:
    'inline-flex items-center justify-center gap-1.5 rounded-xl bg-red-600 px-4 py-2 text-sm font-medium text-white hover:bg-red-700 disabled:opacity-50',
};
