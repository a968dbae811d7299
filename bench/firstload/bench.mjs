// Figures of the interface's first load; see ./run.
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { launchBackend } from '../../e2e/lib/backend.mjs';
import { serveInterfaceFor } from '../../e2e/lib/interface-build.mjs';
import { repoRoot } from '../../e2e/lib/interface.mjs';
import { PASSWORD, workspaceWithMember } from '../../e2e/lib/accounts.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const print = (name, value, unit, note = '') => console.log(`${name}: ${value} ${unit}${note ? ` (${note})` : ''}`);

// What the entry page makes the browser fetch and run at start: its module script and the modules
// it preloads (the entry's static imports). The first frame (the startup picture in index.html)
// waits for none of it.
const dist = join(repoRoot, 'client', 'dist');
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const entry = [...html.matchAll(/<script[^>]+src="([^"]+\.js)"/g)].map((m) => m[1]);
const preloaded = [...html.matchAll(/<link[^>]+rel="modulepreload"[^>]+href="([^"]+\.js)"/g)].map((m) => m[1]);
const size = (path) => statSync(join(dist, path.replace(/^\//, ''))).size;
const entryBytes = entry.reduce((n, p) => n + size(p), 0);
const startBytes = [...entry, ...preloaded].reduce((n, p) => n + size(p), 0);
print('firstload_entry_chunk', (entryBytes / 1024).toFixed(1), 'KiB', 'uncompressed; goal <= 400 KB');
print('firstload_script_at_start', (startBytes / 1024).toFixed(1), 'KiB', `${1 + preloaded.length} files`);

const backend = await launchBackend();
const site = await serveInterfaceFor(backend);
const browser = await launchBrowser();
try {
  const ws = await workspaceWithMember(backend, 'Banco de carga');
  await ws.owner.client.from('projects').insert({ company_id: ws.companyId, name: 'Proyecto de prueba' });

  // The empty page: one word of text (so that it has a contentful paint), nothing else.
  const emptyUrl = new URL('/__empty.html', site.url).toString();
  const page = await browser.context.newPage();
  await page.route('**/__empty.html', (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><html lang="es"><body><p>Vemra</p></body></html>' }),
  );
  const firstPaint = async (url) => {
    await page.goto(url, { waitUntil: 'load' });
    return page.evaluate(
      () =>
        new Promise((done) => {
          const read = () => performance.getEntriesByName('first-contentful-paint')[0]?.startTime;
          const found = read();
          if (found !== undefined) return done(found);
          new PerformanceObserver((list, obs) => {
            const e = list.getEntriesByName('first-contentful-paint')[0];
            if (e) {
              obs.disconnect();
              done(e.startTime);
            }
          }).observe({ type: 'paint', buffered: true });
        }),
    );
  };

  // Alternate the two pages so that both see the same machine load.
  const empty = [];
  const app = [];
  const appUrl = new URL('/', site.url).toString();
  await firstPaint(emptyUrl);
  await firstPaint(appUrl);
  for (let i = 0; i < RUNS; i += 1) {
    empty.push(await firstPaint(emptyUrl));
    app.push(await firstPaint(appUrl));
  }
  const e = median(empty);
  const a = median(app);
  print('chromium_empty_page_first_paint_median', e.toFixed(1), 'ms');
  print('chromium_startup_screen_first_paint_median', a.toFixed(1), 'ms');
  print('chromium_first_paint_ratio_vs_empty_page', (a / e).toFixed(2), 'x', 'goal <= 2');

  // Signed in, with the persisted cache written: time from navigation to the frame (the workspace
  // name in its header), which includes the startup screen's fixed splash time.
  await page.goto(new URL('/proyectos', site.url).toString());
  await page.getByLabel('Correo electrónico').fill(ws.owner.email, { timeout: 15_000 });
  await page.getByLabel('Contraseña', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
  await page.getByText('Proyecto de prueba').first().waitFor({ timeout: 30_000 });
  await page.waitForFunction(() => (localStorage.getItem('vemra-rq-cache') ?? '').includes('Proyecto de prueba'));
  const frame = [];
  const content = [];
  for (let i = 0; i < Math.min(RUNS, 5); i += 1) {
    await page.goto(new URL('/proyectos', site.url).toString(), { waitUntil: 'commit' });
    await page.getByTestId('workspace-name').waitFor({ timeout: 30_000 });
    frame.push(await page.evaluate(() => performance.now()));
    await page.getByText('Proyecto de prueba').first().waitFor({ timeout: 30_000 });
    content.push(await page.evaluate(() => performance.now()));
  }
  const f = median(frame);
  print('chromium_signed_in_frame_drawn_median', f.toFixed(1), 'ms', 'warm cache; includes the 3 s startup screen');
  print('chromium_signed_in_projects_shown_median', median(content).toFixed(1), 'ms', 'warm cache');
  print('chromium_signed_in_frame_ratio_vs_empty_page', (f / e).toFixed(2), 'x');
} finally {
  await browser.close();
  await site.close();
  await backend.stop();
}
