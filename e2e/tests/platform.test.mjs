// The platform console with an interface configured for this file's administrator: a workspace
// member sees only the restricted text; the administrator pages and searches workspaces and
// users, changes a member's role (their capabilities follow), filters and unfolds log rows,
// archives the log (report listed, entries gone, download saved) and views the application as a
// user of another workspace, reading its data without writing, then returns. Screenshots land in
// e2e/screenshots/platform-*.png.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { checkA11y } from '../lib/a11y.mjs';
import { account, must, newEmail, signInAt, workspaceWithMember } from '../lib/accounts.mjs';
import { launchBackend } from '../lib/backend.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir } from '../lib/interface.mjs';
import { serveInterfaceFor } from '../lib/interface-build.mjs';

let backend;
let site;
let browser;
let root;
let ws;

before(async () => {
  // A backend of its own: the administrator setting and the archive touch every entry.
  backend = await launchBackend();
  root = await account(backend, newEmail('raiz'), 'Rita Raíz');
  await must(root.client.from('companies').insert({ name: 'Consola', created_by: root.userId }));
  await backend.sql(`insert into private.platform_settings (admin_id) values ('${root.userId}')`);
  ws = await workspaceWithMember(backend, 'Estudio Norte');
  await must(ws.owner.client.from('projects').insert({ company_id: ws.companyId, name: 'Campaña Norte' }));
  // Enough workspaces for three pages.
  await backend.sql(`insert into public.companies (name, created_by)
    select 'Espacio ' || lpad(n::text, 2, '0'), '${root.userId}' from generate_series(1, 45) n`);
  site = await serveInterfaceFor(backend, { platformAdminId: root.userId });
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `platform-${name}.png`), fullPage: true });
const toast = (page, text) => page.getByRole('status').getByText(text, { exact: true }).last().waitFor();
const asRoot = (path, heading = 'Administración de Plataforma') => signInAt(browser, site, path, root.email, heading);

