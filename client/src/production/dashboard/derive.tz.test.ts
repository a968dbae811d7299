// The dashboard's figures, in a zone west of UTC (America/Mexico_City, UTC−6 in March).
import { afterAll, describe, expect, it } from 'vitest';
import type { DashboardClient, DashboardData, DashboardProject, DashboardTask } from './api';
import { deriveDashboard } from './derive';
import { greeting, taskDateText, weekHeading, weekOf } from './text';

const previousZone = process.env.TZ;
process.env.TZ = 'America/Mexico_City';
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ;
  else process.env.TZ = previousZone;
});

// Wednesday 4 March 2026, 10:00 local.
const now = () => new Date(2026, 2, 4, 10, 0);
const ago = (days: number) => new Date(now().getTime() - days * 86_400_000).toISOString();

const task = (id: string, over: Partial<DashboardTask> = {}): DashboardTask => ({
  id,
  title: id,
  due_date: null,
  start_date: null,
  completed: false,
  completed_at: null,
  client_id: null,
  project_id: null,
  assignee_id: 'u1',
  board_id: 'b',
  column_id: 'c',
  labels: [],
  cover_url: null,
  pinned: false,
  ...over,
});
const done = (id: string, completedAt: string, over: Partial<DashboardTask> = {}) =>
  task(id, { completed: true, completed_at: completedAt, ...over });
const project = (id: string, over: Partial<DashboardProject> = {}): DashboardProject => ({
  id,
  name: id,
  client_id: null,
  status: 'activo',
  type: 'web',
  budget: null,
  start_date: null,
  due_date: null,
  created_at: '2026-01-01T00:00:00Z',
  ...over,
});
const client = (id: string, over: Partial<DashboardClient> = {}): DashboardClient => ({
  id,
  name: id,
  contact_email: null,
  created_at: '2026-01-01T00:00:00Z',
  renewal_date: null,
  contract_end_date: null,
  retainer: false,
  retainer_frequency: null,
  ...over,
});
const data = (over: Partial<DashboardData>): DashboardData => ({
  tasks: [],
  clients: [],
  projects: [],
  members: [],
  assigneesByTask: {},
  labelDefs: [],
  subtasks: {},
  ...over,
});
const derive = (over: Partial<DashboardData>) => deriveDashboard(data(over), now());

describe('greeting', () => {
  it.each([
    [5, 59, 'Buenas noches'],
    [6, 0, 'Buenos días'],
    [12, 59, 'Buenos días'],
    [13, 0, 'Buenas tardes'],
    [19, 59, 'Buenas tardes'],
    [20, 0, 'Buenas noches'],
  ])('at %i:%i says %s', (h, m, text) => {
    expect(greeting(new Date(2026, 2, 4, h, m), null)).toBe(text);
    expect(greeting(new Date(2026, 2, 4, h, m), '  Ana María Ruiz')).toBe(`${text}, Ana`);
  });
});

