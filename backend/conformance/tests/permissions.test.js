// Capabilities and scopes through the official client: the reads the screens make answer every
// role (fewer rows, no budget, never an error), and a subscriber with a narrowed task scope
// hears only of its own tasks.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signedIn, sql } from './helpers.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(check, ms = 3000) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (check()) return true;
    await sleep(10);
  }
  return check();
}

const BUDGET = '...project_budgets(budget)';
// The selects of the projects page, the project page, the dashboard, the board view and the
// session; each must answer every role.
const SCREEN_READS = {
  projects: (sb, cid) => sb.from('projects').select(`*, ${BUDGET}`).eq('company_id', cid).order('name'),
  projectsStar: (sb, cid) => sb.from('projects').select('*').eq('company_id', cid),
  projectDetail: (sb, cid) =>
    sb
      .from('projects')
      .select(`id, name, description, client_id, status, type, ${BUDGET}, start_date, due_date, brief, modules_enabled`)
      .eq('company_id', cid),
  boardTasks: (sb, cid) =>
    sb
      .from('tasks')
      .select('id, title, board_id, subtasks(id, title, completed, position), task_assignees(user_id)')
      .eq('company_id', cid)
      .order('title'),
  boards: (sb, cid) => sb.from('boards').select('id, name, kind, project_id').eq('company_id', cid),
  clients: (sb, cid) => sb.from('clients').select('id, name').eq('company_id', cid),
  memberships: (sb) => sb.from('memberships').select('company_id, role, companies(id, name, logo_url)'),
  role: (sb, cid, uid) =>
    sb.from('memberships').select('roles(key, name, rank, permissions)').eq('company_id', cid).eq('user_id', uid).maybeSingle(),
};

let cid;
const people = {};

beforeAll(async () => {
  const tags = ['owner', 'admin', 'member', 'client', 'scoped', 'blind'];
  const accounts = await Promise.all(tags.map((t) => signedIn(`perm-${t}`)));
  tags.forEach((t, i) => (people[t] = accounts[i]));
  const { data, error } = await people.owner.sb.from('companies').insert({ name: 'Permisos' }).select('id').single();
  if (error) throw error;
  cid = data.id;
  sql(
    `insert into public.roles (company_id, key, name, permissions) values
       (:'c', 'custom_scoped', 'Acotado', '{"projects.view": true, "tasks.view": true, "scope.projects": "assigned", "scope.tasks": "own"}'),
       (:'c', 'custom_blind', 'Sin vista', '{"dashboard.view": true}');
     insert into public.memberships (user_id, company_id, role, role_id) values
       (:'a', :'c', 'admin', null), (:'m', :'c', 'member', null), (:'k', :'c', 'client', null),
       (:'s', :'c', 'member', (select id from public.roles where company_id = :'c' and key = 'custom_scoped')),
       (:'b', :'c', 'member', (select id from public.roles where company_id = :'c' and key = 'custom_blind'));`,
    {
      c: cid,
      a: people.admin.user.id,
      m: people.member.user.id,
      k: people.client.user.id,
      s: people.scoped.user.id,
      b: people.blind.user.id,
    },
  );
  // "Web" (budget 900) has a task assigned to the scoped member; "Marca" has one for nobody.
  const owner = people.owner.sb;
  const made = await owner.from('projects').insert([{ company_id: cid, name: 'Marca' }, { company_id: cid, name: 'Web' }]).select('id, name');
  if (made.error) throw made.error;
  const web = made.data.find((p) => p.name === 'Web').id;
  await owner.from('project_budgets').update({ budget: 900 }).eq('project_id', web);
  await owner.from('clients').insert({ company_id: cid, name: 'Acme' });
  const { data: cols } = await owner
    .from('boards')
    .select('id, project_id, board_columns(id, position)')
    .eq('company_id', cid)
    .eq('is_project_board', true);
  const tasks = cols.map((b) => ({
    company_id: cid,
    board_id: b.id,
    column_id: b.board_columns[0].id,
    project_id: b.project_id,
    title: b.project_id === web ? 'Maqueta' : 'Logo',
  }));
  const inserted = await owner.from('tasks').insert(tasks).select('id, title');
  if (inserted.error) throw inserted.error;
  const maqueta = inserted.data.find((t) => t.title === 'Maqueta').id;
  const assigned = await owner.from('task_assignees').insert({ company_id: cid, task_id: maqueta, user_id: people.scoped.user.id });
  if (assigned.error) throw assigned.error;
});