describe('platform console', () => {
  test('anyone else sees only the restricted text', async () => {
    const page = await signInAt(browser, site, '/root-admin/users', ws.owner.email, 'Acceso Restringido');
    await page.getByText('Solo el administrador raíz de la plataforma puede acceder a este panel.').waitFor();
    assert.equal(await page.getByPlaceholder('Buscar usuario por nombre o email...').count(), 0);
    await checkA11y(page, 'platform console, restricted');
    await page.close();
  });

  test('overview and workspaces: figures, pages and search', async () => {
    const page = await asRoot('/root-admin/overview');
    await page.getByRole('heading', { name: 'Almacenamiento Global' }).waitFor();
    await page.getByText('Registros Recientes').waitFor();
    await page.getByText('Rita Raíz').first().waitFor();
    await checkA11y(page, 'platform overview');
    await shot(page, 'overview');

    await page.getByRole('link', { name: 'Espacios' }).last().click();
    await page.getByText('47 espacios registrados').waitFor();
    const pager = page.getByRole('navigation', { name: 'Paginación' });
    await pager.getByText('1–20 de 47').waitFor();
    await pager.getByRole('button', { name: 'Página siguiente' }).click();
    await pager.getByText('21–40 de 47').waitFor();
    await pager.getByRole('button', { name: 'Página siguiente' }).click();
    await pager.getByText('41–47 de 47').waitFor();
    assert.equal(await pager.getByRole('button', { name: 'Página siguiente' }).isDisabled(), true);
    await pager.getByText('3 / 3').waitFor();
    await checkA11y(page, 'platform workspaces');
    await shot(page, 'companies');

    // The search goes back to the first page; a single match reads in the singular.
    await page.getByPlaceholder('Buscar espacio por nombre o propietario...').fill('Olga');
    await page.getByText('1 espacio registrado').waitFor();
    await page.getByRole('heading', { name: 'Estudio Norte' }).waitFor();
    await page.getByText(/Propietario: Olga Dueña · Creada/).waitFor();
    await page.close();
  });

  test('users: unfolds one card and changes a member\'s role, whose capabilities follow', async () => {
    const page = await asRoot('/root-admin/users');
    await page.getByPlaceholder('Buscar usuario por nombre o email...').fill(ws.member.email);
    await page.getByText('1 usuario registrado').waitFor();
    await page.getByRole('button', { name: /Mario Miembro/ }).click();
    await page.getByText('Estadísticas Globales').waitFor();
    await page.getByText('0/0 tareas completadas').waitFor();
    await checkA11y(page, 'platform users, card unfolded');
    await shot(page, 'users');

    const before = await must(ws.member.client.rpc('has_capability', { cid: ws.companyId, capability: 'members.invite' }));
    assert.equal(before, false);
    await page.getByLabel('Cambiar rol').selectOption('admin');
    await toast(page, 'Rol de usuario actualizado');
    const after = await must(ws.member.client.rpc('has_capability', { cid: ws.companyId, capability: 'members.invite' }));
    assert.equal(after, true);
    await page.close();
  });

  test('logs: filters, unfolds a row, archives, lists and downloads the report', async () => {
    // A sign-in through the client library is logged like any other.
    await ws.owner.client.auth.signInWithPassword({ email: ws.owner.email, password: 'clave-segura-1' });
    const page = await asRoot('/root-admin/logs');
    await page.getByText(/eventos? encontrados?\. Usa el botón de recargar/).waitFor();
    await page.getByText(/^Total acumulado: \d+ eventos \(/).waitFor();

    await page.getByLabel('Acción').selectOption('LOGIN');
    await page.getByPlaceholder('Filtrar por usuario...').fill(ws.owner.email);
    const row = page.getByRole('row').filter({ hasText: 'Inicio de sesión' }).filter({ hasText: 'Olga Dueña' }).first();
    await row.waitFor();
    await row.click();
    await page.getByText(/^El usuario Olga Dueña realizó una acción de tipo Inicio de sesión en la base de datos de auth\.$/).waitFor();
    await page.getByText('Detalles Principales de la Acción').waitFor();
    await checkA11y(page, 'platform logs, row unfolded');
    await shot(page, 'logs');
    await page.getByRole('button', { name: 'Ver JSON Original' }).click();
    await page.getByText(/"user_email": /).waitFor();

    await page.getByRole('button', { name: 'Generar Reporte Mensual' }).click();
    await page.getByRole('status').getByText(/^Archivados \d+ eventos exitosamente$/).last().waitFor({ timeout: 20_000 });
    const [[month, events, cutoff]] = (await backend.sql(
      `select report_month || ',' || total_events || ',' || created_at from private.audit_reports`,
    )).map((l) => l.split(','));
    assert.ok(Number(events) > 0);
    assert.deepEqual(await backend.sql(`select count(*) from private.audit_log where created_at < '${cutoff}'::timestamptz - interval '1 minute'`), ['0']);

    await page.getByRole('tab', { name: 'Reportes Archivados' }).click();
    await page.getByRole('heading', { name: `Reporte ${month}` }).waitFor();
    await checkA11y(page, 'platform archived reports');
    await shot(page, 'reports');
    const saving = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Descargar' }).click();
    await toast(page, 'Preparando descarga segura...');
    const download = await saving;
    assert.equal(download.suggestedFilename(), `vemra_audit_${month}.csv`);
    const text = await readFile(await download.path(), 'utf8');
    assert.equal(text.split('\n')[0], 'Fecha,Usuario,Email,Accion,Tabla,Detalles');
    assert.equal(text.split('\n').length, Number(events) + 1);
    await page.close();
  });

  test('views the application as a user of another workspace, reads without writing, and returns', async () => {
    const page = await asRoot('/root-admin/users');
    await page.getByPlaceholder('Buscar usuario por nombre o email...').fill(ws.member.email);
    await page.getByRole('button', { name: /Mario Miembro/ }).click();
    await page.getByRole('button', { name: 'Ver aplicación como este usuario' }).click();
    await page.getByTestId('impersonation-banner').waitFor();
    // Moving inside the application keeps the view (a reload would end it).
    await page.getByRole('link', { name: 'Proyectos', exact: true }).first().click();
    await page.getByText('Campaña Norte').first().waitFor({ timeout: 20_000 });
    await checkA11y(page, 'projects while viewing as a user');
    await shot(page, 'viewing');

    // The view is the administrator's own session with read rules only.
    const written = await must(root.client.from('projects').update({ name: 'Cambiada' }).eq('company_id', ws.companyId).select('id'));
    assert.deepEqual(written, []);
    assert.deepEqual(await backend.sql(`select count(*) from private.platform_views`), ['1']);

    await page.getByRole('button', { name: 'Volver a mi cuenta' }).click();
    await page.getByTestId('impersonation-banner').waitFor({ state: 'detached' });
    await assert.doesNotReject(async () => {
      for (let i = 0; i < 50; i++) {
        if ((await backend.sql(`select count(*) from private.platform_views`))[0] === '0') return;
        await new Promise((r) => setTimeout(r, 100));
      }
      throw new Error('the view stayed open');
    });
    await page.close();
  });
});