describe('figures', () => {
  it('rates round half up, and are 0 or none without tasks', () => {
    expect(derive({})).toMatchObject({ completionRate: 0, onTimeRate: null, pending: 0 });
    // 1 of 8 = 12.5 %; 1 of 200 = 0.5 %.
    const eight = [done('d', ago(1)), ...Array.from({ length: 7 }, (_, i) => task(`p${i}`))];
    expect(derive({ tasks: eight }).completionRate).toBe(13);
    const many = [done('d', ago(1)), ...Array.from({ length: 199 }, (_, i) => task(`p${i}`))];
    expect(derive({ tasks: many }).completionRate).toBe(1);
  });

  it('counts on time by the local day of completion', () => {
    const figures = derive({
      tasks: [
        // 21:00 local on the due day is 03:00 UTC the next day: still on time.
        done('evening', '2026-03-03T03:00:00Z', { due_date: '2026-03-02' }),
        done('late', '2026-03-03T18:00:00Z', { due_date: '2026-03-02T10:00' }),
        done('undated', ago(1)),
      ],
    });
    expect(figures.onTimeRate).toBe(50);
  });

  it('splits completions into the two weeks and the eight weekly windows at their edges', () => {
    const figures = derive({
      tasks: [
        done('now', ago(0)),
        done('week', ago(7)),
        done('justOver', ago(7.0001)),
        done('twoWeeks', ago(14)),
        done('old', ago(55.9)),
        done('older', ago(56)),
      ],
    });
    expect(figures.completedThisWeek.map((t) => t.id)).toEqual(['now', 'week']);
    expect(figures.completedWeekBefore).toBe(2);
    expect(figures.weekly).toEqual([1, 0, 0, 0, 0, 1, 2, 1]);
  });

  it('lists overdue, due by day, the next seven days, and unassigned work', () => {
    const figures = derive({
      tasks: [
        task('late2', { due_date: '2026-03-03T09:00' }),
        task('late1', { due_date: '2026-03-01' }),
        task('today', { due_date: '2026-03-04T08:00', assignee_id: null }),
        task('week', { due_date: '2026-03-11' }),
        task('beyond', { due_date: '2026-03-12', assignee_id: null }),
        task('helped', { assignee_id: null }),
        done('closed', ago(1), { due_date: '2026-03-01', assignee_id: null }),
      ],
      assigneesByTask: { helped: ['u2'] },
    });
    expect(figures.overdue.map((t) => t.id)).toEqual(['late1', 'late2']);
    expect(figures.dueByDay.get('2026-03-04')?.map((t) => t.id)).toEqual(['today']);
    expect(figures.nextSevenDays).toBe(2);
    expect(figures.unassigned).toBe(2);
    expect(figures.pending).toBe(6);
  });

  it('adds the budget of a project with overdue tasks once', () => {
    const figures = derive({
      tasks: [
        task('a', { due_date: '2026-03-01', project_id: 'p1' }),
        task('b', { due_date: '2026-03-02', project_id: 'p1' }),
        task('c', { due_date: '2026-03-10', project_id: 'p2' }),
      ],
      projects: [project('p1', { budget: 12_000 }), project('p2', { budget: 5_000 }), project('p3')],
    });
    expect(figures.budgetAtRisk).toBe(12_000);
  });

  it('finds renewals within 30 days with their kind, day and days left', () => {
    const figures = derive({
      clients: [
        client('today', { renewal_date: '2026-03-04' }),
        client('ended', { renewal_date: '2026-03-20', contract_end_date: '2026-03-10' }),
        client('same', { renewal_date: '2026-03-06', contract_end_date: '2026-03-06' }),
        client('edge', { contract_end_date: '2026-04-03' }),
        client('far', { renewal_date: '2026-04-04' }),
        client('past', { renewal_date: '2026-03-03' }),
      ],
    });
    expect(figures.renewals.map((r) => [r.client.id, r.kind, r.day, r.days])).toEqual([
      ['today', 'Renovación', '2026-03-04', 0],
      ['same', 'Renovación', '2026-03-06', 2],
      ['ended', 'Fin de contrato', '2026-03-10', 6],
      ['edge', 'Fin de contrato', '2026-04-03', 30],
    ]);
  });

  it('lists up to four clients with no project and no task, and the statuses in use', () => {
    const figures = derive({
      clients: ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => client(id)),
      projects: [project('p1', { client_id: 'a', status: 'pausado' }), project('p2', { status: 'activo' })],
      tasks: [task('t', { client_id: 'b' })],
    });
    expect(figures.newClients.map((c) => c.id)).toEqual(['c', 'd', 'e', 'f']);
    expect(figures.projectStatuses.map((s) => [s.status.value, s.count])).toEqual([
      ['activo', 1],
      ['pausado', 1],
    ]);
  });
});

describe('week strip and task dates', () => {
  it.each([
    ['2026-03-04', '2026-03-02', 'marzo 2026'],
    ['2026-03-01', '2026-02-23', 'febrero – marzo 2026'],
    ['2027-01-01', '2026-12-28', 'diciembre – enero 2026'],
  ])('the week of %s starts %s under %j', (day, monday, heading) => {
    const week = weekOf(day);
    expect(week).toHaveLength(7);
    expect(week[0]).toBe(monday);
    expect(weekHeading(week)).toBe(heading);
  });

  it.each([
    ['2026-03-02', '2026-03-05T10:00', '2 mar → 5 mar'],
    ['2026-03-05T09:00', '2026-03-05T18:30', '5 mar, 18:30'],
    [null, '2026-12-05T00:00', '5 dic'],
    [null, '2026-01-05', '5 ene'],
    ['2026-08-05', null, 'Inicia 5 ago'],
    [null, null, null],
  ])('start %s and due %s read %j', (start, due, text) => {
    expect(taskDateText(start, due)).toBe(text);
  });
});
