// The clients pages' pure rules. Runs in a zone west of UTC, where reading a day as UTC would
// slip it back.
import { afterAll, describe, expect, it } from 'vitest';
import { clientFields, EMPTY_CLIENT_FORM, formFromClient } from './clientForm';
import { completionPercent, upcomingDeliveries } from './detail';
import { clientsKpis, clientsSubtitle, ranking, sortClients, type ClientSort } from './listing';
import { clientAggregates, type ClientRow } from './records';

const previousZone = process.env.TZ;
process.env.TZ = 'America/Mexico_City';
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ;
  else process.env.TZ = previousZone;
});

const client = (id: string, name: string, created_at: string | null): ClientRow => ({
  id,
  company_id: 'c',
  name,
  contact_email: null,
  contact_phone: null,
  notes: null,
  renewal_date: null,
  contract_end_date: null,
  retainer: false,
  retainer_frequency: null,
  created_at,
});

describe('the clients page', () => {
  it.each([
    [0, '0 clientes'],
    [1, '1 cliente'],
    [2, '2 clientes'],
  ])('%d → %s', (n, want) => expect(clientsSubtitle(n)).toBe(want));

  it('counts projects without a client in the workspace figures', () => {
    const now = new Date('2025-03-20T12:00:00Z');
    const k = clientsKpis(
      [client('a', 'A', '2025-03-01T10:00:00Z')],
      [
        { id: 'p1', client_id: 'a', status: 'activo', budget: 1000, due_date: null, start_date: '2025-03-10', created_at: null },
        { id: 'p2', client_id: null, status: 'en_progreso', budget: 500, due_date: null, start_date: null, created_at: '2025-03-18T00:00:00Z' },
        { id: 'p3', client_id: null, status: 'completado', budget: 'x', due_date: null, start_date: null, created_at: '2025-01-01T00:00:00Z' },
      ],
      [
        { client_id: null, completed: true, completed_at: '2025-03-19T10:00:00Z' },
        { client_id: 'a', completed: false, completed_at: null },
      ],
      now,
    );
    expect([k.clients, k.active, k.revenue, k.completed]).toEqual([1, 2, 1500, 1]);
    expect(k.revenueSeries.at(-1)).toBe(1500);
    expect(k.activeSeries.at(-1)).toBe(2);
    expect(k.completedSeries.at(-1)).toBe(1);
  });

  // Eight clients with budgets: the smallest is left out, equal values keep name order.
  const clients = ['Hache', 'Beta', 'Alfa', 'Ce', 'De', 'E', 'Efe', 'Ge'].map((n) => client(n, n, null));
  const projects = [
    ['Hache', 900],
    ['Beta', 500],
    ['Alfa', 500],
    ['Ce', 400],
    ['De', 300],
    ['E', 200],
    ['Efe', 150],
    ['Ge', 100],
    ['Ge', 0],
  ].map(([c, budget]) => ({ client_id: c as string, status: 'activo', budget }));
  const figures = clientAggregates(clients, projects, []);

  it('ranks at most seven, largest first, ties by name', () => {
    expect(ranking(clients, figures, (f) => f.budget).map((r) => r.name)).toEqual([
      'Hache',
      'Alfa',
      'Beta',
      'Ce',
      'De',
      'E',
      'Efe',
    ]);
    expect(ranking(clients, figures, (f) => f.projects).slice(0, 2).map((r) => r.name)).toEqual(['Ge', 'Alfa']);
    expect(ranking([client('z', 'Z', null)], new Map(), (f) => f.budget)).toEqual([]);
  });

  const byName = [
    client('1', 'ágora', '2025-02-01T10:00:00Z'),
    client('2', 'Beta', null),
    client('3', 'Zeta', '2025-03-01T10:00:00Z'),
    client('4', 'alfa', '2024-12-01T10:00:00Z'),
  ];
  const sortFigures = clientAggregates(
    byName,
    [
      { client_id: '2', status: 'activo', budget: 10 },
      { client_id: '2', status: 'activo', budget: 10 },
      { client_id: '3', status: 'activo', budget: 50 },
    ],
    [],
  );
  it.each<[ClientSort, string[]]>([
    ['antiguedad_desc', ['Zeta', 'ágora', 'alfa', 'Beta']],
    ['antiguedad_asc', ['Beta', 'alfa', 'ágora', 'Zeta']],
    ['presupuesto_desc', ['Zeta', 'Beta', 'ágora', 'alfa']],
    ['volumen_desc', ['Beta', 'Zeta', 'ágora', 'alfa']],
    ['az', ['ágora', 'alfa', 'Beta', 'Zeta']],
    ['za', ['Zeta', 'Beta', 'alfa', 'ágora']],
  ])('sort %s', (sort, want) => expect(sortClients(byName, sort, sortFigures).map((c) => c.name)).toEqual(want));
});

describe('the client form', () => {
  it('trims texts to null, dates to null, and sends a frequency only with the retainer', () => {
    const stored = { ...client('1', 'Acme', null), retainer: true, retainer_frequency: 'anual' };
    expect(clientFields({ ...formFromClient(stored), retainer: false })).toMatchObject({
      retainer: false,
      retainer_frequency: null,
    });
    expect(
      clientFields({
        ...EMPTY_CLIENT_FORM,
        name: '  Acme  ',
        email: ' ',
        phone: ' +1 809 ',
        notes: '\n',
        renewalDate: '2025-04-01',
        retainer: true,
      }),
    ).toEqual({
      name: 'Acme',
      contact_email: null,
      contact_phone: '+1 809',
      notes: null,
      renewal_date: '2025-04-01',
      contract_end_date: null,
      retainer: true,
      retainer_frequency: 'mensual',
    });
  });
});

describe('the client page', () => {
  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [3, 3, 100],
  ])('%d of %d done → %d%%', (done, all, want) => expect(completionPercent(done, all)).toBe(want));

  it('lists incomplete dated tasks in local time, earliest first, at most six, past days late', () => {
    // 21:30 on 11 March in Mexico City, already 12 March in UTC.
    const now = new Date('2025-03-12T03:30:00Z');
    const task = (id: string, due_date: string | null, completed = false) => ({ id, title: id, completed, due_date });
    const list = upcomingDeliveries(
      [
        task('later', '2025-03-20'),
        task('today-day', '2025-03-11'),
        task('yesterday', '2025-03-10T23:59'),
        task('done-yesterday', '2025-03-10', true),
        task('undated', null),
        task('today-morning', '2025-03-11T08:00'),
        task('a', '2025-03-21'),
        task('b', '2025-03-22'),
        task('c', '2025-03-23'),
      ],
      now,
    );
    expect(list.map((d) => [d.task.id, d.late])).toEqual([
      ['yesterday', true],
      ['today-day', false],
      ['today-morning', false],
      ['later', false],
      ['a', false],
      ['b', false],
    ]);
  });
});
