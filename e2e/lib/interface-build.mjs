// Builds the interface for one test backend (its address and key are build-time values) into a
// temporary folder and serves it on loopback.
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startStaticServer } from '../../scripts/serve-static.mjs';
import { repoRoot } from './interface.mjs';

const run = promisify(execFile);

export async function serveInterfaceFor(backend) {
  const outDir = await mkdtemp(join(tmpdir(), 'vemra-e2e-dist-'));
  const vite = join(repoRoot, 'node_modules', '.bin', 'vite');
  // Each build writes to its own temporary folder, so builds running side by side do not collide.
  const args = ['build', '--outDir', outDir, '--emptyOutDir', '--bypass-lock', '--logLevel', 'error'];
  try {
    await run(vite, args, {
      cwd: join(repoRoot, 'client'),
      env: { ...process.env, VEMRA_BACKEND_URL: backend.url, VEMRA_PUBLISHABLE_KEY: backend.key },
      maxBuffer: 16 * 1024 * 1024,
    });
  } catch (error) {
    await rm(outDir, { recursive: true, force: true });
    throw error;
  }
  const { server, url } = await startStaticServer({ root: outDir });
  return {
    url,
    async close() {
      await new Promise((ok) => server.close(ok));
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
