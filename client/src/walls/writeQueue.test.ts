import { describe, expect, it, vi } from 'vitest';
import { WriteQueue } from './writeQueue';

/** A backend whose answers the test releases one by one. */
function gatedBackend(results: boolean[] = []) {
  const sent: [string, object][] = [];
  const gates: (() => void)[] = [];
  const send = (id: string, patch: object) => {
    sent.push([id, patch]);
    const ok = results.shift() ?? true;
    return new Promise<boolean>((resolve) => gates.push(() => resolve(ok)));
  };
  const release = async () => {
    gates.shift()?.();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { sent, send, release };
}

describe('write queue', () => {
  it('sends one record in order, later patches merged while one is in flight', async () => {
    const b = gatedBackend();
    const q = new WriteQueue<Record<string, number>>(b.send, () => {});
    void q.write('a', { x: 1 });
    await new Promise((r) => setTimeout(r, 0));
    void q.write('a', { x: 2, y: 5 });
    void q.write('a', { x: 3 });
    void q.write('b', { x: 9 });
    await new Promise((r) => setTimeout(r, 0));
    expect(b.sent).toEqual([
      ['a', { x: 1 }],
      ['b', { x: 9 }],
    ]);
    await b.release();
    await b.release();
    await b.release();
    await q.settled();
    expect(b.sent.slice(2)).toEqual([['a', { x: 3, y: 5 }]]);
  });

  it('reports a burst of failures once, and a later burst again', async () => {
    const onFailure = vi.fn();
    const b = gatedBackend([false, false, true, false]);
    const q = new WriteQueue<object>(b.send, onFailure);
    void q.write('a', {});
    void q.write('b', {});
    void q.write('c', {});
    await new Promise((r) => setTimeout(r, 0));
    for (let i = 0; i < 3; i++) await b.release();
    await q.settled();
    expect(onFailure).toHaveBeenCalledTimes(1);
    void q.write('a', {});
    await new Promise((r) => setTimeout(r, 0));
    await b.release();
    await q.settled();
    expect(onFailure).toHaveBeenCalledTimes(2);
  });
});
