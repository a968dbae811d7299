import { useState } from 'react';
import { BrowserRouter } from 'react-router-dom';
import { createCachePersister, createQueryClient } from '../core/cache/cache';
import { CacheProvider } from '../core/cache/CacheProvider';
import { PermissionsProvider } from '../core/permissions/PermissionsProvider';
import { SessionProvider } from '../core/session/SessionProvider';
import { ThemeProvider } from '../core/theme/ThemeProvider';
import { ToastProvider } from '../core/toast/ToastProvider';
import { Root } from './Root';

/** The application-wide contexts, outermost first; each inner layer may use the outer ones. */
export function App() {
  const [queryClient] = useState(createQueryClient);
  const [persister] = useState(() => createCachePersister());
  return (
    <CacheProvider client={queryClient} persister={persister}>
      <ThemeProvider>
        <SessionProvider>
          <PermissionsProvider>
            <ToastProvider>
              <BrowserRouter>
                <Root />
              </BrowserRouter>
            </ToastProvider>
          </PermissionsProvider>
        </SessionProvider>
      </ThemeProvider>
    </CacheProvider>
  );
}
