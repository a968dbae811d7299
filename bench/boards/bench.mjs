// Figures of a big board (1,000 cards in 6 columns) in Chromium; see ./run.
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import ws from 'ws';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { startBackend, verificationLink } from '../../e2e/lib/backend.mjs';
import { serveInterfaceFor } from '../../e2e/lib/interface-build.mjs';
import { median, print } from '../lib/stats.mjs';

const CARDS = 1000;
const COLUMNS = 6;
const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const OWN_MOVES = 20;
const PASSWORD = 'clave-segura-1';

const must = ({ data, error }) => {
  if (error) throw new Error(error.message);
  return data;
};

async function account(backend, email) {
  const client = createClient(backend.url, backend.key, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: ws },
  });
  const { data, error } = await client.auth.signUp({
    email,
    password: PASSWORD,
    options: { data: { full_name: 'Banco Prueba' } },
  });
  if (error) throw error;
  if (!data.session)
    await fetch(verificationLink(await backend.waitForMessage(email)), {
      redirect: 'manual',
    });
  const signedIn = await client.auth.signInWithPassword({
    email,
    password: PASSWORD,
  });
  if (signedIn.error) throw signedIn.error;
  return { client, userId: signedIn.data.user.id };
}

async function seed(client, userId) {
  const companyId = randomUUID();
  must(
    await client.from('companies').insert({ id: companyId, name: 'Banco de pruebas', created_by: userId }),
  );
  const board = must(
    await client
      .from('boards')
      .insert({
        company_id: companyId,
        kind: 'custom',
        name: 'Tablero grande',
        owner_id: userId,
      })
      .select('id')
      .single(),
  );
  const columns = must(
    await client
      .from('board_columns')
      .insert(
        Array.from({ length: COLUMNS }, (_, i) => ({
          company_id: companyId,
          board_id: board.id,
          name: `Columna ${i + 1}`,
          position: i,
        })),
      )
      .select('id, position')
      .order('position'),
  );
  must(
    await client.from('task_labels').insert({
      company_id: companyId,
      name: 'Urgente',
      color: '#be123c',
      priority: 'urgente',
      position: 1,
    }),
  );
  const rows = Array.from({ length: CARDS }, (_, i) => ({
    company_id: companyId,
    board_id: board.id,
    column_id: columns[i % COLUMNS].id,
    title: `Tarjeta ${i + 1}`,
    description: i % 3 ? `<p>Detalle de la tarjeta ${i + 1}</p>` : null,
    position: Math.floor(i / COLUMNS) + 1,
    labels: i % 4 ? [] : ['Urgente'],
    due_date: i % 5 ? null : '2030-06-15',
  }));
  for (let i = 0; i < rows.length; i += 250) must(await client.from('tasks').insert(rows.slice(i, i + 250)));
  const first = must(
    await client.from('tasks').select('id, title').eq('board_id', board.id).eq('title', 'Tarjeta 1').single(),
  );
  return { companyId, boardId: board.id, columns, first };
}

