// The load driver of bench/load/run: members sign in with the official client, subscribe to
// their board's task changes and work for SECONDS; then writes and events are checked.
//   URL KEY PASSWORD CLIENTS SECONDS GATEWAY_PID PG_CLUSTER
import { execFileSync } from 'node:child_process';
import { randomBytes, randomUUID } from 'node:crypto';
import { readFileSync, readdirSync } from 'node:fs';
import { createClient } from '@supabase/supabase-js';
import ws from 'ws';

const env = process.env;
const url = env.URL;
const key = env.KEY;
const CLIENTS = Number(env.CLIENTS ?? 200);
const SECONDS = Number(env.VEMRA_LOAD_SECONDS ?? 60);
const BASELINE_SECONDS = 8;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- Figures -----------------------------------------------------------------------------

function stats() {
  return { latencies: new Map(), statuses: new Map(), requests: 0 };
}
function record(s, kind, ms, status) {
  if (!s.latencies.has(kind)) s.latencies.set(kind, []);
  s.latencies.get(kind).push(ms);
  s.requests += 1;
  if (status >= 400 || status === 0) s.statuses.set(`${kind}_${status}`, (s.statuses.get(`${kind}_${status}`) ?? 0) + 1);
}
function pct(values, p) {
  if (!values.length) return 0;
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.floor((p / 100) * v.length))];
}

// Resident memory: the gateway's, and PostgreSQL's processes' proportional share (shared
// buffers counted once).
function memoryKb(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+)/m.exec(text)[1]);
  } catch { return 0; }
}
function postgresPids() {
  const master = Number(readFileSync(`${env.PG_CLUSTER}/data/postmaster.pid`, 'utf8').split('\n')[0]);
  const pids = [master];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const st = readFileSync(`/proc/${d}/stat`, 'utf8');
      if (Number(st.slice(st.lastIndexOf(')') + 2).split(' ')[1]) === master) pids.push(Number(d));
    } catch { /* gone */ }
  }
  return pids;
}
const peaks = { gateway: 0, postgres: 0 };
function sampleMemory() {
  peaks.gateway = Math.max(peaks.gateway, memoryKb(env.GATEWAY_PID));
  peaks.postgres = Math.max(peaks.postgres, postgresPids().reduce((a, p) => a + memoryKb(p), 0));
}

// ---- Members -------------------------------------------------------------------------------

function sql(text) {
  const dir = env.PG_CLUSTER;
  return execFileSync('psql', ['-X', '-qAt', '-v', 'ON_ERROR_STOP=1'], {
    input: text,
    encoding: 'utf8',
    maxBuffer: 1 << 28,
    env: { ...env, PGHOST: '127.0.0.1', PGPORT: readFileSync(`${dir}/port`, 'utf8').trim(), PGUSER: 'postgres',
      PGPASSWORD: readFileSync(`${dir}/superuser.pw`, 'utf8').trim(), PGDATABASE: 'vemra' },
  }).trim();
}

const TASK_FIELDS = 'id, board_id, column_id, project_id, title, description, assignee_id, due_date, labels, ' +
  'completed, position, cover_url, created_by, created_at, subtasks(id, task_id, title, completed, position), ' +
  'task_assignees(user_id)';

async function member(n) {
  const sb = createClient(url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: ws },
  });
  const { data, error } = await sb.auth.signInWithPassword({ email: `carga${n}@vemra.test`, password: env.PASSWORD });
  if (error) throw new Error(`sign-in ${n}: ${error.message}`);
  const { data: m } = await sb.from('memberships').select('company_id').eq('user_id', data.user.id).single();
  const { data: b } = await sb.from('boards').select('id').eq('company_id', m.company_id).not('project_id', 'is', null).limit(1).single();
  const { data: cols } = await sb.from('board_columns').select('id').eq('board_id', b.id).order('position');
  return { n, sb, userId: data.user.id, cid: m.company_id, board: b.id, columns: cols.map((c) => c.id), mine: [], events: [], joinedAt: 0 };
}

function subscribe(m) {
  return new Promise((resolve, reject) => {
    m.channel = m.sb.channel(`tablero:${m.board}:${m.n}`)
      .on('postgres_changes', { event: '*', schema: 'public', table: 'tasks', filter: `board_id=eq.${m.board}` },
        (p) => m.events.push(p))
      .subscribe((status) => {
        if (status === 'SUBSCRIBED') { m.joinedAt = Date.now(); resolve(); }
        if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(new Error(status));
      });
  });
}

// ---- What the screens do -------------------------------------------------------------------

