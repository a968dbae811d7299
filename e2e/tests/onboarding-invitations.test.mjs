// Onboarding and invitations against a fresh local backend, in Chromium: a new user creates a
// workspace through the wizard and invites colleagues, who arrive through the e-mailed link with
// the role they were given; forged invitation metadata joins nothing; a former member invited
// again is back in the workspace.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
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

/** A confirmed account, signed in through the official client. */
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

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`) });

async function signIn(page, email, password = 'clave-segura-1') {
  await page.goto(site.url);
  await page.getByRole('heading', { name: 'Iniciar sesión', exact: true }).waitFor({ timeout: 15_000 });
  await page.getByLabel('Correo electrónico').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
}

async function freshPage() {
  const page = await browser.context.newPage();
  await page.goto(site.url);
  await page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  return page;
}

const inFrame = (page) => page.getByTestId('workspace-name').waitFor({ timeout: 20_000 });
const wizardStep = (page, n) => page.locator(`[data-testid="onboarding-step"][data-step="${n}"]`).waitFor({ timeout: 20_000 });
const next = (page) => page.getByRole('button', { name: /^(Siguiente|FINALIZAR)$/ });

/** The newest invitation e-mail to `email`, after `since` messages had arrived. */
async function invitationLink(email, since = 0) {
  const until = Date.now() + 15_000;
  for (;;) {
    const list = await backend.messages(email);
    if (list.length > since) return verificationLink(list[0]);
    if (Date.now() > until) throw new Error(`no invitation for ${email}`);
    await new Promise((ok) => setTimeout(ok, 200));
  }
}

async function roleIn(client, companyId, userId) {
  const { data, error } = await client
    .from('memberships')
    .select('is_active, role, roles(key)')
    .eq('company_id', companyId)
    .eq('user_id', userId)
    .maybeSingle();
  assert.ifError(error);
  return data;
}

describe('onboarding and invitations', { skip: noBackend }, () => {
  const ownerEmail = newEmail('duena');
  const firstColleague = newEmail('colega');
  const secondColleague = newEmail('admin');
  let owner;
  let companyId;

  test('the wizard creates the workspace and lands in the frame; invited colleagues arrive with their roles', async () => {
    owner = await account(ownerEmail, 'Diseño Ágil');
    const page = await freshPage();
    await signIn(page, ownerEmail);

    await wizardStep(page, 1);
    await checkA11y(page, 'onboarding-step-1');
    await shot(page, 'onboarding-step-1');
    assert.equal(await next(page).isDisabled(), true);
    await page.getByRole('radio', { name: 'Creatividad y diseño' }).click();
    await next(page).click();

    await wizardStep(page, 2);
    assert.equal(await next(page).isDisabled(), true);
    await page.getByRole('radio', { name: 'LinkedIn' }).click();
    await checkA11y(page, 'onboarding-step-2');
    await shot(page, 'onboarding-step-2');
    await next(page).click();

    await wizardStep(page, 3);
    const field = page.getByRole('textbox', { name: 'Correos de tu equipo' });
    await field.pressSequentially(`${firstColleague}; `);
    await field.pressSequentially('sin-arroba');
    await field.press('Enter');
    assert.deepEqual(await page.getByTestId('email-chip').allInnerTexts(), [firstColleague]);
    assert.equal(await field.inputValue(), 'sin-arroba');
    await checkA11y(page, 'onboarding-step-3');
    await shot(page, 'onboarding-step-3');
    await field.fill('');
    await next(page).click();

    await wizardStep(page, 4);
    const name = page.getByRole('textbox', { name: 'Nombre del espacio' });
    assert.equal(await name.getAttribute('placeholder'), 'Espacio de Diseo gil');
    await name.fill('Estudio Prueba');
    await checkA11y(page, 'onboarding-step-4');
    await shot(page, 'onboarding-step-4');
    await next(page).click();

    await inFrame(page);
    assert.equal(await page.getByTestId('workspace-name').innerText(), 'Estudio Prueba');
    const { data: created } = await owner.client.from('companies').select('id, name');
    assert.deepEqual(created.map((c) => c.name), ['Estudio Prueba']);
    companyId = created[0].id;
    const { data: me } = await owner.client.auth.getUser();
    assert.equal(me.user.user_metadata.onboarding_purpose, 'Creatividad y diseño');
    assert.equal(me.user.user_metadata.onboarding_attribution, 'LinkedIn');

    // The invitation of step 3 went out in the background, with the default role.
    const firstLink = await invitationLink(firstColleague);

    // From the frame: the invitation panel, with an administrator role this time.
    await page.getByTestId('workspace-menu').click();
    await page.getByRole('menuitem', { name: 'Invitar al equipo' }).click();
    const panel = page.getByRole('dialog', { name: 'Invitar al equipo' });
    await panel.getByRole('textbox', { name: 'Correo electrónico' }).fill(secondColleague);
    await panel.getByRole('combobox', { name: 'Rol inicial' }).selectOption({ label: 'Administrador' });
    await checkA11y(page, 'frame-invite-panel');
    await shot(page, 'frame-invite-panel');
    await panel.getByRole('button', { name: 'Enviar invitación' }).click();
    await panel.getByText('Invitación enviada', { exact: true }).waitFor();
    await page.getByText(`Invitación enviada a ${secondColleague}`).waitFor();
    await panel.getByText(`${secondColleague} recibirá un correo con el enlace de acceso.`).waitFor();
    const secondLink = await invitationLink(secondColleague);
    await panel.getByRole('button', { name: 'Invitar a otra persona' }).click();
    assert.equal(await panel.getByRole('textbox', { name: 'Correo electrónico' }).inputValue(), '');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });

    // Each colleague follows their link and lands in the workspace with the invited role.
    for (const [link, label] of [
      [firstLink, 'Miembro'],
      [secondLink, 'Administrador'],
    ]) {
      await page.goto(link);
      await inFrame(page);
      assert.equal(await page.getByTestId('workspace-name').innerText(), 'Estudio Prueba');
      await page.getByTestId('user-menu').getByText(label, { exact: true }).waitFor();
    }
    const team = await owner.client.rpc('get_team_members_with_emails', { cid: companyId });
    assert.ifError(team.error);
    const roleOf = Object.fromEntries(team.data.map((m) => [m.email, m.role_key]));
    assert.equal(roleOf[firstColleague], 'member');
    assert.equal(roleOf[secondColleague], 'admin');

    // Every role but the owner's is offered; the backend refuses one ranked above the inviter's,
    // and the panel shows its reason as given. Custom roles rank 30, so the second colleague
    // is moved to one that may invite, and tries "Miembro" (50).
    const coordination = await owner.client
      .from('roles')
      .insert({
        company_id: companyId,
        key: `custom_${Date.now().toString(36)}zzzz`,
        name: 'Coordinación',
        permissions: { 'members.invite': true },
      })
      .select('id')
      .single();
    assert.ifError(coordination.error);
    const second = team.data.find((m) => m.email === secondColleague);
    const moved = await owner.client
      .from('memberships')
      .update({ role_id: coordination.data.id })
      .eq('company_id', companyId)
      .eq('user_id', second.user_id)
      .select('id');
    assert.ifError(moved.error);
    await page.reload();
    await inFrame(page);
    await page.getByTestId('workspace-menu').click();
    await page.getByRole('menuitem', { name: 'Invitar al equipo' }).click();
    await panel.getByRole('textbox', { name: 'Correo electrónico' }).fill(newEmail('nueva'));
    await panel.getByRole('combobox', { name: 'Rol inicial' }).selectOption({ label: 'Miembro' });
    await panel.getByRole('button', { name: 'Enviar invitación' }).click();
    const refusal = panel.getByRole('alert');
    await refusal.waitFor();
    assert.equal(await refusal.innerText(), 'No puedes invitar con un rol superior al tuyo.');
    await checkA11y(page, 'frame-invite-refused');
    await shot(page, 'frame-invite-refused');
    await page.close();
  });

  test('forged invitation metadata joins nothing; the wizard is shown instead', async () => {
    assert.ok(companyId, 'needs the workspace of the first test');
    const email = newEmail('forja');
    const intruder = await account(email, 'Intrusa');
    const forged = await intruder.client.auth.updateUser({
      data: { invited_company_id: companyId, invited_role_id: null },
    });
    assert.ifError(forged.error);

    const page = await freshPage();
    await signIn(page, email);
    await wizardStep(page, 1);
    assert.equal(await page.getByTestId('workspace-name').count(), 0);
    assert.equal(await roleIn(intruder.client, companyId, intruder.userId), null);
    const team = await owner.client.rpc('get_team_members_with_emails', { cid: companyId });
    assert.equal(team.data.some((m) => m.email === email), false);
    await page.close();
  });

  test('a former member who is invited again is back in the workspace', async () => {
    assert.ok(companyId, 'needs the workspace of the first test');
    const email = newEmail('regreso');
    const former = await account(email, 'Vuelve Pronto');
    const invite = () =>
      owner.client.functions.invoke('invite-member', {
        body: { email, company_id: companyId, role_id: null },
      });
    assert.ifError((await invite()).error);
    const revoked = await owner.client
      .from('memberships')
      .update({ is_active: false })
      .eq('company_id', companyId)
      .eq('user_id', former.userId);
    assert.ifError(revoked.error);

    const page = await freshPage();
    await signIn(page, email);
    await wizardStep(page, 1); // revoked: nowhere to work

    // Invited again: the membership comes back and the next start opens the workspace.
    const { data, error } = await invite();
    assert.ifError(error);
    assert.equal(data.membership, 'reactivated');
    await page.reload();
    await inFrame(page);
    assert.equal(await page.getByTestId('workspace-name').innerText(), 'Estudio Prueba');
    assert.equal((await roleIn(former.client, companyId, former.userId)).is_active, true);
    await page.close();
  });
});
