import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useNavigate } from 'react-router-dom';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import type { Session, User } from '@supabase/supabase-js';
import { useEffect, useState } from 'react';
import { cacheKeys } from '../cache/keys';
import { PermissionsContextProvider, type PermissionsContextValue } from '../permissions/PermissionsProvider';
import { SessionContextProvider, type SessionContextValue } from '../session/SessionProvider';
import type { Membership } from '../session/model';
import { ThemeProvider } from '../theme/ThemeProvider';
import { ToastProvider } from '../toast/ToastProvider';
import { Frame } from './Frame';
import { FocusPortal, useBreadcrumbLabel, useBreadcrumbLeaf, useFrame, usePageHeader } from './pageHeader';
import type { SidebarSummary } from './sidebarSummary';

vi.mock('../config', async (original) => {
  const actual = await original<typeof import('../config')>();
  return { ...actual, config: () => ({ ...actual.config(), platformAdminId: 'root-1' }) };
});

const user = { id: 'u1', email: 'ana@estudio.test', user_metadata: {} } as unknown as User;
const workspace = (id: string, name: string, role = 'owner'): Membership => ({
  company_id: id,
  role,
  companies: { id, name, logo_url: null },
});

function sessionValue(over: Partial<SessionContextValue> = {}): SessionContextValue {
  const none = async () => {};
  return {
    loading: false,
    session: { user } as unknown as Session,
    user,
    memberships: [workspace('c1', 'Estudio Norte')],
    membershipsReady: true,
    activeCompanyId: 'c1',
    profileName: 'Ana Ruiz',
    profileAvatar: null,
    impersonatedUserId: null,
    impersonatedRoleKey: null,
    impersonationReturnCompanyId: null,
    recoveryMode: false,
    role: 'owner',
    setActiveCompany: vi.fn(),
    refreshMemberships: none,
    refreshProfile: none,
    signOut: none,
    setImpersonation: vi.fn(),
    clearRecoveryMode: () => {},
    enterRecoveryMode: () => {},
    ...over,
  };
}

function permissionsValue(granted: string[] | 'all'): PermissionsContextValue {
  return {
    loading: false,
    roleKey: granted === 'all' ? 'owner' : 'member',
    roleName: granted === 'all' ? 'Propietario' : 'Miembro',
    rank: granted === 'all' ? 100 : 50,
    isOwner: granted === 'all',
    companyName: 'Estudio Norte',
    companyLogo: null,
    can: (key) => granted === 'all' || granted.includes(key),
    scope: () => 'all',
    refresh: async () => {},
  };
}

const summary: SidebarSummary = {
  activeProjects: Array.from({ length: 9 }, (_, i) => ({ id: `p${i}`, name: `Proyecto ${i}` })),
  activeProjectsCount: 9,
  pendingTasks: 2,
  totalTasks: 3,
  activeClients: [{ id: 'k1', name: 'Cliente Uno', needsAction: true }],
  clientsNeedingAction: 1,
};

function Page() {
  const frame = useFrame();
  const navigate = useNavigate();
  const [typed, setTyped] = useState('');
  usePageHeader({ title: 'Proyecto Verano', subtitle: 'Campaña' });
  useBreadcrumbLabel('Proyecto Verano');
  useBreadcrumbLeaf('Muro');
  return (
    <div>
      <input aria-label="estado de la página" value={typed} onChange={(e) => setTyped(e.target.value)} />
      <button type="button" onClick={() => frame.enterFocus('Proyecto Verano', 'Muro')}>
        enfocar
      </button>
      <button type="button" onClick={() => frame.openCommandBar('/tarea ')}>
        barra
      </button>
      <button type="button" onClick={() => navigate('/')}>
        inicio
      </button>
      <FocusPortal>
        <p>lienzo</p>
      </FocusPortal>
    </div>
  );
}

const commandBarToggled = vi.fn();

function CommandBarStub({ onOpen }: { onOpen(prefill?: string): void }) {
  const { registerCommandBar } = useFrame();
  useEffect(
    () => registerCommandBar({ open: onOpen, toggle: commandBarToggled }),
    [registerCommandBar, onOpen],
  );
  return null;
}

const commandBarOpened = vi.fn();

function CommandBarPage() {
  const { openCommandBar } = useFrame();
  const [registered, setRegistered] = useState(false);
  return (
    <>
      <button type="button" onClick={() => openCommandBar('/tarea ')}>
        barra
      </button>
      <button type="button" onClick={() => setRegistered(true)}>
        registrar
      </button>
      {registered && <CommandBarStub onOpen={commandBarOpened} />}
    </>
  );
}

