import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { QueryClient } from '@tanstack/react-query';
import type { Backend } from '../../core/backend/client';
import { cacheKeys } from '../../core/cache/keys';
import { renderSignedIn } from '../../test/providers';
import type { CommandData } from './api';
import { CommandBar } from './CommandBar';
import { NO_COLUMN } from './create';

const data: CommandData = {
  clients: [{ id: 'c-acme', name: 'Acme', contact_email: 'hola@acme.mx' }],
  projects: [
    { id: 'p-web', name: 'Web Acme', client_id: 'c-acme', status: 'activo', type: 'web', due_date: null },
    { id: 'p-bare', name: 'Sin columnas', client_id: null, status: 'pausado', type: 'otro', due_date: null },
  ],
  tasks: [
    {
      id: 't1',
      title: 'Copy web',
      due_date: '2026-03-05T10:30',
      completed: true,
      project_id: 'p-web',
      client_id: 'c-acme',
      board_id: 'b-web',
    },
  ],
  templates: [{ id: 'tpl', name: 'Brief web' }],
  members: [{ id: 'u-ana', full_name: 'Ana Ruiz' }],
  inbox: { boardId: 'b-inbox', columnId: 'col-inbox' },
  projectBoard: {
    'p-web': { boardId: 'b-web', columnId: 'col-web' },
    'p-bare': { boardId: 'b-bare', columnId: null },
  },
};

// Answers the reads the creation makes and records every call; reads of `held` tables never answer.
function fakeBackend(held: string[] = []) {
  const calls: { table: string; op: string; values?: unknown; filters: unknown[] }[] = [];
  const from = (table: string) => {
    const call = { table, op: 'select', values: undefined as unknown, filters: [] as unknown[] };
    calls.push(call);
    const answer = () => {
      if (call.op === 'insert') return { data: { id: `${table}-new` }, error: null };
      if (table === 'board_columns') return { data: [], error: null };
      if (table === 'tasks') return { data: [{ position: 4 }], error: null };
      return { data: [], error: null };
    };
    const chain = {
      select: () => chain,
      eq: (...f: unknown[]) => (call.filters.push(f), chain),
      order: () => chain,
      limit: () => chain,
      single: () => Promise.resolve(answer()),
      insert: (values: unknown) => {
        call.op = 'insert';
        call.values = values;
        return Object.assign(Promise.resolve({ error: null }), chain);
      },
      then: (resolve: (v: unknown) => unknown) =>
        held.includes(table) ? new Promise(() => {}) : Promise.resolve(answer()).then(resolve),
    };
    return chain;
  };
  return { client: { from } as unknown as Backend, calls };
}

function show({ prefill = '', role = 'owner', loaded = true } = {}) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  if (loaded) queryClient.setQueryData(cacheKeys.commandData('c1', 'u1'), data);
  const backend = fakeBackend(loaded ? [] : ['clients']);
  const onClose = vi.fn();
  const onCreated = vi.fn();
  renderSignedIn(
    <CommandBar
      prefill={prefill}
      onClose={onClose}
      onCreated={onCreated}
      beginCreation={() => true}
      endCreation={() => {}}
      client={backend.client}
    />,
    { role, queryClient, can: (c) => c !== 'clients.view' },
  );
  const field = screen.getByRole<HTMLInputElement>('combobox');
  const type = (text: string) => fireEvent.change(field, { target: { value: text } });
  const key = (k: string) => fireEvent.keyDown(field, { key: k });
  const labels = () => screen.queryAllByRole('option').map((o) => o.textContent);
  const highlighted = () =>
    screen.getAllByRole('option').findIndex((o) => o.getAttribute('aria-selected') === 'true');
  const arrive = () => act(() => void queryClient.setQueryData(cacheKeys.commandData('c1', 'u1'), data));
  return { ...backend, field, type, key, labels, highlighted, onClose, onCreated, arrive };
}

