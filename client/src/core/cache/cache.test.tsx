import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import { useQuery, type QueryClient } from '@tanstack/react-query';
import { persistQueryClientSave } from '@tanstack/react-query-persist-client';
import {
  CACHE_STORAGE_KEY,
  clearCache,
  createCachePersister,
  createQueryClient,
  persistOptionsFor,
  type CachePersister,
} from './cache';
import { CacheProvider } from './CacheProvider';
import { cacheKeys } from './keys';
import { createCoalescer } from './realtime';

const HOUR = 60 * 60 * 1000;

/** A persisted record as the app writes it, holding one successful query. */
function record(
  ageMs: number,
  buster = 'v1',
  key: readonly unknown[] = ['dashboard', 'c1'],
  data: unknown = 'guardado',
) {
  const at = Date.now() - ageMs;
  return JSON.stringify({
    buster,
    timestamp: at,
    clientState: {
      mutations: [],
      queries: [
        {
          queryKey: key,
          queryHash: JSON.stringify(key),
          state: {
            data,
            dataUpdateCount: 1,
            dataUpdatedAt: at,
            error: null,
            errorUpdateCount: 0,
            errorUpdatedAt: 0,
            fetchFailureCount: 0,
            fetchFailureReason: null,
            fetchMeta: null,
            isInvalidated: false,
            status: 'success',
            fetchStatus: 'idle',
          },
        },
      ],
    },
  });
}

function Dashboard({ fetch }: { fetch: () => Promise<string> }) {
  const { data } = useQuery({ queryKey: cacheKeys.dashboard('c1'), queryFn: fetch });
  return <p>{data ?? 'cargando'}</p>;
}

function renderWithCache(fetch: () => Promise<string>) {
  const client = createQueryClient();
  const persister = createCachePersister();
  render(
    <CacheProvider client={client} persister={persister}>
      <Dashboard fetch={fetch} />
    </CacheProvider>,
  );
  return client;
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('restoring the persisted cache at start', () => {
  const never = () => new Promise<string>(() => {});

  it('shows a 23-hour-old result before any backend answer, and only asks once restoring is done', async () => {
    localStorage.setItem(CACHE_STORAGE_KEY, record(23 * HOUR));
    const fetch = vi.fn(never);
    renderWithCache(fetch);
    expect(await screen.findByText('guardado')).toBeInTheDocument();
    // Stale by age, so it is refreshed in the background, but never before the restore.
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(1));
  });

  it.each([
    ['25 hours old', () => record(25 * HOUR)],
    ['another version tag', () => record(HOUR, 'v0')],
    ['no timestamp', () => JSON.stringify({ ...JSON.parse(record(HOUR)), timestamp: undefined })],
    ['unparsable', () => '{"buster":"v1",'],
    ['of the wrong shape', () => JSON.stringify({ buster: 'v1', timestamp: Date.now(), clientState: 7 })],
  ])('discards a record %s and starts empty', async (_name, stored) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem(CACHE_STORAGE_KEY, stored());
    const fetch = vi.fn(never);
    renderWithCache(fetch);
    await waitFor(() => expect(fetch).toHaveBeenCalled());
    expect(screen.getByText('cargando')).toBeInTheDocument();
    expect(localStorage.getItem(CACHE_STORAGE_KEY)).toBeNull();
  });
});

