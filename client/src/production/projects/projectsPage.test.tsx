import { beforeEach, describe, expect, test, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter } from 'react-router-dom';
import type { Backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import {
  PermissionsContextProvider,
  type PermissionsContextValue,
} from '../../core/permissions/PermissionsProvider';
import { SessionContextProvider, type SessionContextValue } from '../../core/session/SessionProvider';
import { ToastProvider } from '../../core/toast/ToastProvider';
import { readAll, ReadError } from '../../core/backend/read';
import { fetchProjectsPage, useProjectsPage, type ProjectsPageData } from './api';
import type { ProjectPhaseRow, ProjectRow } from '../records';
import { ProjectsPage } from './ProjectsPage';
import { PhaseEditor } from './PhaseEditor';
import { PhaseStrip } from './PhaseStrip';

// ---- a small stand-in for the backend client: just the calls these reads and writes make ----

type Table = object[] | { message: string };

function fakeBackend(
  tables: Record<string, Table>,
  rpc?: (name: string, args: unknown) => { message: string } | null,
) {
  const calls: { name: string; args: unknown }[] = [];
  const from = (name: string) => {
    let range: [number, number] | null = null;
    const answer = () => {
      const table = tables[name] ?? [];
      if (!Array.isArray(table)) return { data: null, error: { message: table.message }, count: null };
      const rows = range ? table.slice(range[0], range[1] + 1) : table;
      return { data: rows, error: null, count: table.length };
    };
    const builder = {
      select: () => builder,
      eq: () => builder,
      in: () => builder,
      order: () => builder,
      limit: () => builder,
      range: (a: number, b: number) => {
        range = [a, b];
        return Promise.resolve(answer());
      },
      then: (ok: (v: unknown) => unknown) => Promise.resolve(answer()).then(ok),
    };
    return builder;
  };
  const client = {
    from,
    rpc: (name: string, args: unknown) => {
      calls.push({ name, args });
      const error = rpc?.(name, args) ?? null;
      return Promise.resolve({ data: error ? null : [], error });
    },
  } as unknown as Backend;
  return { client, calls };
}

// ---- contexts ----

beforeEach(() => localStorage.clear());

const noop = () => {};
const none = async () => {};
function sessionFor(role: string): SessionContextValue {
  return {
    loading: false,
    session: null,
    user: { id: 'u1' } as SessionContextValue['user'],
    memberships: [],
    membershipsReady: true,
    activeCompanyId: 'c1',
    profileName: null,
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
}
const permissionsWith = (budget: boolean): PermissionsContextValue => ({
  loading: false,
  roleKey: null,
  roleName: null,
  rank: 0,
  isOwner: false,
  companyName: null,
  companyLogo: null,
  can: (key) => budget && key === 'budget.view',
  scope: () => 'all',
  refresh: none,
});

function wrap(ui: React.ReactNode, { role = 'owner', budget = true, queryClient = new QueryClient() } = {}) {
  return render(
    <QueryClientProvider client={queryClient}>
      <SessionContextProvider value={sessionFor(role)}>
        <PermissionsContextProvider value={permissionsWith(budget)}>
          <ToastProvider>
            <MemoryRouter>{ui}</MemoryRouter>
          </ToastProvider>
        </PermissionsContextProvider>
      </SessionContextProvider>
    </QueryClientProvider>,
  );
}

const project = (id: string, over: Partial<ProjectRow> = {}): ProjectRow => ({
  id,
  company_id: 'c1',
  name: id,
  description: null,
  client_id: null,
  status: 'activo',
  type: 'web',
  budget: 0,
  start_date: null,
  due_date: null,
  brief: null,
  modules_enabled: null,
  created_by: null,
  created_at: '2025-01-01T00:00:00Z',
  ...over,
});

describe('reads', () => {
  test('list reads page through a backend that answers fewer rows than asked', async () => {
    const all = Array.from({ length: 950 }, (_, i) => ({ n: i }));
    const capped = (counted: boolean) => ({
      range: (from: number, to: number) =>
        Promise.resolve({
          data: all.slice(from, Math.min(to, from + 299) + 1),
          error: null,
          count: counted ? all.length : null,
        }),
    });
    expect(await readAll('t', capped)).toEqual(all);
  });

  test('a failed read fails the whole query instead of reading as empty', async () => {
    const { client } = fakeBackend({ projects: [project('a')], clients: { message: 'timeout' } });
    await expect(fetchProjectsPage(client, 'c1')).rejects.toBeInstanceOf(ReadError);
  });

  test('a failed refresh keeps the cached projects', async () => {
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const cached = {
      projects: [project('kept')],
      clients: [],
      templates: [],
      tasks: [],
      progressByProject: {},
    };
    queryClient.setQueryData(cacheKeys.proyectos('c1'), cached);
    const { client } = fakeBackend({ projects: { message: 'network' } });
    function Probe() {
      const q = useProjectsPage(client);
      return (
        <output data-testid="probe">
          {q.data?.projects.map((p) => p.name).join(',')}|{q.isError ? 'error' : 'ok'}
        </output>
      );
    }
    wrap(<Probe />, { queryClient });
    await queryClient.invalidateQueries({ queryKey: cacheKeys.proyectos('c1') });
    await waitFor(() => expect(screen.getByTestId('probe').textContent).toBe('kept|error'));
  });
});

// Whole pages with charts: slow to draw on a busy machine.
describe('projects page', { timeout: 20_000 }, () => {
  const data: ProjectsPageData = {
    projects: [
      project('p1', { name: 'Campaña verano', budget: 12000, client_id: 'k1', type: 'marketing' }),
      project('p2', { name: 'Sitio nuevo', status: 'pausado' }),
    ],
    clients: [{ id: 'k1', name: 'Acme' }],
    templates: [],
    tasks: [],
    progressByProject: { p1: { done: 1, total: 4 } },
  };
  const seeded = () => {
    const queryClient = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity } } });
    queryClient.setQueryData(cacheKeys.proyectos('c1'), data);
    return queryClient;
  };

  test('a manager with budget rights sees actions, budgets and the progress of projects with tasks', async () => {
    wrap(<ProjectsPage />, { queryClient: seeded() });
    const cards = screen.getAllByTestId('project-card');
    expect(cards).toHaveLength(2);
    const [first, second] = cards.map((c) => within(c));
    // Never opened: newest first, and both share a creation time, so the query's order stays.
    expect(first.getByText('Campaña verano')).toBeInTheDocument();
    expect(first.getByText('25%')).toBeInTheDocument();
    expect(first.getByText('1 de 4 tareas')).toBeInTheDocument();
    expect(first.getByText('12,000')).toBeInTheDocument();
    expect(first.getByText('Acme')).toBeInTheDocument();
    expect(second.queryByTestId('project-progress')).toBeNull();
    expect(first.getByRole('button', { name: 'Editar proyecto' })).toBeInTheDocument();
    // The figures arrive with their own chunk.
    expect(await screen.findByText('Presupuesto', {}, { timeout: 10_000 })).toBeInTheDocument();
    expect(screen.getByText('$12,000')).toBeInTheDocument();
  });

  test('a member without budget rights sees no manager action and no budget anywhere', async () => {
    wrap(<ProjectsPage />, { role: 'member', budget: false, queryClient: seeded() });
    await screen.findByText('Total', {}, { timeout: 10_000 });
    expect(screen.queryByRole('button', { name: /Nuevo proyecto/ })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Editar proyecto' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Eliminar proyecto' })).toBeNull();
    expect(screen.queryByText('Presupuesto')).toBeNull();
    expect(screen.queryByText('Presupuesto por cliente')).toBeNull();
    expect(screen.queryByTestId('project-budget')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Tabla' }));
    expect(screen.getAllByTestId('project-row')).toHaveLength(2);
    expect(screen.queryByRole('columnheader', { name: 'Presupuesto' })).toBeNull();
  });

  test('the project form has no budget field without budget rights', () => {
    wrap(<ProjectsPage />, { budget: false, queryClient: seeded() });
    fireEvent.click(
      within(screen.getAllByTestId('project-card')[0]).getByRole('button', { name: 'Editar proyecto' }),
    );
    expect(screen.getByRole('heading', { name: 'Editar proyecto' })).toBeInTheDocument();
    expect(screen.getByLabelText('Nombre *')).toHaveValue('Campaña verano');
    expect(screen.queryByLabelText('Presupuesto')).toBeNull();
  });
});

