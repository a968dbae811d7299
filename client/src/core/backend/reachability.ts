/**
 * Whether the backend answers. The operating system may report a network while the backend is
 * down (or the network drops without the system noticing): every backend request goes through
 * `fetch` below, a request that gets no answer at all marks the backend unreachable, and from
 * then on a light probe asks again every few seconds until it answers. A read still unanswered
 * after `silentAfterMs` marks it unreachable too (a network that swallows packets answers
 * nothing for minutes); its answer, if it ever comes, marks it reachable again. Writes and
 * uploads may rightly take longer, so only reads count.
 */
export interface Reachability {
  reachable(): boolean;
  subscribe(listener: () => void): () => void;
  /** The fetch the backend client uses: the same answers, and the backend's state noted. */
  fetch: typeof fetch;
  /** Ask now (the system reports the network back, say). */
  probeNow(): void;
}

export interface ReachabilityOptions {
  base: typeof fetch;
  /** Answers whether the backend answered at all (any status counts). */
  probe: () => Promise<boolean>;
  probeEveryMs?: number;
  silentAfterMs?: number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

/** A request that got no answer: not one that was cancelled on purpose. */
export function isUnanswered(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name !== 'AbortError';
}

export function createReachability({
  base,
  probe,
  probeEveryMs = 3000,
  silentAfterMs = 10_000,
  setTimer = (run, ms) => setTimeout(run, ms),
  clearTimer = (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
}: ReachabilityOptions): Reachability {
  let reachable = true;
  let timer: unknown = null;
  let probing = false;
  const listeners = new Set<() => void>();

  const set = (value: boolean) => {
    if (value === reachable) return;
    reachable = value;
    if (value && timer !== null) {
      clearTimer(timer);
      timer = null;
    }
    if (!value) schedule();
    listeners.forEach((l) => l());
  };

  const schedule = () => {
    if (timer !== null || reachable) return;
    timer = setTimer(() => {
      timer = null;
      void runProbe();
    }, probeEveryMs);
  };

  const runProbe = async () => {
    if (probing) return;
    probing = true;
    let ok = false;
    try {
      ok = await probe();
    } catch {
      ok = false;
    }
    probing = false;
    if (ok) set(true);
    else schedule();
  };

  const tracked: typeof fetch = async (input, init) => {
    const method = (init?.method ?? (input instanceof Request ? input.method : 'GET')).toUpperCase();
    const silence =
      method === 'GET' || method === 'HEAD' ? setTimer(() => set(false), silentAfterMs) : null;
    try {
      const response = await base(input, init);
      set(true);
      return response;
    } catch (error) {
      if (isUnanswered(error)) set(false);
      throw error;
    } finally {
      if (silence !== null) clearTimer(silence);
    }
  };

  return {
    reachable: () => reachable,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    fetch: tracked,
    probeNow() {
      if (!reachable) void runProbe();
    },
  };
}

/**
 * The work's answer, or `offline()` as soon as the backend is (or becomes) out of reach before
 * it answers: a start must never wait on a request the network swallowed. The work goes on;
 * its late answer is dropped here, and the caller reads again once the backend is back.
 */
export function answerOrUnreachable<T>(
  work: PromiseLike<T>,
  offline: () => T,
  reach: Pick<Reachability, 'reachable' | 'subscribe'>,
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    const finish = (run: () => void) => {
      if (settled) return;
      settled = true;
      unsubscribe();
      run();
    };
    const check = () => {
      if (!reach.reachable()) finish(() => resolve(offline()));
    };
    const unsubscribe = reach.subscribe(check);
    check();
    work.then(
      (value) => finish(() => resolve(value)),
      (error: unknown) => finish(() => reject(error)),
    );
  });
}
