import { createContext, useContext, useMemo, type ReactNode } from 'react';
import type { QueryClient } from '@tanstack/react-query';
import { PersistQueryClientProvider } from '@tanstack/react-query-persist-client';
import { clearCache, persistOptionsFor, type CachePersister } from './cache';

const ClearCacheContext = createContext<() => void>(() => {});

/** Clears the cache in memory and its persisted record (sign-out, another account). */
export function useClearCache(): () => void {
  return useContext(ClearCacheContext);
}

export function CacheProvider(props: {
  client: QueryClient;
  persister: CachePersister;
  children: ReactNode;
}) {
  const { client, persister, children } = props;
  const persistOptions = useMemo(() => persistOptionsFor(persister), [persister]);
  const clear = useMemo(() => () => clearCache(client, persister), [client, persister]);
  return (
    <PersistQueryClientProvider client={client} persistOptions={persistOptions}>
      <ClearCacheContext.Provider value={clear}>{children}</ClearCacheContext.Provider>
    </PersistQueryClientProvider>
  );
}
