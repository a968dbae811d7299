import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import type { Session } from '@supabase/supabase-js';
import {
  PermissionsContextProvider,
  type PermissionsContextValue,
} from '../core/permissions/PermissionsProvider';
import { SessionContextProvider, type SessionContextValue } from '../core/session/SessionProvider';
import { ThemeProvider } from '../core/theme/ThemeProvider';
import { ToastProvider } from '../core/toast/ToastProvider';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { chooseScreen, type ScreenInputs } from './chooseScreen';
import { Root, SPLASH_MS } from './Root';
import { AppRoutes } from './routes';

afterEach(() => vi.useRealTimers());

const session = (id: string) => ({ user: { id } }) as unknown as Session;
const membership = {
  company_id: 'c1',
  role: 'owner',
  companies: { id: 'c1', name: 'Estudio Norte', logo_url: null },
};

function sessionValue(over: Partial<SessionContextValue>): SessionContextValue {
  const noop = () => {};
  const none = async () => {};
  return {
    loading: true,
    session: null,
    user: null,
    memberships: [],
    membershipsReady: false,
    activeCompanyId: null,
    profileName: null,
    profileAvatar: null,
    impersonatedUserId: null,
    impersonatedRoleKey: null,
    impersonationReturnCompanyId: null,
    recoveryMode: false,
    role: null,
    setActiveCompany: noop,
    refreshMemberships: none,
    refreshProfile: none,
    signOut: none,
    setImpersonation: noop,
    clearRecoveryMode: noop,
    enterRecoveryMode: noop,
    ...over,
  };
}

const permissions: PermissionsContextValue = {
  loading: false,
  roleKey: 'owner',
  roleName: 'Propietario',
  rank: 100,
  isOwner: true,
  companyName: 'Estudio Norte',
  companyLogo: null,
  can: () => true,
  scope: () => 'all',
  refresh: async () => {},
};

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.hash}</output>;
}

function tree(value: SessionContextValue, path = '/presupuesto', body = <Root />) {
  // The main layout's frame reads cached queries and shows toasts.
  const queries = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return (
    <QueryClientProvider client={queries}>
      <ThemeProvider>
        <SessionContextProvider value={value}>
          <PermissionsContextProvider value={permissions}>
            <ToastProvider>
              <MemoryRouter initialEntries={[path]}>
                {body}
                <Where />
              </MemoryRouter>
            </ToastProvider>
          </PermissionsContextProvider>
        </SessionContextProvider>
      </ThemeProvider>
    </QueryClientProvider>
  );
}

describe('top-level screen choice', () => {
  const base: ScreenInputs = {
    splashRunning: false,
    loading: false,
    recoveryMode: false,
    hasSession: true,
    membershipCount: 1,
    membershipsReady: true,
  };
  it.each<[string, Partial<ScreenInputs>, string]>([
    [
      'splash running, whatever else',
      { splashRunning: true, recoveryMode: true, loading: true },
      'startup:startup',
    ],
    ['loading', { loading: true, recoveryMode: true }, 'startup:clean'],
    ['recovery beats the session', { recoveryMode: true }, 'new-password'],
    ['memberships not loaded yet', { membershipsReady: false }, 'startup:clean'],
    ['no active membership', { membershipCount: 0 }, 'no-workspace'],
    ['a workspace', {}, 'main'],
    ['no session', { hasSession: false, membershipCount: 0 }, 'sign-in'],
  ])('%s', (_name, over, expected) => {
    const choice = chooseScreen({ ...base, ...over });
    expect(choice.kind === 'startup' ? `startup:${choice.mode}` : choice.kind).toBe(expected);
  });
});

describe('application root', () => {
  const startup = () => screen.queryByTestId('startup-screen')?.getAttribute('data-mode') ?? null;

  it('keeps the splash for 3000 ms even when the session is back in 100 ms', async () => {
    vi.useFakeTimers();
    const view = render(tree(sessionValue({})));
    expect(startup()).toBe('startup');
    await act(() => vi.advanceTimersByTimeAsync(100));
    const ready = sessionValue({
      loading: false,
      session: session('u1'),
      memberships: [membership],
      membershipsReady: true,
      activeCompanyId: 'c1',
    });
    view.rerender(tree(ready));
    expect(startup()).toBe('startup');
    await act(() => vi.advanceTimersByTimeAsync(SPLASH_MS - 101));
    expect(startup()).toBe('startup');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(startup()).toBeNull();
    expect(screen.getByText('Módulo en construcción')).toBeInTheDocument();

    // Another account signs in: the clean screen until its memberships arrive.
    view.rerender(tree({ ...ready, session: session('u2'), membershipsReady: false }));
    expect(startup()).toBe('clean');
    expect(screen.getByTestId('startup-screen').querySelector('[aria-label="Vemra"]')).toBeNull();
    view.rerender(tree({ ...ready, session: session('u2'), memberships: [], membershipsReady: true }));
    expect(screen.getByTestId('no-workspace-screen')).toBeInTheDocument();
  });

  it('draws the logo in the variant of the theme', () => {
    localStorage.setItem('vemra-theme', 'dark');
    render(tree(sessionValue({})));
    expect(screen.getByRole('img', { name: 'Vemra' })).toHaveAttribute('data-variant', 'dark');
    localStorage.clear();
  });
});

describe('route table', () => {
  const main = sessionValue({
    loading: false,
    session: session('u1'),
    memberships: [membership],
    membershipsReady: true,
  });

  it.each([
    ['/cotizaciones', '/presupuesto'],
    ['/configuracion', '/configuracion/cuenta'],
    ['/configuracion/perfil', '/configuracion/cuenta#perfil'],
    ['/configuracion/seguridad', '/configuracion/cuenta#seguridad'],
    ['/configuracion/equipos', '/configuracion/cuenta#equipos'],
    ['/configuracion/apariencia', '/configuracion/cuenta#apariencia'],
    ['/configuracion/equipo', '/configuracion/espacio#equipo'],
    ['/admin', '/configuracion/espacio'],
    ['/admin#logo', '/configuracion/espacio#logo'],
    ['/admin/empresa', '/configuracion/espacio'],
    ['/admin/equipo', '/configuracion/espacio#equipo'],
    ['/admin/roles', '/configuracion/roles'],
    ['/admin/almacenamiento', '/configuracion/almacenamiento'],
    ['/admin/reportes', '/reportes'],
    ['/root-admin', '/root-admin/overview'],
    ['/proyectos/abc', '/proyectos/abc'],
  ])('%s ends at %s', (from, to) => {
    render(tree(main, from, <AppRoutes />));
    expect(screen.getByTestId('where')).toHaveTextContent(to);
  });

  it('draws nothing for an address that matches no route', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const view = render(tree(main, '/foo', <AppRoutes />));
    expect(view.container.querySelector('header')).toBeNull();
    expect(screen.getByTestId('where')).toHaveTextContent('/foo');
  });
});
