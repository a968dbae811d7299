import { useEffect, useState } from 'react';
import { BrowserRouter } from 'react-router-dom';
import { backendReachability } from '../core/backend/client';
import { createCachePersister, createQueryClient, followBackendReachability } from '../core/cache/cache';
import { CacheProvider } from '../core/cache/CacheProvider';
import { PermissionsProvider } from '../core/permissions/PermissionsProvider';
import { SessionProvider } from '../core/session/SessionProvider';
import { ThemeProvider } from '../core/theme/ThemeProvider';
import { ToastProvider } from '../core/toast/ToastProvider';
import { Root } from './Root';

/** The application-wide contexts, outermost first; each inner layer may use the outer ones. */
export function App({ startedAt }: { startedAt?: number }) {
  const [queryClient] = useState(createQueryClient);
  const [persister] = useState(() => createCachePersister());
  useEffect(() => followBackendReachability(queryClient, backendReachability()), [queryClient]);
  return (
    <CacheProvider client={queryClient} persister={persister}>
      <ThemeProvider>
        <SessionProvider>
          <PermissionsProvider>
            <ToastProvider>
              <BrowserRouter>
                <Root startedAt={startedAt} />
              </BrowserRouter>
            </ToastProvider>
          </PermissionsProvider>
        </SessionProvider>
      </ThemeProvider>
    </CacheProvider>
  );
}
