import { describe, expect, it } from 'vitest';
import { answerOrUnreachable, createReachability } from './reachability';

function setup(answers: (Response | Error | 'never')[], probeAnswers: boolean[] = []) {
  const timers: (() => void)[] = [];
  const reach = createReachability({
    base: async () => {
      const next = answers.shift()!;
      if (next === 'never') return new Promise<Response>(() => {});
      if (next instanceof Error) throw next;
      return next;
    },
    probe: async () => probeAnswers.shift() ?? false,
    setTimer: (run) => {
      timers.push(run);
      return run;
    },
    clearTimer: (t) => {
      const at = timers.indexOf(t as () => void);
      if (at >= 0) timers.splice(at, 1);
    },
  });
  let changes = 0;
  reach.subscribe(() => (changes += 1));
  return { reach, timers, changes: () => changes };
}

const abort = Object.assign(new Error('aborted'), { name: 'AbortError' });

describe('backend reachability', () => {
  it.each([
    ['any answer, even an error status, means reachable', new Response('', { status: 500 }), true],
    ['no answer at all means unreachable', new TypeError('Failed to fetch'), false],
    ['a request cancelled on purpose says nothing', abort, true],
  ])('%s', async (_, answer, reachable) => {
    const { reach } = setup([answer]);
    await reach.fetch('http://x').catch(() => undefined);
    expect(reach.reachable()).toBe(reachable);
  });

  it('probes while out of reach until the backend answers, then tells its listeners', async () => {
    const { reach, timers, changes } = setup([new TypeError('down')], [false, true]);
    await reach.fetch('http://x').catch(() => undefined);
    expect(changes()).toBe(1);
    timers.shift()!();
    await Promise.resolve();
    await Promise.resolve();
    expect(reach.reachable()).toBe(false);
    timers.shift()!();
    await Promise.resolve();
    await Promise.resolve();
    expect(reach.reachable()).toBe(true);
    expect(changes()).toBe(2);
    expect(timers).toHaveLength(0);
  });

  it('a read the network swallows marks the backend unreachable; a slow write does not', async () => {
    const { reach, timers } = setup(['never', 'never']);
    void reach.fetch('http://x', { method: 'POST' });
    expect(timers).toHaveLength(0);
    void reach.fetch('http://x');
    expect(timers).toHaveLength(1);
    timers.shift()!();
    expect(reach.reachable()).toBe(false);
  });
});

describe('an answer, or the fallback once the backend is out of reach', () => {
  function reachability(initially: boolean) {
    let up = initially;
    const listeners = new Set<() => void>();
    return {
      reachable: () => up,
      subscribe: (l: () => void) => (listeners.add(l), () => listeners.delete(l)),
      set(value: boolean) {
        up = value;
        listeners.forEach((l) => l());
      },
      listeners,
    };
  }

  it('gives the answer while reachable, and lets go of its listener', async () => {
    const reach = reachability(true);
    await expect(answerOrUnreachable(Promise.resolve('datos'), () => 'caché', reach)).resolves.toBe('datos');
    expect(reach.listeners.size).toBe(0);
  });

  it('falls back when the backend goes out of reach first, or already is', async () => {
    const reach = reachability(true);
    const waiting = answerOrUnreachable(new Promise<string>(() => {}), () => 'caché', reach);
    reach.set(false);
    await expect(waiting).resolves.toBe('caché');
    await expect(answerOrUnreachable(new Promise<string>(() => {}), () => 'caché', reach)).resolves.toBe('caché');
    expect(reach.listeners.size).toBe(0);
  });
});
