// Writes of one record go out one at a time and in order. While one is in flight, later patches
// for the same record wait merged into one, so a stale write never lands after a newer one. A
// burst of failures is reported once.

export type Send<P> = (id: string, patch: P) => Promise<boolean>;

export class WriteQueue<P extends object> {
  private inFlight = new Map<string, Promise<void>>();
  private waiting = new Map<string, P>();
  private failedInBurst = false;
  private running = 0;

  constructor(
    private readonly send: Send<P>,
    private readonly onFailure: () => void,
  ) {}

  /** Queues a patch for `id`; resolves once it (or a later patch merged with it) was sent. */
  write(id: string, patch: P): Promise<void> {
    const waiting = this.waiting.get(id);
    this.waiting.set(id, waiting ? { ...waiting, ...patch } : patch);
    // The queued job has not started yet (it takes the patch when it does), so it sends this too.
    if (waiting) return this.inFlight.get(id)!;
    return this.pump(id);
  }

  private pump(id: string): Promise<void> {
    const before = this.inFlight.get(id) ?? Promise.resolve();
    const next = before.then(async () => {
      const patch = this.waiting.get(id);
      if (!patch) return;
      this.waiting.delete(id);
      this.running++;
      let ok = false;
      try {
        ok = await this.send(id, patch);
      } catch {
        ok = false;
      }
      this.running--;
      if (!ok && !this.failedInBurst) {
        this.failedInBurst = true;
        this.onFailure();
      }
      if (this.running === 0 && this.waiting.size === 0) this.failedInBurst = false;
    });
    this.inFlight.set(id, next);
    void next.then(() => {
      if (this.inFlight.get(id) === next) this.inFlight.delete(id);
    });
    return next;
  }

  /** Resolves when every queued write has been sent. */
  async settled(): Promise<void> {
    while (this.inFlight.size) await Promise.all([...this.inFlight.values()]);
  }
}
