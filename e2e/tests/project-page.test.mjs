// The project page against a fresh local backend, in Chromium: a manager works through the tabs
// (figures, description, details, modules, phases, brief with a template); a member sees the same
// project without any manager control, and the backend refuses their project writes.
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
let seed;

/** "Web Norte" (web, activo, $8,000) with three tasks on its board, one done; one brief template. */
async function seedProject() {
  const ws = await workspaceWithMember(backend);
  const { client } = ws.owner;
  const [project] = await must(
    client
      .from('projects')
      .insert({ company_id: ws.companyId, name: 'Web Norte', type: 'web', status: 'activo' })
      .select('id'),
  );
  await must(client.from('project_budgets').update({ budget: 8000 }).eq('project_id', project.id).select('project_id'));
  const [board] = await must(client.from('boards').select('id').eq('project_id', project.id));
  const [column] = await must(client.from('board_columns').select('id').eq('board_id', board.id).order('position'));
  const task = (title, completed) => ({
    company_id: ws.companyId,
    board_id: board.id,
    column_id: column.id,
    project_id: project.id,
    title,
    completed,
  });
  await must(client.from('tasks').insert([task('Boceto', true), task('Maqueta', false), task('Textos', false)]));
  await must(
    client.from('brief_templates').insert({
      company_id: ws.companyId,
      name: 'Brief de marca',
      content: { body: '<h2>¿Quién eres?</h2><p>Cuéntanos de tu negocio.</p>' },
    }),
  );
  return { ...ws, projectId: project.id };
}