describe('phase editor', { timeout: 20_000 }, () => {
  const phases: ProjectPhaseRow[] = [
    {
      id: 'ph1',
      company_id: 'c1',
      project_id: 'p1',
      title: 'Brief inicial',
      icon: 'briefing',
      color: '#4f46e5',
      status: 'completada',
      position: 0,
      created_at: '',
    },
  ];

  test('a failed save is reported and keeps the dialog with every row; a later save sends them in order', async () => {
    let fail = true;
    const { client, calls } = fakeBackend({}, () => (fail ? { message: 'sin conexión' } : null));
    const onClose = vi.fn();
    wrap(
      <PhaseEditor
        phases={phases}
        projectId="p1"
        companyId="c1"
        projectType="web"
        onClose={onClose}
        client={client}
      />,
    );

    const catalogue = within(screen.getByRole('tabpanel'));
    expect(catalogue.getByRole('button', { name: 'Kickoff' })).toHaveAttribute('title', 'Añadir "Kickoff"');
    fireEvent.click(catalogue.getByRole('button', { name: 'Kickoff' }));
    expect(catalogue.getByRole('button', { name: 'Kickoff' })).toBeDisabled();
    expect(catalogue.getByRole('button', { name: 'Kickoff' })).toHaveAttribute('title', 'Ya en la lista');
    expect(screen.getByTestId('phase-count')).toHaveTextContent('2 fases');

    fireEvent.click(screen.getByRole('button', { name: 'Guardar fases' }));
    expect(await screen.findByText('No se pudo guardar las fases. sin conexión')).toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getAllByTestId('phase-row')).toHaveLength(2);

    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Guardar fases' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(calls.at(-1)).toEqual({
      name: 'save_project_phases',
      args: {
        project_id: 'p1',
        phases: [
          { id: 'ph1', title: 'Brief inicial', icon: 'briefing', color: '#4f46e5' },
          { title: 'Kickoff', icon: 'kickoff', color: '#2563eb' },
        ],
        loaded: ['ph1'],
      },
    });
  });

  test.each([
    ['loading', undefined, false, 'phase-strip-loading'],
    ['a failed read', undefined, true, 'phase-strip-error'],
  ])('while %s a manager gets no empty state and no editor to save over the stored phases', (_, list, failed, shown) => {
    const onRetry = vi.fn();
    wrap(
      <PhaseStrip
        phases={list}
        loadFailed={failed}
        onRetry={onRetry}
        canManage
        projectId="p1"
        companyId="c1"
        projectType="web"
        client={fakeBackend({}).client}
      />,
    );
    expect(screen.getByTestId(shown)).toBeInTheDocument();
    expect(screen.queryByText('Sin fases')).toBeNull();
    expect(screen.queryByRole('button', { name: /Añadir fases|Gestionar/ })).toBeNull();
    if (failed) {
      fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
      expect(onRetry).toHaveBeenCalled();
    }
  });

  test('a read that answered no phases offers the editor to a manager', () => {
    wrap(
      <PhaseStrip phases={[]} canManage projectId="p1" companyId="c1" projectType="web" client={fakeBackend({}).client} />,
    );
    expect(screen.getByText('Sin fases')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Añadir fases' })).toBeInTheDocument();
  });

  test('the suggested template replaces the rows, and removing one leaves the list', () => {
    const { client } = fakeBackend({});
    wrap(
      <PhaseEditor
        phases={phases}
        projectId="p1"
        companyId="c1"
        projectType="social_media"
        onClose={noop}
        client={client}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: /Plantilla sugerida/ }));
    const titles = () =>
      screen.getAllByTestId('phase-row').map((r) => within(r).getAllByRole('button')[1].textContent);
    expect(titles()).toEqual(['Briefing', 'Estrategia', 'Contenido', 'Revisión con cliente', 'Publicación']);
    fireEvent.click(
      within(screen.getAllByTestId('phase-row')[0]).getByRole('button', { name: 'Eliminar fase' }),
    );
    expect(screen.getByTestId('phase-count')).toHaveTextContent('4 fases');
  });
});
