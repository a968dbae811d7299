// The demo workspace that `make run` opens, on a backend of its own started as `make run` starts
// it: every screen that exists shows data, and a second start keeps the data (the seed runs
// once). Screenshots of the main screens land in e2e/screenshots/demo-*.png.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { checkA11y } from '../lib/a11y.mjs';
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

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `demo-${name}.png`) });
const count = async (table) => Number((await backend.sql(`select count(*) from public.${table}`))[0]);

describe('demo workspace', () => {
  test('the main screens show the demo data', async () => {
    const { email, password } = backend.demoAccounts.owner;
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1440, height: 960 });
    await page.goto(new URL('/proyectos', site.url).toString());
    await page.getByLabel('Correo electrónico').fill(email, { timeout: 15_000 });
    await page.getByLabel('Contraseña', { exact: true }).fill(password);
    await page.getByRole('button', { name: 'Entrar', exact: true }).click();
    await page.getByRole('heading', { name: 'Proyectos', exact: true }).waitFor({ timeout: 20_000 });

    const cards = page.getByTestId('project-card');
    await cards.first().waitFor();
    assert.equal(await cards.count(), 6);
    assert.match(await page.getByTestId('workspace-name').innerText(), /Estudio Demo/);
    await page.getByText('Análisis de proyectos').waitFor();
    await checkA11y(page, 'projects');
    await shot(page, 'projects');

    await cards.filter({ hasText: 'Rebranding Café Aurora' }).click();
    await page.getByRole('tab', { name: 'Resumen', selected: true }).waitFor();
    await page.getByTestId('done-tasks').getByText('Reunión de arranque').waitFor();
    await checkA11y(page, 'project-summary');
    await shot(page, 'project-summary');
    await page.getByRole('tab', { name: 'Progreso' }).click();
    await page.getByTestId('phase-strip').getByText('2 de 6 etapas').waitFor();
    await shot(page, 'project-progress');
    await page.getByRole('tab', { name: 'Tablero' }).click();
    await page.getByText('Propuesta de concepto', { exact: true }).first().waitFor();
    await checkA11y(page, 'project-board');
    await shot(page, 'project-board');
    await page.getByRole('tab', { name: 'Brief' }).click();
    await page.getByTestId('project-brief').getByRole('heading', { name: 'Objetivo' }).waitFor();
    await shot(page, 'project-brief');

    await page.goto(new URL('/tareas', site.url).toString());
    await page.getByText('Operaciones del estudio').first().waitFor({ timeout: 15_000 });
    await page.getByText('Ideas de contenido').first().waitFor();
    await checkA11y(page, 'boards');
    await shot(page, 'boards');

    await page.goto(new URL('/notas', site.url).toString());
    await page.getByText('Revisar propuestas de').waitFor({ timeout: 15_000 });
    await page.getByRole('button', { name: 'Calendario', exact: true }).click();
    await page.getByRole('complementary', { name: 'Calendario' }).getByTitle('Tiene notas').first().waitFor();
    await page.getByRole('navigation', { name: 'Notas' }).getByRole('button', { name: 'Ideas de campaña' }).click({ modifiers: ['Shift'] });
    await page.getByRole('complementary', { name: 'Panel lateral: Ideas de campaña' }).getByText('Campaña de primavera').waitFor();
    await checkA11y(page, 'notes');
    await shot(page, 'notes');
    await page.close();
  });

  test('a second start keeps the data and does not seed again', async () => {
    const before = { projects: await count('projects'), tasks: await count('tasks'), clients: await count('clients') };
    assert.equal(before.projects, 6);
    assert.ok(before.tasks >= 30, `a few dozen cards (${before.tasks})`);
    assert.equal(before.clients, 4);
    await backend.restart();
    assert.deepEqual(
      { projects: await count('projects'), tasks: await count('tasks'), clients: await count('clients') },
      before,
    );
  });
});
