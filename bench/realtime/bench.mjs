// See ./run. Accounts, the workspace and the tokens are made directly in the database and with
// the backend's own signing key, so that setting up 100 people takes no time of the benchmark.
import { execFileSync } from 'node:child_process';
import { createHmac, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createClient } from '@supabase/supabase-js';
import ws from 'ws';

const SUBSCRIBERS = Number(process.env.BENCH_SUBSCRIBERS ?? 100);
const WRITES = Number(process.env.BENCH_WRITES ?? 60);
const WARMUP = 5;
const { BENCH_URL: url, BENCH_KEY: key, BENCH_CLUSTER: cluster, VEMRA_DATA_DIR: data } = process.env;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function psql(text) {
  return execFileSync('psql', ['-X', '-qAt', '-v', 'ON_ERROR_STOP=1'], {
    input: text,
    encoding: 'utf8',
    env: {
      ...process.env, PGHOST: '127.0.0.1', PGPORT: readFileSync(`${cluster}/port`, 'utf8').trim(), PGUSER: 'postgres',
      PGPASSWORD: readFileSync(`${cluster}/superuser.pw`, 'utf8').trim(), PGDATABASE: 'vemra',
    },
  }).trim();
}

const secret = readFileSync(`${data}/secrets/jwt_secret`, 'utf8').trim();
function token(sub) {
  const now = Math.floor(Date.now() / 1000);
  const part = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const input = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600 })}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
}

const tag = randomUUID().slice(0, 8);
const ids = psql(`insert into auth.users (email, email_confirmed_at)
  select 'banco-' || i || '-${tag}@pruebas.vemra.test', now() from generate_series(0, ${SUBSCRIBERS}) i
  returning id`).split('\n');
const [writer, ...readers] = ids;
const companyId = psql(`insert into public.companies (name, created_by) values ('Banco realtime', '${writer}') returning id`);
psql(`insert into public.memberships (user_id, company_id, role)
  select unnest('{${readers.join(',')}}'::uuid[]), '${companyId}', 'member'`);

const delays = [];
const clients = [];
for (const reader of readers) {
  const sb = createClient(url, key, { auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: ws } });
  await sb.realtime.setAuth(token(reader));
  clients.push(sb);
}
await Promise.all(clients.map((sb) => new Promise((resolve, reject) => {
  sb.channel(`files:${companyId}`)
    .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'files', filter: `company_id=eq.${companyId}` }, (p) => {
      const arrived = performance.timeOrigin + performance.now();
      if (p.new.size_bytes >= WARMUP) delays.push(arrived - Date.parse(p.commit_timestamp));
    })
    .subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
    });
})));

const headers = { apikey: key, Authorization: `Bearer ${token(writer)}`, 'Content-Type': 'application/json', Prefer: 'return=minimal' };
for (let i = 0; i < WARMUP + WRITES; i++) {
  const k = `${companyId}/system/${randomUUID()}.png`;
  const res = await fetch(`${url}/rest/v1/files`, {
    method: 'POST', headers, body: JSON.stringify({ company_id: companyId, r2_key: k, public_url: `${url}/storage/v1/public/${k}`, file_name: `f${i}.png`, size_bytes: i }),
  });
  if (!res.ok) throw new Error(`insert answered ${res.status}: ${await res.text()}`);
  await sleep(50);
}
await sleep(1000);

const sorted = [...delays].sort((a, b) => a - b);
const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
console.log(`realtime_subscribers: ${SUBSCRIBERS} connections`);
console.log(`realtime_events_delivered: ${delays.length} of ${WRITES * SUBSCRIBERS} events`);
console.log(`realtime_delivery_p50: ${at(0.5).toFixed(1)} ms`);
console.log(`realtime_delivery_p99: ${at(0.99).toFixed(1)} ms`);
await Promise.all(clients.map((sb) => sb.removeAllChannels()));
process.exit(delays.length === WRITES * SUBSCRIBERS ? 0 : 1);
