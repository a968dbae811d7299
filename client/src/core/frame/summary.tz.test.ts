// "Today" for the side bar's late tasks is the user's local day, here a zone west of UTC.
import { afterAll, expect, it } from 'vitest';
import type { Backend } from '../backend/client';
import { fetchSidebarSummary } from './sidebarSummary';

const previousZone = process.env.TZ;
process.env.TZ = 'America/Mexico_City';
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ;
  else process.env.TZ = previousZone;
});

const rows: Record<string, unknown[]> = {
  projects: [],
  tasks: [
    { completed: false, due_date: '2025-03-11', client_id: 'hoy' },
    { completed: false, due_date: '2025-03-10T18:00', client_id: 'ayer' },
  ],
  clients: [
    { id: 'ayer', name: 'Ayer' },
    { id: 'hoy', name: 'Hoy' },
  ],
};

const client = {
  from: (table: string) => {
    const answer = Promise.resolve({ data: rows[table], error: null });
    const builder = {
      select: () => builder,
      eq: () => builder,
      order: () => builder,
      then: answer.then.bind(answer),
    };
    return builder;
  },
} as unknown as Backend;

it('a task due on the local today is not late, even when UTC has moved on', async () => {
  expect(new Date(2025, 0, 15).getTimezoneOffset()).toBe(360);
  // 21:30 on 11 March in Mexico City, already 12 March in UTC.
  const summary = await fetchSidebarSummary('c1', client, new Date('2025-03-12T03:30:00Z'));
  expect(summary.activeClients).toEqual([{ id: 'ayer', name: 'Ayer', needsAction: true }]);
  expect(summary.clientsNeedingAction).toBe(1);
});