describe('saving the cache', () => {
  function setup(storage: Storage = localStorage): {
    client: QueryClient;
    persister: CachePersister;
    save: () => void;
  } {
    const client = createQueryClient();
    const persister = createCachePersister(storage);
    const options = persistOptionsFor(persister);
    return {
      client,
      persister,
      save: () => void persistQueryClientSave({ ...options, queryClient: client }),
    };
  }

  it('writes at most once per second, with the latest state', async () => {
    vi.useFakeTimers();
    const { client, save } = setup();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    client.setQueryData(cacheKeys.dashboard('c1'), 1);
    save();
    await vi.advanceTimersByTimeAsync(500);
    client.setQueryData(cacheKeys.dashboard('c1'), 2);
    save();
    expect(setItem).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(500);
    expect(setItem).toHaveBeenCalledTimes(1);
    const written = JSON.parse(localStorage.getItem(CACHE_STORAGE_KEY)!);
    expect(written.buster).toBe('v1');
    expect(written.timestamp).toBe(Date.now());
    expect(written.clientState.queries.map((q: { state: { data: unknown } }) => q.state.data)).toEqual([2]);
    setItem.mockRestore();
  });

  it('drops a failed write silently and writes again on the next change', async () => {
    vi.useFakeTimers();
    const { client, save } = setup();
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementationOnce(() => {
      throw new DOMException('lleno', 'QuotaExceededError');
    });
    client.setQueryData(cacheKeys.dashboard('c1'), 1);
    save();
    await vi.advanceTimersByTimeAsync(1000);
    expect(localStorage.getItem(CACHE_STORAGE_KEY)).toBeNull();
    client.setQueryData(cacheKeys.dashboard('c1'), 2);
    save();
    await vi.advanceTimersByTimeAsync(1000);
    expect(JSON.parse(localStorage.getItem(CACHE_STORAGE_KEY)!).clientState.queries).toHaveLength(1);
    setItem.mockRestore();
  });

  it('keeps secrets and other people’s data in memory only', async () => {
    vi.useFakeTimers();
    const { client, save } = setup();
    client.setQueryData(cacheKeys.dashboard('c1'), 'ok');
    client.setQueryData(cacheKeys.adminTeam('c1'), [{ email: 'ana@x.es' }]);
    client.setQueryData(cacheKeys.clientAccounts('k1'), [{ login_email: 'marca@x.es' }]);
    client.setQueryData(cacheKeys.clientes('c1'), { clients: [{ portal_token: 'secreto' }] });
    client.setQueryData(cacheKeys.portalClients('c1'), [{ portal_token: 'secreto' }]);
    client.setQueryData(cacheKeys.rootUsers(0, ''), []);
    save();
    await vi.advanceTimersByTimeAsync(1000);
    const keys = JSON.parse(localStorage.getItem(CACHE_STORAGE_KEY)!).clientState.queries.map(
      (q: { queryKey: unknown[] }) => q.queryKey[0],
    );
    expect(keys).toEqual(['dashboard']);
  });

  it('clearing forgets memory and disk, including a save still waiting for its timer', async () => {
    vi.useFakeTimers();
    const { client, persister, save } = setup();
    localStorage.setItem(CACHE_STORAGE_KEY, record(HOUR));
    client.setQueryData(cacheKeys.dashboard('c1'), 'de la cuenta anterior');
    save();
    clearCache(client, persister);
    await vi.advanceTimersByTimeAsync(2000);
    expect(localStorage.getItem(CACHE_STORAGE_KEY)).toBeNull();
    expect(client.getQueryData(cacheKeys.dashboard('c1'))).toBeUndefined();
  });
});

describe('cache keys', () => {
  it('invalidating a prefix refreshes every longer key that begins with it, and nothing else', async () => {
    const client = createQueryClient();
    const boards = [
      cacheKeys.tareas('c1', 'u1', false),
      cacheKeys.tareas('c1', 'u1', true),
      cacheKeys.tareas('c2', 'u2', false),
    ];
    for (const key of [...boards, cacheKeys.dashboard('c1'), cacheKeys.taskComments('t1')])
      client.setQueryData(key, 1);
    await client.invalidateQueries({ queryKey: cacheKeys.tareas() });
    const invalid = client
      .getQueryCache()
      .getAll()
      .filter((q) => q.state.isInvalidated)
      .map((q) => q.queryKey);
    expect(invalid).toEqual(boards);
  });

  it('leaves trailing arguments out only from the first missing one', () => {
    expect(cacheKeys.tareas('c1', 'u1', false)).toEqual(['tareas', 'c1', 'u1', false]);
    expect(cacheKeys.tareas('c1')).toEqual(['tareas', 'c1']);
    expect(cacheKeys.platformLogs(0, '', 'login')).toEqual(['platform-logs', 0, '', 'login']);
    expect(cacheKeys.localDiskSpace()).toEqual(['local-disk-space']);
  });
});

describe('realtime reload coalescing', () => {
  it('runs once, 200 ms after the last of a burst of changes', async () => {
    vi.useFakeTimers();
    const reload = vi.fn();
    const coalescer = createCoalescer(reload, 200);
    coalescer.trigger();
    await vi.advanceTimersByTimeAsync(150);
    coalescer.trigger();
    await vi.advanceTimersByTimeAsync(199);
    expect(reload).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reload).toHaveBeenCalledTimes(1);
    coalescer.trigger();
    coalescer.cancel();
    await vi.advanceTimersByTimeAsync(500);
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
