// The clients pages against a fresh local backend, in Chromium: a manager creates, lists, sorts,
// edits and deletes clients and keeps a social account's password in the vault (revealed,
// copied to the clipboard and kept through an edit); a member sees neither manager controls,
// nor the vault, nor money without budget.view, and the backend refuses their writes too.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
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
let ws;

const SECRET = 'Contraseña segura 1';
const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`), fullPage: true });
// The pointer rests where sign-in clicked, which may be over a chart: moved off, no tooltip shows.
const check = async (page, name) => {
  await page.mouse.move(1, 1);
  await checkA11y(page, name);
};

before(async () => {
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(site.url).origin });
  await mkdir(screenshotDir, { recursive: true });
  ws = await workspaceWithMember(backend);
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const clientRows = () =>
  must(
    ws.owner.client
      .from('clients')
      .select('name, contact_email, contact_phone, notes, renewal_date, contract_end_date, retainer, retainer_frequency')
      .eq('company_id', ws.companyId)
      .order('name'),
  );

/** A project of the client, with a budget and tasks on its board (one done, one overdue). */
async function projectFor(clientName, { name, type, budget }) {
  const [{ id: clientId }] = await must(ws.owner.client.from('clients').select('id').eq('name', clientName));
  const [{ id }] = await must(
    ws.owner.client.from('projects').insert({ company_id: ws.companyId, name, type, client_id: clientId }).select('id'),
  );
  await must(ws.owner.client.from('project_budgets').update({ budget }).eq('project_id', id).select('project_id'));
  const [board] = await must(ws.owner.client.from('boards').select('id, board_columns(id)').eq('project_id', id));
  const yesterday = new Date(Date.now() - 86_400_000);
  const day = `${yesterday.getFullYear()}-${String(yesterday.getMonth() + 1).padStart(2, '0')}-${String(yesterday.getDate()).padStart(2, '0')}`;
  await must(
    ws.owner.client.from('tasks').insert([
      { company_id: ws.companyId, board_id: board.id, column_id: board.board_columns[0].id, project_id: id, client_id: clientId, title: `Entrega ${name}`, due_date: day, completed: false, completed_at: null },
      { company_id: ws.companyId, board_id: board.id, column_id: board.board_columns[0].id, project_id: id, client_id: clientId, title: `Hecha ${name}`, due_date: null, completed: true, completed_at: new Date().toISOString() },
    ]),
  );
  return clientId;
}

describe('clients pages', () => {
  let acmeId;

  test('a manager creates clients with every field, lists, sorts and finds the table view after a reload', async () => {
    const page = await signInAt(browser, site, '/clientes', ws.owner.email, 'Clientes');
    await page.getByText('Aún no hay clientes').waitFor();
    await check(page, 'clients-empty');

    await page.getByRole('button', { name: 'Nuevo cliente' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nuevo cliente' });
    await dialog.getByLabel('Nombre *').fill('  Acme Foods  ');
    await dialog.getByLabel('Correo').fill('hola@acme.test');
    await dialog.getByLabel('Teléfono').fill('+1 809 555 0101');
    await dialog.getByLabel('Notas').fill('Primera línea\n<b>Segunda</b> línea');
    await dialog.getByRole('button', { name: 'Sin fecha' }).first().click();
    await page.getByRole('button', { name: 'Hoy', exact: true }).click();
    await dialog.getByLabel('Cliente con iguala / retainer recurrente').check();
    await dialog.getByLabel('Frecuencia de la iguala').selectOption('trimestral');
    await check(page, 'clients-form-new');
    await shot(page, 'clients-form-new');
    await dialog.getByRole('button', { name: 'Crear cliente' }).click();
    await dialog.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Nuevo cliente' }).click();
    await page.getByLabel('Nombre *').fill('Zafiro Studio');
    await page.getByRole('button', { name: 'Crear cliente' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });

    const rows = await clientRows();
    assert.equal(rows.length, 2);
    assert.deepEqual({ ...rows[0], renewal_date: Boolean(rows[0].renewal_date) }, {
      name: 'Acme Foods',
      contact_email: 'hola@acme.test',
      contact_phone: '+1 809 555 0101',
      notes: 'Primera línea\n<b>Segunda</b> línea',
      renewal_date: true,
      contract_end_date: null,
      retainer: true,
      retainer_frequency: 'trimestral',
    });
    assert.equal(rows[1].retainer_frequency, null);

    acmeId = await projectFor('Acme Foods', { name: 'Redes Acme', type: 'social_media', budget: 12500 });
    await projectFor('Zafiro Studio', { name: 'Web Zafiro', type: 'web', budget: 3000 });
    await page.reload();
    await page.getByText('Ingresos contratados').waitFor();
    await page.getByTestId('revenue-ranking').waitFor();
    assert.match(await page.getByTestId('client-cards').innerText(), /\$13k/);
    await check(page, 'clients-cards');
    await shot(page, 'clients-cards');

    await page.getByRole('button', { name: 'Tabla' }).click();
    await page.reload();
    const table = page.getByTestId('client-table');
    await table.waitFor();
    assert.match(await table.innerText(), /\$12,500/);
    await page.getByRole('button', { name: /Ordenar/ }).click();
    await page.getByRole('menuitemradio', { name: 'Nombre (Z-A)' }).click();
    assert.deepEqual(await page.locator('[data-testid="client-row"] td:first-child .font-medium').allInnerTexts(), [
      'Zafiro Studio',
      'Acme Foods',
    ]);
    await check(page, 'clients-table');
    await shot(page, 'clients-table');
  });

  test('the client page shows the client, saves an edit, and keeps a password in the vault', async () => {
    const page = await signInAt(browser, site, `/clientes/${acmeId}`, ws.owner.email, 'Acme Foods');
    await page.getByText(/Cliente desde/).waitFor();
    const notes = page.getByTestId('client-notes');
    assert.equal((await notes.locator('p').innerText()).trim(), 'Primera línea\n<b>Segunda</b> línea');
    assert.equal(await notes.locator('b').count(), 0, 'notes are text, never markup');
    const late = page.getByTestId('client-deliveries').locator('[data-late]');
    assert.match(await late.innerText(), /Entrega Redes Acme/);

    await page.getByRole('button', { name: 'Editar', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Editar cliente' });
    await dialog.getByLabel('Teléfono').fill('+1 809 555 0199');
    await dialog.getByRole('button', { name: 'Guardar cambios' }).click();
    await page.getByText('Cliente actualizado').waitFor();
    assert.equal((await clientRows())[0].contact_phone, '+1 809 555 0199');

    const vault = page.getByTestId('vault');
    await vault.getByText('Sin cuentas registradas').waitFor();
    await vault.getByRole('button', { name: 'Agregar' }).click();
    const add = page.getByRole('dialog', { name: 'Nuevo acceso' });
    assert.equal(await add.getByLabel('Contraseña / token (opcional)').getAttribute('autocomplete'), 'new-password');
    await add.getByLabel('Usuario / handle').fill('@acmefoods');
    await add.getByLabel('URL del perfil').fill('instagram.com/acmefoods');
    await add.getByLabel('Email de acceso').fill('redes@acme.test');
    await add.getByLabel('Contraseña / token (opcional)').fill(SECRET);
    await add.getByLabel('Notas (2FA, recuperación, etc.)').fill('Códigos en la caja fuerte');
    await check(page, 'client-vault-dialog');
    await shot(page, 'client-vault-dialog');
    await add.getByRole('button', { name: 'Guardar' }).click();
    await add.waitFor({ state: 'detached' });

    const secret = vault.getByTestId('vault-secret');
    assert.equal(await secret.innerText(), '••••••••••');
    await vault.getByRole('button', { name: 'Copiar (revela primero)' }).click();
    await page.evaluate(() => navigator.clipboard.writeText('antes'));
    await vault.getByRole('button', { name: 'Mostrar' }).click();
    await vault.getByText(SECRET).waitFor();
    await vault.getByRole('button', { name: 'Copiar (revela primero)' }).click();
    await page.waitForFunction((want) => navigator.clipboard.readText().then((t) => t === want), SECRET);
    assert.equal(
      await vault.getByRole('link', { name: 'Abrir perfil de Instagram' }).getAttribute('href'),
      'https://instagram.com/acmefoods',
    );
    await check(page, 'client-page');
    await shot(page, 'client-page');

    // An edit without a password keeps the stored one.
    await vault.getByRole('button', { name: 'Editar cuenta de Instagram' }).click();
    const edit = page.getByRole('dialog', { name: 'Editar acceso' });
    assert.equal(await edit.getByLabel('Contraseña / token (opcional)').inputValue(), '');
    await edit.getByLabel('Notas (2FA, recuperación, etc.)').fill('Nuevas notas');
    await edit.getByRole('button', { name: 'Guardar' }).click();
    await edit.waitFor({ state: 'detached' });
    await vault.getByText('Nuevas notas').waitFor();
    await vault.getByRole('button', { name: 'Ocultar' }).click();
    assert.equal(await secret.innerText(), '••••••••••');
    await vault.getByRole('button', { name: 'Mostrar' }).click();
    await vault.getByText(SECRET).waitFor();
    assert.ok(!(await page.evaluate(() => JSON.stringify(localStorage))).includes(SECRET), 'nothing of the vault is stored');

    await vault.getByRole('button', { name: 'Eliminar cuenta de Instagram' }).click();
    await page.getByRole('alertdialog', { name: '¿Eliminar la cuenta de Instagram?' }).getByRole('button', { name: 'Eliminar' }).click();
    await vault.getByText('Sin cuentas registradas').waitFor();
  });

  test('an unknown client shows its not-found page', async () => {
    const page = await signInAt(browser, site, `/clientes/${randomUUID()}`, ws.owner.email, 'Cliente');
    await page.getByText('Cliente no encontrado').waitFor();
    await page.getByTestId('client-not-found').getByRole('link', { name: 'Clientes' }).waitFor();
    await check(page, 'client-not-found');
  });

  test('a member sees no manager controls, no vault and no money; the backend refuses their writes', async () => {
    const page = await signInAt(browser, site, '/clientes', ws.member.email, 'Clientes');
    await page.getByTestId('client-table').or(page.getByTestId('client-cards')).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Nuevo cliente' }).count(), 0);
    assert.equal(await page.getByText('Ingresos contratados').count(), 0);
    assert.equal(await page.getByText(/\$\d/).count(), 0);
    assert.equal(await page.getByRole('button', { name: /^Eliminar / }).count(), 0);
    await check(page, 'clients-member');

    await page.goto(new URL(`/clientes/${acmeId}`, site.url).toString());
    await page.getByText(/Cliente desde/).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Editar', exact: true }).count(), 0);
    assert.equal(await page.getByText('Redes y accesos').count(), 0);
    await check(page, 'client-member');
    await shot(page, 'client-member');

    const refused = await ws.member.client.from('clients').insert({ company_id: ws.companyId, name: 'Intruso' });
    assert.equal(refused.error?.code, '42501');
    const unchanged = await ws.member.client.from('clients').update({ notes: 'x' }).eq('id', acmeId).select('id');
    assert.deepEqual(unchanged.data, []);
    const accounts = await ws.owner.client.rpc('social_account_upsert', {
      p_id: null, p_company: ws.companyId, p_client: acmeId, p_platform: 'tiktok', p_handle: '@a',
      p_profile_url: null, p_login_email: null, p_secret: 'x', p_notes: null,
    });
    assert.ifError(accounts.error);
    const [{ id }] = await must(ws.owner.client.from('client_social_accounts').select('id').eq('client_id', acmeId));
    const reveal = await ws.member.client.rpc('social_account_reveal', { p_id: id });
    assert.equal(reveal.error?.code, '42501');
  });

  test('a manager deletes a client after confirming', async () => {
    const page = await signInAt(browser, site, '/clientes', ws.owner.email, 'Clientes');
    const card = page.getByTestId('client-card').filter({ hasText: 'Zafiro Studio' });
    await card.hover();
    await card.getByRole('button', { name: 'Eliminar Zafiro Studio' }).click();
    await page.getByRole('alertdialog', { name: '¿Eliminar "Zafiro Studio"?' }).getByRole('button', { name: 'Eliminar' }).click();
    await card.waitFor({ state: 'detached' });
    assert.deepEqual((await clientRows()).map((c) => c.name), ['Acme Foods']);
    const projects = await must(ws.owner.client.from('projects').select('name, client_id').eq('name', 'Web Zafiro'));
    assert.deepEqual(projects, [{ name: 'Web Zafiro', client_id: null }]);
  });
});
