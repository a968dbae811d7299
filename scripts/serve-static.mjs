#!/usr/bin/env node
// Serves the interface build to a browser: exact files when they exist, the entry page otherwise
// (client-side routes). Used by `make run` without a display and by the end-to-end tests.
// `config`, when given, is answered as /config.json: the interface's start-time configuration
// (backend address and key), so one build serves any backend.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
};

// A page that reaches this loopback server through a DNS name it controls sends that name as
// Host: only the loopback names with our port, and any configured public host, are answered.
export function hostAllowed(header, port, extra = []) {
  const host = String(header ?? '').toLowerCase();
  if (extra.some((h) => h.toLowerCase() === host)) return true;
  return ['127.0.0.1', 'localhost', '[::1]'].some((name) => host === `${name}:${port}`);
}

export function startStaticServer({ root, port = 0, host = '127.0.0.1', allowedHosts = [], config = null }) {
  const base = resolve(root);
  const server = createServer(async (req, res) => {
    if (!hostAllowed(req.headers.host, server.address().port, allowedHosts)) {
      res.writeHead(421, { 'content-type': 'text/plain' });
      res.end('This server does not answer for that host name.\n');
      return;
    }
    try {
      const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
      if (config && path === '/config.json') {
        res.writeHead(200, { 'content-type': types['.json'], 'cache-control': 'no-store' });
        res.end(JSON.stringify(config));
        return;
      }
      let file = normalize(join(base, path));
      // Never leave the build folder, whatever the request path says.
      if (file !== base && !file.startsWith(base + sep)) file = join(base, 'index.html');
      const info = await stat(file).catch(() => null);
      if (!info || !info.isFile()) file = join(base, 'index.html');
      const body = await readFile(file);
      res.writeHead(200, {
        'content-type': types[extname(file)] ?? 'application/octet-stream',
        'cache-control': 'no-cache',
      });
      res.end(body);
    } catch (err) {
      res.writeHead(500, { 'content-type': 'text/plain' });
      res.end(String(err));
    }
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => ok({ server, url: `http://${host}:${server.address().port}/` }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] ?? 'client/dist';
  const port = Number(process.argv[3] ?? 0);
  // VEMRA_RUN_ALLOWED_HOSTS: further host[:port] names to answer, comma-separated.
  const allowedHosts = (process.env.VEMRA_RUN_ALLOWED_HOSTS ?? '').split(',').filter(Boolean);
  // The backend named in the environment, as the desktop host also takes it.
  const fromEnv = {
    backendUrl: process.env.VEMRA_BACKEND_URL,
    publishableKey: process.env.VEMRA_PUBLISHABLE_KEY,
    storagePublicBase: process.env.VEMRA_STORAGE_PUBLIC_BASE,
    platformAdminId: process.env.VEMRA_PLATFORM_ADMIN_ID,
  };
  const given = Object.fromEntries(Object.entries(fromEnv).filter(([, v]) => v));
  const { url } = await startStaticServer({
    root, port, allowedHosts, config: Object.keys(given).length ? given : null,
  });
  console.log(`url: ${url}`);
}
