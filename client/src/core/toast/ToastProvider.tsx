import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { CircleCheck, Info, TriangleAlert, X } from 'lucide-react';
import clsx from 'clsx';

export type ToastType = 'success' | 'error' | 'info';

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
}

export const TOAST_REMOVAL_MS = 3000;

export interface ToastContextValue {
  toasts: Toast[];
  toast(message: string, type?: ToastType): void;
  dismiss(id: number): void;
}

const ToastContext = createContext<ToastContextValue | null>(null);

export function useToast(): ToastContextValue {
  const value = useContext(ToastContext);
  if (!value) throw new Error('useToast fuera de ToastProvider');
  return value;
}

const icons = { success: CircleCheck, error: TriangleAlert, info: Info };

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const lastId = useRef(0);

  const toast = useCallback((message: string, type: ToastType = 'success') => {
    // The id is the creation time; two toasts in one millisecond still get distinct ids.
    const id = Math.max(Date.now(), lastId.current + 1);
    lastId.current = id;
    setToasts((list) => [...list, { id, message, type }]);
  }, []);

  const dismiss = useCallback((id: number) => setToasts((list) => list.filter((t) => t.id !== id)), []);

  // Toasts leave one by one: the oldest goes 3000 ms after the list last changed.
  useEffect(() => {
    if (toasts.length === 0) return;
    const timer = setTimeout(() => setToasts((list) => list.slice(1)), TOAST_REMOVAL_MS);
    return () => clearTimeout(timer);
  }, [toasts]);

  const value = useMemo(() => ({ toasts, toast, dismiss }), [toasts, toast, dismiss]);
  const view = (t: Toast) => <ToastView key={t.id} toast={t} onDismiss={dismiss} />;
  const errors = toasts.filter((t) => t.type === 'error');
  const notices = toasts.filter((t) => t.type !== 'error');
  return (
    <ToastContext.Provider value={value}>
      {children}
      <div className="pointer-events-none fixed inset-x-0 top-4 z-[9999] flex flex-col items-center gap-2">
        {errors.map(view)}
        {/* Always in the page: a screen reader announces what later appears in a polite region
            it already knows, not one that arrives with its text. Errors interrupt (role alert). */}
        <div role="status" aria-live="polite" className="flex flex-col items-center gap-2">
          {notices.map(view)}
        </div>
      </div>
    </ToastContext.Provider>
  );
}

function ToastView({ toast: t, onDismiss }: { toast: Toast; onDismiss(id: number): void }) {
  const Icon = icons[t.type];
  return (
    <div
      role={t.type === 'error' ? 'alert' : undefined}
      data-toast={t.type}
      className="pointer-events-auto flex max-w-md items-center gap-2 rounded-xl border border-line bg-panel px-4 py-2.5 text-sm text-ink shadow-lg"
    >
      <Icon
        aria-hidden
        className={clsx(
          'h-4 w-4 shrink-0',
          t.type === 'success' && 'text-success',
          t.type === 'error' && 'text-danger',
          t.type === 'info' && 'text-brand',
        )}
      />
      <span className="flex-1">{t.message}</span>
      <button
        type="button"
        aria-label="Cerrar"
        onClick={() => onDismiss(t.id)}
        className="rounded p-0.5 text-muted hover:text-ink"
      >
        <X aria-hidden className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}
