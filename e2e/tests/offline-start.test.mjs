// The interface without its backend, in Chromium: a signed-in person who opens the app while the
// backend is out of reach sees their cached screens under the offline banner (never onboarding),
// and the app reads again once the backend is back; signing out works without the backend; a
// password check leaves no session open on the backend.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { checkA11y } from '../lib/a11y.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir } from '../lib/interface.mjs';
import { freePort, startBackend } from '../lib/backend.mjs';
import { backendRelay, serveInterfaceFor } from '../lib/interface-build.mjs';
import { PASSWORD, must, workspaceWithMember } from '../lib/accounts.mjs';

let backend;
let relay;
let site;
let browser;

before(async () => {
  // The page reaches the backend only through the relay, which the tests cut and restore; the
  // gateway answers only for the names it knows, so the relay's address is given to it.
  const relayPort = await freePort();
  backend = await startBackend({ allowedHosts: [`127.0.0.1:${relayPort}`] });
  relay = await backendRelay(backend, { port: relayPort });
  site = await serveInterfaceFor(backend, { backendUrl: relay.url });
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await site?.close();
  await relay?.close();
  await backend?.stop();
});

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`) });
const sessionsOf = async (userId) =>
  Number((await backend.sql(`select count(*) from auth.sessions where user_id = '${userId}'`))[0]);

async function signIn(page, email) {
  await page.goto(new URL('/proyectos', site.url).toString());
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.getByLabel('Correo electrónico').fill(email, { timeout: 15_000 });
  await page.getByLabel('Contraseña', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
  await page.getByRole('heading', { name: 'Proyectos', exact: true }).waitFor({ timeout: 20_000 });
}

describe('without the backend', () => {
  test('a signed-in start shows the cached screens offline, no wizard, and reads again when the backend is back', async () => {
    const ws = await workspaceWithMember(backend, 'Estudio Sin Red');
    await must(ws.owner.client.from('projects').insert({ company_id: ws.companyId, name: 'Catálogo otoño' }));
    const sessionsBefore = await sessionsOf(ws.owner.userId);

    const page = await browser.context.newPage();
    await signIn(page, ws.owner.email);
    await page.getByText('Catálogo otoño').first().waitFor();
    // The password check's own session was ended: only the sign-in's remains.
    assert.equal(await sessionsOf(ws.owner.userId), sessionsBefore + 1);
    // The cache is written a second after the last change.
    await page.waitForFunction(() => (localStorage.getItem('vemra-rq-cache') ?? '').includes('Catálogo otoño'));

    await relay.cut();
    await page.reload();
    await page.getByTestId('offline-banner').waitFor({ timeout: 15_000 });
    await page.getByText('Catálogo otoño').first().waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Proyectos', exact: true }).count(), 1);
    assert.equal(await page.getByTestId('no-workspace-screen').count(), 0, 'no onboarding wizard');
    assert.match(await page.getByTestId('workspace-name').innerText(), /Estudio Sin Red/);
    await checkA11y(page, 'offline-start');
    await shot(page, 'offline-start');

    // Meanwhile another device adds a project; once the backend answers, the page reads again.
    await must(ws.owner.client.from('projects').insert({ company_id: ws.companyId, name: 'Lanzamiento invierno' }));
    await relay.restore();
    await page.getByTestId('offline-banner').waitFor({ state: 'detached', timeout: 20_000 });
    await page.getByText('Lanzamiento invierno').first().waitFor({ timeout: 20_000 });
    await page.close();
  });

  test('a network that answers nothing does not hold the start: cached screens and the name as last read', async () => {
    const ws = await workspaceWithMember(backend, 'Estudio Silencio');
    await must(ws.owner.client.from('projects').insert({ company_id: ws.companyId, name: 'Campaña muda' }));
    const page = await browser.context.newPage();
    await signIn(page, ws.owner.email);
    await page.waitForFunction(() => (localStorage.getItem('vemra-rq-cache') ?? '').includes('Campaña muda'));

    // Every request to the backend is left without an answer, as a network that swallows them.
    const relayPattern = `${relay.url.replace(/\/$/, '')}/**`;
    await page.route(relayPattern, () => {});
    await page.reload();
    await page.getByTestId('offline-banner').waitFor({ timeout: 30_000 });
    await page.getByText('Campaña muda').first().waitFor();
    assert.match(await page.getByTestId('user-menu').innerText(), /Olga Dueña/);
    assert.equal(await page.getByTestId('no-workspace-screen').count(), 0, 'no onboarding wizard');

    await page.unroute(relayPattern);
    await page.getByTestId('offline-banner').waitFor({ state: 'detached', timeout: 30_000 });
    await page.close();
  });

  test('signing out without the backend still leaves this device signed out, with nothing of the account kept', async () => {
    const ws = await workspaceWithMember(backend, 'Estudio Salida');
    const page = await browser.context.newPage();
    await signIn(page, ws.member.email);
    await page.waitForFunction(() => !!localStorage.getItem('vemra-rq-cache'));

    await relay.cut();
    await page.getByTestId('user-menu').click();
    await page.getByRole('menuitem', { name: 'Cerrar sesión' }).click();
    await page.getByRole('button', { name: 'Entrar', exact: true }).waitFor({ timeout: 15_000 });
    const kept = await page.evaluate(() =>
      Object.keys(localStorage).filter((k) => /auth-token|vemra-rq-cache|vemra-memberships|vemra-permissions|vemra-profile/.test(k)),
    );
    assert.deepEqual(kept, []);

    // A restart, even with the backend back, stays on the sign-in screen.
    await relay.restore();
    await page.reload();
    await page.getByRole('button', { name: 'Entrar', exact: true }).waitFor({ timeout: 15_000 });
    await page.close();
  });
});
