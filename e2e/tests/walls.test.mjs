// The project wall against a fresh local backend, in Chromium: a manager turns the wall on, makes
// items from the tool panel, moves one with smart guides, drops it into a column, draws an arrow,
// trashes and undoes, pastes text, zooms; a reload shows what was stored. A member sees the same
// wall read-only, and the backend refuses their writes.
import { after, before, describe, test } from 'node:test';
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

before(async () => {
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  const ws = await workspaceWithMember(backend);
  const [project] = await must(
    ws.owner.client.from('projects').insert({ company_id: ws.companyId, name: 'Campaña Sur', type: 'branding' }).select('id'),
  );
  seed = { ...ws, projectId: project.id };
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`) });
const items = async () =>
  must(seed.owner.client.from('wall_items').select('id, type, x, y, z, parent_id, content').order('z'));

/** Polls the stored items until `check` holds. */
async function eventually(check) {
  const until = Date.now() + 10_000;
  let rows;
  while (Date.now() < until) {
    rows = await items();
    if (check(rows)) return rows;
    await new Promise((ok) => setTimeout(ok, 150));
  }
  assert.fail(`the wall never reached the expected state: ${JSON.stringify(rows)}`);
}

const centre = async (locator) => {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};

/** A pointer drag in small steps, as a hand would. */
async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
    await page.waitForTimeout(16);
  }
  await page.mouse.up();
}

const tile = (page, label) => page.getByTitle(`Arrastra al lienzo para añadir ${label}`, { exact: true });
const paste = (page, text) =>
  page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);

describe('project wall', () => {
  test('a manager lays out the wall and a reload shows what was stored', async () => {
    const page = await signInAt(browser, site, `/proyectos/${seed.projectId}`, seed.owner.email, 'Campaña Sur');
    await page.getByRole('switch', { name: 'Muro' }).click();
    await page.getByRole('tab', { name: 'Muro' }).click();
    const wall = page.getByTestId('wall');
    await wall.getByText('Arrastra un elemento del panel izquierdo para empezar').waitFor();
    const canvas = await page.getByRole('application', { name: 'Muro' }).boundingBox();
    const spot = (dx, dy) => ({ x: canvas.x + canvas.width / 2 + dx, y: canvas.y + canvas.height / 2 + dy });

    // Two items from the tiles: a column on the left, a note on the right.
    await drag(page, await centre(tile(page, 'Columna')), spot(-250, 0));
    await eventually((rows) => rows.length === 1 && rows[0].type === 'columna');
    await drag(page, await centre(tile(page, 'Nota')), spot(200, -60));
    const [column, note] = await eventually((rows) => rows.length === 2);
    assert.equal(note.type, 'nota');
    assert.ok(note.z > column.z, 'a new item comes in front');

    // A plain move: the note goes 90 screen pixels down (100 world units at 100 %).
    const noteCard = wall.locator(`[data-item-id="${note.id}"]`);
    await page.keyboard.press('Escape');
    const at = await centre(noteCard);
    await drag(page, at, { x: at.x, y: at.y + 90 });
    const moved = await eventually((rows) => rows.find((r) => r.id === note.id).y !== note.y);
    assert.ok(Math.abs(moved.find((r) => r.id === note.id).y - note.y - 100) < 1.5);

    // With smart guides on, a move ending 4 pixels off the column's top edge snaps to it.
    await page.getByTitle('Opciones (pasa el mouse) · clic: zoom 100%').hover();
    await page.getByRole('button', { name: 'Guías inteligentes (imán)' }).click();
    const colBox = await wall.locator(`[data-item-id="${column.id}"]`).boundingBox();
    const noteBox = await noteCard.boundingBox();
    const grab = { x: noteBox.x + 20, y: noteBox.y + 20 };
    await drag(page, grab, { x: grab.x + 30, y: grab.y + (colBox.y - noteBox.y) + 4 });
    await eventually((rows) => Math.abs(rows.find((r) => r.id === note.id).y - column.y) < 0.01);

    // Into the column.
    const body = await wall.locator(`[data-item-id="${column.id}"]`).getByText('Suelta elementos aquí').boundingBox();
    await drag(page, await centre(noteCard), { x: body.x + body.width / 2, y: body.y + body.height / 2 });
    await eventually((rows) => rows.find((r) => r.id === note.id).parent_id === column.id);
    await wall.getByText('1 tarjeta', { exact: true }).waitFor();

    // An arrow from the column to empty canvas.
    await page.getByTitle('Conectar dos elementos con una flecha').click();
    const colTop = await wall.locator(`[data-item-id="${column.id}"]`).boundingBox();
    await drag(page, { x: colTop.x + 40, y: colTop.y + 20 }, spot(250, 150));
    const [edge] = await (async () => {
      const until = Date.now() + 10_000;
      while (Date.now() < until) {
        const rows = await must(seed.owner.client.from('wall_edges').select('source_item, target_item, style'));
        if (rows.length) return rows;
        await new Promise((ok) => setTimeout(ok, 150));
      }
      assert.fail('no arrow stored');
    })();
    assert.equal(edge.source_item, column.id);
    assert.equal(edge.target_item, null);
    assert.ok(edge.style.tgt && Number.isFinite(edge.style.tgt.x));
    await wall.getByTestId('wall-arrow').waitFor();
    await checkA11y(page, 'wall');
    await shot(page, 'wall-manager');

    // Delete trashes the column with the note it holds; undo brings both back, by id.
    await page.mouse.click(colTop.x + 60, colTop.y + 20);
    await page.keyboard.press('Delete');
    await eventually((rows) => rows.every((r) => r.content.trashed === true));
    await page.getByRole('button', { name: 'Papelera' }).click();
    await page.getByRole('region', { name: 'Papelera' }).getByText('Nueva columna').waitFor();
    await shot(page, 'wall-trash');
    await page.keyboard.press('Escape');
    await page.getByRole('application', { name: 'Muro' }).click({ position: { x: canvas.width - 120, y: 40 } });
    await page.keyboard.press('Control+z');
    const back = await eventually((rows) => rows.length === 2 && rows.every((r) => r.content.trashed !== true));
    assert.deepEqual(back.map((r) => r.id).sort(), [column.id, note.id].sort());

    // Pasted text becomes a note showing exactly that text.
    await paste(page, 'a<b>');
    await eventually((rows) => rows.some((r) => r.content.html === '<p>a&lt;b&gt;</p>'));
    await wall.getByText('a<b>', { exact: true }).waitFor();

    // A dropped picture becomes an image item, stored through the upload pipeline.
    await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = [200, 100];
      canvas.getContext('2d').fillRect(0, 0, 100, 100);
      const blob = await new Promise((ok) => canvas.toBlob(ok, 'image/png'));
      const data = new DataTransfer();
      data.items.add(new File([blob], 'boceto.png', { type: 'image/png' }));
      const view = document.querySelector('[role="application"][aria-label="Muro"]');
      const box = view.getBoundingClientRect();
      const at = { clientX: box.right - 200, clientY: box.top + 150 };
      view.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true, ...at }));
    });
    await eventually((rows) => rows.some((r) => r.type === 'imagen' && /^https?:/.test(r.content.url ?? '')));
    await wall.locator('[data-type="imagen"] img').waitFor();

    // Focus mode keeps the wall (and its items) and ends from the same control.
    await page.getByTitle('Opciones (pasa el mouse) · clic: zoom 100%').hover();
    await page.getByRole('button', { name: 'Modo enfoque' }).click();
    await page.getByTestId('wall-held').waitFor();
    const kept = await page.getByTestId('wall-held').boundingBox();
    assert.ok(kept.x > 0 && kept.x < 1400 && kept.y > 0 && kept.y < 1000, 'focus mode keeps the view on the items');
    await shot(page, 'wall-focus');
    await page.getByTitle('Opciones (pasa el mouse) · clic: zoom 100%').hover();
    await page.getByRole('button', { name: 'Salir de enfoque' }).click();
    await page.getByRole('tab', { name: 'Muro', selected: true }).waitFor();

    // Zoom: one step in shows 120 %.
    await page.getByTitle('Opciones (pasa el mouse) · clic: zoom 100%').hover();
    await page.getByRole('button', { name: 'Acercar' }).click();
    assert.equal(await page.getByTestId('wall-zoom').innerText(), '120%');
    await page.emulateMedia({ colorScheme: 'dark' });
    await shot(page, 'wall-zoomed-dark');
    await page.emulateMedia({ colorScheme: 'light' });

    // A reload shows the stored wall: the note inside the column, the arrow, the pasted note.
    await page.reload();
    await page.getByTestId('wall-held').waitFor();
    await wall.getByText('a<b>', { exact: true }).waitFor();
    await wall.getByTestId('wall-arrow').waitFor();
    await page.close();
  });

  test('a member sees the wall read-only and the backend refuses their writes', async () => {
    const page = await signInAt(browser, site, `/proyectos/${seed.projectId}?tab=muro`, seed.member.email, 'Campaña Sur');
    const wall = page.getByTestId('wall');
    await wall.getByTestId('wall-item').first().waitFor();
    assert.ok(await tile(page, 'Nota').isDisabled());
    await page.getByRole('button', { name: 'Papelera' }).click();
    assert.equal(await page.getByRole('button', { name: 'Vaciar' }).count(), 0);
    await checkA11y(page, 'wall-member');
    await shot(page, 'wall-member');

    const { client } = seed.member;
    const [wallRow] = await must(client.from('walls').select('id, company_id'));
    const insert = await client.from('wall_items').insert({ company_id: wallRow.company_id, wall_id: wallRow.id, type: 'nota' });
    assert.ok(insert.error, 'a member adds no item');
    assert.deepEqual(await must(client.from('wall_items').update({ x: 1 }).eq('wall_id', wallRow.id).select('id')), []);
    assert.deepEqual(await must(client.from('wall_edges').delete().eq('wall_id', wallRow.id).select('id')), []);
    await page.close();
  });
});
