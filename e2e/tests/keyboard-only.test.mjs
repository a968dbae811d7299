// The main path without a mouse, in Chromium against a fresh local backend: sign in, open a project
// and its board, move a card to the next column and back, undo, every step by keyboard with the
// focus always visible.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { checkA11y } from '../lib/a11y.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir } from '../lib/interface.mjs';
import { startBackend } from '../lib/backend.mjs';
import { serveInterfaceFor } from '../lib/interface-build.mjs';
import { PASSWORD, must, workspaceWithMember } from '../lib/accounts.mjs';

let backend;
let site;
let browser;
let seed;

/** "Web Norte" with its board's first two columns; "Maqueta" and "Textos" wait in the first. */
async function seedProject() {
  const ws = await workspaceWithMember(backend);
  const { client } = ws.owner;
  const [project] = await must(
    client.from('projects').insert({ company_id: ws.companyId, name: 'Web Norte', type: 'web' }).select('id'),
  );
  const [board] = await must(client.from('boards').select('id').eq('project_id', project.id));
  const columns = await must(client.from('board_columns').select('id, name').eq('board_id', board.id).order('position'));
  const tasks = await must(
    client
      .from('tasks')
      .insert(
        ['Maqueta', 'Textos'].map((title, i) => ({
          company_id: ws.companyId,
          board_id: board.id,
          column_id: columns[0].id,
          project_id: project.id,
          title,
          position: i + 1,
        })),
      )
      .select('id, title'),
  );
  return { ...ws, columns, task: tasks.find((t) => t.title === 'Maqueta') };
}

