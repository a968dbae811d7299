import { describe, expect, test, vi } from 'vitest';
import type { Backend } from '../core/backend/client';
import { createProject, saveProjectChange } from './projects/api';
import { deleteTask, updateTask } from './boards/api';

// Records every write and answers each with the rows given for its table ([] = refused by the
// row rules without an error).
function recorder(rows: Record<string, object[]>) {
  const writes: { table: string; kind: string; values?: unknown }[] = [];
  const from = (table: string) => {
    let write: { table: string; kind: string; values?: unknown };
    const answer = () => ({ data: rows[table] ?? [{ id: 'p1' }], error: null });
    const builder = {
      insert: (values: unknown) => ((write = { table, kind: 'insert', values }), writes.push(write), builder),
      update: (values: unknown) => ((write = { table, kind: 'update', values }), writes.push(write), builder),
      delete: () => ((write = { table, kind: 'delete' }), writes.push(write), builder),
      select: () => builder,
      eq: () => builder,
      single: () => Promise.resolve({ data: (rows[table] ?? [{ id: 'p1' }])[0] ?? null, error: null }),
      then: (ok: (v: unknown) => unknown) => Promise.resolve(answer()).then(ok),
    };
    return builder;
  };
  return { client: { from } as unknown as Backend, writes };
}

describe('project writes', () => {
  test('the budget goes to its own table, and only when it is sent', async () => {
    const { client, writes } = recorder({});
    expect(await saveProjectChange(client, 'p1', { name: 'Nuevo', budget: 900 })).toBeNull();
    expect(writes).toEqual([
      { table: 'projects', kind: 'update', values: { name: 'Nuevo' } },
      { table: 'project_budgets', kind: 'update', values: { budget: 900 } },
    ]);
    const without = recorder({});
    await createProject(without.client, 'c1', {
      name: 'X',
      description: null,
      client_id: null,
      status: 'activo',
      type: 'otro',
      start_date: null,
      due_date: null,
    });
    expect(without.writes).toEqual([
      {
        table: 'projects',
        kind: 'insert',
        values: expect.not.objectContaining({ budget: expect.anything() }),
      },
    ]);
  });

  test('a change the row rules refuse silently is a failure, and nothing more is written', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { client, writes } = recorder({ projects: [] });
    expect(await saveProjectChange(client, 'p1', { name: 'Nuevo', budget: 900 })).not.toBeNull();
    expect(writes.map((w) => w.table)).toEqual(['projects']);
    expect(
      await saveProjectChange(recorder({ project_budgets: [] }).client, 'p1', { budget: 1 }),
    ).not.toBeNull();
  });
});

describe('board writes', () => {
  test.each([
    ['a task update', (c: Backend) => updateTask(c, 't1', { pinned: true })],
    ['a task deletion', (c: Backend) => deleteTask(c, 't1')],
  ])('%s that changes no row fails; one that does succeeds', async (_, write) => {
    expect(await write(recorder({ tasks: [], board_columns: [] }).client)).not.toBeNull();
    expect(await write(recorder({}).client)).toBeNull();
  });
});
