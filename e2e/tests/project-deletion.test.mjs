// Deleting a project in Chromium, from the projects page and from the project page: the project
// goes with its phases, its own board and its cards, and its stored files; a custom board that
// only referred to it stays. A member may not delete, and the backend says so.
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
let ws;

before(async () => {
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  ws = await workspaceWithMember(backend, 'Estudio Limpio');
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`) });

/** A project with phases, cards (one with a subtask) on its board, a stored file, and a custom board linked to it. */
async function projectWithContents(name) {
  const { client } = ws.owner;
  const [project] = await must(client.from('projects').insert({ company_id: ws.companyId, name }).select('id'));
  await must(
    client.rpc('save_project_phases', {
      project_id: project.id,
      phases: [{ title: 'Kickoff', icon: 'kickoff', color: '#2563eb' }],
      loaded: [],
    }),
  );
  const [board] = await must(client.from('boards').select('id').eq('project_id', project.id).eq('is_project_board', true));
  const [column] = await must(client.from('board_columns').select('id').eq('board_id', board.id).order('position').limit(1));
  const [task] = await must(
    client
      .from('tasks')
      .insert({ company_id: ws.companyId, board_id: board.id, column_id: column.id, project_id: project.id, title: `Tarea de ${name}` })
      .select('id'),
  );
  await must(client.from('subtasks').insert({ company_id: ws.companyId, task_id: task.id, title: 'Paso' }));

  const signed = await must(
    client.functions.invoke('r2-sign-upload', {
      body: { companyId: ws.companyId, fileName: 'boceto.png', folder: `projects/${project.id}/brief` },
    }),
  );
  const put = await fetch(signed.uploadUrl, { method: 'PUT', headers: { 'Content-Type': 'image/png' }, body: 'png' });
  assert.ok(put.ok, `upload answered ${put.status}`);
  await must(
    client.from('files').insert({
      company_id: ws.companyId, project_id: project.id, kind: 'brief', r2_key: signed.key,
      public_url: signed.publicUrl, file_name: 'boceto.png', mime: 'image/png', size_bytes: 3,
    }),
  );

  const [custom] = await must(
    client
      .from('boards')
      .insert({ company_id: ws.companyId, kind: 'custom', name: `Ideas de ${name}`, owner_id: ws.owner.userId, project_id: project.id })
      .select('id'),
  );
  return { id: project.id, boardId: board.id, taskId: task.id, customId: custom.id, objectUrl: signed.publicUrl };
}

/** Waits until the backend holds nothing of the project but the unlinked custom board. */
async function assertGone(p) {
  const { client } = ws.owner;
  const counts = async () => ({
    project: (await must(client.from('projects').select('id').eq('id', p.id))).length,
    phases: (await must(client.from('project_phases').select('id').eq('project_id', p.id))).length,
    board: (await must(client.from('boards').select('id').eq('id', p.boardId))).length,
    tasks: (await must(client.from('tasks').select('id').eq('board_id', p.boardId))).length,
    subtasks: (await must(client.from('subtasks').select('id').eq('task_id', p.taskId))).length,
    files: (await must(client.from('files').select('id').eq('project_id', p.id))).length,
  });
  const none = { project: 0, phases: 0, board: 0, tasks: 0, subtasks: 0, files: 0 };
  let now = await counts();
  for (let i = 0; i < 50 && JSON.stringify(now) !== JSON.stringify(none); i += 1) {
    await new Promise((ok) => setTimeout(ok, 200));
    now = await counts();
  }
  assert.deepEqual(now, none);
  const custom = await must(client.from('boards').select('project_id').eq('id', p.customId).single());
  assert.equal(custom.project_id, null, 'the custom board stays, unlinked');
  // The stored object is removed shortly after the transaction.
  let status = 0;
  for (let i = 0; i < 50 && status !== 404; i += 1) {
    status = (await fetch(p.objectUrl)).status;
    if (status !== 404) await new Promise((ok) => setTimeout(ok, 200));
  }
  assert.equal(status, 404, 'the stored object is gone');
}

describe('project deletion', () => {
  test('from the projects page and from the project page, everything of the project goes', async () => {
    const first = await projectWithContents('Tienda online');
    const second = await projectWithContents('Catálogo digital');

    const page = await signInAt(browser, site, '/proyectos', ws.owner.email, 'Proyectos');
    const card = page.getByTestId('project-card').filter({ hasText: 'Tienda online' });
    await card.getByRole('button', { name: 'Eliminar proyecto' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Eliminar' }).click();
    await card.waitFor({ state: 'detached' });
    await assertGone(first);

    await page.goto(new URL(`/proyectos/${second.id}`, site.url).toString());
    await page.getByRole('heading', { name: 'Catálogo digital' }).first().waitFor({ timeout: 15_000 });
    await page.getByRole('button', { name: 'Eliminar', exact: true }).click();
    await checkA11y(page, 'project-page-delete');
    await shot(page, 'project-page-delete');
    await page.getByRole('alertdialog').getByRole('button', { name: 'Eliminar' }).click();
    await page.waitForURL((url) => url.pathname === '/proyectos');
    await assertGone(second);
    await page.close();
  });

  test('a member is refused, and the project keeps everything', async () => {
    const kept = await projectWithContents('Revista anual');
    const { error } = await ws.member.client.rpc('delete_project', { project_id: kept.id });
    assert.match(error?.message ?? '', /No tienes permiso para eliminar proyectos/);
    const phases = await must(ws.owner.client.from('project_phases').select('id').eq('project_id', kept.id));
    const board = await must(ws.owner.client.from('boards').select('id').eq('id', kept.boardId));
    assert.deepEqual([phases.length, board.length], [1, 1]);
    assert.equal((await fetch(kept.objectUrl)).status, 200);

    // A manager's refusal shows too: the project page of a project deleted meanwhile.
    const page = await signInAt(browser, site, `/proyectos/${kept.id}`, ws.owner.email, 'Revista anual');
    await must(ws.owner.client.rpc('delete_project', { project_id: kept.id }));
    await page.getByRole('button', { name: 'Eliminar', exact: true }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Eliminar' }).click();
    await page.getByText('No se encontró el proyecto.').waitFor();
    await page.close();
  });
});
