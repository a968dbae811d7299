// See ./run. Rows are made through the official client as the workspace's owner; the objects
// themselves are not needed (pictures that do not load show their failed box). Prints
// `name: value unit` lines; each figure is the median of a few rounds.
import { randomUUID } from 'node:crypto';
import { account, newEmail, PASSWORD } from '../../e2e/lib/accounts.mjs';
import { startBackend } from '../../e2e/lib/backend.mjs';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { serveInterfaceFor } from '../../e2e/lib/interface-build.mjs';
import { navigateTimed } from '../lib/navigation.mjs';
import { median } from '../lib/stats.mjs';

const FILES = 5000;
const PROJECTS = 50;
const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const PATH = '/configuracion/almacenamiento';
const FILE_ROW = '[data-testid="file-row"]';
const KINDS = [
  ['image/png', 'png'],
  ['application/pdf', 'pdf'],
  ['application/vnd.ms-excel', 'xls'],
  ['application/postscript', 'ai'],
  ['application/zip', 'zip'],
];


async function check(promise) {
  const { data, error } = await promise;
  if (error) throw new Error(error.message);
  return data;
}

async function seed(backend) {
  const owner = await account(backend, newEmail('banco'), 'Banco Almacenamiento');
  const companyId = randomUUID();
  await check(owner.client.from('companies').insert({ id: companyId, name: 'Estudio Banco', created_by: owner.userId }));
  const projects = await check(
    owner.client
      .from('projects')
      .insert(Array.from({ length: PROJECTS }, (_, i) => ({ company_id: companyId, name: `Proyecto ${i + 1}` })))
      .select('id'),
  );
  const base = `${backend.url}/storage/v1/public`;
  for (let start = 0; start < FILES; start += 1000) {
    const rows = Array.from({ length: 1000 }, (_, k) => {
      const i = start + k;
      const [mime, ext] = KINDS[i % KINDS.length];
      const key = `${companyId}/projects/${projects[i % PROJECTS].id}/files/${randomUUID()}.${ext}`;
      return {
        company_id: companyId,
        project_id: i % 10 === 9 ? null : projects[i % PROJECTS].id,
        kind: 'file',
        r2_key: key,
        public_url: `${base}/${key}`,
        file_name: `archivo ${i + 1}.${ext}`,
        mime,
        size_bytes: (i * 7919) % (30 * 1048576),
      };
    });
    await check(owner.client.from('files').insert(rows));
  }
  // A tenth in the trash.
  const trashed = await check(
    owner.client.from('files').select('r2_key').eq('company_id', companyId).order('id').range(0, FILES / 10 - 1),
  );
  for (let i = 0; i < trashed.length; i += 100) {
    await check(
      owner.client
        .from('files')
        .update({ deleted_at: new Date().toISOString() })
        .in('r2_key', trashed.slice(i, i + 100).map((r) => r.r2_key))
        .select('id'),
    );
  }
  return owner.email;
}

const go = (path) => {
  window.history.pushState({}, '', path);
  window.dispatchEvent(new PopStateEvent('popstate'));
};

// The longest gap between painted frames from now until `stopFrames`.
const startFrames = () => {
  window.__frames = { last: performance.now(), longest: 0, on: true };
  const tick = (t) => {
    const f = window.__frames;
    f.longest = Math.max(f.longest, t - f.last);
    f.last = t;
    if (f.on) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
};
const stopFrames = () => {
  window.__frames.on = false;
  return window.__frames.longest;
};

async function longestFrame(page, act) {
  await page.evaluate(startFrames);
  await act();
  await page.waitForTimeout(400);
  return page.evaluate(stopFrames);
}

const backend = await startBackend();
let site;
let browser;
try {
  const t = Date.now();
  const email = await seed(backend);
  console.error(`bench storagepage: seeded in ${((Date.now() - t) / 1000).toFixed(1)} s`);
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1400, height: 1000 });
  await page.goto(new URL('/presupuesto', site.url).toString());
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.getByLabel('Correo electrónico').fill(email, { timeout: 20_000 });
  await page.getByLabel('Contraseña', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
  await page.getByRole('heading', { name: 'Presupuesto', exact: true }).first().waitFor({ timeout: 30_000 });
  await navigateTimed(page, PATH, FILE_ROW);
  // Let the cache save its record (throttled) before timing the returns.
  await page.waitForTimeout(1500);

  const figures = { warm: [], selectAll: [], tab: [], keystroke: [] };
  const manager = page.getByTestId('file-manager');
  for (let run = 0; run < RUNS; run += 1) {
    await page.evaluate(go, '/presupuesto');
    await page.getByRole('heading', { name: 'Presupuesto', exact: true }).first().waitFor();
    figures.warm.push(await navigateTimed(page, PATH, FILE_ROW));
    await page.getByTestId('file-row').first().waitFor();

    await manager.getByRole('button', { name: 'Filtrar por tamaño y seleccionar' }).click();
    const item = page.getByRole('menuitem', { name: 'Seleccionar todos los visibles' });
    await item.waitFor();
    figures.selectAll.push(await longestFrame(page, () => item.click()));
    await page.getByTestId('selection-bar').waitFor();

    await manager.getByRole('tab', { name: /Papelera/ }).click();
    await page.getByTestId('file-row').first().waitFor();
    figures.tab.push(await longestFrame(page, () => manager.getByRole('tab', { name: /Archivos/ }).click()));

    const search = page.getByLabel('Buscar por nombre');
    await search.fill('');
    await search.focus();
    figures.keystroke.push(await longestFrame(page, () => page.keyboard.press('7')));
    await search.fill('');
  }
  console.log(`storage_page_warm_cache_median: ${median(figures.warm).toFixed(1)} ms`);
  console.log(`storage_page_select_all_longest_frame_median: ${median(figures.selectAll).toFixed(1)} ms`);
  console.log(`storage_page_tab_switch_longest_frame_median: ${median(figures.tab).toFixed(1)} ms`);
  console.log(`storage_page_search_keystroke_longest_frame_median: ${median(figures.keystroke).toFixed(1)} ms`);
} finally {
  await browser?.close();
  await site?.close();
  await backend.stop();
}
