// Revealed passwords: in this hook's state only (never the query cache, storage or a log), one
// backend call per reveal, none to hide, and all of them dropped when the client changes or the
// card goes away.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

export type Reveal = (accountId: string) => Promise<{ value: string | null } | { failed: true }>;

type Shown = Record<string, string>;

export function useRevealed(clientId: string, reveal: Reveal, onFailure: () => void) {
  // Held with the client they belong to: another client's passwords never show, and are gone.
  const [state, setState] = useState<{ client: string; shown: Shown }>({ client: clientId, shown: {} });
  const revealed = useMemo(() => (state.client === clientId ? state.shown : {}), [state, clientId]);
  const current = useRef(clientId);
  current.current = clientId;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const update = useCallback(
    (client: string, change: (shown: Shown) => Shown) =>
      setState((s) => ({ client, shown: change(s.client === client ? s.shown : {}) })),
    [],
  );

  const forget = useCallback(
    (accountId: string) => update(clientId, ({ [accountId]: _, ...rest }) => rest),
    [clientId, update],
  );

  const toggle = useCallback(
    async (accountId: string) => {
      if (accountId in revealed) {
        forget(accountId);
        return;
      }
      const asked = clientId;
      const answer = await reveal(accountId);
      // An answer for a card that went away or moved to another client is dropped.
      if (!mounted.current || current.current !== asked) return;
      if ('failed' in answer) {
        onFailure();
        return;
      }
      update(asked, (shown) => ({ ...shown, [accountId]: answer.value ?? '' }));
    },
    [revealed, clientId, reveal, onFailure, forget, update],
  );

  return { revealed, toggle, forget };
}
