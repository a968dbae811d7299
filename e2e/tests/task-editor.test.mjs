// The task editor against a fresh local backend, in Chromium: a member opens cards from the
// kanban, the calendar and a project's board; edits every field and saves; a colleague's change
// made meanwhile survives; a save the backend refuses keeps the dialog; labels from the column
// menu; attachments and the comment thread, with what the backend refuses; screenshots.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { checkA11y } from '../lib/a11y.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir } from '../lib/interface.mjs';
import { startBackend } from '../lib/backend.mjs';
import { serveInterfaceFor } from '../lib/interface-build.mjs';
import { must, signInAt, workspaceWithMember } from '../lib/accounts.mjs';

let backend;
let site;
let browser;
let seed;
let page;

const now = new Date();
const day = (d) => `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(d).padStart(2, '0')}`;

/** A custom board "Campaña" with three cards, a project "Web Norte" with one, a label "Urgente". */
async function seedWorkspace() {
  const ws = await workspaceWithMember(backend);
  const { client } = ws.owner;
  const [acme] = await must(client.from('clients').insert({ company_id: ws.companyId, name: 'Acme' }).select('id'));
  const [project] = await must(
    client.from('projects').insert({ company_id: ws.companyId, name: 'Web Norte', type: 'web', status: 'activo', client_id: acme.id }).select('id'),
  );
  const [projectBoard] = await must(client.from('boards').select('id').eq('project_id', project.id));
  const [projectColumn] = await must(client.from('board_columns').select('id').eq('board_id', projectBoard.id).order('position'));
  const [board] = await must(
    client.from('boards').insert({ company_id: ws.companyId, kind: 'custom', name: 'Campaña', owner_id: ws.owner.userId }).select('id'),
  );
  const [column] = await must(
    client.from('board_columns').insert({ company_id: ws.companyId, board_id: board.id, name: 'Por hacer', position: 0 }).select('id'),
  );
  await must(
    client.from('task_labels').insert({ company_id: ws.companyId, name: 'Urgente', color: '#be123c', priority: 'urgente', position: 1 }),
  );
  const task = (title, position, extra = {}) => ({
    company_id: ws.companyId,
    board_id: board.id,
    column_id: column.id,
    title,
    position,
    due_date: null,
    ...extra,
  });
  const rows = await must(
    client
      .from('tasks')
      .insert([task('Logo', 1, { due_date: day(10) }), task('Banner', 2), task('Cartel', 3)])
      .select('id, title'),
  );
  await must(
    client.from('tasks').insert({
      company_id: ws.companyId,
      board_id: projectBoard.id,
      column_id: projectColumn.id,
      project_id: project.id,
      title: 'Maqueta',
      position: 1,
    }),
  );
  return { ...ws, projectId: project.id, ids: Object.fromEntries(rows.map((r) => [r.title, r.id])) };
}

