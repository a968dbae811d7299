// Seeds the workspace through the official client, times the pure parts in Node, then drives
// the built interface in Chromium as the owner. Prints `name: value unit` lines.
import { randomUUID } from 'node:crypto';
import { account, must, newEmail, signInAt } from '../../e2e/lib/accounts.mjs';
import { startBackend } from '../../e2e/lib/backend.mjs';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { serveInterfaceFor } from '../../e2e/lib/interface-build.mjs';
import { navigateTimed } from '../lib/navigation.mjs';
import { loadPure } from '../lib/pure.mjs';
import { median, percentile, print } from '../lib/stats.mjs';

const PROJECTS = 1000;
const CLIENTS = 300;
const TASKS = 20000;
const MEMBERS = 50;
const TEMPLATES = 200;
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const STATUSES = ['activo', 'en_progreso', 'pausado', 'completado'];
const NAMES = ['Mario', 'Lucía', 'Andrés', 'Paula', 'Diego', 'Sofía', 'Javier', 'Elena', 'Tomás', 'Irene'];
// 50 characters: a task with a date, a time and an @ member; then a search.
const TASK_COMMAND = 'tarea Revisar copys de campaña el viernes 10am @Mar';
const SEARCH = 'Proyecto 0420';

const pad = (n) => String(n).padStart(2, '0');
const day = (offset) => {
  const d = new Date(Date.now() + offset * 86_400_000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

async function inBatches(rows, size, write) {
  const out = [];
  for (let i = 0; i < rows.length; i += size) out.push(...((await write(rows.slice(i, i + size))) ?? []));
  return out;
}

async function seed(backend) {
  const owner = await account(backend, newEmail('bench.duena'), 'Olga Dueña');
  const db = owner.client;
  const companyId = randomUUID();
  await must(db.from('companies').insert({ id: companyId, name: 'Estudio Banco', created_by: owner.userId }));

  const members = [owner.userId];
  for (let i = 1; i < MEMBERS; i += 7) {
    const made = await Promise.all(
      Array.from({ length: Math.min(7, MEMBERS - i) }, (_, k) =>
        account(backend, newEmail(`bench.m${i + k}`), `${NAMES[(i + k) % NAMES.length]} ${i + k}`),
      ),
    );
    for (const m of made) {
      const invited = await db.functions.invoke('invite-member', {
        body: { email: m.email, company_id: companyId, role_id: null },
      });
      if (invited.error || invited.data?.error) throw new Error(invited.error?.message ?? invited.data.error);
      members.push(m.userId);
    }
  }

  const clients = await inBatches(
    Array.from({ length: CLIENTS }, (_, i) => ({
      company_id: companyId,
      name: `Cliente ${pad(i + 1)}`,
      contact_email: `hola${i}@cliente.test`,
      renewal_date: i % 10 === 0 ? day((i % 40) - 5) : null,
      retainer: i % 3 === 0,
      retainer_frequency: i % 3 === 0 ? 'mensual' : null,
    })),
    300,
    (rows) => must(db.from('clients').insert(rows).select('id')),
  );
  const projects = await inBatches(
    Array.from({ length: PROJECTS }, (_, i) => ({
      company_id: companyId,
      name: `Proyecto ${String(i + 1).padStart(4, '0')}`,
      client_id: clients[i % CLIENTS].id,
      status: STATUSES[i % STATUSES.length],
      due_date: i % 4 ? day((i % 60) - 20) : null,
    })),
    250,
    (rows) => must(db.from('projects').insert(rows).select('id')),
  );
  const boards = await must(
    db.from('boards').select('id, project_id').eq('company_id', companyId).eq('is_project_board', true).range(0, PROJECTS),
  );
  const columns = await must(
    db.from('board_columns').select('id, board_id, position').eq('company_id', companyId).order('position').range(0, 10 * PROJECTS),
  );
  const first = new Map();
  for (const c of columns) if (!first.has(c.board_id)) first.set(c.board_id, c.id);
  const labels = await must(
    db
      .from('task_labels')
      .insert(Array.from({ length: 10 }, (_, i) => ({ company_id: companyId, name: `Etiqueta ${i}` })))
      .select('id'),
  );
  await inBatches(
    Array.from({ length: TEMPLATES }, (_, i) => ({ company_id: companyId, name: `Plantilla ${i + 1}` })),
    200,
    (rows) => must(db.from('brief_templates').insert(rows)),
  );

  const now = Date.now();
  const tasks = await inBatches(
    Array.from({ length: TASKS }, (_, i) => {
      const board = boards[i % boards.length];
      const done = i % 3 === 0;
      return {
        company_id: companyId,
        board_id: board.id,
        column_id: first.get(board.id),
        project_id: board.project_id,
        title: `Tarea ${i + 1}`,
        due_date: i % 2 ? day((i % 30) - 10) : null,
        completed: done,
        completed_at: done ? new Date(now - (i % 50) * 86_400_000).toISOString() : null,
        labels: i % 4 ? [labels[i % labels.length].id] : [],
        assignee_id: members[i % members.length],
      };
    }),
    2000,
    (rows) => must(db.from('tasks').insert(rows).select('id')),
  );
  await inBatches(
    tasks.map((t, i) => ({ company_id: companyId, task_id: t.id, user_id: members[i % members.length] })),
    2000,
    (rows) => must(db.from('task_assignees').insert(rows)),
  );
  await inBatches(
    tasks
      .filter((_, i) => i % 4 === 0)
      .flatMap((t, i) => [0, 1].map((k) => ({ company_id: companyId, task_id: t.id, title: `Paso ${k + 1}`, completed: (i + k) % 2 === 0 }))),
    2000,
    (rows) => must(db.from('subtasks').insert(rows)),
  );
  return { owner, companyId };
}

const DRAWN = '[data-testid="dashboard"] [data-testid="dashboard-task"]';

async function dashboardTimes(page) {
  const cold = [];
  const warm = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.evaluate(() => localStorage.removeItem('vemra-rq-cache'));
    await page.reload();
    await page.getByRole('heading', { name: 'Proyectos', exact: true }).waitFor({ timeout: 30_000 });
    cold.push(await navigateTimed(page, '/', DRAWN));
    await navigateTimed(page, '/proyectos', '[data-testid="project-card"]');
    warm.push(await navigateTimed(page, '/', DRAWN));
    await navigateTimed(page, '/proyectos', '[data-testid="project-card"]');
  }
  return { cold, warm };
}

// In the page: the main thread's work for each `input` of the command field: its handlers (a
// capture listener on the document runs first, a bubbling one on the window last; the bar
// renders synchronously inside them) plus the next frame's style, layout and paint (from its
// animation-frame callbacks to the task right after it). Time spent waiting for the frame is
// not work, so it is left out.
const recordKeystrokes = () => {
  window.__keys = [];
  let t0 = 0;
  let handled = 0;
  document.addEventListener('input', () => (t0 = performance.now()), true);
  window.addEventListener('input', () => {
    handled = performance.now() - t0;
    requestAnimationFrame(() => {
      const frame = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__keys.push(handled + (performance.now() - frame));
      channel.port2.postMessage(null);
    });
  });
};

async function typeTimed(page, text) {
  await page.evaluate(() => (window.__keys = []));
  for (let i = 0; i < text.length; i += 1) {
    await page.keyboard.type(text[i]);
    await page.waitForFunction((n) => window.__keys.length >= n, i + 1);
  }
  return page.evaluate(() => window.__keys);
}

async function keystrokes(page) {
  await page.evaluate(recordKeystrokes);
  const field = page.getByTestId('command-bar').getByRole('combobox');
  const command = [];
  const search = [];
  for (let run = 0; run < 3; run += 1) {
    await page.keyboard.press('Control+k');
    await field.waitFor();
    // The bar's data is read once; the first opening waits for it.
    await page.getByTestId('command-row').first().waitFor();
    command.push(...(await typeTimed(page, TASK_COMMAND)));
    await field.fill('');
    search.push(...(await typeTimed(page, SEARCH)));
    await page.keyboard.press('Escape');
    await page.getByTestId('command-bar').waitFor({ state: 'detached' });
  }
  return { command, search };
}

const backend = await startBackend();
let site;
let browser;
try {
  const t = Date.now();
  const { owner, companyId } = await seed(backend);
  console.error(`bench dashboard: seeded in ${((Date.now() - t) / 1000).toFixed(1)} s`);

  const pure = await loadPure('dashboard', {
    deriveDashboard: 'production/dashboard/derive',
    fetchDashboard: 'production/dashboard/api',
    parseCommand: 'production/commandbar/parse',
    fetchCommandData: 'production/commandbar/api',
  });
  const data = await pure.fetchDashboard(owner.client, companyId);
  const derive = [];
  for (let i = 0; i < 21; i += 1) {
    const t0 = performance.now();
    pure.deriveDashboard(data, new Date());
    derive.push(performance.now() - t0);
  }
  const commandData = await pure.fetchCommandData(owner.client, companyId, owner.userId);
  const context = { ...commandData, now: new Date(), mayCreateRecords: true };
  const parse = [];
  for (let i = 0; i < 500; i += 1) {
    const t0 = performance.now();
    pure.parseCommand(TASK_COMMAND.slice(0, 10 + (i % 41)), context);
    parse.push(performance.now() - t0);
  }

  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  const page = await signInAt(browser, site, '/proyectos', owner.email, 'Proyectos');
  const nav = await dashboardTimes(page);
  const keys = await keystrokes(page);

  print('dashboard_warm_cache_median', median(nav.warm), 'ms');
  print('dashboard_cold_cache_median', median(nav.cold), 'ms');
  print('dashboard_derivations_node_median', median(derive), 'ms');
  print('commandbar_parse_median', median(parse) * 1000, 'us');
  print('commandbar_keystroke_task_median', median(keys.command), 'ms');
  print('commandbar_keystroke_task_p95', percentile(keys.command, 0.95), 'ms');
  print('commandbar_keystroke_search_median', median(keys.search), 'ms');
  print('commandbar_keystroke_search_p95', percentile(keys.search, 0.95), 'ms');
} finally {
  await browser?.close();
  await site?.close();
  await backend.stop();
}
