// Boards and kanban against a fresh local backend, in Chromium: dragging cards and columns with
// the mouse, a second browser following over realtime, undo of a move and of a deletion, a failed
// write, what a plain member sees and what the backend refuses them, and screenshots.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import ws from 'ws';
import { checkA11y } from '../lib/a11y.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { repoRoot, screenshotDir } from '../lib/interface.mjs';
import { startBackend, verificationLink } from '../lib/backend.mjs';
import { serveInterfaceFor } from '../lib/interface-build.mjs';
import { backendSettled, trackRequests } from '../lib/network.mjs';

const noBackend =
  !existsSync(join(repoRoot, 'scripts', 'backend')) && 'the local backend is not in the repository yet';

let backend;
let site;
let browsers = [];
let owner;
let member;
let fx;

const api = () =>
  createClient(backend.url, backend.key, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: ws },
  });

let serial = 0;
const newEmail = (name) => `${name}.${Date.now()}.${(serial += 1)}@example.test`;
const PASSWORD = 'clave-segura-1';

async function account(email, fullName) {
  const client = api();
  const { data, error } = await client.auth.signUp({
    email,
    password: PASSWORD,
    options: { data: { full_name: fullName } },
  });
  assert.ifError(error);
  if (!data.session) {
    const res = await fetch(verificationLink(await backend.waitForMessage(email)), { redirect: 'manual' });
    assert.ok(res.status < 400, `confirmation answered ${res.status}`);
  }
  const signedIn = await client.auth.signInWithPassword({
    email,
    password: PASSWORD,
  });
  assert.ifError(signedIn.error);
  return { client, email, userId: signedIn.data.user.id };
}

const must = ({ data, error }) => {
  assert.ifError(error);
  return data;
};

/** A custom board with the four basic columns and a few cards, some of them dated this month. */
async function seed() {
  const companyId = randomUUID();
  must(
    await owner.client.from('companies').insert({
      id: companyId,
      name: 'Estudio Tablero',
      created_by: owner.userId,
    }),
  );
  must(
    await owner.client.functions.invoke('invite-member', {
      body: { email: member.email, company_id: companyId, role_id: null },
    }),
  );
  const clientRow = must(
    await owner.client.from('clients').insert({ company_id: companyId, name: 'Acme' }).select('id').single(),
  );
  const board = must(
    await owner.client
      .from('boards')
      .insert({
        company_id: companyId,
        kind: 'custom',
        name: 'Campaña verano',
        owner_id: owner.userId,
        bg: 'nube',
      })
      .select('id')
      .single(),
  );
  const columns = must(
    await owner.client
      .from('board_columns')
      .insert(
        [
          ['Por hacer', '#94a3b8', null],
          ['En progreso', '#60a5fa', null],
          ['Por aprobar', '#fb923c', 'review'],
          ['Aprobado', '#4ade80', 'approved'],
        ].map(([name, color, client_role], position) => ({
          company_id: companyId,
          board_id: board.id,
          name,
          position,
          color,
          client_role,
        })),
      )
      .select('id, name'),
  );
  const col = Object.fromEntries(columns.map((c) => [c.name, c.id]));
  const now = new Date();
  const day = (d) =>
    `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
  must(
    await owner.client.from('task_labels').insert({
      company_id: companyId,
      name: 'Urgente',
      color: '#be123c',
      priority: 'urgente',
      position: 1,
    }),
  );
  const task = (title, column, position, extra = {}) => ({
    company_id: companyId,
    board_id: board.id,
    column_id: col[column],
    title,
    position,
    // One shape for every row of a multi-row insert: a key left out would be written as null.
    labels: [],
    start_date: null,
    due_date: null,
    client_approved: false,
    ...extra,
  });
  const tasks = must(
    await owner.client
      .from('tasks')
      .insert([
        task('Guion del spot', 'Por hacer', 1, {
          start_date: day(3),
          due_date: day(9),
        }),
        task('Fotos de producto', 'Por hacer', 2, { due_date: day(12) }),
        task('Moodboard', 'Por hacer', 3, {
          labels: ['Urgente'],
          start_date: day(14),
          due_date: day(20),
        }),
        task('Landing', 'En progreso', 1, { due_date: `${day(15)}T15:30` }),
        task('Copy redes', 'Aprobado', 1, { client_approved: true }),
      ])
      .select('id, title'),
  );
  // A card made by the member, with everything an undone deletion must give back.
  const made = must(
    await member.client
      .from('tasks')
      .insert(
        task('Brief cliente', 'En progreso', 2, {
          client_id: clientRow.id,
          completed: true,
          labels: ['Urgente'],
          assignee_id: member.userId,
        }),
      )
      .select('id, created_by, created_at, completed_at, client_id')
      .single(),
  );
  must(
    await member.client.from('subtasks').insert([
      {
        company_id: companyId,
        task_id: made.id,
        title: 'Leer notas',
        position: 1,
        completed: false,
      },
      {
        company_id: companyId,
        task_id: made.id,
        title: 'Resumir',
        position: 2,
        completed: true,
      },
    ]),
  );
  must(
    await member.client.from('task_assignees').insert({
      company_id: companyId,
      task_id: made.id,
      user_id: member.userId,
    }),
  );
  const ids = Object.fromEntries(tasks.map((t) => [t.title, t.id]));
  ids['Brief cliente'] = made.id;
  return { companyId, boardId: board.id, col, ids, made };
}

// ---- pages ----

async function signedInPage(who) {
  const browser = await launchBrowser();
  browsers.push(browser);
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(site.url);
  await page.getByLabel('Correo electrónico').fill(who.email, { timeout: 20_000 });
  await page.getByLabel('Contraseña', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
  await page.getByTestId('frame').waitFor({ timeout: 20_000 });
  // The rail leaves room for four whole columns, so drags never need the board to scroll.
  await page.getByRole('button', { name: 'Colapsar menú' }).first().click();
  await page.getByRole('link', { name: 'Tareas' }).first().click();
  await page.getByRole('heading', { name: 'Tareas', exact: true }).waitFor();
  return page;
}

async function openBoard(page, name = 'Campaña verano') {
  trackRequests(page);
  await page.getByTestId('board-card-item').filter({ hasText: name }).click();
  await page.getByTestId('board-view').waitFor();
  await column(page, 'Por hacer').waitFor();
}

const column = (page, name) => page.getByRole('region', { name, exact: true });
const cardTitles = (page, name) => column(page, name).getByTestId('card-title').allInnerTexts();
const card = (page, title) =>
  page.getByTestId('board-card').filter({ has: page.getByText(title, { exact: true }) });
const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`) });