before(async () => {
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  seed = await seedProject();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`), fullPage: true });
const stored = async (columns) =>
  must(seed.owner.client.from('projects').select(columns).eq('id', seed.projectId).single());
const tabNames = (page) => page.getByRole('tab').allInnerTexts();
const tab = (page) => new URL(page.url()).searchParams.get('tab');

/** Polls the backend until `check` holds for the project row. */
async function eventually(columns, check) {
  const until = Date.now() + 10_000;
  let row;
  while (Date.now() < until) {
    row = await stored(columns);
    if (check(row)) return row;
    await new Promise((ok) => setTimeout(ok, 150));
  }
  assert.fail(`the project never reached the expected state: ${JSON.stringify(row)}`);
}

describe('project page', () => {
  test('a manager works through summary, phases and brief', async () => {
    const page = await signInAt(browser, site, '/proyectos', seed.owner.email, 'Proyectos');
    await page.getByTestId('project-card').filter({ hasText: 'Web Norte' }).click();
    await page.waitForURL((url) => url.pathname === `/proyectos/${seed.projectId}`);
    await page.getByRole('tab', { name: 'Resumen', selected: true }).waitFor();
    assert.deepEqual(await tabNames(page), ['Resumen', 'Progreso', 'Tablero', 'Brief']);
    const opened = await page.evaluate(() => JSON.parse(localStorage.getItem('vemra-last-opened-projects')));
    assert.ok(opened[seed.projectId] > 0, 'the opening is recorded for "Últimos abiertos"');

    const tiles = (await page.getByTestId('project-tiles').innerText()).replace(/\s+/g, ' ');
    assert.match(tiles, /Tareas 3 Completadas 1 · 33% Presupuesto \$8,000 Entrega Sin fecha/);
    await page.getByText('1/3', { exact: true }).waitFor();
    assert.match(await page.getByTestId('done-tasks').innerText(), /Boceto/);

    // Description: a click edits, leaving the block saves.
    await page.getByTestId('project-description').getByText('Describe el proyecto, alcance y notas…').click();
    // The editor's code may still be arriving (it loads on first use); keys go to it once it has
    // taken the focus.
    await page.getByTestId('project-description').locator('[contenteditable="true"]:focus').waitFor();
    await page.keyboard.type('Alcance inicial del sitio');
    await page.getByRole('heading', { name: 'Detalles', exact: true }).click();
    await page.getByText('Guardado', { exact: true }).first().waitFor();
    await eventually('description', (r) => /Alcance inicial del sitio/.test(r.description ?? ''));

    // Details: a blank name keeps the stored one; the status changes.
    await page.getByTestId('project-details').waitFor();
    await page.getByRole('button', { name: 'Editar', exact: true }).last().click();
    const form = page.getByTestId('project-details-form');
    await form.getByLabel('Nombre').fill('   ');
    await form.getByLabel('Estado').selectOption('en_progreso');
    await page.getByRole('button', { name: 'Guardar', exact: true }).click();
    const saved = await eventually('name, status', (r) => r.status === 'en_progreso');
    assert.equal(saved.name, 'Web Norte');
    await checkA11y(page, 'project-summary');
    await shot(page, 'project-summary');

    // Modules: the brief off takes its tab away, and an address naming it lands on the summary.
    await page.getByRole('switch', { name: 'Brief' }).click();
    await eventually('modules_enabled', (r) => r.modules_enabled?.brief === false);
    await page.waitForFunction(() => ![...document.querySelectorAll('[role=tab]')].some((t) => t.textContent === 'Brief'));
    // A reload starts from the persisted cache, whose saves trail by up to a second.
    await page.waitForFunction(() => localStorage.getItem('vemra-rq-cache')?.includes('"brief":false'));
    for (const asked of ['brief', 'muro', 'nada']) {
      await page.goto(new URL(`/proyectos/${seed.projectId}?tab=${asked}`, site.url).toString());
      await page.getByRole('tab', { name: 'Resumen', selected: true }).waitFor();
      await page.waitForFunction(() => new URL(location.href).searchParams.get('tab') === 'resumen');
    }
    await page.getByRole('switch', { name: 'Brief' }).click();
    await eventually('modules_enabled', (r) => r.modules_enabled?.brief === true);

    // Phases: the suggested template, saved, then a click moves the first phase on.
    await page.getByRole('tab', { name: 'Progreso' }).click();
    assert.equal(tab(page), 'progreso');
    await page.getByRole('button', { name: 'Añadir fases' }).click();
    const editor = page.getByRole('dialog', { name: 'Gestionar fases' });
    await editor.getByRole('button', { name: 'Plantilla sugerida' }).click();
    assert.equal(await editor.getByTestId('phase-row').count(), 7);
    await editor.getByRole('button', { name: 'Guardar fases' }).click();
    await editor.waitFor({ state: 'detached' });
    const strip = page.getByTestId('phase-strip');
    await strip.getByText('0 de 7 etapas').waitFor();
    await strip.getByRole('button', { name: /^Briefing · Pendiente/ }).click();
    await strip.getByRole('button', { name: /^Briefing · En progreso/ }).waitFor();
    const phases = await must(
      seed.owner.client.from('project_phases').select('icon, status, position').eq('project_id', seed.projectId).order('position'),
    );
    assert.deepEqual(
      phases.map((p) => p.icon),
      ['briefing', 'estrategia', 'diseno', 'desarrollo', 'pruebas', 'revision_cliente', 'lanzamiento'],
    );
    assert.equal(phases[0].status, 'en_progreso');
    await checkA11y(page, 'project-progress');
    await shot(page, 'project-progress');

    // The board tab shows the project's board.
    await page.getByRole('tab', { name: 'Tablero' }).click();
    await page.getByText('Maqueta', { exact: true }).waitFor();

    // Brief: a template applied to an empty brief is the template alone.
    await page.getByRole('tab', { name: 'Brief' }).click();
    await page.getByRole('button', { name: 'Aplicar plantilla' }).click();
    const chooser = page.getByRole('dialog', { name: 'Aplicar una plantilla' });
    await chooser.getByText('Brief de marca').click();
    await chooser.waitFor({ state: 'detached' });
    const withBrief = await eventually('brief', (r) => r.brief?.body);
    assert.equal(withBrief.brief.body, '<h2>¿Quién eres?</h2><p>Cuéntanos de tu negocio.</p>');
    await page.getByTestId('project-brief').getByRole('heading', { name: '¿Quién eres?' }).waitFor();
    await page.getByRole('button', { name: 'Guardar como plantilla' }).waitFor();
    await checkA11y(page, 'project-brief');
    await shot(page, 'project-brief');
    await page.close();
  });

  test('the phase strip waits for its phases, reports a failed read, and a save over changed phases is refused', async () => {
    const { client } = seed.owner;
    const [project] = await must(client.from('projects').insert({ company_id: seed.companyId, name: 'Web Sur' }).select('id'));
    const phase = (title, icon) => ({ title, icon, color: '#2563eb' });
    await must(
      client.rpc('save_project_phases', {
        project_id: project.id,
        phases: [phase('Briefing', 'briefing'), phase('Diseño', 'diseno')],
        loaded: [],
      }),
    );

    const page = await signInAt(browser, site, '/proyectos', seed.owner.email, 'Proyectos');
    // The phases' read hangs, then the backend answers with an error (the retry too): never the
    // empty state with its editor.
    let release;
    const gate = new Promise((ok) => (release = ok));
    await page.route('**/rest/v1/project_phases*', async (route) => {
      await gate;
      await route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"fallo"}' });
    });
    await page.goto(new URL(`/proyectos/${project.id}?tab=progreso`, site.url).toString());
    await page.getByTestId('phase-strip-loading').waitFor({ timeout: 15_000 });
    assert.equal(await page.getByRole('button', { name: /Añadir fases|Gestionar/ }).count(), 0);
    release();
    await page.getByTestId('phase-strip-error').waitFor({ timeout: 15_000 });
    assert.equal(await page.getByRole('button', { name: /Añadir fases|Gestionar/ }).count(), 0);
    await checkA11y(page, 'project-phases-failed');
    await shot(page, 'project-phases-failed');
    await page.unroute('**/rest/v1/project_phases*');
    await page.getByRole('button', { name: 'Reintentar' }).click();
    const strip = page.getByTestId('phase-strip');
    await strip.getByText('0 de 2 etapas').waitFor();

    // Another manager adds a phase while this editor is open: the save is refused, nothing lost.
    await strip.getByRole('button', { name: 'Gestionar' }).click();
    const editor = page.getByRole('dialog', { name: 'Gestionar fases' });
    await editor.getByRole('button', { name: 'Eliminar fase' }).first().click();
    await must(
      client.from('project_phases').insert({
        company_id: seed.companyId, project_id: project.id, title: 'Entrega', icon: 'entrega', color: '#16a34a', position: 5,
      }),
    );
    await editor.getByRole('button', { name: 'Guardar fases' }).click();
    await page.getByText(/^No se pudo guardar las fases\. Las fases del proyecto cambiaron/).waitFor();
    const stored = await must(client.from('project_phases').select('title').eq('project_id', project.id).order('position'));
    assert.deepEqual(stored.map((p) => p.title), ['Briefing', 'Diseño', 'Entrega']);
    await page.close();
  });

  test('a member sees the project without manager controls, and the backend refuses their writes', async () => {
    const page = await signInAt(browser, site, `/proyectos/${seed.projectId}`, seed.member.email, 'Web Norte');
    await page.getByRole('tab', { name: 'Resumen', selected: true }).waitFor();
    assert.deepEqual(await tabNames(page), ['Resumen', 'Progreso', 'Tablero', 'Brief']);
    await page.getByTestId('project-details').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Editar', exact: true }).count(), 0);
    assert.equal(await page.getByText('Módulos del proyecto').count(), 0);
    assert.equal(await page.getByTestId('project-description').getByRole('button').count(), 0);
    assert.equal(await page.getByText('Presupuesto', { exact: true }).count(), 0, 'members hold no budget right');

    await page.getByRole('tab', { name: 'Progreso' }).click();
    const strip = page.getByTestId('phase-strip');
    await strip.waitFor();
    assert.equal(await page.getByRole('button', { name: 'Gestionar' }).count(), 0);
    // The step is marked disabled for members; click it anyway, as a user's click would land.
    await strip.getByRole('button', { name: /^Estrategia · Pendiente$/ }).click({ force: true });
    await page.getByRole('tab', { name: 'Brief' }).click();
    assert.equal(await page.getByRole('button', { name: 'Aplicar plantilla' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Guardar como plantilla' }).count(), 0);

    const { client } = seed.member;
    const update = await client.from('projects').update({ name: 'Tomado' }).eq('id', seed.projectId).select('id');
    assert.deepEqual(update.data ?? [], [], 'a member changes no project row');
    const phaseWrite = await client
      .from('project_phases')
      .update({ status: 'completada' })
      .eq('project_id', seed.projectId)
      .select('id');
    assert.deepEqual(phaseWrite.data ?? [], []);
    const row = await stored('name');
    assert.equal(row.name, 'Web Norte');
    const estrategia = await must(
      seed.owner.client.from('project_phases').select('status').eq('project_id', seed.projectId).eq('icon', 'estrategia').single(),
    );
    assert.equal(estrategia.status, 'pendiente', 'the member’s click changed nothing');
    await page.close();
  });
});