before(async () => {
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  seed = await seedWorkspace();
  page = await signInAt(browser, site, '/tareas', seed.member.email, 'Tareas');
  await page.getByTestId('board-card-item').filter({ hasText: 'Campaña' }).click();
  await page.getByTestId('board-view').waitFor();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (p, name) => p.screenshot({ path: join(screenshotDir, `${name}.png`) });
const editor = (p = page) => p.getByRole('dialog').filter({ has: p.getByLabel('Título de la tarea') });
const card = (title, p = page) => p.getByTestId('board-card').filter({ has: p.getByText(title, { exact: true }) });
const taskRow = (id, columns = '*') => must(seed.owner.client.from('tasks').select(columns).eq('id', id).single());

async function openCard(title, p = page) {
  await card(title, p).getByText(title, { exact: true }).click();
  await editor(p).waitFor();
}

/** Polls until `check` holds for the task row. */
async function eventually(id, columns, check) {
  const until = Date.now() + 10_000;
  let row;
  while (Date.now() < until) {
    row = await taskRow(id, columns);
    if (check(row)) return row;
    await new Promise((ok) => setTimeout(ok, 150));
  }
  assert.fail(`the task never reached the expected state: ${JSON.stringify(row)}`);
}

describe('task editor', () => {
  // Each case starts on the board with no dialog open, whatever the previous one left.
  beforeEach(async () => {
    if (await editor().isVisible()) await editor().getByRole('button', { name: 'Cancelar' }).click();
  });

  test('a member edits every field of a card from the kanban and saves', async () => {
    await openCard('Logo');
    const dialog = editor();
    await dialog.getByLabel('Título de la tarea').fill('Logo final');

    await dialog.getByRole('button', { name: 'Asignar' }).click();
    await page.getByRole('button', { name: 'Olga Dueña' }).click();

    // Dates: the due day gets a time through the picker.
    await dialog.getByRole('button', { name: /de \d{4}$/ }).click();
    const picker = page.getByRole('dialog', { name: 'Fecha límite' });
    await picker.getByRole('switch', { name: 'Incluir hora' }).click();
    await picker.getByLabel('Hora', { exact: true }).fill('15:30');
    await checkA11y(page, 'task-editor-picker');
    await shot(page, 'task-editor-picker');
    await picker.getByRole('button', { name: 'Guardar' }).click();
    await dialog.getByText(/de \d{4}, 3:30 pm$/).waitFor();

    // Labels: one created from the editor, one chosen, then dragged in front.
    await dialog.getByRole('button', { name: 'Añadir etiqueta' }).click();
    await page.getByLabel('Crear nueva…').fill('Web');
    await page.getByLabel('Crear nueva…').press('Enter');
    await dialog.getByTestId('task-label').filter({ hasText: 'Web' }).waitFor();
    await dialog.getByRole('button', { name: 'Añadir etiqueta' }).click();
    await page.getByRole('button', { name: 'Urgente' }).click();
    const chips = dialog.getByTestId('task-label');
    await chips.nth(1).waitFor();
    const [a, b] = [await chips.nth(1).boundingBox(), await chips.nth(0).boundingBox()];
    await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
    await page.mouse.down();
    await page.mouse.move(a.x - 10, a.y + a.height / 2, { steps: 5 });
    await page.mouse.move(b.x + 4, b.y + b.height / 2, { steps: 10 });
    await page.mouse.up();
    await page.waitForFunction(
      () => [...document.querySelectorAll('[data-testid="task-label"]')].map((c) => c.textContent?.replace(/!+$/, ''))[0] === 'Urgente',
    );

    // The drag library swallows every click for 50 ms after a drop (so that the drop itself
    // never reads as a click); a hand is never that quick, a script is.
    await page.waitForTimeout(100);
    await dialog.getByRole('button', { name: 'Agregar nueva subtarea' }).click();
    await dialog.getByLabel('Nueva subtarea y Enter…').fill('Boceto');
    await dialog.getByLabel('Nueva subtarea y Enter…').press('Enter');
    await dialog.getByTestId('subtask').filter({ hasText: 'Boceto' }).waitFor();

    await dialog.getByTestId('task-description').click();
    await dialog.locator('[contenteditable="true"]:focus').waitFor();
    await page.keyboard.type('Tres versiones del logo');
    await dialog.getByRole('heading', { name: 'Adjuntos' }).click();
    await dialog.getByTestId('task-description').getByText('Tres versiones del logo').waitFor();

    await checkA11y(page, 'task-editor');
    await shot(page, 'task-editor');
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    await shot(page, 'task-editor-dark');
    await page.evaluate(() => document.documentElement.classList.remove('dark'));

    await dialog.getByRole('button', { name: 'Guardar', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    const row = await eventually(seed.ids.Logo, 'title, labels, due_date, assignee_id, description', (r) => r.title === 'Logo final');
    assert.deepEqual(row.labels, ['Urgente', 'Web']);
    assert.equal(row.due_date, `${day(10)}T15:30`);
    assert.equal(row.assignee_id, seed.owner.userId);
    assert.match(row.description, /Tres versiones del logo/);
    const assignees = await must(seed.owner.client.from('task_assignees').select('user_id').eq('task_id', seed.ids.Logo));
    assert.deepEqual(assignees.map((x) => x.user_id), [seed.owner.userId]);
    const web = await must(seed.owner.client.from('task_labels').select('color, position').eq('name', 'Web').single());
    assert.deepEqual(web, { color: '#6366f1', position: 2 });
    await card('Logo final').waitFor();
  });

  test("a colleague's completion made meanwhile survives a save of other fields", async () => {
    await openCard('Banner');
    await must(seed.owner.client.from('tasks').update({ completed: true }).eq('id', seed.ids.Banner).select('id'));
    await editor().getByLabel('Título de la tarea').fill('Banner web');
    // A click on the backdrop saves when the title is not blank.
    await page.mouse.click(5, 5);
    await editor().waitFor({ state: 'detached' });
    const row = await eventually(seed.ids.Banner, 'title, completed', (r) => r.title === 'Banner web');
    assert.equal(row.completed, true);
  });

  test('a save the backend refuses keeps the dialog, the message and what was typed', async () => {
    await openCard('Cartel');
    await must(seed.owner.client.from('tasks').delete().eq('id', seed.ids.Cartel).select('id'));
    const title = editor().getByLabel('Título de la tarea');
    await title.fill('Cartel grande');
    await editor().getByRole('button', { name: 'Guardar', exact: true }).click();
    await editor().getByText('No se pudo guardar la tarea.').waitFor();
    assert.equal(await title.inputValue(), 'Cartel grande');
    await editor().getByRole('button', { name: 'Cancelar' }).click();
    await editor().waitFor({ state: 'detached' });
  });

  test('labels manager from the column menu', async () => {
    await page.getByRole('button', { name: 'Opciones de la columna' }).first().click();
    await page.getByRole('menuitem', { name: 'Gestionar etiquetas' }).or(page.getByRole('button', { name: 'Gestionar etiquetas' })).first().click();
    const manager = page.getByRole('dialog', { name: 'Gestionar etiquetas' });
    await manager.waitFor();
    await manager.getByRole('group', { name: 'Prioridad de Web' }).getByRole('button', { name: 'Alta' }).click();
    await manager.getByLabel('Nombre de la etiqueta…').fill('URGENTE');
    await manager.getByLabel('Nombre de la etiqueta…').press('Enter');
    await manager.getByRole('group', { name: 'Prioridad de Web' }).getByRole('button', { name: 'Alta', pressed: true }).waitFor();
    const labels = await must(seed.owner.client.from('task_labels').select('name, priority').eq('company_id', seed.companyId).order('position'));
    assert.deepEqual(labels, [
      { name: 'Urgente', priority: 'urgente' },
      { name: 'Web', priority: 'alta' },
    ]);
    await checkA11y(page, 'labels-manager');
    await shot(page, 'labels-manager');
    await page.keyboard.press('Escape');
    await manager.waitFor({ state: 'detached' });
  });

  test('comments: mention, reply, react and undo; a colleague sees them; forged authors are refused', async () => {
    await openCard('Logo final');
    const dialog = editor();
    await dialog.getByRole('button', { name: /^Añadir un comentario…/ }).click();
    await dialog.locator('[data-testid="comment-composer"] [contenteditable="true"]:focus').waitFor();
    await page.keyboard.type('Revisa esto @Olg');
    await page.getByRole('option', { name: /Olga Dueña/ }).click();
    await dialog.getByRole('button', { name: 'Enviar' }).click();
    const first = dialog.getByTestId('comment').first();
    await first.getByText('Mario Miembro').waitFor();

    await first.getByRole('button', { name: 'Responder' }).click();
    await dialog.locator('[data-testid="comment-composer"] [contenteditable="true"]:focus').waitFor();
    await page.keyboard.type('Hecho el cambio');
    await dialog.getByRole('button', { name: 'Enviar' }).click();
    await dialog.getByTestId('comment').nth(1).getByText('Hecho el cambio').waitFor();
    await dialog.getByRole('heading', { name: 'Comentarios · 2' }).waitFor();

    await first.getByRole('button', { name: 'Reaccionar' }).click();
    await page.getByRole('button', { name: 'Hecho', exact: true }).click();
    await first.getByRole('button', { name: 'Hecho: 1', pressed: true }).click();
    await first.getByRole('button', { name: /^Hecho: / }).waitFor({ state: 'detached' });
    await first.getByRole('button', { name: 'Reaccionar' }).click();
    await page.getByRole('button', { name: 'Me gusta', exact: true }).click();
    await first.getByRole('button', { name: 'Me gusta: 1', pressed: true }).waitFor();
    await checkA11y(page, 'task-thread');
    await dialog.getByRole('heading', { name: 'Comentarios · 2' }).scrollIntoViewIfNeeded();
    await shot(page, 'task-thread');
    await dialog.getByRole('button', { name: 'Cancelar' }).click();

    const comments = await must(
      seed.owner.client.from('task_comments').select('id, author_name, author_id, mentions, parent_id').eq('task_id', seed.ids.Logo).order('created_at'),
    );
    assert.equal(comments.length, 2);
    assert.equal(comments[0].author_name, 'Mario Miembro');
    assert.deepEqual(comments[0].mentions, [{ id: seed.owner.userId, kind: 'team', name: 'Olga Dueña' }]);
    assert.equal(comments[1].parent_id, comments[0].id);

    // The colleague sees them after a reload.
    const other = await launchBrowser();
    try {
      const ownerPage = await signInAt(other, site, '/tareas', seed.owner.email, 'Tareas');
      await ownerPage.getByTestId('board-card-item').filter({ hasText: 'Campaña' }).click();
      await openCard('Logo final', ownerPage);
      await editor(ownerPage).getByText('Hecho el cambio').waitFor();
      await editor(ownerPage).getByRole('button', { name: 'Me gusta: 1', pressed: false }).waitFor();
    } finally {
      await other.close();
    }

    // The backend: no comment under another member's name, no removal of another's reaction.
    const forged = await seed.member.client.from('task_comments').insert({
      company_id: seed.companyId,
      task_id: seed.ids.Logo,
      author_kind: 'team',
      author_id: seed.owner.userId,
      author_name: 'Olga Dueña',
      body: '<p>x</p>',
    });
    assert.ok(forged.error, 'a comment as another member is refused');
    await must(seed.member.client.from('task_comments').insert({
      company_id: seed.companyId,
      task_id: seed.ids.Logo,
      author_kind: 'team',
      author_id: seed.member.userId,
      author_name: 'Olga Dueña',
      body: '<p>y</p>',
    }));
    const [named] = await must(seed.owner.client.from('task_comments').select('author_name').eq('body', '<p>y</p>'));
    assert.equal(named.author_name, 'Mario Miembro', 'the shown name is the author\'s own');
    const [own] = await must(
      seed.owner.client
        .from('comment_reactions')
        .insert({ company_id: seed.companyId, comment_id: comments[0].id, reaction: 'seen', actor_kind: 'team', actor_id: seed.owner.userId, actor_name: 'Olga' })
        .select('id'),
    );
    const removed = await seed.member.client.from('comment_reactions').delete().eq('id', own.id).select('id');
    assert.deepEqual(removed.data ?? [], [], "another member's reaction is not removed");
  });

  test('attachments: a PDF and an image, a refused file, rename, cover, viewer, deleting the cover', async () => {
    const alerts = [];
    const onDialog = (d) => {
      alerts.push(d.message());
      void d.accept();
    };
    page.on('dialog', onDialog);
    try {
      await openCard('Logo final');
      const dialog = editor();
      const png = Buffer.from(
        await page.evaluate(() => {
          const c = document.createElement('canvas');
          c.width = 64;
          c.height = 48;
          const g = c.getContext('2d');
          g.fillStyle = '#e11d48';
          g.fillRect(0, 0, 64, 48);
          return c.toDataURL('image/png').split(',')[1];
        }),
        'base64',
      );
      await dialog.locator('input[type=file]').setInputFiles([
        { name: 'brief.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n%%EOF\n') },
        { name: 'portada.png', mimeType: 'image/png', buffer: png },
        { name: 'programa.exe', mimeType: 'application/x-msdownload', buffer: Buffer.from('MZ') },
      ]);
      const items = dialog.getByTestId('attachment');
      await items.nth(1).waitFor({ timeout: 20_000 });
      await dialog.getByText('Arrastra o haz clic para añadir más').waitFor();
      assert.equal(alerts.length, 1, alerts.join(' | '));
      assert.match(alerts[0], /\.exe no están permitidos/);

      const pdf = items.filter({ hasText: 'brief.pdf' });
      await pdf.getByRole('button', { name: 'Más opciones' }).click();
      await page.getByRole('menuitem', { name: 'Editar' }).click();
      await dialog.getByLabel('Nombre del archivo').fill('Brief final.pdf');
      await dialog.getByLabel('Nombre del archivo').press('Enter');
      await items.filter({ hasText: 'Brief final.pdf' }).waitFor();

      const image = items.filter({ hasText: 'portada' });
      await image.getByRole('button', { name: 'Más opciones' }).click();
      await page.getByRole('menuitem', { name: 'Poner como portada' }).click();
      await image.getByText('Portada', { exact: true }).waitFor();
      await image.getByRole('button', { name: 'Ver en grande' }).click();
      await page.getByTestId('image-viewer').waitFor();
      await page.keyboard.press('Escape');
      await page.getByTestId('image-viewer').waitFor({ state: 'detached' });
      await checkA11y(page, 'task-attachments');
      await dialog.getByRole('button', { name: 'Guardar', exact: true }).click();
      await dialog.waitFor({ state: 'detached' });

      const files = await must(seed.owner.client.from('files').select('id, file_name, public_url').eq('task_id', seed.ids.Logo));
      assert.equal(files.length, 2);
      assert.ok(files.some((f) => f.file_name === 'Brief final.pdf'));
      const cover = files.find((f) => f.file_name !== 'Brief final.pdf');
      const saved = await eventually(seed.ids.Logo, 'cover_url', (r) => r.cover_url === cover.public_url);
      assert.ok(saved);
      await card('Logo final').locator('img').first().waitFor();

      // Deleting the cover file clears the working copy's cover; the task keeps it until saved.
      await openCard('Logo final');
      const reopened = editor().getByTestId('attachment').filter({ hasText: cover.file_name });
      await reopened.getByRole('button', { name: 'Más opciones' }).click();
      await page.getByRole('menuitem', { name: 'Quitar', exact: true }).click();
      await page.getByRole('alertdialog').getByRole('button', { name: 'Eliminar' }).click();
      await reopened.waitFor({ state: 'detached' });
      assert.equal((await taskRow(seed.ids.Logo, 'cover_url')).cover_url, cover.public_url);
      await editor().getByRole('button', { name: 'Guardar', exact: true }).click();
      await eventually(seed.ids.Logo, 'cover_url', (r) => r.cover_url === null);
    } finally {
      page.off('dialog', onDialog);
    }
  });

  test('opening from a calendar chip and from the project board', async () => {
    await page.getByRole('button', { name: 'Calendario' }).click();
    await page.getByTestId('calendar-chip').filter({ hasText: 'Logo final' }).first().click();
    await editor().waitFor();
    await editor().getByRole('button', { name: 'Cerrar' }).click();
    await editor().waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Tablero' }).click();

    await page.goto(new URL(`/proyectos/${seed.projectId}?tab=tablero`, site.url).toString());
    await openCard('Maqueta');
    assert.equal(await editor().getByLabel('Proyecto').inputValue(), seed.projectId);
    await editor().getByRole('button', { name: 'Cancelar' }).click();
    await editor().waitFor({ state: 'detached' });
  });
});
