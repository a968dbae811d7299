// The corners of the query protocol where a wrong answer could pass for a right one: limits on
// how many rows a write may change, media types, select lists the server must refuse,
// procedures (overloads, row and whole-body arguments, counts), embeds through join tables,
// self-references, constraint names and views, and identity columns.
import { beforeAll, describe, expect, it } from 'vitest';
import { randomUUID } from 'node:crypto';
import { key, raw, signedIn, sql } from './helpers.js';

let sb;
let session;
let team;
let people;  // [Ana, Beto, Caro]
const tag = randomUUID().slice(0, 8);
const name = (n) => `${n}-${tag}`;
const ok = (res) => {
  if (res.error) throw new Error(JSON.stringify(res.error));
  return res.data;
};

beforeAll(async () => {
  ({ sb, session } = await signedIn('protocol'));
  team = ok(await sb.from('conf_teams').insert({ name: name('Equipo') }).select('id').single()).id;
  people = ok(await sb.from('conf_people').insert([
    { team_id: team, name: name('Ana'), age: 31, tags: [] },
    { team_id: team, name: name('Beto'), age: 25, tags: ['a,b'] },
    { team_id: team, name: name('Caro, "C"'), age: null, tags: [] },
  ]).select('id, name'));
  ok(await sb.from('conf_teams').update({ lead_id: people[0].id }).eq('id', team));
  ok(await sb.from('conf_notes').insert([{ person_id: people[0].id, body: 'n1' }, { person_id: people[0].id, body: 'n2' }]));
  const skills = ok(await sb.from('conf_skills').insert([{ name: name('sql') }, { name: name('css') }]).select('id'));
  ok(await sb.from('conf_person_skills').insert([
    { person_id: people[0].id, skill_id: skills[0].id },
    { person_id: people[0].id, skill_id: skills[1].id },
    { person_id: people[1].id, skill_id: skills[1].id },
  ]));
  const root = ok(await sb.from('conf_tasks').insert({ title: name('raíz') }).select('id').single());
  ok(await sb.from('conf_tasks').insert([{ title: name('hija 1'), parent_id: root.id }, { title: name('hija 2'), parent_id: root.id }]));
});

const ofTeam = () => sb.from('conf_people').select('name, age').eq('team_id', team).order('id');
const bare = (s) => s.replaceAll(`-${tag}`, '');
const authed = () => ({ Authorization: `Bearer ${session.access_token}` });

describe('max-affected', () => {
  const cases = [
    ['an update of every row', () => sb.from('conf_people').update({ age: 99 }).eq('team_id', team).maxAffected(2), 3],
    ['a delete of two rows', () => sb.from('conf_people').delete().eq('team_id', team).neq('id', people[0].id).maxAffected(1), 2],
    ['a procedure changing every row', () => sb.rpc('conf_age_team', { team }).maxAffected(1), 3],
  ];
  it.each(cases)('refuses %s beyond the limit and changes nothing', async (_, run, affected) => {
    const before = ok(await ofTeam());
    const res = await run();
    expect(res.status).toBe(400);
    expect(res.error).toMatchObject({ code: 'PGRST124', details: `The query affects ${affected} rows` });
    expect(ok(await ofTeam())).toEqual(before);
  });

  it('lets a write within the limit through, and refuses unknown preferences under strict handling', async () => {
    const res = await sb.from('conf_people').update({ age: 26 }).eq('id', people[1].id).maxAffected(1).select('age');
    expect(ok(res)).toEqual([{ age: 26 }]);
    const bad = await raw(`/rest/v1/conf_people?id=eq.${people[1].id}`, {
      method: 'PATCH', headers: { ...authed(), 'content-type': 'application/json', Prefer: 'handling=strict, nonsense=1' }, body: '{"age":27}',
    });
    expect(bad.status).toBe(400);
    expect(await bad.json()).toMatchObject({ code: 'PGRST122', details: 'Invalid preferences: nonsense=1' });
    const lenient = await sb.from('conf_people').update({ age: 25 }).eq('team_id', team).eq('age', 26);
    expect(lenient.error).toBeNull();
  });
});