async function signIn(browser, site, email) {
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(site.url);
  await page.getByLabel('Correo electrónico').fill(email, { timeout: 30_000 });
  await page.getByLabel('Contraseña', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
  await page.getByTestId('frame').waitFor({ timeout: 30_000 });
  return page;
}

async function toList(page) {
  await page.getByRole('link', { name: 'Tareas' }).first().click();
  await page.getByTestId('board-card-item').first().waitFor({ timeout: 30_000 });
}

/** Click on the board in the list, to the first frame that shows its cards. */
const openTimed = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const item = [...document.querySelectorAll('[data-testid="board-card-item"]')].find((e) =>
          e.textContent.includes('Tablero grande'),
        );
        const t0 = performance.now();
        item.click();
        const check = () => {
          if (performance.now() - t0 > 30_000) return reject(new Error('the board did not open'));
          if (document.querySelector('[data-testid="board-card"]'))
            requestAnimationFrame(() => resolve(performance.now() - t0));
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
  );

async function main() {
  const backend = await startBackend();
  let site;
  let browser;
  let second;
  try {
    site = await serveInterfaceFor(backend);
    const email = `banco.${Date.now()}@example.test`;
    const { client, userId } = await account(backend, email);
    const fx = await seed(client, userId);

    browser = await launchBrowser();
    const page = await signIn(browser, site, email);
    await toList(page);

    // Open once from the backend; every later open within five minutes draws the snapshot.
    await openTimed(page);
    await page.getByTestId('board-card').first().waitFor();
    const opens = [];
    for (let i = 0; i < RUNS; i++) {
      await page.getByRole('link', { name: 'Proyectos' }).first().click();
      await page.waitForFunction(() => !document.querySelector('[data-testid="board-view"]'));
      await toList(page);
      opens.push(await openTimed(page));
      await page.getByTestId('board-card').first().waitFor();
      await page.waitForTimeout(400);
    }
    print('board_open_from_snapshot_median', median(opens), 'ms');

    // One realtime reload: another writer renames a card; main-thread time until it shows, and settles.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const taskTime = async () =>
      (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
    const reloads = [];
    for (let i = 0; i < RUNS; i++) {
      const title = `Tarjeta 1 (${i})`;
      await page.waitForTimeout(500);
      const idle0 = await taskTime();
      await page.waitForTimeout(700);
      const idle = (await taskTime()) - idle0;
      const t0 = await taskTime();
      must(await client.from('tasks').update({ title }).eq('id', fx.first.id));
      await page.getByText(title, { exact: true }).waitFor({ timeout: 10_000 });
      await page.waitForTimeout(400);
      reloads.push((await taskTime()) - t0 - idle);
    }
    print('realtime_reload_main_thread_median', median(reloads), 'ms');

    // Drag the first card of the first column across every column to the last one, timing every
    // frame from before the press to the one that draws the drop, then a second more, in which
    // the write's own realtime reload lands.
    await page.evaluate(() => {
      window.__frames = [];
      let last = performance.now();
      const tick = (t) => {
        window.__frames.push(t - last);
        last = t;
        if (window.__recording) requestAnimationFrame(tick);
      };
      window.__recording = true;
      requestAnimationFrame(tick);
    });
    const from = await page.getByTestId('board-card').first().boundingBox();
    const lastColumn = await page
      .getByTestId('board-column')
      .nth(COLUMNS - 1)
      .boundingBox();
    const viewport = page.viewportSize();
    await page.mouse.move(from.x + from.width / 2, from.y + 15);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2 + 10, from.y + 30, {
      steps: 3,
    });
    const toX = Math.min(lastColumn.x + lastColumn.width / 2, viewport.width - 40);
    await page.mouse.move(toX, from.y + 200, { steps: 120 });
    // Held at the edge, the board scrolls the last column into view; then the card goes down its
    // middle. (Going straight down at the edge dropped it wherever the scroll happened to be: at
    // times between two columns or over "Añadir columna", where a drop writes nothing.)
    await page.waitForFunction(
      () => {
        const area = document.querySelector('[data-testid="board-area"]');
        return area.scrollLeft >= area.scrollWidth - area.clientWidth - 1;
      },
      null,
      { polling: 50, timeout: 10_000 },
    );
    const lastNow = await page
      .getByTestId('board-column')
      .nth(COLUMNS - 1)
      .boundingBox();
    await page.mouse.move(lastNow.x + lastNow.width / 2, from.y + 260, {
      steps: 20,
    });
    await page.mouse.up();
    // Frames timed by the time the release is handled: what this figure counted until the drop
    // was included (the frame that draws the drop ends later).
    const untilRelease = await page.evaluate(() => window.__frames.length);
    // A frame's time is known at the next one, so the drawing of the drop is timed two frames on.
    await page.evaluate(
      () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
    );
    const throughDrop = await page.evaluate(() => window.__frames.length);
    await page.waitForTimeout(1000);
    const timed = await page.evaluate(() => {
      window.__recording = false;
      return window.__frames;
    });
    const landed = await page.evaluate(
      ({ id, column }) =>
        document.querySelector(`[data-column-id="${column}"] [data-task-id="${id}"]`) !== null,
      { id: fx.first.id, column: fx.columns[COLUMNS - 1].id },
    );
    if (!landed) throw new Error('the dragged card did not land in the last column');
    const frames = timed.slice(2, throughDrop);
    const over = (fs) => fs.filter((f) => f > 16.7 + 1).length;
    print('drag_across_board_longest_frame', Math.max(...frames), 'ms');
    print('drag_across_board_frames_over_16ms', over(frames), 'frames');
    print('drag_across_board_frames', frames.length, 'frames');
    const untilUp = timed.slice(2, untilRelease);
    print('drag_until_release_longest_frame', Math.max(...untilUp), 'ms');
    print('drag_until_release_frames_over_16ms', over(untilUp), 'frames');
    const after = timed.slice(throughDrop);
    print('after_drop_1s_longest_frame', Math.max(...after), 'ms');
    print('after_drop_1s_frames_over_16ms', over(after), 'frames');

    // Twenty moves of the view's own: their realtime events come back as echoes of what the view
    // already shows, and should read the board again no time (goal 0).
    let boardReads = 0;
    const countRead = (request) => {
      const url = request.url();
      if (request.method() === 'GET' && url.includes('/rest/v1/tasks?') && url.includes('board_id=eq.')) boardReads++;
    };
    await page.evaluate(() => {
      document.querySelector('[data-testid="board-area"]').scrollLeft = 0;
    });
    await page.waitForTimeout(300);
    page.on('request', countRead);
    for (let i = 0; i < OWN_MOVES; i++) {
      const source = page.getByTestId('board-column').nth(i % 2);
      const card = await source.getByTestId('board-card').first().boundingBox();
      const target = await page
        .getByTestId('board-column')
        .nth((i + 1) % 2)
        .boundingBox();
      await page.mouse.move(card.x + card.width / 2, card.y + 15);
      await page.mouse.down();
      await page.mouse.move(card.x + card.width / 2 + 10, card.y + 30, { steps: 3 });
      await page.mouse.move(target.x + target.width / 2, card.y + 60, { steps: 10 });
      await page.mouse.up();
      await page.waitForTimeout(150);
    }
    // Past the quiet time of the last move's events.
    await page.waitForTimeout(1500);
    page.off('request', countRead);
    print(`own_moves_${OWN_MOVES}_board_reloads`, boardReads, 'reloads');

    // A move seen by a second browser on the same board.
    second = await launchBrowser();
    const other = await signIn(second, site, email);
    await toList(other);
    await openTimed(other);
    await other.getByTestId('board-card').first().waitFor();
    const seen = [];
    for (let i = 0; i < RUNS; i++) {
      const target = fx.columns[(i + 1) % COLUMNS];
      const t0 = Date.now();
      must(await client.from('tasks').update({ column_id: target.id, position: -i }).eq('id', fx.first.id));
      await other.waitForFunction(
        ({ id, column }) =>
          document.querySelector(`[data-column-id="${column}"] [data-task-id="${id}"]`) !== null,
        { id: fx.first.id, column: target.id },
        { polling: 'raf', timeout: 10_000 },
      );
      seen.push(Date.now() - t0);
      await other.waitForTimeout(300);
    }
    print('realtime_move_visible_median', median(seen), 'ms');
  } finally {
    await second?.close();
    await browser?.close();
    await site?.close();
    await backend.stop();
  }
}

main().catch((error) => {
  console.error('bench boards:', error);
  process.exit(1);
});
