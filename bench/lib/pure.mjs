// Bundles pure interface modules for timing them in Node: CSS is dropped and the build-time
// settings are empty, so only code that needs neither may be timed this way.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'rolldown';
import { repoRoot } from '../../e2e/lib/interface.mjs';

/** `exports`: { name: path under client/src without extension }. Returns the loaded module. */
export async function loadPure(tag, exports) {
  const dir = join(repoRoot, 'build', 'bench-pure');
  mkdirSync(dir, { recursive: true });
  const entry = Object.entries(exports)
    .map(([name, path]) => `export { ${name} } from ${JSON.stringify(join(repoRoot, 'client', 'src', path))};`)
    .join('\n');
  const file = join(dir, `${tag}.mjs`);
  await build({
    input: 'virtual-entry',
    platform: 'node',
    external: [/^[^./\0]/],
    transform: { define: { 'import.meta.env': '{}' } },
    plugins: [
      {
        name: 'entry-and-no-css',
        resolveId: (id) => (id === 'virtual-entry' ? '\0entry' : null),
        load(id) {
          if (id === '\0entry') return entry;
          if (id.endsWith('.css')) return { code: '', moduleType: 'js' };
          return null;
        },
      },
    ],
    output: { file, format: 'esm', codeSplitting: false },
  });
  return import(file);
}