// Acknowledged writes: task id → the values it must have; uploaded objects and their bytes.
const ackedTasks = new Map();
const ackedObjects = [];

async function timed(s, kind, f) {
  const t = performance.now();
  let status = 0;
  try {
    const r = await f();
    status = r?.status ?? 200;
    return r;
  } catch {
    status = 0;
    return null;
  } finally {
    record(s, kind, performance.now() - t, status);
  }
}

// One action, drawn with the weights of what people do on a board.
// Comments are not in the mix: the interface does not write them yet (and the database grants
// no insert on them).
const MIX = [['board_read', 0.4], ['task_insert', 0.2], ['card_move', 0.17], ['task_update', 0.15],
  ['upload', 0.08]];
function draw() {
  let roll = Math.random();
  for (const [kind, weight] of MIX) if ((roll -= weight) < 0) return kind;
  return 'board_read';
}

async function step(m, s) {
  const sb = m.sb;
  let kind = draw();
  if (m.mine.length === 0 && ['card_move', 'task_update'].includes(kind)) kind = 'task_insert';
  const id = m.mine[Math.floor(Math.random() * m.mine.length)];
  if (kind === 'board_read') {
    await timed(s, kind, async () => {
      const [c, t] = await Promise.all([
        sb.from('board_columns').select('id, name, position').eq('board_id', m.board).order('position'),
        sb.from('tasks').select(TASK_FIELDS).eq('board_id', m.board).order('position').limit(200),
      ]);
      return t.error ? t : c;
    });
  } else if (kind === 'task_insert') {
    const row = { id: randomUUID(), company_id: m.cid, board_id: m.board, column_id: m.columns[0],
      title: `Tarea ${m.n}-${randomBytes(3).toString('hex')}`, position: Math.random() * 1000, assignee_id: m.userId };
    const r = await timed(s, kind, () => sb.from('tasks').insert(row));
    if (r && !r.error) {
      m.mine.push(row.id);
      ackedTasks.set(row.id, { title: row.title, column_id: row.column_id, board: m.board, at: Date.now() });
    }
  } else if (kind === 'card_move') {
    const column = m.columns[Math.floor(Math.random() * m.columns.length)];
    const position = Math.random() * 1000;
    const r = await timed(s, kind, () => sb.from('tasks').update({ column_id: column, position }).eq('id', id).select('id'));
    if (r && !r.error && r.data?.length === 1) ackedTasks.get(id).column_id = column;
  } else if (kind === 'task_update') {
    const title = `Editada ${m.n}-${randomBytes(3).toString('hex')}`;
    const r = await timed(s, kind, () => sb.from('tasks').update({ title }).eq('id', id).select('id'));
    if (r && !r.error && r.data?.length === 1) ackedTasks.get(id).title = title;
  } else {
    await timed(s, kind, async () => {
      const signed = await sb.functions.invoke('r2-sign-upload', { body: { companyId: m.cid, fileName: 'boceto.png', folder: 'system' } });
      if (signed.error) return { status: signed.error.context?.status ?? 0 };
      const bytes = randomBytes(2048);
      const put = await fetch(signed.data.uploadUrl, { method: 'PUT', headers: { 'Content-Type': 'image/png' }, body: bytes });
      if (put.ok) ackedObjects.push({ publicUrl: signed.data.publicUrl, bytes });
      return { status: put.status };
    });
  }
}

async function work(members, seconds, s) {
  const until = Date.now() + seconds * 1000;
  await Promise.all(members.map(async (m) => {
    while (Date.now() < until) {
      await step(m, s);
      // A person's pace between actions, spread so that the members do not move in step.
      await sleep(200 + Math.random() * 600);
    }
  }));
}

// ---- The run ---------------------------------------------------------------------------------

const members = [];
for (let i = 5; i <= CLIENTS; i += 20) {
  // Twenty sign-ins at a time (password hashing is deliberately slow).
  const batch = await Promise.all(Array.from({ length: Math.min(20, CLIENTS - i + 1) }, (_, k) => member(i + k)));
  members.push(...batch);
}
// The four owners (carga1..4) sign in too; they are workspace owners rather than members.
members.push(...(await Promise.all([1, 2, 3, 4].filter((n) => n <= CLIENTS).map(member))));

