// An isolated local backend for one test file: its own data folder and ports, stopped at the end.
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { repoRoot } from './interface.mjs';

const run = promisify(execFile);
const script = join(repoRoot, 'scripts', 'backend');

function field(output, name) {
  const line = output.split('\n').find((l) => l.startsWith(`${name}: `));
  if (!line) throw new Error(`scripts/backend did not print "${name}":\n${output}`);
  return line.slice(name.length + 2).trim();
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * `googleStandIn`: turn on the local Google sign-in page (off by default, as the gateway has it:
 * it signs in without a password).
 */
export async function startBackend({ googleStandIn = false } = {}) {
  const dataDir = await mkdtemp(join(tmpdir(), 'vemra-e2e-backend-'));
  const env = {
    ...process.env,
    VEMRA_GATEWAY_GOOGLE_STAND_IN: googleStandIn ? 'on' : 'off',
    // The interface is served later on a port of its own choosing: any loopback port may
    // receive the session here (the gateway's default is the site address's port only).
    VEMRA_GATEWAY_REDIRECT_ALLOW: 'http://127.0.0.1:*,http://localhost:*,vemra://*,vemra-app://*',
    VEMRA_DATA_DIR: dataDir,
    VEMRA_BACKEND_PORT: String(await freePort()),
    VEMRA_BACKEND_SEED: '0',
    VEMRA_PG_SETTINGS: 'fsync=off',
  };
  let stdout;
  try {
    ({ stdout } = await run(script, ['start'], { env, maxBuffer: 4 * 1024 * 1024 }));
  } catch (error) {
    await run(script, ['stop'], { env }).catch(() => {});
    await rm(dataDir, { recursive: true, force: true });
    throw error;
  }
  const url = field(stdout, 'url');
  const key = field(stdout, 'publishable_key');
  // The outbox's address carries the install's key: its API lives below it.
  const mail = field(stdout, 'mail');
  const mailApi = `${mail}/api/messages`;

  return {
    url,
    key,
    mail,
    dataDir,
    /** Messages for `to`, newest first. */
    async messages(to) {
      const res = await fetch(`${mailApi}?to=${encodeURIComponent(to)}`);
      if (!res.ok) throw new Error(`outbox: ${res.status}`);
      const body = await res.json();
      const list = Array.isArray(body) ? body : (body.messages ?? []);
      return list;
    },
    /** Waits for a message to `to` that `match` accepts, at most `timeoutMs`. */
    async waitForMessage(to, match = () => true, timeoutMs = 10_000) {
      const until = Date.now() + timeoutMs;
      for (;;) {
        const found = (await this.messages(to)).find(match);
        if (found) return found;
        if (Date.now() > until) throw new Error(`no e-mail for ${to}`);
        await new Promise((ok) => setTimeout(ok, 200));
      }
    },
    async stop() {
      await run(script, ['stop'], { env }).catch((error) => console.error('backend stop:', error.message));
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

/** The sign-in link of a message (to the backend's verification address). */
export function verificationLink(message) {
  if (message.link) return message.link;
  const body = `${message.text ?? ''}\n${message.html ?? ''}`;
  const found = body.match(/https?:\/\/[^\s"'<>]+\/auth\/v1\/verify[^\s"'<>]*/);
  if (!found) throw new Error(`no verification link in: ${body.slice(0, 400)}`);
  return found[0].replaceAll('&amp;', '&');
}

/** The one-time code of a message. */
export function oneTimeCode(message) {
  if (message.code) return message.code;
  const found = `${message.text ?? ''}\n${message.html ?? ''}`.match(/\b(\d{6})\b/);
  if (!found) throw new Error('no code in the e-mail');
  return found[1];
}