/** Presses, moves in small steps (as a hand does) and releases. */
async function drag(page, from, to, where = 0.25) {
  await from.scrollIntoViewIfNeeded();
  // Let the reload that follows the previous write land first.
  await backendSettled(page);
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + Math.min(20, a.height / 2));
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 8, a.y + 28, { steps: 4 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height * where, {
    steps: 15,
  });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height * where + 2, {
    steps: 2,
  });
  await page.mouse.up();
}

async function taskRow(id) {
  return must(
    await owner.client
      .from('tasks')
      .select(
        'id, column_id, position, completed, completed_at, created_by, created_at, client_id, labels, client_approved',
      )
      .eq('id', id)
      .maybeSingle(),
  );
}

async function until(check, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

before(async () => {
  if (noBackend) return;
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  await mkdir(screenshotDir, { recursive: true });
  owner = await account(newEmail('duena'), 'Olga Dueña');
  member = await account(newEmail('miembro'), 'Mateo Miembro');
  fx = await seed();
});

after(async () => {
  for (const b of browsers) await b.close();
  await site?.close();
  await backend?.stop();
});

describe('boards and kanban', { skip: noBackend }, () => {
  let page;
  let second;

  test('a card dragged to another column lands between its new neighbours, and a second browser follows', async () => {
    page = await signedInPage(owner);
    second = await signedInPage(owner);
    await openBoard(page);
    await openBoard(second);
    await checkA11y(page, 'boards-kanban');
    await shot(page, 'boards-kanban');

    // Onto the upper half of "Landing" (position 1), the first card of "En progreso".
    await drag(page, card(page, 'Guion del spot'), card(page, 'Landing'), 0.25);
    // The card is drawn in its new place a frame or two after the drop.
    await until(async () => (await cardTitles(page, 'En progreso'))[0] === 'Guion del spot');
    assert.deepEqual(await cardTitles(page, 'En progreso'), ['Guion del spot', 'Landing', 'Brief cliente']);
    const moved = await until(async () => {
      const row = await taskRow(fx.ids['Guion del spot']);
      return row.column_id === fx.col['En progreso'] && row;
    });
    assert.equal(moved.position, 0);
    // Only the moved card was written: its old neighbours keep their positions.
    assert.equal((await taskRow(fx.ids['Fotos de producto'])).position, 2);
    assert.equal((await taskRow(fx.ids['Landing'])).position, 1);

    await until(async () => (await cardTitles(second, 'En progreso'))[0] === 'Guion del spot');
    assert.deepEqual(await cardTitles(second, 'Por hacer'), ['Fotos de producto', 'Moodboard']);
  });

  test('a column dragged by its handle takes its place and every position is written', async () => {
    const handle = column(page, 'Aprobado').getByRole('button', {
      name: 'Mover columna',
    });
    await drag(page, handle, column(page, 'Por hacer').getByRole('button', { name: 'Mover columna' }), 0.5);
    const order = () =>
      page.getByTestId('board-column').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
    assert.deepEqual(await order(), ['Aprobado', 'Por hacer', 'En progreso', 'Por aprobar']);
    await until(async () => {
      const rows = must(
        await owner.client
          .from('board_columns')
          .select('name, position')
          .eq('board_id', fx.boardId)
          .order('position'),
      );
      return (
        rows.map((r) => r.name).join() === 'Aprobado,Por hacer,En progreso,Por aprobar' &&
        rows.every((r, i) => r.position === i)
      );
    });
    await until(
      async () =>
        (
          await second
            .getByTestId('board-column')
            .evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')))
        )[0] === 'Aprobado',
    );
  });

  test('moving an approved card out of the approved column clears the approval', async () => {
    await drag(page, card(page, 'Copy redes'), column(page, 'Por aprobar'), 0.5);
    const row = await until(async () => {
      const r = await taskRow(fx.ids['Copy redes']);
      return r.column_id === fx.col['Por aprobar'] && r;
    });
    assert.equal(row.client_approved, false);
    assert.equal(row.position, 1); // the only card there
  });

  test('undo puts a moved card back, and a deleted card back with its id, creator, times, client, subtasks and assignees', async () => {
    const before = await taskRow(fx.ids['Fotos de producto']);
    await drag(page, card(page, 'Fotos de producto'), column(page, 'En progreso'), 0.6);
    await until(async () => (await taskRow(fx.ids['Fotos de producto'])).column_id === fx.col['En progreso']);
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+z');
    await page.getByText('Deshecho: mover tarjeta').waitFor();
    const back = await until(async () => {
      const r = await taskRow(fx.ids['Fotos de producto']);
      return r.column_id === before.column_id && r;
    });
    assert.equal(back.position, before.position);

    const { made } = fx;
    const original = await taskRow(made.id);
    await card(page, 'Brief cliente').getByRole('button', { name: 'Eliminar tarjeta' }).click();
    await page.getByRole('alertdialog').getByText('¿Eliminar "Brief cliente"?').waitFor();
    await checkA11y(page, 'card deletion question');
    await page.getByRole('button', { name: 'Eliminar', exact: true }).click();
    assert.equal(await card(page, 'Brief cliente').count(), 0);
    await until(async () => (await taskRow(made.id)) === null);

    await page.keyboard.press('Control+z');
    await page.getByText('Deshecho: eliminar "Brief cliente"').waitFor();
    const restored = await until(() => taskRow(made.id));
    for (const field of ['column_id', 'position', 'completed', 'created_by', 'client_id', 'labels']) {
      assert.deepEqual(restored[field], original[field], field);
    }
    assert.equal(restored.created_by, member.userId);
    assert.equal(Date.parse(restored.created_at), Date.parse(original.created_at));
    assert.equal(Date.parse(restored.completed_at), Date.parse(original.completed_at));
    // The card comes back first, then its subtasks and assignees: wait for the whole restore.
    const subtasks = await until(async () => {
      const rows = must(
        await owner.client
          .from('subtasks')
          .select('id, title, completed')
          .eq('task_id', made.id)
          .order('position'),
      );
      return rows.length >= 2 && rows;
    });
    assert.deepEqual(
      subtasks.map((s) => [s.title, s.completed]),
      [
        ['Leer notas', false],
        ['Resumir', true],
      ],
    );
    const assignees = await until(async () => {
      const rows = must(await owner.client.from('task_assignees').select('user_id').eq('task_id', made.id));
      return rows.length > 0 && rows;
    });
    assert.deepEqual(
      assignees.map((a) => a.user_id),
      [member.userId],
    );
    await card(page, 'Brief cliente').waitFor();
  });

  test('a quick-added card goes after the highest position of its column whatever the sort', async () => {
    const col = column(page, 'En progreso');
    await col.getByRole('button', { name: 'Opciones de la columna' }).click();
    await page.getByRole('menuitem', { name: 'Más antiguas' }).click();
    await col.getByRole('button', { name: 'Añadir tarea' }).first().click();
    await col.getByPlaceholder('Título de la tarea…').fill('Pieza nueva');
    await col.getByPlaceholder('Título de la tarea…').press('Enter');
    const rows = await until(async () => {
      const r = must(
        await owner.client.from('tasks').select('title, position').eq('column_id', fx.col['En progreso']),
      );
      return r.some((t) => t.title === 'Pieza nueva') && r;
    });
    const highest = Math.max(...rows.filter((t) => t.title !== 'Pieza nueva').map((t) => t.position));
    assert.equal(rows.find((t) => t.title === 'Pieza nueva').position, highest + 1);
    // The composer stays open and empty for the next card.
    assert.equal(await col.getByPlaceholder('Título de la tarea…').inputValue(), '');
    await col.getByPlaceholder('Título de la tarea…').press('Escape');
    await col.getByRole('button', { name: 'Opciones de la columna' }).click();
    await page.getByRole('menuitem', { name: 'Manual' }).click();
  });

  test('a write the backend refuses says so and the board shows the stored state again', async () => {
    await page.route('**/rest/v1/tasks?**', (route) =>
      route.request().method() === 'PATCH'
        ? route.fulfill({
            status: 500,
            contentType: 'application/json',
            body: '{"message":"fallo"}',
          })
        : route.fallback(),
    );
    await card(page, 'Landing').getByRole('button', { name: 'Completar' }).click();
    await page.getByText('No se pudo guardar el cambio.').waitFor();
    await page.unroute('**/rest/v1/tasks?**');
    await page.getByText('No se pudo guardar el cambio.').waitFor({ state: 'detached' });
    await card(page, 'Landing').getByRole('button', { name: 'Completar' }).waitFor();
    assert.equal((await taskRow(fx.ids['Landing'])).completed, false);
  });

  test('calendar, Gantt and a dark background', async () => {
    await page.getByRole('button', { name: 'Calendario', exact: true }).click();
    await page.getByTestId('calendar-title').waitFor();
    await page.getByText('Sin fecha (', { exact: false }).waitFor();
    await checkA11y(page, 'boards-calendar');
    await shot(page, 'boards-calendar');
    await page.getByRole('button', { name: 'Gantt', exact: true }).click();
    await page.getByTestId('gantt-bar').first().waitFor();
    await page.getByText('Tarea', { exact: true }).waitFor();
    await checkA11y(page, 'boards-gantt');
    await shot(page, 'boards-gantt');
    await page.getByRole('button', { name: 'Tablero', exact: true }).click();
    await page.getByRole('button', { name: 'Fondo' }).click();
    await page.getByText('Fondo del tablero').waitFor();
    await checkA11y(page, 'board background panel');
    await page.getByRole('button', { name: 'Medianoche' }).click();
    await page.keyboard.press('Escape');
    await until(
      async () =>
        must(await owner.client.from('boards').select('bg').eq('id', fx.boardId).single()).bg ===
        'medianoche',
    );
    await page.mouse.move(5, 5);
    await checkA11y(page, 'board on a dark background');
    await shot(page, 'boards-dark');
  });

  test('a member sees only their own inbox and no manager controls; the backend refuses their manager-only writes', async () => {
    const mine = await signedInPage(member);
    // The list draws once its query is in; read it after that, not at the heading.
    await mine.getByTestId('board-card-item').locator('h3', { hasText: /^Inbox$/ }).waitFor();
    const titles = await mine.getByTestId('board-card-item').locator('h3').allInnerTexts();
    assert.ok(titles.includes('Inbox'), titles.join());
    assert.ok(!titles.some((t) => t.startsWith('Inbox · ')), titles.join());
    assert.equal(await mine.getByRole('button', { name: 'Nuevo tablero' }).count(), 0);
    assert.equal(await mine.getByRole('button', { name: 'Opciones del tablero' }).count(), 0);
    await checkA11y(mine, 'boards-page-member');
    await shot(mine, 'boards-page-member');

    await openBoard(mine);
    assert.equal(await mine.getByRole('button', { name: 'Fondo' }).count(), 0);
    assert.equal(await mine.getByRole('button', { name: 'Añadir columna' }).count(), 0);
    assert.equal(await mine.getByRole('button', { name: 'Editar' }).count(), 0);
    await column(mine, 'Por hacer').getByRole('button', { name: 'Opciones de la columna' }).click();
    await mine.getByRole('menuitem', { name: 'Manual' }).waitFor();
    for (const text of ['Portal del cliente', 'Renombrar', 'Límite (WIP)', 'Eliminar columna']) {
      assert.equal(await mine.getByText(text, { exact: true }).count(), 0, text);
    }
    await mine.keyboard.press('Escape');

    const m = member.client;
    const otherInbox = must(
      await owner.client
        .from('boards')
        .select('id')
        .eq('kind', 'inbox')
        .eq('owner_id', owner.userId)
        .eq('company_id', fx.companyId)
        .single(),
    );
    assert.deepEqual(must(await m.from('boards').select('id').eq('id', otherInbox.id)), []);
    assert.ok(
      (
        await m.from('boards').insert({
          company_id: fx.companyId,
          kind: 'custom',
          name: 'Mío',
          owner_id: member.userId,
        })
      ).error,
    );
    assert.ok(
      (
        await m.from('board_columns').insert({
          company_id: fx.companyId,
          board_id: fx.boardId,
          name: 'Nueva',
          position: 9,
        })
      ).error,
    );
    assert.ok((await m.rpc('delete_board', { board_id: fx.boardId })).error);
    // Updates and deletes of rows the rules do not let them write change nothing.
    await m.from('board_columns').update({ name: 'Cambiada', client_role: null }).eq('board_id', fx.boardId);
    await m.from('board_columns').delete().eq('board_id', fx.boardId);
    await m.from('boards').update({ bg: 'lava', name: 'Otro' }).eq('id', fx.boardId);
    const columns = must(
      await owner.client.from('board_columns').select('name, client_role').eq('board_id', fx.boardId),
    );
    assert.equal(columns.length, 4);
    assert.ok(!columns.some((c) => c.name === 'Cambiada'));
    assert.equal(columns.filter((c) => c.client_role).length, 2);
    const board = must(await owner.client.from('boards').select('name, bg').eq('id', fx.boardId).single());
    assert.deepEqual(board, { name: 'Campaña verano', bg: 'medianoche' });
    // Cards are every member's work.
    assert.ifError((await m.from('tasks').update({ pinned: true }).eq('id', fx.ids['Moodboard'])).error);
  });

  test('the project’s own board cannot be deleted, and a custom board is deleted with its columns and tasks', async () => {
    const project = must(
      await owner.client
        .from('projects')
        .insert({ company_id: fx.companyId, name: 'Lanzamiento' })
        .select('id')
        .single(),
    );
    const own = must(await owner.client.from('boards').select('id').eq('project_id', project.id).single());
    assert.ok((await owner.client.rpc('delete_board', { board_id: own.id })).error);

    await page.getByRole('link', { name: 'Tareas' }).first().click();
    await page.getByRole('heading', { name: 'Tareas', exact: true }).waitFor();
    // The list was read (and kept in the persisted cache) before the project existed.
    await page.evaluate(() => localStorage.removeItem('vemra-rq-cache'));
    await page.reload();
    const projectCard = page.getByTestId('board-card-item').filter({ hasText: 'Lanzamiento' });
    await projectCard.waitFor();
    await projectCard.getByRole('button', { name: 'Opciones del tablero' }).click();
    await page.getByRole('menuitem', { name: 'Editar' }).waitFor();
    await checkA11y(page, 'board options menu');
    assert.equal(await page.getByRole('menuitem', { name: 'Eliminar' }).count(), 0);
    await page.keyboard.press('Escape');
    await checkA11y(page, 'boards-page');
    await shot(page, 'boards-page');

    const custom = page.getByTestId('board-card-item').filter({ hasText: 'Campaña verano' });
    await custom.getByRole('button', { name: 'Opciones del tablero' }).click();
    await page.getByRole('menuitem', { name: 'Eliminar' }).click();
    await page
      .getByText('¿Eliminar el tablero "Campaña verano"? Se eliminarán sus columnas y tareas.')
      .waitFor();
    await page.getByRole('button', { name: 'Eliminar', exact: true }).click();
    await custom.waitFor({ state: 'detached' });
    assert.deepEqual(must(await owner.client.from('tasks').select('id').eq('board_id', fx.boardId)), []);
    assert.deepEqual(
      must(await owner.client.from('board_columns').select('id').eq('board_id', fx.boardId)),
      [],
    );
  });
});
