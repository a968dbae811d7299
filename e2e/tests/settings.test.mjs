// The settings pages in Chromium against a backend whose re-authentication window is zero, so
// every e-mail and password change goes through the code dialog (codes read from the outbox):
// the account page, the workspace page with its team, and the roles editor.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { checkA11y } from '../lib/a11y.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir } from '../lib/interface.mjs';
import { launchBackend, oneTimeCode } from '../lib/backend.mjs';
import { serveInterfaceFor } from '../lib/interface-build.mjs';
import { account, apiClient, must, newEmail, signInAt, workspaceWithMember } from '../lib/accounts.mjs';

let backend;
let site;
let browser;
let seed;

// A 1×1 PNG, enough for the photo and logo choosers.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

async function roleId(owner, companyId, key) {
  const [row] = await must(owner.from('roles').select('id').eq('company_id', companyId).eq('key', key));
  return row.id;
}

async function joinWithRole(owner, companyId, person, rid) {
  const invited = await owner.functions.invoke('invite-member', {
    body: { email: person.email, company_id: companyId, role_id: null },
  });
  assert.ifError(invited.error);
  await must(
    owner.from('memberships').update({ role_id: rid }).eq('company_id', companyId).eq('user_id', person.userId).select('id'),
  );
}

/**
 * A workspace with its owner, an administrator (rank 80), a plain member, a senior member holding
 * a custom role ranked 90, a "Mirón" who lacks members.view and roles.manage, an invited address
 * that never signed in, and a custom role "Diseño".
 */
async function seedWorkspace() {
  const ws = await workspaceWithMember(backend, 'Estudio Norte');
  const owner = ws.owner.client;
  const admin = await account(backend, newEmail('admin'), 'Ada Admin');
  await joinWithRole(owner, ws.companyId, admin, await roleId(owner, ws.companyId, 'admin'));

  const [senior] = await must(
    owner.from('roles').insert({ company_id: ws.companyId, key: `custom_${Date.now().toString(36)}s`, name: 'Dirección', permissions: { 'members.view': true } }).select('id'),
  );
  await backend.sql(`update public.roles set rank = 90 where id = '${senior.id}'`);
  const boss = await account(backend, newEmail('directora'), 'Dora Directora');
  await joinWithRole(owner, ws.companyId, boss, senior.id);

  const [blind] = await must(
    owner.from('roles').insert({ company_id: ws.companyId, key: `custom_${Date.now().toString(36)}m`, name: 'Mirón', permissions: { 'dashboard.view': true } }).select('id'),
  );
  const viewer = await account(backend, newEmail('miron'), 'Mila Mirón');
  await joinWithRole(owner, ws.companyId, viewer, blind.id);

  await must(
    owner.from('roles').insert({ company_id: ws.companyId, key: `custom_${Date.now().toString(36)}d`, name: 'Diseño', color: '#DB2777', icon: 'briefcase', permissions: { 'tasks.view': true, 'scope.tasks': 'own' } }).select('id'),
  );
  const invitedEmail = newEmail('invitada');
  const invited = await owner.functions.invoke('invite-member', { body: { email: invitedEmail, company_id: ws.companyId, role_id: null } });
  assert.ifError(invited.error);
  return { ...ws, admin, boss, viewer, invitedEmail };
}