describe('command bar', () => {
  it('opens focused with the prefill selected, and walks one list with the keys', () => {
    const bar = show({ prefill: '/tarea ' });
    expect(bar.field).toHaveFocus();
    expect([bar.field.selectionStart, bar.field.selectionEnd]).toEqual([0, 7]);

    bar.type('');
    expect(bar.labels()).toEqual(['Nueva tarea', 'Nuevo proyecto', 'Nuevo cliente']);
    bar.key('ArrowUp');
    expect(bar.highlighted()).toBe(0);
    ['ArrowDown', 'ArrowDown', 'ArrowDown'].forEach(bar.key);
    expect(bar.highlighted()).toBe(2);
    fireEvent.pointerMove(screen.getAllByRole('option')[1]);
    expect(bar.highlighted()).toBe(1);
    bar.key('Enter');
    expect(bar.field).toHaveValue('/proyecto ');
    expect(bar.highlighted()).toBe(0);

    bar.key('Escape');
    expect(bar.onClose).toHaveBeenCalled();
  });

  it('filters the commands by what follows the slash', () => {
    const bar = show();
    bar.type('/tar');
    expect(bar.labels()).toEqual(['Nueva tarea/tarea']);
    bar.type('/');
    expect(bar.labels()).toHaveLength(4);
  });

  it('offers a member tasks only: project and client words read as a search', () => {
    const bar = show({ role: 'member' });
    bar.type('');
    expect(bar.labels()).toEqual(['Nueva tarea']);
    bar.type('/');
    expect(bar.labels()).toEqual(['Nueva tarea/tarea', 'Ir a…/ir']);
    bar.type('proyecto Web');
    expect(screen.queryByText(/Crear proyecto/)).toBeNull();
    expect(screen.getByText('Sin resultados para «proyecto Web»')).toBeInTheDocument();
  });

  it('searches by section, within what the user may see, and navigates', () => {
    const bar = show();
    bar.type('web');
    expect(screen.getAllByRole('group').map((g) => g.getAttribute('aria-label'))).toEqual([
      'Tareas',
      'Proyectos',
      'Briefs y plantillas',
    ]);
    expect(screen.getByText('Web Acme · Acme · 5 mar, 10:30')).toBeInTheDocument();
    expect(screen.getByText('Activo · Web · Acme')).toBeInTheDocument();
    bar.key('ArrowDown');
    bar.key('Enter');
    expect(screen.getByTestId('location')).toHaveTextContent('/proyectos/p-web');
    expect(bar.onClose).toHaveBeenCalled();

    bar.type('ir a proy');
    expect(bar.labels()).toEqual(['ProyectosIr a']);
  });

  it('creates a task in the inbox, after the highest position, with its assignees', async () => {
    const bar = show();
    bar.type('tarea Llamar a Marca @ana');
    expect(screen.getByText('Crear tarea: Llamar a Marca')).toBeInTheDocument();
    expect(screen.getByText('1 asignado(s)')).toBeInTheDocument();
    bar.key('Enter');
    await waitFor(() => expect(bar.onCreated).toHaveBeenCalled());
    expect(bar.onCreated.mock.calls[0][0]).toMatchObject({
      ok: true,
      message: 'Tarea creada: Llamar a Marca',
    });
    const inserts = bar.calls.filter((c) => c.op === 'insert');
    expect(inserts.map((c) => c.table)).toEqual(['tasks', 'task_assignees']);
    expect(inserts[0].values).toMatchObject({
      board_id: 'b-inbox',
      column_id: 'col-inbox',
      position: 5,
      created_by: 'u1',
    });
    expect(inserts[1].values).toEqual([{ company_id: 'c1', task_id: 'tasks-new', user_id: 'u-ana' }]);
  });

  it('writes nothing for a project whose board has no column', async () => {
    const bar = show();
    bar.type('/tarea Revisar en Sin columnas');
    bar.key('Enter');
    await waitFor(() => expect(bar.onCreated).toHaveBeenCalledWith({ ok: false, message: NO_COLUMN }));
    expect(bar.calls.filter((c) => c.op === 'insert')).toEqual([]);
  });

  it('runs an Enter pressed before the data arrived once it does, with the data', async () => {
    const bar = show({ loaded: false });
    bar.type('/tarea Revisar en Sin columnas');
    bar.key('Enter');
    expect(bar.onCreated).not.toHaveBeenCalled();
    bar.arrive();
    await waitFor(() => expect(bar.onCreated).toHaveBeenCalledWith({ ok: false, message: NO_COLUMN }));
    expect(bar.onCreated).toHaveBeenCalledTimes(1);
  });

  it('puts the bare command back when a creation holds nothing', () => {
    const bar = show({ prefill: '/cliente ' });
    expect(bar.labels()).toEqual(['Crear cliente: …Enter']);
    bar.key('Enter');
    expect(bar.field).toHaveValue('/cliente ');
    expect(bar.onCreated).not.toHaveBeenCalled();
  });
});
