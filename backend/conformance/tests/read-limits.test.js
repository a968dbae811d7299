// What one caller's reads may cost everybody else: reads stop at the read timeout, a caller's
// slow reads do not hold up other callers' reads, and a read that fails beside others leaves
// nothing half-done for them (the gateway shares connections between the reads of a thread).
import { beforeAll, describe, expect, it } from 'vitest';
import { signedIn, sql } from './helpers.js';

let callers;

beforeAll(async () => {
  sql(`create or replace function public.conf_sleep(ms integer) returns integer
       language sql stable as $$ select ms from (select pg_sleep(ms / 1000.0)) s $$;
       grant execute on function public.conf_sleep to authenticated`);
  callers = await Promise.all(Array.from({ length: 6 }, (_, i) => signedIn(`lector${i}`)));
  // A call by POST makes the gateway read the new function's arguments from the catalogue.
  const first = await callers[0].sb.rpc('conf_sleep', { ms: 1 });
  if (first.error) throw new Error(JSON.stringify(first.error));
});

const sleep = (sb, ms) => sb.rpc('conf_sleep', { ms }, { get: true });

describe('read limits', () => {
  it('stops a read at the read timeout, with the database error', async () => {
    // scripts/test-conformance sets a 2 s read timeout.
    const { sb } = callers[0];
    expect((await sleep(sb, 50)).data).toBe(50);
    const slow = await sleep(sb, 4000);
    expect(slow.error?.code).toBe('57014');
  });

  it('answers another caller while one keeps four slow reads in flight', async () => {
    const [slowCaller, other] = callers;
    let slowDone = 0;
    const slow = Array.from({ length: 4 }, () => sleep(slowCaller.sb, 1500).then((r) => {
      expect(r.error).toBeNull();
      slowDone += 1;
    }));
    await new Promise((ok) => setTimeout(ok, 150));
    for (let i = 0; i < 10; i++) {
      const r = await other.sb.from('conf_teams').select('id').limit(1);
      expect(r.error).toBeNull();
    }
    expect(slowDone).toBe(0);
    await Promise.all(slow);
  });

  it('a read failing beside others never fails theirs, however new its statements', async () => {
    // Each round asks for a column list not seen before, so the data and count statements are
    // prepared fresh; where a failing read goes first, its count statement is never prepared,
    // and the reads sent behind it on the same connection must not count on it.
    const columns = ['id', 'name', 'age', 'email', 'score', 'created_at', 'team_id', 'tags', 'data'];
    for (let round = 1; round < 40; round++) {
      const pick = columns.filter((_, i) => round & (1 << (i % 5))).concat(columns[5 + (round % 4)]);
      const select = [...new Set(pick)].join(',');
      const reads = [...callers, ...callers].map(({ sb }, i) => {
        const q = sb.from('conf_people').select(select, { count: 'exact' });
        return i % 3 === 0 ? q.eq('id', 'no-es-un-numero') : q.eq('id', 1000 + i);
      });
      const answers = await Promise.all(reads);
      answers.forEach((a, i) => {
        if (i % 3 === 0) expect(a.error?.code, select).toBe('22P02');
        else expect(a.error, `${select} #${i}`).toBeNull();
      });
    }
  });
});
