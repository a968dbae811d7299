import { describe, expect, it } from 'vitest';
import { crumbLabel, layoutTrail, nextTrail, readLabels, readTrail } from './breadcrumb';
import { computeSidebarSummary } from './sidebarSummary';
import { isCurrent, visibleEntries } from './navigation';

describe('breadcrumb trail', () => {
  const visit = (paths: string[], start = ['/']) => paths.reduce(nextTrail, start);

  it.each<[string, string[], string[], string[]]>([
    [
      'going back to a visited path cuts after it',
      ['/', '/proyectos', '/proyectos/7', '/proyectos'],
      ['/'],
      ['/', '/proyectos'],
    ],
    ['new paths are appended', ['/clientes', '/clientes/4'], ['/'], ['/', '/clientes', '/clientes/4']],
    ['"/" is put first and never repeated', ['/tareas', '/'], ['/x'], ['/']],
    ['a trail without "/" gets it first', ['/tareas'], ['/notas'], ['/', '/notas', '/tareas']],
  ])('%s', (_name, paths, start, expected) => {
    expect(visit(paths, start)).toEqual(expected);
  });

  it.each([
    ['/', {}, 'Dashboard'],
    ['/configuracion', { '/configuracion': 'Otro' }, 'Configuración'],
    ['/proyectos/7', { '/proyectos/7': 'Campaña Verano' }, 'Campaña Verano'],
    ['/proyectos/7', {}, 'Proyecto'],
    ['/clientes/3', {}, 'Cliente'],
    ['/configuracion/espacio', {}, 'espacio'],
    ['/root-admin/caf%C3%A9', {}, 'café'],
    ['/root-admin/%E0%A4%A', {}, '%E0%A4%A'],
  ])('labels %s', (path, labels, expected) => {
    expect(crumbLabel(path, labels)).toBe(expected);
  });

  it('shows up to four crumbs, else the first, "…" with the middle ones, and the last two', () => {
    expect(layoutTrail([1, 2, 3, 4])).toEqual({ first: [1, 2, 3, 4], hidden: [], rest: [] });
    expect(layoutTrail([1, 2, 3, 4, 5])).toEqual({ first: [1], hidden: [2, 3], rest: [4, 5] });
    expect(layoutTrail([])).toEqual({ first: [], hidden: [], rest: [] });
  });

  it('treats unreadable stored values as the defaults', () => {
    const storage = (value: string | null) => ({ getItem: () => value }) as unknown as Storage;
    expect(readTrail(storage('{bad'))).toEqual(['/']);
    expect(readTrail(storage('[1,2]'))).toEqual(['/']);
    expect(readTrail(storage('[]'))).toEqual(['/']);
    expect(readTrail(storage('["/","/tareas"]'))).toEqual(['/', '/tareas']);
    expect(readLabels(storage('[]'))).toEqual({});
    expect(readLabels(storage('{"/a":"A","/b":3}'))).toEqual({ '/a': 'A' });
    const throwing = {
      getItem: () => {
        throw new Error('bloqueado');
      },
    } as unknown as Storage;
    expect(readTrail(throwing)).toEqual(['/']);
  });
});

describe('side-bar summary', () => {
  const today = '2025-03-12';
  const projects = [
    { id: 'p3', name: 'Nuevo', status: 'en_progreso', client_id: 'c2' },
    { id: 'p2', name: 'Pausado', status: 'pausado', client_id: 'c3' },
    { id: 'p1', name: 'Viejo', status: 'activo', client_id: null },
  ];
  const tasks = [
    { completed: false, due_date: '2025-03-11', client_id: 'c1' }, // overdue
    { completed: false, due_date: '2025-03-12T08:00', client_id: 'c3' }, // due today: not late
    { completed: true, due_date: '2025-01-01', client_id: 'c4' }, // done
    { completed: false, due_date: null, client_id: 'c4' },
  ];
  const clients = [
    { id: 'c1', name: 'Alfa' },
    { id: 'c2', name: 'Beta' },
    { id: 'c3', name: 'Gama' },
    { id: 'c4', name: 'Delta' },
  ];

  it('lists active projects newest first and the clients that need attention in name order', () => {
    const s = computeSidebarSummary(projects, tasks, clients, today);
    expect(s.activeProjects.map((p) => p.id)).toEqual(['p3', 'p1']);
    expect(s.activeProjectsCount).toBe(2);
    expect([s.pendingTasks, s.totalTasks]).toEqual([3, 4]);
    // c3 has a paused project and a task due today; c4 only completed or undated tasks.
    expect(s.activeClients).toEqual([
      { id: 'c1', name: 'Alfa', needsAction: true },
      { id: 'c2', name: 'Beta', needsAction: false },
    ]);
    expect(s.clientsNeedingAction).toBe(1);
  });

  it('is empty without data', () => {
    expect(computeSidebarSummary([], [], [], today)).toEqual({
      activeProjects: [],
      activeProjectsCount: 0,
      pendingTasks: 0,
      totalTasks: 0,
      activeClients: [],
      clientsNeedingAction: 0,
    });
  });
});

describe('navigation', () => {
  it('shows only permitted entries; Dashboard and Notas both need dashboard.view', () => {
    const labels = (granted: string[]) => visibleEntries((k) => granted.includes(k)).map((e) => e.label);
    expect(labels(['projects.view', 'tasks.view'])).toEqual(['Proyectos', 'Tareas']);
    expect(labels(['dashboard.view'])).toEqual(['Dashboard', 'Notas']);
    expect(visibleEntries(() => true)).toHaveLength(8);
  });

  it.each([
    ['/', '/', true],
    ['/', '/proyectos', false],
    ['/proyectos', '/proyectos/7', true],
    ['/proyectos', '/proyectosx', false],
    ['/root-admin', '/root-admin/users', true],
  ])('%s is current on %s: %s', (entry, path, expected) => {
    expect(isCurrent(entry, path)).toBe(expected);
  });
});
