/**
 * Whether the backend answers. The operating system may report a network while the backend is
 * down (or the network drops without the system noticing): every backend request goes through
 * `fetch` below, a request that gets no answer at all marks the backend unreachable, and from
 * then on a light probe asks again every few seconds until it answers.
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
    try {
      const response = await base(input, init);
      set(true);
      return response;
    } catch (error) {
      if (isUnanswered(error)) set(false);
      throw error;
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