function renderFrame({ session = sessionValue(), granted = 'all' as string[] | 'all', path = '/' } = {}) {
  const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
  client.setQueryData(cacheKeys.sidebar('c1'), summary);
  client.setQueryData(
    cacheKeys.adminRoles('c1'),
    [
      ['r0', 'owner', 'Propietario', 100],
      ['r1', 'admin', 'Administrador', 80],
      ['r2', 'member', 'Miembro', 50],
    ].map(([id, key, name, rank]) => ({ id, key, name, rank, company_id: 'c1' })),
  );
  return render(
    <QueryClientProvider client={client}>
      <ThemeProvider>
        <SessionContextProvider value={session}>
          <PermissionsContextProvider value={permissionsValue(granted)}>
            <ToastProvider>
              <MemoryRouter initialEntries={[path]}>
                <Routes>
                  <Route path="/" element={<Frame />}>
                    <Route index element={<p>inicio</p>} />
                    <Route path="proyectos" element={<p>proyectos</p>} />
                    <Route path="proyectos/:id" element={<Page />} />
                    <Route path="barra" element={<CommandBarPage />} />
                    <Route path="*" element={<p>otra</p>} />
                  </Route>
                </Routes>
              </MemoryRouter>
            </ToastProvider>
          </PermissionsContextProvider>
        </SessionContextProvider>
      </ThemeProvider>
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

const nav = () => within(screen.getByRole('navigation', { name: 'Navegación' }));

describe('side bar', () => {
  it('hides Dashboard and Notas from a role without dashboard.view', () => {
    renderFrame({ granted: ['projects.view', 'clients.view', 'tasks.view'] });
    expect(nav().queryByText('Dashboard')).toBeNull();
    expect(nav().queryByText('Notas')).toBeNull();
    expect(nav().getByText('Proyectos')).toBeInTheDocument();
    expect(nav().queryByText('Reportes')).toBeNull();
  });

  it('unfolds one section at a time, with the first eight items and "Ver todos"', async () => {
    const ui = userEvent.setup();
    renderFrame();
    await ui.click(nav().getByText('Proyectos'));
    expect(screen.getByText('proyectos')).toBeInTheDocument(); // navigated too
    expect(nav().getAllByRole('link', { name: /^Proyecto \d$/ })).toHaveLength(8);
    expect(nav().getByRole('link', { name: 'Ver todos' })).toHaveAttribute('href', '/proyectos');
    // The clients' arrow unfolds them without navigating and folds the projects.
    const arrows = nav().getAllByRole('button', { name: 'Desplegar' });
    await ui.click(arrows[arrows.length - 1]);
    expect(nav().queryByRole('link', { name: 'Proyecto 0' })).toBeNull();
    expect(nav().getByRole('link', { name: 'Cliente Uno' })).toHaveAttribute('href', '/clientes/k1');
    expect(screen.getByText('proyectos')).toBeInTheDocument();
  });

  it('collapses to a remembered rail with the red dot on clients', async () => {
    const ui = userEvent.setup();
    const first = renderFrame();
    await ui.click(screen.getByRole('button', { name: 'Colapsar menú' }));
    expect(localStorage.getItem('vemra-sidebar-collapsed')).toBe('1');
    expect(screen.getByTestId('sidebar')).toHaveAttribute('data-rail');
    first.unmount();
    renderFrame();
    expect(screen.getByTestId('sidebar')).toHaveAttribute('data-rail');
    expect(screen.getByRole('link', { name: 'Clientes' }).querySelector('[data-dot]')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Buscar o crear (⌘K)' })).toBeInTheDocument();
    await ui.click(screen.getAllByRole('button', { name: 'Expandir menú' })[0]);
    expect(localStorage.getItem('vemra-sidebar-collapsed')).toBe('0');
  });
});

describe('platform section and host window', () => {
  it('shows the platform entries only to the configured administrator', async () => {
    const ui = userEvent.setup();
    const first = renderFrame();
    expect(nav().queryByText('Plataforma')).toBeNull();
    first.unmount();
    const admin = { ...user, id: 'root-1' } as unknown as User;
    renderFrame({ session: sessionValue({ user: admin }), path: '/root-admin/users' });
    const entry = nav().getByRole('link', { name: 'Plataforma' });
    expect(entry).toHaveAttribute('aria-current', 'page');
    await ui.click(entry);
    expect(
      nav()
        .getAllByRole('link')
        .map((a) => a.textContent),
    ).toEqual(expect.arrayContaining(['Vista General', 'Espacios', 'Usuarios', 'Logs de Sistema']));
  });

  it('in the host, a collapsed side bar hides, slides in from the edge, and the header drags the window', () => {
    const invoke = vi.fn(async () => null);
    Object.assign(window, { __VEMRA_HOST__: { invoke, listen: () => () => {} } });
    try {
      localStorage.setItem('vemra-sidebar-collapsed', '1');
      renderFrame();
      const overlay = screen.getByTestId('sidebar').parentElement!;
      expect(overlay).toHaveClass('-translate-x-full');
      fireEvent.mouseEnter(screen.getByTestId('sidebar-edge'));
      expect(overlay).toHaveClass('translate-x-0');
      fireEvent.mouseLeave(overlay);
      expect(overlay).toHaveClass('-translate-x-full');

      const header = screen.getByRole('button', { name: 'Expandir menú' }).closest('header')!;
      fireEvent.mouseDown(header, { button: 0, detail: 1 });
      expect(invoke).toHaveBeenLastCalledWith('plugin:window|start_dragging');
      fireEvent.mouseDown(header, { button: 0, detail: 2 });
      expect(invoke).toHaveBeenLastCalledWith('plugin:window|internal_toggle_maximize');
      invoke.mockClear();
      fireEvent.mouseDown(screen.getByTestId('workspace-menu'), { button: 0, detail: 1 });
      expect(invoke).not.toHaveBeenCalled();
    } finally {
      delete (window as { __VEMRA_HOST__?: unknown }).__VEMRA_HOST__;
    }
  });
});

describe('workspace menu', () => {
  const openMenu = async (ui: ReturnType<typeof userEvent.setup>) => {
    await ui.click(screen.getByTestId('workspace-menu'));
    return within(await screen.findByRole('menu'));
  };

  it.each([
    ['one membership', false, sessionValue()],
    [
      'two memberships',
      true,
      sessionValue({
        memberships: [workspace('c1', 'Estudio Norte'), workspace('c2', 'Taller Sur', 'member')],
      }),
    ],
    [
      'impersonating',
      false,
      sessionValue({
        memberships: [workspace('c1', 'Estudio Norte'), workspace('c2', 'Taller Sur')],
        impersonatedUserId: 'u9',
      }),
    ],
  ])('with %s shows "Tus espacios": %s', async (_name, shown, session) => {
    const ui = userEvent.setup();
    renderFrame({ session });
    const menu = await openMenu(ui);
    expect(menu.queryByText('Tus espacios') !== null).toBe(shown);
    if (shown) {
      await ui.click(menu.getByText('Taller Sur'));
      expect(session.setActiveCompany).toHaveBeenCalledWith('c2');
    }
  });

  it('offers invitation and administration only with their capabilities', async () => {
    const ui = userEvent.setup();
    renderFrame({ granted: ['members.view'] });
    const menu = await openMenu(ui);
    expect(menu.queryByText('Invitar al equipo')).toBeNull();
    expect(menu.getByText('Administrador de espacio')).toBeInTheDocument();
    expect(menu.getByText('Ir a configuración')).toBeInTheDocument();
  });

  it('switches the theme and remembers it', async () => {
    const ui = userEvent.setup();
    renderFrame();
    const menu = await openMenu(ui);
    await ui.click(menu.getByRole('button', { name: 'Oscuro' }));
    expect(localStorage.getItem('vemra-theme')).toBe('dark');
    expect(document.documentElement).toHaveClass('dark');
  });

  it('opens the invitation panel', async () => {
    const ui = userEvent.setup();
    renderFrame();
    const menu = await openMenu(ui);
    await ui.click(menu.getByText('Invitar al equipo'));
    const panel = await screen.findByRole('dialog', { name: 'Invitar al equipo' });
    expect(within(panel).getByRole('textbox', { name: 'Correo electrónico' })).toHaveFocus();
    const role = within(panel).getByRole('combobox', { name: 'Rol inicial' });
    expect(
      within(role)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Administrador', 'Miembro']);
    expect(role).toHaveValue('r2');
  });
});

describe('header, trail and page operations', () => {
  it('shows the page header, labels the trail and appends the leaf', () => {
    sessionStorage.setItem('vemra-bc-stack', JSON.stringify(['/', '/proyectos']));
    renderFrame({ path: '/proyectos/7' });
    expect(screen.getByRole('heading', { level: 1, name: 'Proyecto Verano' })).toBeInTheDocument();
    const trail = within(screen.getByRole('navigation', { name: 'Rastro' }));
    expect(trail.getAllByRole('link').map((a) => a.textContent)).toEqual([
      'Dashboard',
      'Proyectos',
      'Proyecto Verano',
    ]);
    expect(trail.getByText('Muro').closest('[aria-current]')).toHaveAttribute('aria-current', 'page');
    expect(JSON.parse(sessionStorage.getItem('vemra-bc-stack')!)).toEqual([
      '/',
      '/proyectos',
      '/proyectos/7',
    ]);
    expect(JSON.parse(sessionStorage.getItem('vemra-bc-labels')!)).toEqual({
      '/proyectos/7': 'Proyecto Verano',
    });
  });

  it('folds a long trail behind "…"', async () => {
    const ui = userEvent.setup();
    sessionStorage.setItem('vemra-bc-stack', JSON.stringify(['/', '/clientes', '/clientes/1', '/reportes']));
    renderFrame({ path: '/tareas' });
    const trail = within(screen.getByRole('navigation', { name: 'Rastro' }));
    expect(trail.getAllByRole('link').map((a) => a.textContent)).toEqual(['Dashboard', 'Reportes']);
    expect(trail.getByText('Tareas')).toBeInTheDocument();
    await ui.click(trail.getByRole('button', { name: 'Ver rastro completo' }));
    const menu = within(await screen.findByRole('menu'));
    expect(menu.getAllByRole('menuitem').map((a) => a.textContent)).toEqual(['Clientes', 'Cliente']);
  });

  it('keeps the page alive in focus mode and draws the focused view into the focus area', async () => {
    const ui = userEvent.setup();
    renderFrame({ path: '/proyectos/7' });
    await ui.type(screen.getByRole('textbox', { name: 'estado de la página' }), 'hola');
    await ui.click(screen.getByRole('button', { name: 'enfocar' }));
    expect(screen.getByTestId('sidebar')).not.toBeVisible();
    expect(within(screen.getByTestId('focus-area')).getByText('lienzo')).toBeInTheDocument();
    expect(within(screen.getByTestId('focus-mode')).getByText('Muro')).toBeInTheDocument();
    await ui.click(screen.getByRole('button', { name: 'Salir' }));
    expect(screen.queryByTestId('focus-mode')).toBeNull();
    expect(screen.getByRole('textbox', { name: 'estado de la página' })).toHaveValue('hola');
    expect(within(screen.getByTestId('page-area')).getByText('lienzo')).toBeInTheDocument();
  });

  it('hands the command bar its prefill and shortcut once one has registered, and is a no-op before', async () => {
    const ui = userEvent.setup();
    renderFrame({ path: '/barra' });
    await ui.click(screen.getByRole('button', { name: 'barra' }));
    expect(commandBarOpened).not.toHaveBeenCalled();
    await ui.click(screen.getByRole('button', { name: 'registrar' }));
    await ui.click(screen.getByRole('button', { name: 'barra' }));
    expect(commandBarOpened).toHaveBeenLastCalledWith('/tarea ', undefined);
    await ui.click(screen.getByRole('button', { name: /Buscar o crear/ }));
    const anchor = commandBarOpened.mock.lastCall?.[1];
    expect(commandBarOpened.mock.lastCall?.[0]).toBe('');
    expect(anchor).toMatchObject({ width: 320 });

    // The shortcut toggles it, but not while typing in a field.
    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    expect(commandBarToggled).toHaveBeenCalledTimes(1);
    const field = document.createElement('input');
    document.body.append(field);
    fireEvent.keyDown(field, { key: 'k', metaKey: true });
    expect(commandBarToggled).toHaveBeenCalledTimes(1);
    field.remove();
  });

  it('shows the offline banner while the system reports no network', () => {
    renderFrame();
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    act(() => {
      window.dispatchEvent(new Event('offline'));
    });
    expect(
      screen.getByText('Sin conexión — los cambios no se guardarán hasta que vuelva internet.'),
    ).toBeInTheDocument();
    expect(screen.getByTestId('connection')).toHaveTextContent('Sin conexión — sin sincronización');
    online.mockReturnValue(true);
    act(() => {
      window.dispatchEvent(new Event('online'));
    });
    expect(screen.queryByTestId('offline-banner')).toBeNull();
    expect(screen.getByTestId('connection')).toHaveTextContent('Sincronizado en nube');
  });

  it('ends an impersonation from its banner', () => {
    const session = sessionValue({ impersonatedUserId: 'u9' });
    renderFrame({ session });
    fireEvent.click(screen.getByRole('button', { name: 'Volver a mi cuenta' }));
    expect(session.setImpersonation).toHaveBeenCalledWith(null);
  });
});
