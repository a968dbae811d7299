import { QueryClient, defaultShouldDehydrateQuery, onlineManager, type Query } from '@tanstack/react-query';
import type { PersistedClient, Persister } from '@tanstack/react-query-persist-client';
import type { Reachability } from '../backend/reachability';
import { isPersistedKey } from './keys';

export const CACHE_STORAGE_KEY = 'vemra-rq-cache';
export const CACHE_BUSTER = 'v1';
export const CACHE_MAX_AGE_MS = 24 * 60 * 60 * 1000;
export const CACHE_SAVE_THROTTLE_MS = 1000;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 5 * 60 * 1000,
        gcTime: CACHE_MAX_AGE_MS,
        refetchOnWindowFocus: false,
        refetchOnReconnect: true,
        retry: 1,
        retryDelay: 1000,
      },
    },
  });
}

export interface CachePersister extends Persister {
  /** Drops a save that is waiting for its throttle timer. */
  cancelPendingSave(): void;
}

function localStorageOrNull(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/**
 * Keeps the cache in one local-storage record. Saves are throttled: the first change starts the
 * timer, later changes only replace what will be written when it fires. A failed write (a full
 * storage) is dropped; the next change tries again.
 */
export function createCachePersister(
  storage: Storage | null = localStorageOrNull(),
  key = CACHE_STORAGE_KEY,
): CachePersister {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let latest: PersistedClient | null = null;

  const cancelPendingSave = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    latest = null;
  };

  return {
    persistClient(client) {
      latest = client;
      if (timer !== null) return;
      timer = setTimeout(() => {
        timer = null;
        const record = latest;
        latest = null;
        if (!record || !storage) return;
        try {
          storage.setItem(key, JSON.stringify({ ...record, timestamp: Date.now() }));
        } catch {
          // Storage full or unavailable: this save is lost, the next change writes again.
        }
      }, CACHE_SAVE_THROTTLE_MS);
    },
    restoreClient() {
      const raw = storage?.getItem(key);
      if (!raw) return undefined;
      const record = JSON.parse(raw) as unknown;
      // A record of the wrong shape is treated like an unreadable one: the caller removes it.
      const state = (record as PersistedClient | null)?.clientState as unknown;
      if (
        typeof record !== 'object' ||
        record === null ||
        typeof state !== 'object' ||
        state === null ||
        !Array.isArray((state as { queries?: unknown }).queries)
      ) {
        throw new Error('vemra-rq-cache: registro con forma inesperada');
      }
      return record as PersistedClient;
    },
    removeClient() {
      cancelPendingSave();
      try {
        storage?.removeItem(key);
      } catch {
        // Nothing stored that could be read back.
      }
    },
    cancelPendingSave,
  };
}

// While someone else's view of the application is shown, nothing read is written to the record.
let persistencePaused = false;

export function pauseCachePersistence(paused: boolean): void {
  persistencePaused = paused;
}

export function shouldPersistQuery(query: Query): boolean {
  return !persistencePaused && defaultShouldDehydrateQuery(query) && isPersistedKey(query.queryKey);
}

export const persistOptionsFor = (persister: CachePersister) => ({
  persister,
  maxAge: CACHE_MAX_AGE_MS,
  buster: CACHE_BUSTER,
  dehydrateOptions: { shouldDehydrateQuery: shouldPersistQuery },
});

/** Forgets every cached result, in memory and on disk: used whenever the account changes. */
export function clearCache(queryClient: QueryClient, persister: CachePersister): void {
  queryClient.clear();
  persister.removeClient();
}

/**
 * Whose data the persisted cache holds. A session can change while the app is closed (a sign-in
 * link opened in the browser replaces the stored one), so at start the restored cache is kept
 * only when it belongs to the account that is signed in now.
 */
export const CACHE_OWNER_KEY = 'vemra-rq-cache-user';

export function readCacheOwner(): string | null {
  try {
    return window.localStorage.getItem(CACHE_OWNER_KEY);
  } catch {
    return null;
  }
}

export function writeCacheOwner(userId: string | null): void {
  try {
    if (userId) window.localStorage.setItem(CACHE_OWNER_KEY, userId);
    else window.localStorage.removeItem(CACHE_OWNER_KEY);
  } catch {
    // Without storage nothing is persisted either.
  }
}

/**
 * Cached queries count as online while the system reports a network and the backend answers.
 * When both hold again after a time without, every cached result counts as stale and the shown
 * screens read again: what others changed meanwhile, and results restored at a start without
 * the backend, however young, may be out of date.
 */
export function followBackendReachability(queryClient: QueryClient, reachability: Reachability): () => void {
  let wasOnline = navigator.onLine && reachability.reachable();
  onlineManager.setEventListener((setOnline) => {
    const update = () => {
      const online = navigator.onLine && reachability.reachable();
      setOnline(online);
      if (online && !wasOnline) void queryClient.invalidateQueries();
      wasOnline = online;
    };
    window.addEventListener('online', update);
    window.addEventListener('offline', update);
    const unsubscribe = reachability.subscribe(update);
    return () => {
      window.removeEventListener('online', update);
      window.removeEventListener('offline', update);
      unsubscribe();
    };
  });
  return () => onlineManager.setEventListener(() => undefined);
}
