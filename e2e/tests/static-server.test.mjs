// The interface's static server (`make run` without a display, and these tests) answers only
// requests addressed to itself: a page that reaches it through a DNS name of its own is refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startStaticServer } from '../../scripts/serve-static.mjs';

function get(port, host) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path: '/', headers: { host } }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    req.end();
  });
}

test('the static server answers its own loopback names and configured hosts only', async () => {
  const root = await mkdtemp(join(tmpdir(), 'vemra-static-'));
  await writeFile(join(root, 'index.html'), '<!doctype html><title>x</title>');
  const { server } = await startStaticServer({ root, allowedHosts: ['vemra.example.org'] });
  const { port } = server.address();
  try {
    for (const [host, status] of [
      [`127.0.0.1:${port}`, 200],
      [`localhost:${port}`, 200],
      [`[::1]:${port}`, 200],
      ['vemra.example.org', 200],
      [`rebind.example:${port}`, 421],
      [`localhost:${port + 1}`, 421],
      ['127.0.0.1', 421],
    ]) {
      assert.equal(await get(port, host), status, host);
    }
  } finally {
    server.close();
    await rm(root, { recursive: true, force: true });
  }
});
