// A signed-in screen for component tests: session, permissions, cache, toasts and a router.
import type { ReactNode } from 'react';
import { render } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter, useLocation } from 'react-router-dom';
import {
  PermissionsContextProvider,
  type PermissionsContextValue,
} from '../core/permissions/PermissionsProvider';
import { SessionContextProvider, type SessionContextValue } from '../core/session/SessionProvider';
import { ToastProvider } from '../core/toast/ToastProvider';

const noop = () => {};
const none = async () => {};

export interface SignedIn {
  role?: string;
  user?: string;
  company?: string;
  profileName?: string | null;
  can?: (capability: string) => boolean;
  companyName?: string | null;
  queryClient?: QueryClient;
  path?: string;
}

/** Shows the current path, so that tests can see where a screen navigated. */
export function LocationProbe() {
  const { pathname } = useLocation();
  return <output data-testid="location">{pathname}</output>;
}

export function renderSignedIn(ui: ReactNode, options: SignedIn = {}) {
  const {
    role = 'owner',
    user = 'u1',
    company = 'c1',
    profileName = null,
    can = () => true,
    companyName = null,
    queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } }),
    path = '/',
  } = options;
  const session: SessionContextValue = {
    loading: false,
    session: null,
    user: { id: user } as SessionContextValue['user'],
    memberships: [],
    membershipsReady: true,
    activeCompanyId: company,
    profileName,
    profileAvatar: null,
    impersonatedUserId: null,
    impersonatedRoleKey: null,
    impersonationReturnCompanyId: null,
    recoveryMode: false,
    role,
    setActiveCompany: noop,
    refreshMemberships: none,
    refreshProfile: none,
    signOut: none,
    setImpersonation: noop,
    clearRecoveryMode: noop,
    enterRecoveryMode: noop,
  };
  const permissions: PermissionsContextValue = {
    loading: false,
    roleKey: role,
    roleName: null,
    rank: 0,
    isOwner: role === 'owner',
    companyName,
    companyLogo: null,
    can,
    scope: () => 'all',
    refresh: none,
  };
  const view = render(
    <QueryClientProvider client={queryClient}>
      <SessionContextProvider value={session}>
        <PermissionsContextProvider value={permissions}>
          <ToastProvider>
            <MemoryRouter initialEntries={[path]}>
              {ui}
              <LocationProbe />
            </MemoryRouter>
          </ToastProvider>
        </PermissionsContextProvider>
      </SessionContextProvider>
    </QueryClientProvider>,
  );
  return { ...view, queryClient };
}