before(async () => {
  backend = await launchBackend({ gateway: { 'reauth-window': 0, 'otp-interval': 0 } });
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  seed = await seedWorkspace();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

async function shots(page, name) {
  for (const dark of [false, true]) {
    await page.evaluate((on) => document.documentElement.classList.toggle('dark', on), dark);
    await page.screenshot({ path: join(screenshotDir, `settings-${name}-${dark ? 'dark' : 'light'}.png`) });
  }
  await page.evaluate(() => document.documentElement.classList.remove('dark'));
}

// Rows of revoked members are dimmed to 55 % on purpose (the sign of lost access): their contrast
// is not held to the text rule.
const DIMMED = { exclude: ['[data-dimmed]'] };

const toastSeen = (page, text) => page.getByText(text, { exact: true }).first().waitFor();

/** The newest re-authentication code mailed to `email` after `since` messages had arrived. */
async function nextCode(email, since) {
  const message = await backend.waitForMessage(email, async () => (await backend.messages(email)).length > since);
  const list = await backend.messages(email);
  const found = list.find((m) => m.kind === 'reauthentication') ?? message;
  return oneTimeCode(found);
}

describe('account page', () => {
  test('profile, e-mail and password through the code dialog, and the sign-in code switch', async () => {
    const me = await account(backend, newEmail('cuenta'), 'Carla Cuenta');
    await must(me.client.from('companies').insert({ name: 'Casa Carla', created_by: me.userId }).select('id'));
    const page = await signInAt(browser, site, '/configuracion/cuenta#seguridad', me.email, 'Configuración');

    // The anchor is scrolled to and its item is current.
    await page.getByRole('button', { name: 'Seguridad', exact: true }).and(page.locator('[aria-current="page"]')).waitFor();
    assert.ok(await page.getByRole('heading', { name: 'Seguridad de la cuenta' }).isVisible());
    await page.getByText('Correo, contraseña y verificación').waitFor();

    // Choosing "Apariencia" scrolls on the same page and only changes the anchor.
    const marker = await page.evaluate(() => (window.__kept = Math.random()));
    await page.getByRole('button', { name: 'Apariencia', exact: true }).click();
    await page.waitForFunction(() => location.hash === '#apariencia');
    assert.equal(await page.evaluate(() => window.__kept), marker);

    // Profile: name trimmed, photo up and away.
    await page.getByLabel('Tu nombre').fill('  Carla Nueva  ');
    await page.getByRole('button', { name: 'Guardar', exact: true }).click();
    await toastSeen(page, 'Perfil actualizado');
    const [profile] = await must(me.client.from('profiles').select('full_name').eq('id', me.userId));
    assert.equal(profile.full_name, 'Carla Nueva');
    await page.getByTestId('avatar-chooser').setInputFiles({ name: 'yo.png', mimeType: 'image/png', buffer: PNG });
    await toastSeen(page, 'Foto actualizada');
    await page.getByRole('button', { name: 'Quitar' }).waitFor();
    await shots(page, 'account');
    await checkA11y(page, 'account page');
    await page.getByRole('button', { name: 'Quitar' }).click();
    await toastSeen(page, 'Foto eliminada');
    await page.getByRole('button', { name: 'Subir', exact: true }).waitFor();

    // Passwords that differ are refused before any request.
    let sent = 0;
    page.on('request', (r) => r.url().includes('/auth/v1/user') && r.method() === 'PUT' && (sent += 1));
    await page.getByLabel('Nueva contraseña', { exact: true }).fill('otra-clave-1');
    await page.getByLabel('Confirmar nueva contraseña').fill('otra-clave-2');
    await page.getByRole('button', { name: 'Actualizar contraseña' }).click();
    await toastSeen(page, 'Las contraseñas no coinciden');
    assert.equal(sent, 0);

    // E-mail change: the code dialog, then the confirmation mail to the new address.
    const fresh = newEmail('nueva');
    let count = (await backend.messages(me.email)).length;
    await page.getByLabel('Nuevo correo electrónico').fill(fresh);
    await page.getByRole('button', { name: 'Actualizar', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Verificación de seguridad requerida' });
    await dialog.waitFor();
    await shots(page, 'reauth-dialog');
    await checkA11y(page, 'code dialog');
    await dialog.getByLabel('Código de verificación').fill(await nextCode(me.email, count));
    await dialog.getByRole('button', { name: 'Confirmar operación' }).click();
    await toastSeen(page, 'Se ha enviado un correo de confirmación');
    await dialog.waitFor({ state: 'detached' });
    const change = await backend.waitForMessage(fresh);
    assert.equal(change.kind, 'change_email');

    // Password change: a wrong code keeps the dialog and the code, the right one goes through.
    count = (await backend.messages(me.email)).length;
    await page.getByLabel('Confirmar nueva contraseña').fill('otra-clave-1');
    await page.getByRole('button', { name: 'Actualizar contraseña' }).click();
    await dialog.waitFor();
    const code = await nextCode(me.email, count);
    const wrong = code === '000000' ? '111111' : '000000';
    await dialog.getByLabel('Código de verificación').fill(wrong);
    await dialog.getByRole('button', { name: 'Confirmar operación' }).click();
    await toastSeen(page, 'Código de verificación incorrecto');
    assert.equal(await dialog.getByLabel('Código de verificación').inputValue(), wrong);
    await dialog.getByLabel('Código de verificación').fill(code);
    await dialog.getByRole('button', { name: 'Confirmar operación' }).click();
    await toastSeen(page, 'Contraseña actualizada con éxito');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.getByLabel('Nueva contraseña', { exact: true }).inputValue(), '');
    assert.ifError((await apiClient(backend).auth.signInWithPassword({ email: me.email, password: 'otra-clave-1' })).error);

    // The sign-in code: on at once; off only with the right password.
    const toggle = page.getByRole('switch', { name: 'Verificación de dos pasos' });
    await toggle.click();
    await toastSeen(page, 'Verificación de dos pasos activada');
    await backend.waitForMessage(me.email, (m) => m.kind === 'security_alert');
    await toggle.click();
    const off = page.getByRole('dialog', { name: 'Desactivar verificación de dos pasos' });
    await off.getByLabel('Contraseña actual').fill('no-es-esta');
    await shots(page, 'two-step-off-dialog');
    await checkA11y(page, 'two-step dialog');
    await off.getByRole('button', { name: 'Confirmar y desactivar' }).click();
    await toastSeen(page, 'Contraseña incorrecta');
    assert.equal(await toggle.getAttribute('aria-checked'), 'true');
    await off.getByLabel('Contraseña actual').fill('otra-clave-1');
    await off.getByRole('button', { name: 'Confirmar y desactivar' }).click();
    await toastSeen(page, 'Verificación de dos pasos desactivada');
    assert.equal(await toggle.getAttribute('aria-checked'), 'false');
    // The password change ended the test's own session: the metadata is read by a new sign-in.
    const { data } = await apiClient(backend).auth.signInWithPassword({ email: me.email, password: 'otra-clave-1' });
    assert.equal(data.user.user_metadata.require_2fa, false);

    // Appearance: the chosen theme is outlined and applied.
    await page.getByRole('button', { name: 'Oscuro' }).click();
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    assert.equal(await page.getByRole('button', { name: 'Oscuro' }).getAttribute('aria-pressed'), 'true');
    await page.getByRole('button', { name: 'Claro' }).click();
    await page.close();
  });
});

describe('workspace page', () => {
  test('the owner creates, switches to and deletes a workspace', async () => {
    const page = await signInAt(browser, site, '/configuracion/espacio', seed.owner.email, 'Configuración');
    await page.getByRole('heading', { name: 'Zona de riesgo' }).waitFor();
    await page.getByText('Cargando equipo y miembros…').waitFor({ state: 'detached' });
    await shots(page, 'workspace-owner');
    await checkA11y(page, 'workspace page', DIMMED);

    await page.getByRole('button', { name: /Crear un nuevo espacio/ }).click();
    const create = page.getByRole('dialog', { name: 'Crear un nuevo espacio' });
    assert.equal(await create.getByRole('button', { name: 'Crear espacio' }).isDisabled(), true);
    await create.getByLabel('Nombre del espacio').fill('  Estudio Sur ');
    await shots(page, 'create-dialog');
    await create.getByRole('button', { name: 'Crear espacio' }).click();
    await toastSeen(page, 'Espacio creado');
    await page.waitForURL((url) => url.pathname === '/');

    await page.goto(new URL('/configuracion/espacio', site.url).toString());
    const rows = page.getByTestId('workspace-row');
    await rows.first().getByText('Actual').waitFor();
    assert.match(await rows.first().innerText(), /Estudio Sur/);
    await page.getByRole('button', { name: 'Eliminar espacio' }).click();
    const confirm = page.getByRole('dialog', { name: 'Eliminar espacio de trabajo' });
    const go = confirm.getByRole('button', { name: 'Eliminar espacio' });
    await confirm.getByRole('textbox').fill('estudio sur');
    assert.equal(await go.isDisabled(), true);
    await confirm.getByRole('textbox').fill('  Estudio Sur  ');
    assert.equal(await go.isDisabled(), false);
    await shots(page, 'delete-dialog');
    await checkA11y(page, 'delete dialog');
    await go.click();
    await toastSeen(page, 'Espacio eliminado');
    await page.waitForURL((url) => url.pathname === '/');
    await page.goto(new URL('/configuracion/espacio', site.url).toString());
    await rows.first().getByText('Actual').waitFor();
    assert.match(await rows.first().innerText(), /Estudio Norte/);
    assert.equal(await page.getByText('Estudio Sur').count(), 0);
    await page.close();
  });

  test('an administrator changes a role, revokes and restores access, and stops at higher ranks', async () => {
    const page = await signInAt(browser, site, '/configuracion/espacio#equipo', seed.admin.email, 'Configuración');
    await page.getByRole('button', { name: 'Equipo', exact: true }).and(page.locator('[aria-current="page"]')).waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Zona de riesgo' }).count(), 0);
    const row = (name) => page.getByTestId('member-row').filter({ hasText: name });

    // The invited address: its badge and actions, no view-as button.
    const invited = row(seed.invitedEmail.split('@')[0]);
    await invited.getByText('Invitado', { exact: true }).waitFor();
    for (const name of ['Reenviar correo', 'Copiar enlace', 'Borrar invitación'])
      assert.equal(await invited.getByRole('button', { name }).count(), 1, name);
    assert.equal(await invited.getByRole('button', { name: 'Ver aplicación como este usuario' }).count(), 0);
    await invited.getByRole('button', { name: 'Reenviar correo' }).click();
    await toastSeen(page, `Invitación reenviada por correo a ${seed.invitedEmail}`);

    // A more senior member's picker is locked, and the backend refuses the change when forced.
    const boss = row('Dora Directora');
    assert.equal(await boss.getByTestId('role-picker').getAttribute('data-locked'), 'true');
    const forced = await seed.admin.client
      .from('memberships')
      .update({ role_id: await roleId(seed.owner.client, seed.companyId, 'member') })
      .eq('company_id', seed.companyId)
      .eq('user_id', seed.boss.userId)
      .select('id');
    assert.ok(forced.error || forced.data.length === 0, 'the backend refused the change');

    // The member's picker offers no role above 80 and never the owner role.
    const member = row('Mario Miembro');
    await member.getByTestId('role-picker').click();
    const menu = page.getByRole('menu');
    const offered = await menu.getByRole('menuitem').allInnerTexts();
    assert.ok(offered.some((t) => t.startsWith('Administrador')));
    assert.ok(!offered.some((t) => /Propietario|Dirección/.test(t)), offered.join(' | '));
    await shots(page, 'role-picker');
    await menu.getByRole('menuitem').filter({ hasText: 'Diseño' }).click();
    await toastSeen(page, 'Rol actualizado');
    await member.getByTestId('role-picker').filter({ hasText: 'Diseño' }).waitFor();

    await member.getByRole('button', { name: 'Desactivar acceso' }).click();
    await toastSeen(page, 'Acceso revocado / Invitación cancelada.');
    await member.getByText('Inactivo', { exact: true }).waitFor();
    assert.equal(await member.getByTestId('role-picker').count(), 0);
    await checkA11y(page, 'team section', DIMMED);
    await member.getByRole('button', { name: 'Activar acceso' }).click();
    await toastSeen(page, 'Acceso reactivado correctamente');
    await member.getByText('Activo', { exact: true }).waitFor();
    await page.close();
  });

  test('a member without members.view sees no team', async () => {
    const page = await signInAt(browser, site, '/configuracion/espacio', seed.viewer.email, 'Configuración');
    await page.getByRole('heading', { name: 'Mis espacios' }).waitFor();
    const nav = page.getByRole('navigation', { name: 'Configuración' });
    assert.deepEqual(
      (await nav.getByRole('button').allTextContents()).map((t) => t.trim()),
      ['Tu cuenta', 'Perfil', 'Seguridad', 'Apariencia', 'Tu espacio', 'Datos del espacio'],
    );
    assert.equal(await page.getByRole('heading', { name: 'Equipo e invitaciones' }).count(), 0);
    assert.equal(await page.getByRole('heading', { name: 'Espacio activo' }).count(), 0);

    // Reaching the roles page anyway: every role read-only.
    await page.goto(new URL('/configuracion/roles', site.url).toString());
    await page.getByRole('button', { name: /^Propietario/ }).click();
    await page.getByText('Solo lectura', { exact: true }).waitFor();
    await page.getByRole('button', { name: /^Miembro/ }).click();
    await page.getByText('Sin permiso para editar', { exact: true }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Crear rol' }).count(), 0);
    await page.close();
  });
});

describe('roles page', () => {
  test('the owner creates a role from another, edits a system role and deletes a custom one', async () => {
    const page = await signInAt(browser, site, '/configuracion/roles', seed.owner.email, 'Configuración');
    await page.getByText('Qué puede hacer cada rol').waitFor();

    // The owner role: all on, read-only.
    await page.getByRole('button', { name: /^Propietario/ }).click();
    await page.getByText('Solo lectura', { exact: true }).waitFor();
    assert.equal(await page.locator('[role="switch"][aria-checked="false"]').count(), 0);
    assert.equal(await page.locator('[role="switch"]:not([disabled])').count(), 0);
    await shots(page, 'roles-owner');
    await checkA11y(page, 'roles page');

    // A system role: no rename, no delete, but its permissions save.
    await page.getByRole('button', { name: /^Miembro/ }).click();
    assert.equal(await page.getByLabel('Nombre del rol').isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Eliminar rol' }).count(), 0);
    await page.getByTestId('capability-row').filter({ hasText: 'Ver clientes' }).click();
    await page.getByRole('button', { name: 'Guardar', exact: true }).click();
    await toastSeen(page, 'Rol actualizado');
    const [member] = await must(seed.owner.client.from('roles').select('permissions').eq('company_id', seed.companyId).eq('key', 'member'));
    assert.equal(member.permissions['clients.view'], undefined);
    assert.equal(member.permissions['tasks.view'], true);

    // The wizard, from "Diseño": its look and permissions, then created and selected.
    await page.getByRole('button', { name: 'Crear rol' }).click();
    const wizard = page.getByTestId('role-wizard');
    await wizard.getByText('Paso 1 de 14').waitFor();
    assert.equal(await wizard.getByRole('button', { name: 'Siguiente' }).isDisabled(), true);
    await wizard.getByRole('button', { name: 'Diseño' }).click();
    await wizard.getByLabel('Nombre del rol').fill('Editora');
    await shots(page, 'wizard-identity');
    await checkA11y(page, 'wizard');
    await wizard.getByRole('button', { name: 'Siguiente' }).click();
    await wizard.getByRole('button', { name: /Tareas/ }).first().click();
    await wizard.getByText('1 de 8 permisos activos').waitFor();
    await wizard.getByRole('button', { name: 'Marcar todo' }).click();
    await wizard.getByText('8 de 8 permisos activos').waitFor();
    await wizard.getByRole('button', { name: /Resumen/ }).click();
    await wizard.getByText('8 permisos en total').waitFor();
    await shots(page, 'wizard-summary');
    await wizard.getByRole('button', { name: 'Crear rol' }).click();
    await toastSeen(page, 'Rol creado');
    await page.getByLabel('Nombre del rol').and(page.locator('[value="Editora"]')).waitFor();
    const [created] = await must(seed.owner.client.from('roles').select('permissions, color, icon, rank').eq('company_id', seed.companyId).eq('name', 'Editora'));
    assert.equal(created.color, '#DB2777');
    assert.equal(created.icon, 'briefcase');
    assert.equal(created.rank, 30);
    assert.equal(created.permissions['scope.tasks'], 'own');
    assert.equal(created.permissions['tasks.delete'], true);

    // Delete the custom role after the question.
    await page.getByRole('button', { name: 'Eliminar rol' }).click();
    await page.getByText('¿Eliminar el rol "Editora"? Los miembros con este rol quedarán sin permisos hasta reasignarlos.').waitFor();
    await shots(page, 'delete-role-question');
    await page.getByRole('alertdialog').getByRole('button', { name: 'Eliminar', exact: true }).click();
    await toastSeen(page, 'Rol eliminado');
    assert.equal((await must(seed.owner.client.from('roles').select('id').eq('name', 'Editora'))).length, 0);
    await page.close();
  });

  test('an administrator cannot edit a role of their own rank', async () => {
    const page = await signInAt(browser, site, '/configuracion/roles', seed.admin.email, 'Configuración');
    await page.getByRole('button', { name: /^Administrador/ }).click();
    await page.getByText('Sin permiso para editar', { exact: true }).waitFor();
    await page.getByRole('button', { name: /^Miembro/ }).click();
    await page.getByRole('button', { name: 'Guardar', exact: true }).waitFor();
    await page.close();
  });
});