before(async () => {
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  seed = await seedProject();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`) });

/**
 * Presses Tab until `target` has the focus, failing past `limit` presses: proves the control is
 * reachable by keyboard, and that the focused control shows a focus ring or another visible mark.
 */
async function tabTo(page, target, limit = 60) {
  const handle = await target.elementHandle({ timeout: 15_000 });
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press('Tab');
    if (await handle.evaluate((el) => el === document.activeElement || el.contains(document.activeElement))) {
      const visible = await page.evaluate(() => {
        const el = document.activeElement;
        const style = getComputedStyle(el);
        return (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== 'none';
      });
      assert.ok(visible, `${await target.toString()} has the focus but shows none`);
      return;
    }
  }
  assert.fail(`${await target.toString()} not reached in ${limit} presses of Tab`);
}

const columnOf = async (id) =>
  (await must(seed.owner.client.from('tasks').select('column_id').eq('id', id).single())).column_id;

async function until(check, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

describe('keyboard only', () => {
  let page;
  const card = () => page.getByTestId('board-card').filter({ hasText: 'Maqueta' });

  test('sign in, open the project and its board', async () => {
    page = await browser.context.newPage();
    await page.goto(site.url);
    await page.evaluate(() => {
      localStorage.clear();
      sessionStorage.clear();
    });
    await page.reload();

    await tabTo(page, page.getByLabel('Correo electrónico'));
    await page.keyboard.type(seed.owner.email);
    await tabTo(page, page.getByLabel('Contraseña', { exact: true }), 3);
    await page.keyboard.type(PASSWORD);
    await page.keyboard.press('Enter');
    await page.getByTestId('frame').waitFor({ timeout: 20_000 });

    await tabTo(page, page.getByRole('navigation', { name: 'Navegación' }).getByRole('link', { name: 'Proyectos' }));
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Proyectos', exact: true }).waitFor();
    await tabTo(page, page.getByTestId('project-card').and(page.getByRole('link', { name: 'Web Norte' })));
    await shot(page, 'keyboard-project-card');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.locator('html.dark').waitFor({ state: 'attached' });
    await shot(page, 'keyboard-project-card-dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.keyboard.press('Enter');
    await page.getByRole('tablist', { name: 'Secciones del proyecto' }).waitFor();

    // Tabs: one stop for the list, the arrows choose.
    await tabTo(page, page.getByRole('tab', { selected: true }));
    const board = page.getByRole('tab', { name: 'Tablero' });
    for (let i = 0; i < 6 && (await board.getAttribute('aria-selected')) !== 'true'; i += 1) {
      const from = await page.evaluate(() => document.activeElement?.getAttribute('data-tab'));
      await page.keyboard.press('ArrowRight');
      // Each press lands (the next tab focused and shown) before the next one, or a slow render
      // would let two presses pass the board.
      await page.waitForFunction((left) => {
        const at = document.activeElement;
        return at?.getAttribute('data-tab') !== left && at?.getAttribute('aria-selected') === 'true';
      }, from);
    }
    assert.ok(await board.evaluate((el) => el === document.activeElement), 'the chosen tab has the focus');
    assert.equal(await board.getAttribute('aria-selected'), 'true');
    await page.getByTestId('board-view').waitFor();
    await card().waitFor();
    await checkA11y(page, 'project board reached by keyboard');

    // Asked for less motion, nothing slides or fades.
    const settle = () => board.evaluate((el) => getComputedStyle(el).transitionDuration);
    assert.notEqual(await settle(), '0s');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.equal(await settle(), '0s');
    await page.emulateMedia({ reducedMotion: 'no-preference' });
  });

  test('a card goes to the next column and back, and undo puts it back again', async () => {
    const [first, second] = seed.columns;
    await tabTo(page, card(), 120);
    await shot(page, 'keyboard-card-focus');
    // Each key waits for the board to take the previous one, however slow the render.
    const lift = async () => {
      await page.keyboard.press('Space');
      await card().locator('xpath=descendant-or-self::*[@aria-pressed="true"]').first().waitFor({ timeout: 5000 });
    };
    await lift();
    const announced = () => page.locator('[id^="DndLiveRegion"]').innerText();
    assert.match(await announced(), /Maqueta/);
    assert.doesNotMatch(await announced(), /Picked up|draggable/i);

    await page.keyboard.press('ArrowRight');
    await page.getByTestId('drop-line').waitFor();
    await page.keyboard.press('Space');
    await until(async () => (await columnOf(seed.task.id)) === second.id);
    assert.match(await announced(), new RegExp(second.name));

    await tabTo(page, card(), 120);
    await lift();
    await page.keyboard.press('ArrowLeft');
    await page.getByTestId('drop-line').waitFor();
    await page.keyboard.press('Space');
    await until(async () => (await columnOf(seed.task.id)) === first.id);

    await page.keyboard.press('Control+z');
    await page.getByText('Deshecho: mover tarjeta').waitFor();
    await until(async () => (await columnOf(seed.task.id)) === second.id);

    // Escape puts a lifted card down where it was.
    await tabTo(page, card(), 120);
    await lift();
    await page.keyboard.press('ArrowLeft');
    await page.getByTestId('drop-line').waitFor();
    await page.keyboard.press('Escape');
    await until(async () => /cancelado/.test(await announced()));
    await until(async () => (await card().getAttribute('aria-pressed')) === null);
    // A write would have moved it on the screen at once.
    const shownIn = card().locator('xpath=ancestor::*[@data-testid="board-column"]');
    assert.equal(await shownIn.getAttribute('data-column-id'), second.id);
  });

  test('a dialog or a confirmation closed by Escape gives the focus back to the button that opened it', async () => {
    await page.goto(new URL('/proyectos', site.url).toString());
    const projectCard = page.getByTestId('project-card').filter({ hasText: 'Web Norte' });
    for (const [button, dialogName] of [
      ['Editar proyecto', 'Editar proyecto'],
      ['Eliminar proyecto', /Eliminar/],
    ]) {
      const opener = projectCard.getByRole('button', { name: button });
      await tabTo(page, opener);
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: dialogName }).or(page.getByRole('alertdialog', { name: dialogName }));
      await dialog.waitFor();
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await until(() => opener.evaluate((el) => el === document.activeElement)).catch(async () => {
        const at = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 120));
        assert.fail(`after ${button}: the focus is on ${at}`);
      });
    }
  });
});

