// Faults under writes: the gateway ended (SIGTERM, as scripts/backend stop does) or killed
// (SIGKILL) while clients write, and PostgreSQL stopped under a running gateway. Every write
// the gateway acknowledged is there; every other one is absent or whole; clients are served
// again once the process is back.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { chmodSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import { backend, client, freePort, ownGateway, signedIn, sql } from './helpers.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const BATCH = 3;

// Writers inserting batches of BATCH rows (one request each) until stopped; `acked` holds the
// batches the gateway answered 201.
function writers(sb, table, row, count = 4) {
  const tag = randomUUID().slice(0, 8);
  const acked = new Set();
  const tried = new Set();
  let running = true;
  const loops = Array.from({ length: count }, async (_, w) => {
    for (let i = 0; running; i++) {
      const batch = `${tag}-${w}-${i}`;
      tried.add(batch);
      const { error } = await sb.from(table).insert(Array.from({ length: BATCH }, (_, k) => row(batch, k)));
      if (!error) acked.add(batch);
      else await sleep(20);
    }
  });
  return { tag, acked, tried, stop: async () => { running = false; await Promise.all(loops); } };
}

// Polls until a write goes through again.
async function servedAgain(sb, table, row) {
  for (let i = 0; i < 200; i++) {
    const { error } = await sb.from(table).insert(row(`again-${randomUUID()}`, 0));
    if (!error) return true;
    await sleep(100);
  }
  return false;
}

function checkBatches(w, counts) {
  expect(w.acked.size).toBeGreaterThan(0);
  for (const batch of w.tried) {
    const n = counts.get(batch) ?? 0;
    if (w.acked.has(batch)) expect(n, batch).toBe(BATCH);
    else expect([0, BATCH], batch).toContain(n);
  }
}

describe('the gateway ended during writes', () => {
  it.each(['SIGTERM', 'SIGKILL'])('%s: acknowledged writes stay, the rest are whole or absent', async (signal) => {
    const gateway = await ownGateway();
    try {
      const me = await signedIn('caida');
      const sb = client(gateway.url);
      await sb.auth.setSession(me.session);
      const row = (batch, k) => ({ name: `${batch}-${k}`, data: { batch } });
      const w = writers(sb, 'conf_people', row);
      await sleep(400);
      await gateway.stop(signal);
      await sleep(300);
      await gateway.start();
      expect(await servedAgain(sb, 'conf_people', row)).toBe(true);
      await w.stop();
      const counts = new Map(sql(`select data->>'batch', count(*) from public.conf_people
                                  where name like :'p' group by 1`, { p: `${w.tag}-%` })
        .split('\n').filter(Boolean).map((l) => l.split('|')).map(([b, n]) => [b, Number(n)]));
      checkBatches(w, counts);
    } finally {
      await gateway.stop();
    }
  }, 60000);
});

describe('PostgreSQL stopped under a running gateway', () => {
  const lib = resolve(dirname(fileURLToPath(import.meta.url)), '../../../scripts/lib/pg.sh');
  const work = mkdtempSync(join(tmpdir(), 'vemra-faults-'));
  chmodSync(work, 0o711);
  const dataDir = join(work, 'backend');
  const cluster = join(dataDir, 'pg');
  const pg = (fn, ...args) => execFileSync('bash', ['-c', `. "$0"; ${fn} "$@"`, lib, ...args], { stdio: 'ignore' });

  afterAll(async () => {
    await backend(['stop'], dataDir);
    rmSync(work, { recursive: true, force: true });
  });

  it('answers 503 in the gap, then reconnects by itself', async () => {
    const started = await backend(['start'], dataDir, {
      VEMRA_BACKEND_PORT: String(await freePort()), VEMRA_GATEWAY_CONFIRM_EMAIL: 'off',
    });
    expect(started.code, started.stderr).toBe(0);
    const base = /^url: (.*)$/m.exec(started.stdout)[1];
    const apiKey = /^publishable_key: (.*)$/m.exec(started.stdout)[1];
    const sb = client(base, apiKey);
    const { error } = await sb.auth.signUp({ email: `pg-${randomUUID()}@pruebas.vemra.test`, password: `clave-${randomUUID()}` });
    expect(error).toBeNull();
    const read = () => sb.from('companies').select('id').limit(1);
    expect((await read()).error).toBeNull();

    const port = readFileSync(join(cluster, 'port'), 'utf8').trim();
    pg('pg_cluster_stop', cluster);
    // Reads, writes and sign-in in the gap: each a clear 503, none hanging.
    const gap = await Promise.all([
      read(),
      sb.from('companies').insert({ name: 'En el hueco' }),
      fetch(`${base}/auth/v1/token?grant_type=password`, {
        method: 'POST',
        headers: { apikey: apiKey, 'Content-Type': 'application/json' },
        body: JSON.stringify({ email: 'x@pruebas.vemra.test', password: 'y' }),
        signal: AbortSignal.timeout(20000),
      }).then(async (r) => ({ status: r.status, body: await r.json() })),
    ]);
    expect(gap.map((r) => r.status)).toEqual([503, 503, 503]);
    expect(gap[0].error.message).toBeTruthy();
    expect(gap[2].body.msg ?? gap[2].body.message).toBeTruthy();

    pg('pg_cluster_start', cluster, port);
    let back = false;
    for (let i = 0; i < 100 && !back; i++) {
      back = !(await read()).error;
      if (!back) await sleep(100);
    }
    expect(back).toBe(true);
    const write = await sb.from('companies').insert({ name: 'Después del corte' }).select('id');
    expect(write.error).toBeNull();
  }, 120000);
});
