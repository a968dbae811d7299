// The application frame against a fresh local backend, in Chromium: the side bar with its
// summary lists, the rail, the trail, the theme, the offline banner, and navigation gated by
// the role's capabilities.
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

const noBackend = !existsSync(join(repoRoot, 'scripts', 'backend')) && 'the local backend is not in the repository yet';

let backend;
let site;
let browser;

before(async () => {
  if (noBackend) return;
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const api = () =>
  createClient(backend.url, backend.key, {
    auth: { persistSession: false, autoRefreshToken: false },
    // Node 20 has no WebSocket of its own.
    realtime: { transport: ws },
  });

let serial = 0;
const newEmail = (name) => `${name}.${Date.now()}.${(serial += 1)}@example.test`;

async function account(email, fullName, password = 'clave-segura-1') {
  const client = api();
  const { data, error } = await client.auth.signUp({ email, password, options: { data: { full_name: fullName } } });
  assert.ifError(error);
  if (!data.session) {
    const res = await fetch(verificationLink(await backend.waitForMessage(email)), { redirect: 'manual' });
    assert.ok(res.status < 400, `confirmation answered ${res.status}`);
  }
  const signedIn = await client.auth.signInWithPassword({ email, password });
  assert.ifError(signedIn.error);
  return { client, userId: signedIn.data.user.id };
}

const must = ({ data, error }) => {
  assert.ifError(error);
  return data;
};

/** An owner with a workspace holding one client who has an active project and a late task. */
async function workspaceWithWork(email) {
  const owner = await account(email, 'Ana Ruiz');
  const companyId = randomUUID();
  must(await owner.client.from('companies').insert({ id: companyId, name: 'Estudio Norte', created_by: owner.userId }));
  const client = must(
    await owner.client.from('clients').insert({ company_id: companyId, name: 'Cliente Rojo' }).select('id').single(),
  );
  const project = must(
    await owner.client
      .from('projects')
      .insert({ company_id: companyId, name: 'Campaña Verano', client_id: client.id, status: 'en_progreso' })
      .select('id')
      .single(),
  );
  const board = must(await owner.client.from('boards').select('id').eq('project_id', project.id).single());
  const column = must(
    await owner.client.from('board_columns').select('id').eq('board_id', board.id).order('position').limit(1).single(),
  );
  must(
    await owner.client.from('tasks').insert({
      company_id: companyId,
      board_id: board.id,
      column_id: column.id,
      project_id: project.id,
      client_id: client.id,
      title: 'Entregar piezas',
      due_date: '2020-01-10',
      created_by: owner.userId,
    }),
  );
  return { ...owner, companyId, projectId: project.id, clientId: client.id };
}

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`) });
const inFrame = (page) => page.getByTestId('workspace-name').waitFor({ timeout: 20_000 });
const navigation = (page) => page.getByRole('navigation', { name: 'Navegación' });
const trail = (page) => page.getByRole('navigation', { name: 'Rastro' });

async function freshPage() {
  const page = await browser.context.newPage();
  await page.goto(site.url);
  await page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  return page;
}

async function signIn(page, email, password = 'clave-segura-1') {
  await page.goto(site.url);
  await page.getByRole('heading', { name: 'Iniciar sesión', exact: true }).waitFor({ timeout: 15_000 });
  await page.getByLabel('Correo electrónico').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
  await inFrame(page);
}

describe('application frame', { skip: noBackend }, () => {
  test('side bar lists, trail, rail, dark theme and the offline banner', async () => {
    const email = newEmail('marco');
    const owner = await workspaceWithWork(email);
    const page = await freshPage();
    await signIn(page, email);

    const entries = await navigation(page).getByRole('link').allInnerTexts();
    assert.deepEqual(
      entries.map((t) => t.trim()).filter(Boolean),
      ['Dashboard', 'Proyectos', 'Tareas', 'Clientes', 'Notas', 'Portal del cliente', 'Presupuesto', 'Reportes'],
    );
    const userButton = await page.getByTestId('user-menu').innerText();
    assert.match(userButton, /Ana Ruiz/);
    assert.match(userButton, /Propietario/);

    // Once the summary is in, both lists can unfold. Unfolding "Clientes" shows the client with its red dot; "Proyectos" folds it again.
    await navigation(page).getByRole('button', { name: 'Desplegar' }).nth(1).waitFor();
    await navigation(page).getByRole('link', { name: 'Clientes' }).click();
    const clientLink = navigation(page).getByRole('link', { name: 'Cliente Rojo' });
    await clientLink.waitFor();
    assert.equal(await clientLink.locator('[data-dot]').count(), 1);
    await navigation(page).getByRole('link', { name: 'Proyectos', exact: true }).click();
    await page.waitForURL('**/proyectos');
    await navigation(page).getByRole('link', { name: 'Campaña Verano' }).click();
    await page.waitForURL(`**/proyectos/${owner.projectId}`);
    assert.equal(await clientLink.count(), 0);
    // The trail follows the address once the page has drawn.
    await trail(page).getByRole('link', { name: 'Proyectos' }).waitFor();
    assert.deepEqual(await trail(page).getByRole('link').allInnerTexts(), ['Dashboard', 'Clientes', 'Proyectos']);
    // The project page names its crumb after the project once it has loaded.
    await trail(page).locator('[aria-current="page"]', { hasText: /^Campaña Verano$/ }).waitFor();
    await checkA11y(page, 'frame-expanded');
    await shot(page, 'frame-expanded');

    // Back to a crumb cuts the trail; it survives a reload.
    await trail(page).getByRole('link', { name: 'Clientes' }).click();
    await page.reload();
    await inFrame(page);
    assert.deepEqual(await trail(page).getByRole('link').allInnerTexts(), ['Dashboard']);
    assert.equal(await trail(page).locator('[aria-current="page"]').innerText(), 'Clientes');

    // The rail, remembered across a reload, with the red dot on the clients icon.
    await page.getByRole('button', { name: 'Colapsar menú' }).click();
    await page.reload();
    await inFrame(page);
    const sidebar = page.getByTestId('sidebar');
    assert.equal((await sidebar.boundingBox()).width, 68);
    assert.equal(await navigation(page).getByRole('link', { name: 'Clientes' }).locator('[data-dot]').count(), 1);
    await checkA11y(page, 'frame-collapsed');
    await shot(page, 'frame-collapsed');
    await page.getByRole('button', { name: 'Expandir menú' }).first().click();
    assert.equal((await sidebar.boundingBox()).width, 240);

    // Dark theme from the workspace menu, kept across a reload.
    await page.getByTestId('workspace-menu').click();
    await page.getByRole('button', { name: 'Oscuro' }).click();
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    await page.reload();
    await inFrame(page);
    assert.equal(await page.evaluate(() => localStorage.getItem('vemra-theme')), 'dark');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    await shot(page, 'frame-dark');

    // Offline: the banner and the connection mark, both gone when the network returns.
    const banner = page.getByText('Sin conexión — los cambios no se guardarán hasta que vuelva internet.');
    await browser.context.setOffline(true);
    await banner.waitFor();
    assert.equal(await page.getByTestId('connection').innerText(), 'Sin conexión — sin sincronización');
    await checkA11y(page, 'frame-offline');
    await shot(page, 'frame-offline');
    await browser.context.setOffline(false);
    await banner.waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('connection').innerText(), 'Sincronizado en nube');
    await page.close();
  });

  test('a role without dashboard.view sees neither "Dashboard" nor "Notas"', async () => {
    const owner = await workspaceWithWork(newEmail('jefa'));
    const role = must(
      await owner.client
        .from('roles')
        .insert({
          company_id: owner.companyId,
          key: `custom_${Date.now().toString(36)}abcd`,
          name: 'Productor',
          is_system: false,
          rank: 30,
          permissions: { 'projects.view': true, 'clients.view': true },
        })
        .select('id')
        .single(),
    );
    const email = newEmail('productor');
    must(
      await owner.client.functions.invoke('invite-member', {
        body: { email, company_id: owner.companyId, role_id: role.id },
      }),
    );
    const page = await freshPage();
    // Sent from outside a browser, the link returns to the backend's default site: follow it
    // and hand its sign-in fragment to the interface under test.
    const res = await fetch(verificationLink(await backend.waitForMessage(email)), { redirect: 'manual' });
    const landing = res.headers.get('location') ?? '';
    assert.match(landing, /#access_token=/);
    await page.goto('about:blank'); // a fragment-only change would not load the interface anew
    await page.goto(new URL(landing.slice(landing.indexOf('#')), site.url).toString());
    await inFrame(page);
    await navigation(page).getByRole('link', { name: 'Proyectos' }).waitFor(); // once the role is read
    const entries = await navigation(page).getByRole('link').allInnerTexts();
    assert.deepEqual(
      entries.map((t) => t.trim()).filter(Boolean),
      ['Proyectos', 'Clientes'],
    );
    await page.getByTestId('workspace-menu').click();
    assert.equal(await page.getByRole('menuitem', { name: 'Invitar al equipo' }).count(), 0);
    await page.keyboard.press('Escape');
    await page.close();
  });
});