// Reads per second of one caller on 16 concurrent requests, and of 16 callers with one each:
// the gateway keeps one read per caller and I/O thread on its shared connections.
async function readRate(callers, seconds = 5) {
  let done = 0;
  const until = Date.now() + seconds * 1000;
  await Promise.all(Array.from({ length: 16 }, async (_, i) => {
    const m = callers[i % callers.length];
    const headers = { apikey: key, Authorization: `Bearer ${(await m.sb.auth.getSession()).data.session.access_token}` };
    while (Date.now() < until) {
      const res = await fetch(`${url}/rest/v1/tasks?select=id,title&board_id=eq.${m.board}&limit=20`, { headers });
      await res.arrayBuffer();
      if (res.ok) done += 1;
    }
  }));
  return done / seconds;
}
const oneCaller = await readRate(members.slice(0, 1));
const manyCallers = await readRate(members.slice(0, 16));

// Baseline: one client alone, same mix.
const alone = stats();
await work([members[0]], BASELINE_SECONDS, alone);

for (let i = 0; i < members.length; i += 20) await Promise.all(members.slice(i, i + 20).map(subscribe));
const loaded = stats();
const sampler = setInterval(sampleMemory, 500);
const started = Date.now();
await work(members, SECONDS, loaded);
const elapsed = (Date.now() - started) / 1000;
clearInterval(sampler);
sampleMemory();
await sleep(3000); // events still on their way

// Acknowledged writes against the database.
const rows = new Map(sql(`select id, title, column_id from public.tasks where title like 'Tarea %' or title like 'Editada %'`)
  .split('\n').filter(Boolean).map((l) => { const [id, title, col] = l.split('|'); return [id, { title, col }]; }));
let lost = 0;
for (const [id, want] of ackedTasks) {
  const got = rows.get(id);
  if (!got || got.title !== want.title || got.col !== want.column_id) lost += 1;
}
let objectsLost = 0;
for (const o of ackedObjects.slice(0, 200)) {
  const got = await fetch(o.publicUrl);
  if (!got.ok || !Buffer.from(await got.arrayBuffer()).equals(o.bytes)) objectsLost += 1;
}

// Events: each subscriber saw an insert of every acknowledged task of its board created while
// it was connected, and nothing from another board.
let missed = 0;
let foreign = 0;
for (const m of members) {
  const seen = new Set();
  for (const e of m.events) {
    const row = e.new && Object.keys(e.new).length ? e.new : e.old;
    if (row.board_id && row.board_id !== m.board) foreign += 1;
    if (e.eventType === 'INSERT') seen.add(row.id);
  }
  for (const [id, t] of ackedTasks) if (t.board === m.board && t.at > m.joinedAt && !seen.has(id)) missed += 1;
}
for (const m of members) m.sb.removeAllChannels();

const all = [...loaded.latencies.values()].flat();
const single = [...alone.latencies.values()].flat();
const p50Single = pct(single, 50);
const out = (name, value, unit) => console.log(`${name}: ${value} ${unit}`);
out('load_clients', members.length, 'clients');
out('load_seconds', elapsed.toFixed(1), 's');
out('load_requests_per_second', (loaded.requests / elapsed).toFixed(1), 'req/s');
for (const [kind, v] of [...loaded.latencies].sort()) {
  out(`load_${kind}_p50`, pct(v, 50).toFixed(1), 'ms');
  out(`load_${kind}_p99`, pct(v, 99).toFixed(1), 'ms');
  out(`single_client_${kind}_p50`, pct(alone.latencies.get(kind) ?? [], 50).toFixed(1), 'ms');
}
out('single_client_p50', p50Single.toFixed(1), 'ms');
out('load_p99', pct(all, 99).toFixed(1), 'ms');
out('load_p99_vs_single_client_p50', (pct(all, 99) / p50Single).toFixed(2), 'ratio');
const errors = [...loaded.statuses].sort();
out('load_errors', errors.reduce((a, [, n]) => a + n, 0), 'requests');
for (const [k, n] of errors) out(`load_errors_${k}`, n, 'requests');
out('load_acknowledged_writes', ackedTasks.size + ackedObjects.length, 'writes');
out('load_acknowledged_writes_lost', lost + objectsLost, 'writes');
out('load_events_missed', missed, 'events');
out('load_events_from_other_boards', foreign, 'events');
out('load_gateway_peak_memory', (peaks.gateway / 1024).toFixed(1), 'MiB');
out('load_postgres_peak_memory', (peaks.postgres / 1024).toFixed(1), 'MiB');
out('reads_one_caller_16_concurrent', oneCaller.toFixed(1), 'req/s');
out('reads_16_callers_1_each', manyCallers.toFixed(1), 'req/s');
out('reads_16_callers_vs_one_caller', (manyCallers / oneCaller).toFixed(2), 'ratio');
process.exit(0);