describe('media types', () => {
  it('writes CSV with PostgreSQL quoting and an empty result as nothing', async () => {
    const csv = ok(await sb.from('conf_people').select('name, age, tags').eq('team_id', team).order('id').csv());
    expect(bare(csv)).toBe('name,age,tags\nAna,31,{}\nBeto,25,"{""a,b""}"\n"Caro, ""C""",,{}');
    expect(await sb.from('conf_people').select('name').eq('id', -1).csv()).toMatchObject({ data: null, error: null });
  });

  it('strips null fields when asked, in arrays and single objects', async () => {
    const rows = ok(await ofTeam().stripNulls());
    expect(rows.map((r) => Object.keys(r))).toEqual([['name', 'age'], ['name', 'age'], ['name']]);
    const one = ok(await sb.from('conf_people').select('name, age').eq('id', people[2].id).single().stripNulls());
    expect(one).toEqual({ name: name('Caro, "C"') });
  });

  const refused = [
    ['GeoJSON', (q) => q.geojson(), 'application/geo+json'],
    ['a plan', (q) => q.explain(), 'application/vnd.pgrst.plan'],
  ];
  it.each(refused)('answers 406 for %s', async (_, as, type) => {
    const res = await as(ofTeam());
    expect(res.status).toBe(406);
    expect(res.error.code).toBe('PGRST107');
    expect(res.error.message).toContain(`None of these media types are available: ${type}`);
  });
});

describe('select lists the server refuses', () => {
  const cases = [
    ['a repeated column', 'id,id', 400, '42701', 'column "id" specified more than once'],
    ['an alias that repeats a column', 'age,age:name', 400, '42701', 'column "age" specified more than once'],
    ['a repeated embed', 'conf_notes(body),conf_notes(id)', 400, '42712', 'table name "conf_notes" specified more than once'],
    ['an empty embed of no relationship', 'name,nada()', 400, 'PGRST200', "Could not find a relationship between 'conf_people' and 'nada' in the schema cache"],
    ['count()', 'count()', 400, 'PGRST123', 'Use of aggregate functions is not allowed'],
    ['a column aggregate', 'team_id,age.sum()', 400, 'PGRST123', 'Use of aggregate functions is not allowed'],
    ['an unknown aggregate', 'age.foo()', 400, 'PGRST100', '"failed to parse select parameter (age.foo())"'],
  ];
  it.each(cases)('%s', async (_, select, status, code, message) => {
    const res = await sb.from('conf_people').select(select).eq('team_id', team);
    expect(res.status).toBe(status);
    expect(res.error).toMatchObject({ code, message });
  });

  it('still filters parents through an empty embed, without a key for it', async () => {
    const rows = ok(await sb.from('conf_people').select('name, conf_notes!inner()').eq('team_id', team).eq('conf_notes.body', 'n2'));
    expect(rows).toEqual([{ name: name('Ana') }]);
  });
});

