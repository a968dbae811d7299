// Serves the built interface on loopback for one test file.
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from '../../scripts/serve-static.mjs';

export const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const screenshotDir = join(repoRoot, 'e2e', 'screenshots');

export async function serveInterface() {
  const root = join(repoRoot, 'client', 'dist');
  if (!existsSync(join(root, 'index.html'))) throw new Error('client/dist is missing: run `make build-client`');
  const { server, url } = await startStaticServer({ root });
  return { url, close: () => new Promise((ok) => server.close(ok)) };
}
