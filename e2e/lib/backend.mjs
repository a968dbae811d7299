// The local backend of the end-to-end tests. The runner (e2e/run.mjs) starts one per worker with
// launchBackend() and hands it to the files it runs through VEMRA_E2E_BACKEND; a file run on its
// own starts its own. Either way each test makes its own accounts and workspace.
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

export function freePort() {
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
 * The backend for a test file: the runner's shared one, else a fresh one of its own.
 * A file that needs the backend started otherwise gets one of its own: `googleStandIn` turns the
 * local Google sign-in page on (off by default, as the gateway has it: it signs in without a
 * password); `allowedHosts` adds host:port names the gateway answers for (e.g. a relay's).
 */
export async function startBackend({ googleStandIn = false, allowedHosts = [] } = {}) {
  const shared = process.env.VEMRA_E2E_BACKEND;
  if (shared && !googleStandIn && allowedHosts.length === 0) {
    const { url, key, mail, dataDir } = JSON.parse(shared);
    // The runner stops it once every file of its worker has run.
    return backendHandle({ url, key, mail, dataDir, stop: async () => {} });
  }
  return launchBackend({ googleStandIn, allowedHosts });
}

/**
 * Starts a fresh backend in a temporary data folder: the one place that starts backends. Without
 * the demo workspace unless `demo` is asked for (its accounts are then in `demoAccounts`).
 */
export async function launchBackend({ demo = false, googleStandIn = false, allowedHosts = [], gateway = {} } = {}) {
  const dataDir = await mkdtemp(join(tmpdir(), 'vemra-e2e-backend-'));
  const env = {
    ...process.env,
    // Gateway settings by name (`{ 'reauth-window': 0 }`), as the gateway reads them from VEMRA_GATEWAY_*.
    ...Object.fromEntries(
      Object.entries(gateway).map(([name, value]) => [`VEMRA_GATEWAY_${name.toUpperCase().replaceAll('-', '_')}`, String(value)]),
    ),
    VEMRA_GATEWAY_GOOGLE_STAND_IN: googleStandIn ? 'on' : 'off',
    VEMRA_GATEWAY_ALLOWED_HOSTS: allowedHosts.join(','),
    // The interface is served later on a port of its own choosing: any loopback port may
    // receive the session here (the gateway's default is the site address's port only).
    VEMRA_GATEWAY_REDIRECT_ALLOW: 'http://127.0.0.1:*,http://localhost:*,vemra://*,vemra-app://*',
    VEMRA_DATA_DIR: dataDir,
    VEMRA_BACKEND_PORT: String(await freePort()),
    VEMRA_BACKEND_SEED: demo ? '1' : '0',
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
  const demoAccounts = Object.fromEntries(
    ['owner', 'admin', 'member'].filter(() => demo).map((role) => {
      const [email, password] = field(stdout, `demo_${role}`).split(' ');
      return [role, { email, password }];
    }),
  );
  return backendHandle({
    url: field(stdout, 'url'),
    key: field(stdout, 'publishable_key'),
    mail: field(stdout, 'mail'),
    dataDir,
    demoAccounts,
    /** Stops and starts again on the same data folder (and port, while it stays free). */
    async restart() {
      await run(script, ['stop'], { env });
      ({ stdout } = await run(script, ['start'], { env, maxBuffer: 4 * 1024 * 1024 }));
    },
    async stop() {
      await run(script, ['stop'], { env }).catch((error) => console.error('backend stop:', error.message));
      await rm(dataDir, { recursive: true, force: true });
    },
  });
}

function backendHandle({ url, key, mail, dataDir, stop, restart, demoAccounts = {} }) {
  // The outbox's address carries the install's key: its API lives below it.
  const mailApi = `${mail}/api/messages`;
  return {
    url,
    key,
    mail,
    dataDir,
    demoAccounts,
    stop,
    restart,
    /** One query as the database's superuser (what requests cannot see): its rows as text lines. */
    async sql(query) {
      const { stdout } = await run(
        'bash',
        ['-c', '. "$1/scripts/lib/pg.sh" && pg_superuser_env "$2/pg" && psql -X -At -v ON_ERROR_STOP=1 -c "$3"', '_',
         repoRoot, dataDir, query],
        { maxBuffer: 4 * 1024 * 1024 },
      );
      return stdout.split('\n').filter((l) => l !== '');
    },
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
