import { describe, expect, it, vi } from 'vitest';
import { QueryClient } from '@tanstack/react-query';
import type { Backend } from '../core/backend/client';
import { cacheKeys } from '../core/cache/keys';
import { loadWall, WallStore } from './api';
import type { Wall, WallEdge } from './types';

type Reply = { data?: unknown; error?: { message: string; code?: string } | null };

/** A backend that writes each call as a line ("walls select maybeSingle") and answers by rule. */
function fakeBackend(reply: (line: string) => Reply) {
  const calls: string[] = [];
  const from = (table: string) => {
    const parts = [table];
    const chain: Record<string, unknown> = {};
    for (const op of ['select', 'insert', 'update', 'delete', 'eq', 'order', 'single', 'maybeSingle', 'range']) {
      chain[op] = () => {
        parts.push(op);
        return chain;
      };
    }
    chain.then = (ok: (r: Reply) => unknown) => {
      const line = parts.join(' ');
      calls.push(line);
      return Promise.resolve({ error: null, ...reply(line) }).then(ok);
    };
    return chain;
  };
  return { client: { from } as unknown as Backend, calls };
}

const wall: Wall = { id: 'w1', company_id: 'c1', project_id: 'p1', name: null, background: null };

describe('loading a wall', () => {
  it('makes the wall when there is none, and takes the other client\'s after losing the race', async () => {
    let reads = 0;
    const lost = fakeBackend((line) => {
      if (line === 'walls select eq maybeSingle') return { data: reads++ === 0 ? null : wall };
      return { error: { message: 'duplicate key', code: '23505' } };
    });
    expect(await loadWall(lost.client, 'p1', 'c1')).toEqual(wall);
    expect(lost.calls).toEqual(['walls select eq maybeSingle', 'walls insert select single', 'walls select eq maybeSingle']);

    const first = fakeBackend((line) => (line.includes('insert') ? { data: wall } : { data: null }));
    expect(await loadWall(first.client, 'p1', 'c1')).toEqual(wall);
    expect(first.calls).toHaveLength(2);
  });

  it('fails when the wall can be neither read nor made', async () => {
    const none = fakeBackend((line) => (line.includes('insert') ? { error: { message: 'denied' } } : { data: null }));
    await expect(loadWall(none.client, 'p1', 'c1')).rejects.toThrow(/denied/);
  });
});

describe('arrows', () => {
  it('joins two items once per direction', async () => {
    const made: WallEdge = { id: 'e2', company_id: 'c1', wall_id: 'w1', source_item: 'b', target_item: 'a', source_anchor: null, target_anchor: null, style: {} };
    const { client, calls } = fakeBackend(() => ({ data: made }));
    const cache = new QueryClient();
    cache.setQueryData(cacheKeys.wallEdges('w1'), [{ ...made, id: 'e1', source_item: 'a', target_item: 'b' }]);
    const store = new WallStore(client, cache, wall, vi.fn());
    expect(await store.createEdge({ source_item: 'a', target_item: 'b', style: {} })).toBeNull();
    expect(calls).toEqual([]);
    expect(await store.createEdge({ source_item: 'b', target_item: 'a', style: {} })).toEqual(made);
    expect(store.edges().map((e) => e.id)).toEqual(['e1', 'e2']);
  });

  it('a refused write is reported once and the lists are read again', async () => {
    const notify = vi.fn();
    const { client } = fakeBackend(() => ({ data: [] }));
    const cache = new QueryClient();
    cache.setQueryData(cacheKeys.wallItems('w1'), []);
    const invalidate = vi.spyOn(cache, 'invalidateQueries');
    const store = new WallStore(client, cache, wall, notify);
    await Promise.all([store.updateItem('x', { x: 1 }), store.updateItem('y', { x: 2 })]);
    expect(notify).toHaveBeenCalledTimes(1);
    expect(notify).toHaveBeenCalledWith('No se pudo guardar el cambio.');
    expect(invalidate).toHaveBeenCalled();
  });
});
