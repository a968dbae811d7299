import { useEffect, useRef } from 'react';
import { backendReachability } from './client';

/**
 * While `failed`, runs `retry` when the backend answers again, when the system reports the
 * network back, and every `everyMs` meanwhile (a backend that answers with errors is not
 * "unreachable", yet may recover).
 */
export function useRetryWhileFailed(failed: boolean, retry: () => void, everyMs = 5000) {
  const latest = useRef(retry);
  latest.current = retry;
  useEffect(() => {
    if (!failed) return;
    const reachability = backendReachability();
    const run = () => latest.current();
    const unsubscribe = reachability.subscribe(() => {
      if (reachability.reachable()) run();
    });
    const onOnline = () => {
      reachability.probeNow();
      run();
    };
    window.addEventListener('online', onOnline);
    const timer = setInterval(run, everyMs);
    return () => {
      unsubscribe();
      window.removeEventListener('online', onOnline);
      clearInterval(timer);
    };
  }, [failed, everyMs]);
}
