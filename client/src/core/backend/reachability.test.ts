import { describe, expect, it } from 'vitest';
import { createReachability } from './reachability';

function setup(answers: (Response | Error)[], probeAnswers: boolean[] = []) {
  const timers: (() => void)[] = [];
  const reach = createReachability({
    base: async () => {
      const next = answers.shift()!;
      if (next instanceof Error) throw next;
      return next;
    },
    probe: async () => probeAnswers.shift() ?? false,
    setTimer: (run) => timers.push(run),
    clearTimer: () => {},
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
});
