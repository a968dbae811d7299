// The storage page over the demo workspace's stored files (rows and objects as `make run` seeds
// them): figures, search, chips and the size menu, trash and restore, permanent deletion (objects
// and rows gone), emptying the trash and deleting a project as the owner; what a non-owner and a
// role without the storage capability see; and that another workspace's member changes nothing
// through the backend. Screenshots land in e2e/screenshots/storage-*.png.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { checkA11y } from '../lib/a11y.mjs';
import { account, newEmail } from '../lib/accounts.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir } from '../lib/interface.mjs';
import { launchBackend } from '../lib/backend.mjs';
import { serveInterfaceFor } from '../lib/interface-build.mjs';

let backend;
let site;
let browser;

before(async () => {
  backend = await launchBackend({ demo: true });
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const PATH = '/configuracion/almacenamiento';
const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `storage-${name}.png`) });
const q = (s) => s.replaceAll("'", "''");
const fileRow = async (name) =>
  (await backend.sql(`select r2_key, coalesce(deleted_at::text, '') from public.files where file_name = '${q(name)}'`))[0]?.split('|');
const objectThere = (key) => existsSync(join(backend.dataDir, 'storage', 'objects', key));

async function signIn(role, { width = 1400 } = {}) {
  const { email, password } = backend.demoAccounts[role];
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height: 1000 });
  await page.goto(new URL(PATH, site.url).toString());
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.getByLabel('Correo electrónico').fill(email, { timeout: 15_000 });
  await page.getByLabel('Contraseña', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
  return page;
}

const manager = (page) => page.getByTestId('file-manager');
const rows = (page) => page.getByTestId('file-row');
const row = (page, name) => rows(page).filter({ hasText: name });
const toast = (page, text) => page.getByRole('status').getByText(text, { exact: true }).last().waitFor();

async function openStorage(role, options) {
  const page = await signIn(role, options);
  await manager(page).getByRole('heading', { name: 'Administrador de archivos' }).waitFor({ timeout: 20_000 });
  await rows(page).first().waitFor();
  return page;
}