afterAll(async () => {
  for (const p of Object.values(people)) await p.sb.removeAllChannels();
});

describe('the screens\u2019 reads under every role', () => {
  // role, projects read (name=budget), tasks read, clients read
  const table = [
    ['owner', 'Marca=0,Web=900', 'Logo,Maqueta', 1],
    ['admin', 'Marca=0,Web=900', 'Logo,Maqueta', 1],
    ['member', 'Marca=null,Web=null', 'Logo,Maqueta', 1],
    ['client', '', '', 0],
    ['scoped', 'Web=null', 'Maqueta', 0],
    ['blind', '', '', 0],
  ];

  it.each(table)('%s reads what its role allows, without an error', async (who, projects, tasks, clients) => {
    const { sb, user } = people[who];
    const answers = Object.fromEntries(
      await Promise.all(Object.entries(SCREEN_READS).map(async ([name, read]) => [name, await read(sb, cid, user.id)])),
    );
    for (const [name, answer] of Object.entries(answers)) {
      expect(answer.error, `${who}: ${name}`).toBeNull();
    }
    const seen = answers.projects.data.map((p) => `${p.name}=${p.budget === null ? 'null' : Number(p.budget)}`).join(',');
    expect(seen).toBe(projects);
    expect(answers.projectsStar.data.every((p) => !('budget' in p))).toBe(true);
    expect(answers.projectDetail.data).toHaveLength(answers.projects.data.length);
    expect(answers.boardTasks.data.map((t) => t.title).join(',')).toBe(tasks);
    expect(answers.clients.data).toHaveLength(clients);
    // Boards stay readable: the two project boards and the caller's inbox.
    expect(answers.boards.data.filter((b) => b.kind === 'custom')).toHaveLength(2);
    expect(answers.role.data.roles).not.toBeNull();
  });

  it('answers the team list only with members.view, and says why otherwise', async () => {
    const ok = await people.member.sb.rpc('get_team_members_with_emails', { cid });
    expect(ok.error).toBeNull();
    expect(ok.data).toHaveLength(6);
    const refused = await people.scoped.sb.rpc('get_team_members_with_emails', { cid });
    expect(refused.data).toBeNull();
    expect(refused.error.message).toMatch(/equipo/);
  });

  it('refuses an administrator granting the danger zone', async () => {
    const { data: role } = await people.admin.sb.from('roles').select('id, permissions').eq('company_id', cid).eq('key', 'member').single();
    const { data, error } = await people.admin.sb
      .from('roles')
      .update({ permissions: { ...role.permissions, 'company.danger': true } })
      .eq('id', role.id)
      .select('id');
    expect(data).toBeNull();
    expect(error.code).toBe('42501');
  });
});

describe('the change feed under a narrowed scope', () => {
  it('tells the scoped subscriber only of its own tasks', async () => {
    const events = [];
    const channel = people.scoped.sb
      .channel(`tareas:${cid}`)
      .on('postgres_changes', { event: '*', schema: 'public', table: 'tasks' }, (p) => events.push(p));
    await new Promise((resolve, reject) =>
      channel.subscribe((status, err) => {
        if (status === 'SUBSCRIBED') resolve();
        if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
      }),
    );
    const owner = people.owner.sb;
    const { data: tasks } = await owner.from('tasks').select('id, title, board_id, column_id').eq('company_id', cid);
    const logo = tasks.find((t) => t.title === 'Logo');
    const maqueta = tasks.find((t) => t.title === 'Maqueta');
    await owner.from('tasks').update({ pinned: true }).eq('id', logo.id);
    await owner.from('tasks').update({ pinned: true }).eq('id', maqueta.id);
    const mine = await owner
      .from('tasks')
      .insert([
        { company_id: cid, board_id: logo.board_id, column_id: logo.column_id, title: 'Ajena' },
        { company_id: cid, board_id: logo.board_id, column_id: logo.column_id, title: 'Suya', assignee_id: people.scoped.user.id },
      ])
      .select('id');
    expect(mine.error).toBeNull();
    expect(await waitFor(() => events.length >= 2)).toBe(true);
    await sleep(300);
    expect(events.map((e) => [e.eventType, e.new.title]).sort()).toEqual([
      ['INSERT', 'Suya'],
      ['UPDATE', 'Maqueta'],
    ]);
    await people.scoped.sb.removeChannel(channel);
  });
});
