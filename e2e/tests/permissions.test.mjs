// Roles enforced by the backend, seen in Chromium: a role limited to its own tasks sees only its
// cards on a board; a role without projects.view gets the no-access state on /proyectos; an
// administrator cannot hand out the danger zone through the API.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { checkA11y } from '../lib/a11y.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir } from '../lib/interface.mjs';
import { startBackend } from '../lib/backend.mjs';
import { serveInterfaceFor } from '../lib/interface-build.mjs';
import { account, must, newEmail, signInAt, workspaceWithMember } from '../lib/accounts.mjs';

let backend;
let site;
let browser;
let seed;

/**
 * A workspace whose member holds the custom role "Solo lo suyo" (tasks.view, scope "own", no
 * projects.view), with a project board holding "Suya" (assigned to the member) and "Ajena"; and
 * an administrator.
 */
async function seedWorkspace() {
  const ws = await workspaceWithMember(backend);
  const owner = ws.owner.client;
  const [role] = await must(
    owner
      .from('roles')
      .insert({
        company_id: ws.companyId,
        key: `custom_${Date.now().toString(36)}`,
        name: 'Solo lo suyo',
        permissions: { 'tasks.view': true, 'tasks.move': true, 'scope.tasks': 'own' },
      })
      .select('id'),
  );
  await must(
    owner.from('memberships').update({ role_id: role.id }).eq('company_id', ws.companyId).eq('user_id', ws.member.userId).select('id'),
  );
  const [project] = await must(owner.from('projects').insert({ company_id: ws.companyId, name: 'Campaña' }).select('id'));
  const [board] = await must(owner.from('boards').select('id').eq('project_id', project.id));
  const [column] = await must(owner.from('board_columns').select('id').eq('board_id', board.id).order('position'));
  const card = (title, extra) => ({ company_id: ws.companyId, board_id: board.id, column_id: column.id, project_id: project.id, title, ...extra });
  await must(owner.from('tasks').insert([card('Suya', { assignee_id: ws.member.userId }), card('Ajena', {})]));

  const admin = await account(backend, newEmail('admin'), 'Ada Admin');
  const invited = await owner.functions.invoke('invite-member', {
    body: { email: admin.email, company_id: ws.companyId, role_id: null },
  });
  assert.ifError(invited.error);
  const [adminRole] = await must(owner.from('roles').select('id').eq('company_id', ws.companyId).eq('key', 'admin'));
  await must(
    owner.from('memberships').update({ role_id: adminRole.id }).eq('company_id', ws.companyId).eq('user_id', admin.userId).select('id'),
  );
  return { ...ws, admin };
}

before(async () => {
  backend = await startBackend();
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

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`), fullPage: true });

describe('roles enforced by the backend', () => {
  test('a role limited to its own tasks sees only its cards on the board', async () => {
    const page = await signInAt(browser, site, '/tareas', seed.member.email, 'Tareas');
    await page.getByTestId('board-card-item').filter({ hasText: 'Campaña' }).click();
    await page.getByTestId('board-view').waitFor();
    await page.getByTestId('board-card').first().waitFor();
    assert.deepEqual(await page.getByTestId('card-title').allInnerTexts(), ['Suya']);
    await checkA11y(page, 'permissions-own-tasks');
    await shot(page, 'permissions-own-tasks');
    await page.close();
  });

  test('a role without projects.view gets the no-access state on /proyectos', async () => {
    const page = await signInAt(browser, site, '/tareas', seed.member.email, 'Tareas');
    await page.goto(new URL('/proyectos', site.url).toString());
    await page.getByTestId('no-access').waitFor({ timeout: 20_000 });
    assert.match(await page.getByTestId('no-access').innerText(), /Tu rol no tiene acceso a esta sección/);
    await checkA11y(page, 'permissions-no-access');
    await shot(page, 'permissions-no-access');
    await page.close();
  });

  test('an administrator granting the danger zone through the API is refused', async () => {
    const { client } = seed.admin;
    const roles = await must(client.from('roles').select('id, key, permissions').eq('company_id', seed.companyId));
    for (const role of roles.filter((r) => r.key !== 'owner')) {
      const { data, error } = await client
        .from('roles')
        .update({ permissions: { ...role.permissions, 'company.danger': true } })
        .eq('id', role.id)
        .select('id');
      assert.equal(error?.code, '42501', `${role.key}: ${error?.message}`);
      assert.equal(data, null);
    }
    const stored = await must(seed.owner.client.from('roles').select('key, permissions').eq('company_id', seed.companyId));
    assert.ok(stored.every((r) => r.key === 'owner' || r.permissions['company.danger'] !== true), 'no role gained it');
    const deleted = await client.from('companies').delete().eq('id', seed.companyId).select('id');
    assert.ok(deleted.error, 'and the workspace stays');
  });
});