describe('storage page', () => {
  test('a role without the storage capability sees no list', async () => {
    const page = await signIn('member');
    await page.getByTestId('no-access').waitFor({ timeout: 20_000 });
    assert.equal(await manager(page).count(), 0);
    await page.close();
  });

  test('another workspace cannot trash, restore or delete the files through the backend', async () => {
    const outsider = await account(backend, newEmail('ajena'), 'Ana Ajena');
    await outsider.client.from('companies').insert({ name: 'Estudio Ajeno', created_by: outsider.userId });
    const [key] = await fileRow('Manual de marca.pdf');
    const company = key.split('/')[0];

    const seen = await outsider.client.from('files').select('id').eq('company_id', company);
    assert.deepEqual(seen.data, []);
    const trashed = await outsider.client
      .from('files')
      .update({ deleted_at: new Date().toISOString() })
      .eq('r2_key', key)
      .select('id');
    assert.deepEqual(trashed.data ?? [], []);
    const removed = await outsider.client.functions.invoke('r2-delete', { body: { companyId: company, key } });
    assert.ok(removed.error || removed.data?.error, 'the deletion is refused');
    assert.deepEqual(await fileRow('Manual de marca.pdf'), [key, '']);
    assert.ok(objectThere(key));
  });

  test('a non-owner trashes and restores but has neither owner button', async () => {
    const page = await openStorage('admin');
    await row(page, 'inventario.csv').hover();
    await row(page, 'inventario.csv').getByRole('button', { name: 'Enviar a la papelera' }).click();
    await toast(page, 'Archivo enviado a la papelera');
    assert.notEqual((await fileRow('inventario.csv'))[1], '');

    await manager(page).getByRole('tab', { name: /Papelera/ }).click();
    await row(page, 'inventario.csv').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Vaciar papelera' }).count(), 0);
    await row(page, 'inventario.csv').hover();
    await row(page, 'inventario.csv').getByRole('button', { name: 'Restaurar' }).click();
    await toast(page, 'Archivo restaurado');
    assert.equal((await fileRow('inventario.csv'))[1], '');

    await manager(page).getByRole('tab', { name: /Proyectos/ }).click();
    const project = page.getByTestId('project-row').filter({ hasText: 'Rebranding Café Aurora' });
    await project.hover();
    assert.equal(await project.getByRole('button', { name: 'Eliminar' }).count(), 0);
    await page.close();
  });

  test('the owner reads the figures, filters, trashes, restores and deletes for good', async () => {
    const page = await openStorage('owner');
    await page.getByTestId('storage-usage').getByText('14 archivos · 19.1 MB usados').waitFor();
    const tabs = manager(page).getByRole('tab');
    assert.deepEqual(
      (await tabs.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim()),
      ['Archivos 14', 'Proyectos 6', 'Papelera 2'],
    );
    const legend = await page.getByTestId('storage-legend').innerText();
    for (const part of ['Imágenes\n11.7 MB', 'PDF\n3.5 MB', 'Documentos\n90.0 KB', 'Diseño\n3.3 MB', 'Otros\n512.0 KB']) {
      assert.ok(legend.replace(/\s*\n\s*/g, '\n').includes(part), `${part} in ${legend}`);
    }
    assert.match(await row(page, 'presupuesto-antiguo.pdf').innerText(), /Proyecto/);
    assert.match(await row(page, 'post-aurora.png').innerText(), /Cliente/);
    assert.match(await row(page, 'logo-estudio.png').innerText(), /Sistema/);
    await checkA11y(page, 'storage-files');
    await shot(page, 'files');

    // Search, then the image chip with the large size class: exactly the large image is selected.
    await page.getByLabel('Buscar por nombre').fill('  AURORA ');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="file-row"]').length === 2);
    await page.getByLabel('Buscar por nombre').fill('');
    await manager(page).getByRole('button', { name: 'Imágenes', exact: true }).click();
    await manager(page).getByRole('button', { name: 'Filtrar por tamaño y seleccionar' }).click();
    await page.getByRole('menuitem', { name: 'Archivos grandes (≥ 10 MB)' }).click();
    await page.getByTestId('selection-bar').getByText('1 archivo seleccionado').waitFor();
    assert.equal(await rows(page).count(), 1);
    assert.match(await rows(page).first().innerText(), /moodboard-aurora\.png/);

    // The viewer opens over the image.
    await row(page, 'moodboard-aurora.png').getByRole('button', { name: 'moodboard-aurora.png', exact: true }).click();
    await page.getByTestId('image-viewer').waitFor();
    await shot(page, 'viewer');
    await page.keyboard.press('Escape');

    await page.getByTestId('selection-bar').getByRole('button', { name: 'Enviar a la papelera' }).click();
    await toast(page, '1 archivo enviado a la papelera');
    assert.notEqual((await fileRow('moodboard-aurora.png'))[1], '');

    // Switching tab clears the selection; the trash holds three now.
    await manager(page).getByRole('button', { name: 'Todos', exact: true }).click();
    await rows(page).first().getByRole('checkbox').check();
    await manager(page).getByRole('tab', { name: /Papelera 3/ }).click();
    assert.equal(await page.getByTestId('selection-bar').count(), 0);
    await row(page, 'moodboard-aurora.png').hover();
    await row(page, 'moodboard-aurora.png').getByRole('button', { name: 'Restaurar' }).click();
    await toast(page, 'Archivo restaurado');
    await manager(page).getByRole('tab', { name: /Papelera 2/ }).waitFor();

    // Both trashed files, selected and deleted for good: rows and objects gone.
    const doomed = [await fileRow('boceto-descartado.png'), await fileRow('Contrato viejo.pdf')].map((r) => r[0]);
    assert.ok(doomed.every(objectThere));
    await page.getByLabel('Seleccionar todos').check();
    await page.getByTestId('selection-bar').getByText('2 archivos seleccionados').waitFor();
    await page.getByTestId('selection-bar').getByRole('button', { name: 'Borrar definitivamente' }).click();
    const dialog = page.getByRole('alertdialog');
    await dialog.getByText('Borrar definitivamente seleccionados').waitFor();
    assert.match(await dialog.innerText(), /Vas a borrar 2 archivos \(1\.5 MB\) permanentemente\. Se eliminarán de la nube y de tu equipo\./);
    await checkA11y(page, 'storage-dialog');
    await shot(page, 'dialog');
    await dialog.getByRole('button', { name: 'Borrar 2 archivos' }).click();
    await toast(page, 'Se borró definitivamente');
    await page.getByText('La papelera está vacía.').waitFor();
    assert.equal(await fileRow('boceto-descartado.png'), undefined);
    assert.equal(await fileRow('Contrato viejo.pdf'), undefined);
    assert.ok(!doomed.some(objectThere), 'the objects are gone');

    // "Vaciar papelera" over a freshly trashed file.
    await manager(page).getByRole('tab', { name: /Archivos/ }).click();
    await row(page, 'tipografias.zip').hover();
    await row(page, 'tipografias.zip').getByRole('button', { name: 'Enviar a la papelera' }).click();
    await toast(page, 'Archivo enviado a la papelera');
    const [zipKey] = await fileRow('tipografias.zip');
    await manager(page).getByRole('tab', { name: /Papelera 1/ }).click();
    await shot(page, 'trash');
    await page.getByRole('button', { name: 'Vaciar papelera' }).click();
    await page.getByRole('alertdialog').getByText('Se borrarán permanentemente 1 archivo.').waitFor();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Borrar 1 archivo' }).click();
    await page.getByText('La papelera está vacía.').waitFor();
    assert.equal(await fileRow('tipografias.zip'), undefined);
    assert.ok(!objectThere(zipKey));

    // Deleting a project with its files.
    await manager(page).getByRole('tab', { name: /Proyectos/ }).click();
    await page.getByRole('switch', { name: 'Mostrar archivos sin proyecto' }).click();
    await page.getByTestId('loose-row').getByText(/Logo, avatares y material de clientes · 2 archivos/).waitFor();
    const project = page.getByTestId('project-row').filter({ hasText: 'Rebranding Café Aurora' });
    await project.getByRole('button', { expanded: false }).click();
    await project.getByTestId('project-file').first().waitFor();
    assert.equal(await project.getByTestId('project-file').count(), 4);
    await checkA11y(page, 'storage-projects');
    await shot(page, 'projects');
    const keys = (await backend.sql(`select r2_key from public.files f join public.projects p on p.id = f.project_id
      where p.name = 'Rebranding Café Aurora'`));
    await project.hover();
    await project.getByRole('button', { name: 'Eliminar' }).click();
    const ask = page.getByRole('alertdialog');
    assert.match(
      await ask.innerText(),
      /Vas a eliminar el proyecto Rebranding Café Aurora con sus 4 archivos \(15\.8 MB\): tablero, muro, brief y todo su contenido\./,
    );
    await ask.getByRole('button', { name: 'Eliminar proyecto' }).click();
    await toast(page, 'Se borró definitivamente');
    await manager(page).getByRole('tab', { name: /Proyectos 5/ }).waitFor();
    assert.deepEqual(await backend.sql(`select id from public.projects where name = 'Rebranding Café Aurora'`), []);
    assert.deepEqual(await backend.sql(`select id from public.files where r2_key in (${keys.map((k) => `'${q(k)}'`).join(',')})`), []);
    assert.ok(!keys.some(objectThere), 'the project objects are gone');

    await page.evaluate(() => document.documentElement.classList.add('dark'));
    await manager(page).getByRole('tab', { name: /Archivos/ }).click();
    await shot(page, 'files-dark');
    await page.close();
  });

  test('on a narrow window association and date sit under the name', async () => {
    const page = await openStorage('owner', { width: 640 });
    const first = rows(page).first();
    assert.match(await first.innerText(), /\n[^\n]+ · \d{2} \w{3} \d{4}\n/);
    await shot(page, 'narrow');
    await page.close();
  });
});
