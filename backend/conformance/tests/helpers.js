// Shared helpers: clients of the official library pointed at the test backend, the outbox's
// JSON API, fresh accounts, and superuser SQL for the few checks that look behind the API.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { createHmac, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { createClient } from '@supabase/supabase-js';
import ws from 'ws';

export const url = process.env.VEMRA_URL;
export const urlAutoconfirm = process.env.VEMRA_URL_AUTOCONFIRM;
export const key = process.env.VEMRA_PUBLISHABLE_KEY;
// The outbox's address, with the install's key in it.
export const mailUrl = process.env.VEMRA_MAIL_URL;
if (!url || !key || !mailUrl) throw new Error('run through scripts/test-conformance');

export function client(base = url, apiKey = key) {
  return createClient(base, apiKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    // Node 20 has no WebSocket of its own.
    realtime: { transport: ws },
  });
}

export function freshEmail(tag = 'user') {
  return `${tag}-${randomUUID().slice(0, 8)}@pruebas.vemra.test`;
}

// Every message sent to `to`, newest first.
export async function mailFor(to) {
  const res = await fetch(`${mailUrl}/api/messages?to=${encodeURIComponent(to)}`);
  if (!res.ok) throw new Error(`mail API answered ${res.status}`);
  return res.json();
}

export async function lastMail(to) {
  const list = await mailFor(to);
  if (!list.length) throw new Error(`no mail for ${to}`);
  return list[0];
}

// A signed-in client for a new, confirmed account.
export async function signedIn(tag = 'user', data = {}) {
  const email = freshEmail(tag);
  const password = `clave-${randomUUID()}`;
  const c = client(urlAutoconfirm);
  const { data: res, error } = await c.auth.signUp({ email, password, options: { data } });
  if (error) throw error;
  const sb = client();
  const { error: e2 } = await sb.auth.setSession(res.session);
  if (e2) throw e2;
  return { sb, email, password, user: res.user, session: res.session };
}

function pgEnv() {
  const dir = process.env.VEMRA_PG_CLUSTER;
  return {
    ...process.env,
    PGHOST: '127.0.0.1',
    PGPORT: readFileSync(`${dir}/port`, 'utf8').trim(),
    PGUSER: 'postgres',
    PGPASSWORD: readFileSync(`${dir}/superuser.pw`, 'utf8').trim(),
    PGDATABASE: 'vemra',
  };
}

// Runs SQL as the cluster's superuser; values go in as psql variables, never into the text.
export function sql(text, vars = {}) {
  const args = ['-X', '-qAt', '-v', 'ON_ERROR_STOP=1'];
  for (const [k, v] of Object.entries(vars)) args.push('-v', `${k}=${v}`);
  return execFileSync('psql', args, { env: pgEnv(), input: text, encoding: 'utf8' }).trim();
}

export function demoUsers() {
  const out = {};
  for (const line of readFileSync(process.env.VEMRA_DEMO_USERS, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [role, email, password] = line.split(' ');
    out[role] = { email, password };
  }
  return out;
}

// A raw request to the gateway (for what the client library never sends).
export function raw(path, init = {}) {
  return fetch(`${url}${path}`, {
    ...init,
    headers: { apikey: key, ...(init.headers ?? {}) },
    redirect: 'manual',
  });
}

export function fragmentOf(location) {
  return Object.fromEntries(new URLSearchParams(location.slice(location.indexOf('#') + 1)));
}

// An access token signed with the backend's own secret (from its data folder), for tests of
// what the gateway does with claims it did not issue itself.
export function signToken(claims) {
  const secret = readFileSync(`${process.env.VEMRA_DATA_DIR}/secrets/jwt_secret`, 'utf8').trim();
  const part = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const input = `${part({ alg: 'HS256', typ: 'JWT' })}.${part(claims)}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A port nothing listens on right now.
export function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
}

// A gateway of the calling test's own on the suite's database (same secrets), so that it can
// be stopped, killed and started again on the same port.
export async function ownGateway() {
  const data = process.env.VEMRA_DATA_DIR;
  const port = await freePort();
  const pgPort = readFileSync(`${process.env.VEMRA_PG_CLUSTER}/port`, 'utf8').trim();
  const args = ['--listen', '127.0.0.1', '--port', String(port),
    '--db', `host=127.0.0.1 port=${pgPort} dbname=vemra user=vemra_gateway`,
    '--db-password-file', `${data}/secrets/gateway_db_password`, '--secrets-dir', `${data}/secrets`];
  let proc;
  const start = async () => {
    proc = spawn(process.env.VEMRA_GATEWAY_BIN_PATH, args, { stdio: 'ignore' });
    for (let i = 0; i < 100; i++) {
      try {
        const res = await fetch(`http://127.0.0.1:${port}/auth/v1/health`, { headers: { apikey: key } });
        if (res.ok) return;
      } catch { /* not up yet */ }
      await sleep(50);
    }
    throw new Error('the test gateway did not start');
  };
  const stop = async (signal = 'SIGTERM') => {
    if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
    const ended = new Promise((r) => proc.once('exit', r));
    proc.kill(signal);
    await ended;
  };
  await start();
  return { url: `http://127.0.0.1:${port}`, start, stop, restart: async () => { await stop(); await start(); } };
}

const backendScript = resolve(dirname(fileURLToPath(import.meta.url)), '../../../scripts/backend');

// scripts/backend on a data folder of the test's own: { code, stdout, stderr }.
export function backend(args, dataDir, env = {}) {
  return promisify(execFile)(backendScript, args, {
    env: { ...process.env, VEMRA_DATA_DIR: dataDir, VEMRA_BACKEND_SEED: '0', ...env },
    timeout: 120000,
  }).then((r) => ({ code: 0, ...r }), (e) => ({ code: e.code, stdout: e.stdout, stderr: e.stderr }));
}
