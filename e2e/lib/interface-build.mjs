// Serves the built interface (client/dist, from `make build`) for one test backend: the backend's
// address and key reach the page at start as config.json, so every file shares the one build.
import { existsSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { join } from 'node:path';
import { startStaticServer } from '../../scripts/serve-static.mjs';
import { repoRoot } from './interface.mjs';

export async function serveInterfaceFor(backend, { backendUrl = backend.url, platformAdminId } = {}) {
  const root = join(repoRoot, 'client', 'dist');
  if (!existsSync(join(root, 'index.html'))) throw new Error('client/dist is missing: run `make build-client`');
  const { server, url } = await startStaticServer({
    root,
    config: { backendUrl, publishableKey: backend.key, ...(platformAdminId ? { platformAdminId } : {}) },
  });
  return { url, close: () => new Promise((ok) => server.close(ok)) };
}

/**
 * A loopback TCP relay to the backend that a test can cut and restore, so the interface meets a
 * backend out of reach while the shared backend itself keeps running for other files.
 */
export async function backendRelay(backend, { port = 0 } = {}) {
  const target = new URL(backend.url);
  const sockets = new Set();
  let server = null;
  const open = () =>
    new Promise((ok, fail) => {
      server = createServer((client) => {
        const upstream = connect(Number(target.port), target.hostname);
        for (const s of [client, upstream]) {
          sockets.add(s);
          s.on('close', () => sockets.delete(s));
          s.on('error', () => s.destroy());
        }
        client.pipe(upstream).pipe(client);
      });
      server.once('error', fail);
      server.listen(port, '127.0.0.1', () => {
        port = server.address().port;
        ok();
      });
    });
  await open();
  return {
    url: `http://127.0.0.1:${port}`,
    /** New connections are refused and open ones dropped, as when the backend is down. */
    async cut() {
      await new Promise((ok) => {
        server.close(() => ok());
        for (const s of sockets) s.destroy();
      });
    },
    restore: open,
    close() {
      for (const s of sockets) s.destroy();
      return new Promise((ok) => (server.listening ? server.close(() => ok()) : ok()));
    },
  };
}