describe('procedures', () => {
  const calls = [
    ['the overload of two parameters', 'conf_over', { a: 1, b: 2 }, 'two:1:2'],
    ['the overload with a defaulted parameter', 'conf_over', { a: 1, c: 'q' }, 'c:1:q'],
    ['a row-type argument given as an object', 'conf_label', { p: { name: 'Eva', age: 7 } }, 'Eva/7'],
    ['a whole JSON body for one unnamed jsonb parameter', 'conf_body', { any: [1, 'x'] }, { got: { any: [1, 'x'] } }],
  ];
  it.each(calls)('calls %s', async (_, fn, args, expected) => {
    expect(ok(await sb.rpc(fn, args))).toEqual(expected);
  });

  it('passes a text/plain body to one unnamed text parameter', async () => {
    const res = await raw('/rest/v1/rpc/conf_shout', { method: 'POST', headers: { ...authed(), 'content-type': 'text/plain' }, body: 'hola, "mundo"' });
    expect(res.status).toBe(200);
    expect(await res.json()).toBe('HOLA, "MUNDO"');
  });

  const refusals = [
    ['two overloads that fit equally', 'conf_clash', {}, 300, 'PGRST203'],
    ['two overloads when one would need its defaults', 'conf_over', { a: 1 }, 300, 'PGRST203'],
    ['an argument without a name', 'conf_add', { '': 1, a: 1 }, 400, 'PGRST100'],
    ['unnamed parameters of another type', 'conf_shout', { x: 'a' }, 404, 'PGRST202'],
  ];
  it.each(refusals)('refuses %s', async (_, fn, args, status, code) => {
    const res = await sb.rpc(fn, args);
    expect(res.status).toBe(status);
    expect(res.error.code).toBe(code);
  });

  it('counts exactly what a procedure returns, over every page, calling it once', async () => {
    const page = await sb.rpc('conf_people_over', { min_age: 0 }, { count: 'exact' }).eq('team_id', team).order('id').range(0, 0);
    expect(page.count).toBe(2);
    expect(page.data.map((p) => bare(p.name))).toEqual(['Ana']);
    const last = await sb.rpc('conf_people_over', { min_age: 0 }, { count: 'exact' }).eq('team_id', team).range(2, 9);
    expect(last).toMatchObject({ status: 200, count: 2, data: [] });
    const past = await sb.rpc('conf_people_over', { min_age: 0 }, { count: 'exact' }).eq('team_id', team).range(5, 9);
    expect(past.status).toBe(416);
    expect(past.error).toMatchObject({ code: 'PGRST103', details: 'An offset of 5 was requested, but there are only 2 rows.' });
    const scalar = await sb.rpc('conf_add', { a: 1 }, { count: 'exact' });
    expect(scalar).toMatchObject({ data: 2, count: 1 });
    const before = ok(await ofTeam());
    const changed = await sb.rpc('conf_age_team', { team }, { count: 'exact' }).select('age').order('id');
    expect(changed.count).toBe(3);
    expect(changed.data.map((p) => p.age)).toEqual(before.map((p) => (p.age ?? 0) + 1));
  });
});

describe('embeds', () => {
  it('embeds many-to-many through a join table, both ways', async () => {
    const person = ok(await sb.from('conf_people').select('name, conf_skills(name)').eq('id', people[0].id).order('name', { referencedTable: 'conf_skills' }).single());
    expect(person.conf_skills.map((s) => bare(s.name))).toEqual(['css', 'sql']);
    const skills = ok(await sb.from('conf_skills').select('name, conf_people(name)').like('name', `%-${tag}`).order('name'));
    expect(skills.map((s) => [bare(s.name), s.conf_people.map((p) => bare(p.name)).sort()])).toEqual([['css', ['Ana', 'Beto']], ['sql', ['Ana']]]);
  });

  it('embeds a self-reference each way by hint, and asks for one without', async () => {
    const children = ok(await sb.from('conf_tasks').select('title, parent:conf_tasks!parent_id(title)').like('title', `hija%-${tag}`).order('title'));
    expect(children.map((t) => bare(t.parent.title))).toEqual(['raíz', 'raíz']);
    const root = ok(await sb.from('conf_tasks').select('title, children:conf_tasks!conf_tasks_parent_fkey(title)').eq('title', name('raíz')).single());
    expect(root.children.map((t) => bare(t.title)).sort()).toEqual(['hija 1', 'hija 2']);
    const ambiguous = await sb.from('conf_tasks').select('title, conf_tasks(title)').eq('title', name('raíz'));
    expect(ambiguous.status).toBe(300);
    expect(ambiguous.error.code).toBe('PGRST201');
    // Each candidate is listed with its cardinality, so that the caller can pick one.
    expect(ambiguous.error.details.map((d) => d.cardinality).sort()).toEqual(['many-to-one', 'one-to-many']);
    expect(ambiguous.error.details[0]).toMatchObject({ embedding: 'conf_tasks with conf_tasks', relationship: expect.stringContaining('conf_tasks_parent_fkey using conf_tasks(parent_id) and conf_tasks(id)') });
  });

  it('embeds by a foreign key constraint name, through views, and spreads to-many', async () => {
    const byName = ok(await sb.from('conf_teams').select('name, conf_teams_lead_fkey(name)').eq('id', team).single());
    expect(bare(byName.conf_teams_lead_fkey.name)).toBe('Ana');
    const fromView = ok(await sb.from('conf_people_view').select('name, conf_teams!team_id(name)').eq('id', people[1].id).single());
    expect(bare(fromView.conf_teams.name)).toBe('Equipo');
    const toView = ok(await sb.from('conf_teams').select('members:conf_people_view!team_id(name)').eq('id', team).order('id', { referencedTable: 'members' }).single());
    expect(toView.members.map((p) => bare(p.name))).toEqual(['Ana', 'Beto', 'Caro, "C"']);
    const spread = ok(await sb.from('conf_people').select('name, ...conf_notes(body)').eq('id', people[0].id).order('body', { referencedTable: 'conf_notes' }).single());
    expect(spread).toEqual({ name: name('Ana'), body: ['n1', 'n2'] });
  });
});

