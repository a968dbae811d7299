import { useSyncExternalStore } from 'react';
import { backendReachability } from '../backend/client';

function subscribe(change: () => void): () => void {
  window.addEventListener('online', change);
  window.addEventListener('offline', change);
  const unsubscribe = backendReachability().subscribe(change);
  return () => {
    window.removeEventListener('online', change);
    window.removeEventListener('offline', change);
    unsubscribe();
  };
}

/**
 * Whether the interface is connected: the operating system reports a network and the backend
 * answers (a backend out of reach is offline too, for the person as for the cache).
 */
export function useOnline(): boolean {
  return useSyncExternalStore(
    subscribe,
    () => navigator.onLine && backendReachability().reachable(),
    () => true,
  );
}
