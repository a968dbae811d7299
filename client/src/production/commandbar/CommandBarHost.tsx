import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { CircleCheck, TriangleAlert } from 'lucide-react';
import {
  useCommandBarRegistration,
  useFrame,
  type CommandBarAnchor,
  type CommandBarHandle,
} from '../../core/frame';
import type { CreationOutcome } from './create';

// The bar and its date grammar load on demand; this part only registers it with the frame.
const loadBar = () => import('./CommandBar');
const LazyBar = lazy(loadBar);

export const NOTICE_MS = 4000;

interface Opening {
  open: boolean;
  prefill: string;
  anchor?: CommandBarAnchor;
  /** A new opening starts a fresh bar. */
  serial: number;
}

interface Notice {
  text: string;
  route?: string;
  error: boolean;
}

/** The command bar of the signed-in screens, with the notice its creations leave. */
export function CommandBarHost() {
  const [opening, setOpening] = useState<Opening>({ open: false, prefill: '', serial: 0 });
  const [notice, setNotice] = useState<Notice | null>(null);
  const creating = useRef(false);
  const navigate = useNavigate();
  const { toast } = useFrame();

  const handle = useMemo<CommandBarHandle>(
    () => ({
      open: (prefill = '', anchor) =>
        setOpening((o) => ({ open: true, prefill, anchor, serial: o.serial + 1 })),
      toggle: () =>
        setOpening((o) =>
          o.open ? { ...o, open: false } : { open: true, prefill: '', serial: o.serial + 1 },
        ),
    }),
    [],
  );
  useCommandBarRegistration(handle);

  // Fetch the bar's code once the screen is idle, so the first opening does not wait for it.
  useEffect(() => {
    const timer = setTimeout(() => void loadBar().catch(() => undefined), 1500);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  const beginCreation = useCallback(() => {
    if (creating.current) return false;
    creating.current = true;
    return true;
  }, []);
  const endCreation = useCallback(() => {
    creating.current = false;
  }, []);
  const close = useCallback(() => setOpening((o) => ({ ...o, open: false })), []);
  const onCreated = useCallback(
    (outcome: CreationOutcome) => {
      setOpening((o) => ({ ...o, open: false }));
      setNotice(
        outcome.ok
          ? { text: outcome.message, route: outcome.route, error: false }
          : { text: outcome.message, error: true },
      );
      if (outcome.ok && outcome.warning) toast(outcome.warning, 'error');
    },
    [toast],
  );

  return (
    <>
      {opening.open && (
        <Suspense fallback={null}>
          <LazyBar
            key={opening.serial}
            prefill={opening.prefill}
            anchor={opening.anchor}
            onClose={close}
            onCreated={onCreated}
            beginCreation={beginCreation}
            endCreation={endCreation}
          />
        </Suspense>
      )}
      {notice && (
        <div
          role={notice.error ? 'alert' : 'status'}
          data-testid="command-notice"
          className="fixed bottom-6 left-1/2 z-50 flex -translate-x-1/2 items-center gap-3 rounded-xl border border-line bg-panel px-4 py-2.5 text-sm text-ink shadow-lg"
        >
          {notice.error ? (
            <TriangleAlert aria-hidden className="h-4 w-4 text-danger" />
          ) : (
            <CircleCheck aria-hidden className="h-4 w-4 text-success" />
          )}
          <span>{notice.text}</span>
          {notice.route && (
            <button
              type="button"
              className="rounded-lg px-2 py-0.5 font-medium text-brand hover:bg-surface"
              onClick={() => {
                navigate(notice.route!);
                setNotice(null);
              }}
            >
              Ver
            </button>
          )}
        </div>
      )}
    </>
  );
}
