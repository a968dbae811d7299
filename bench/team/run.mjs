// Seeds the workspace through the official client, then times the team section as its owner.
// Prints `name: value unit` lines.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { account, must, newEmail, signInAt } from '../../e2e/lib/accounts.mjs';
import { launchBackend } from '../../e2e/lib/backend.mjs';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { serveInterfaceFor } from '../../e2e/lib/interface-build.mjs';
import { navigateTimed } from '../lib/navigation.mjs';
import { median, print } from '../lib/stats.mjs';

const MEMBERS = 200;
const TASKS = 20000;
const FILES = 5000;
const PROJECTS = 100;
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const PATH = '/configuracion/espacio';
// Every member row drawn with its workload.
const WORKLOAD = '[data-testid="member-workload"]';

/** `count` confirmed accounts made members of the workspace, as the cluster's superuser: their ids. */
function addMembers(backend, companyId, count) {
  const cluster = join(backend.dataDir, 'pg');
  const env = {
    ...process.env,
    PGHOST: '127.0.0.1',
    PGPORT: readFileSync(join(cluster, 'port'), 'utf8').trim(),
    PGUSER: 'postgres',
    PGPASSWORD: readFileSync(join(cluster, 'superuser.pw'), 'utf8').trim(),
    PGDATABASE: 'vemra',
  };
  const text = `
    with made as (
      insert into auth.users (email, email_confirmed_at, last_sign_in_at, raw_user_meta_data, raw_app_meta_data)
      select format('persona%s.%s@example.test', i, :'cid'), now(), now(),
             jsonb_build_object('full_name', 'Persona ' || lpad(i::text, 3, '0')),
             '{"provider":"email","providers":["email"]}'
      from generate_series(1, :count) i
      returning id)
    insert into public.memberships (user_id, company_id, role, is_active)
    select id, :'cid', 'member', true from made
    returning user_id;`;
  const out = execFileSync('psql', ['-X', '-qAt', '-v', 'ON_ERROR_STOP=1', '-v', `cid=${companyId}`, '-v', `count=${count}`], {
    env,
    input: text,
    encoding: 'utf8',
  });
  return out.trim().split('\n');
}

const day = (offset) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);

async function seed(backend) {
  const owner = await account(backend, newEmail('bench.duena'), 'Olga Dueña');
  const db = owner.client;
  const companyId = randomUUID();
  await must(db.from('companies').insert({ id: companyId, name: 'Estudio Banco', created_by: owner.userId }));
  // The members are written straight into the database: through the sign-up and invitation
  // routes, 200 accounts would wait out their per-minute limits for half an hour.
  const members = [owner.userId, ...addMembers(backend, companyId, MEMBERS - 1)];

  const projects = await must(
    db
      .from('projects')
      .insert(Array.from({ length: PROJECTS }, (_, i) => ({ company_id: companyId, name: `Proyecto ${i + 1}` })))
      .select('id'),
  );
  const boards = await must(
    db.from('boards').select('id, project_id, board_columns(id, position)').eq('company_id', companyId).eq('is_project_board', true),
  );
  const firstColumn = (b) => [...b.board_columns].sort((x, y) => x.position - y.position)[0].id;
  for (let start = 0; start < TASKS; start += 2000) {
    const rows = Array.from({ length: 2000 }, (_, k) => {
      const i = start + k;
      const b = boards[i % boards.length];
      const done = i % 3 === 0;
      return {
        company_id: companyId,
        board_id: b.id,
        column_id: firstColumn(b),
        project_id: b.project_id,
        title: `Tarea ${i + 1}`,
        due_date: i % 2 ? day((i % 40) - 20) : null,
        completed: done,
        completed_at: done ? new Date(Date.now() - (i % 30) * 86_400_000).toISOString() : null,
        assignee_id: members[i % members.length],
      };
    });
    const made = await must(db.from('tasks').insert(rows).select('id'));
    await must(
      db.from('task_assignees').insert(made.map((t, k) => ({ company_id: companyId, task_id: t.id, user_id: members[(start + k) % members.length] }))),
    );
  }
  const base = `${backend.url}/storage/v1/public`;
  for (let start = 0; start < FILES; start += 1000) {
    const rows = Array.from({ length: 1000 }, (_, k) => {
      const i = start + k;
      const key = `${companyId}/projects/${projects[i % PROJECTS].id}/files/${randomUUID()}.pdf`;
      return {
        company_id: companyId,
        project_id: projects[i % PROJECTS].id,
        kind: 'file',
        r2_key: key,
        public_url: `${base}/${key}`,
        file_name: `archivo ${i + 1}.pdf`,
        mime: 'application/pdf',
        size_bytes: 1000 + i,
      };
    });
    await must(db.from('files').insert(rows));
  }
  return owner.email;
}

const away = () => {
  window.history.pushState({}, '', '/proyectos');
  window.dispatchEvent(new PopStateEvent('popstate'));
};

const backend = await launchBackend();
let site;
let browser;
try {
  const t = Date.now();
  const email = await seed(backend);
  console.error(`bench team: seeded in ${((Date.now() - t) / 1000).toFixed(1)} s`);
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  const page = await signInAt(browser, site, '/proyectos', email, 'Proyectos');
  const cold = [];
  const warm = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.evaluate(() => localStorage.removeItem('vemra-rq-cache'));
    await page.reload();
    await page.getByRole('heading', { name: 'Proyectos', exact: true }).waitFor({ timeout: 30_000 });
    cold.push(await navigateTimed(page, PATH, WORKLOAD, MEMBERS));
    await page.evaluate(away);
    await page.getByRole('heading', { name: 'Proyectos', exact: true }).waitFor();
    warm.push(await navigateTimed(page, PATH, WORKLOAD, MEMBERS));
    await page.evaluate(away);
  }
  print('team_section_warm_cache_median', median(warm), 'ms');
  print('team_section_cold_cache_median', median(cold), 'ms');
} finally {
  await browser?.close();
  await site?.close();
  await backend.stop();
}