describe('schema changes', () => {
  it('knows a table and a procedure created just after another name was looked up', async () => {
    // An unknown name makes the gateway read the schema again; what is created right after must
    // still be found, by every request that asks at once.
    expect((await sb.from(`conf_nothing_${tag}`).select('*')).error.code).toBe('PGRST205');
    const table = `conf_fresh_${tag}`;
    sql(`create table public.${table} (id int primary key, label text);
         insert into public.${table} values (1, 'uno');
         grant select on public.${table} to authenticated;
         create function public.${table}_double(n int) returns int language sql as 'select n * 2';
         grant execute on function public.${table}_double(int) to authenticated;`);
    const reads = await Promise.all(Array.from({ length: 6 }, () => sb.from(table).select('label')));
    expect(reads.map((r) => r.error ?? r.data)).toEqual(Array(6).fill([{ label: 'uno' }]));
    const viaGet = await sb.rpc(`${table}_double`, { n: 21 }, { get: true });
    expect(viaGet.error ?? viaGet.data).toBe(42);
  });
});

describe('identity columns', () => {
  it('fills identity columns, refuses a value for one generated always', async () => {
    const row = ok(await sb.from('conf_counters').insert({ label: name('a') }).select('id, seq').single());
    expect(row.id).toBeGreaterThan(0);
    expect(row.seq).toBeGreaterThan(0);
    const always = await sb.from('conf_counters').insert({ id: 999, label: name('b') });
    expect(always.status).toBe(400);
    expect(always.error.code).toBe('428C9');
    const mixed = ok(await sb.from('conf_counters').insert([{ label: name('c'), seq: -5 }, { label: name('d') }], { defaultToNull: false }).select('seq'));
    expect(mixed[0].seq).toBe(-5);
    expect(mixed[1].seq).toBeGreaterThan(0);
  });
});

describe('error answers', () => {
  it('words the common errors as the protocol does', async () => {
    const relation = await sb.from('conf_people').select('name, conf_nada(*)');
    expect(relation).toMatchObject({ status: 400, error: { code: 'PGRST200', details: expect.stringContaining("'conf_people' and 'conf_nada'") } });
    const column = await sb.from('conf_people').select('nada');
    expect(column).toMatchObject({ status: 400, error: { code: '42703', message: 'column conf_people.nada does not exist' } });
    const many = await sb.from('conf_people').select('name').eq('team_id', team).single();
    expect(many).toMatchObject({ status: 406, error: { code: 'PGRST116', details: 'The result contains 3 rows' } });
    const noKey = await raw('/rest/v1/conf_people', { headers: { apikey: key, Accept: 'text/xml' } });
    expect(noKey.status).toBe(406);
  });
});
