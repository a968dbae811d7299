// The query protocol as the official client speaks it, on the conformance fixture tables:
// selects with embeds, every filter, ordering and paging, counts, cardinalities, writes,
// procedures and the error answers.
import { beforeAll, describe, expect, it } from 'vitest';
import { randomUUID } from 'node:crypto';
import { client, raw, signedIn } from './helpers.js';

let sb;
let me;
let team;      // this file's team id
const tag = randomUUID().slice(0, 8);
const name = (n) => `${n}-${tag}`;

beforeAll(async () => {
  ({ sb, user: me } = await signedIn('rest'));
  const { data: t, error } = await sb.from('conf_teams').insert({ name: name('Equipo') }).select('id, owner_id').single();
  if (error) throw new Error(JSON.stringify(error));
  team = t.id;
  expect(t.owner_id).toBe(me.id);  // the column default reads the caller
  const { data: people, error: e2 } = await sb.from('conf_people').insert([
    { team_id: team, name: name('Ana'), age: 31, email: `ana-${tag}@x.test`, tags: ['diseño', 'web'], data: { city: 'Lima', level: 3 }, score: 1.5 },
    { team_id: team, name: name('Beto'), age: 25, email: `beto-${tag}@x.test`, tags: ['web'], data: { city: 'Quito' }, score: null },
    { team_id: team, name: name('Caro'), age: null, email: `caro-${tag}@x.test`, tags: [], data: {}, score: 3 },
    { team_id: team, name: name('Dani, "D"'), age: 40, email: `dani-${tag}@x.test`, tags: ['video'], data: { city: 'Lima' }, score: 2 },
  ]).select('id, name');
  if (e2) throw new Error(JSON.stringify(e2));
  expect(people).toHaveLength(4);
  await sb.from('conf_notes').insert(people.flatMap((p, i) => Array.from({ length: i }, (_, k) => ({ person_id: p.id, body: `nota ${k}` }))));
  await sb.from('conf_badges').insert({ person_id: people[0].id, label: 'estrella' });
  await sb.from('conf_teams').update({ lead_id: people[0].id, deputy_id: people[1].id }).eq('id', team);
});

const people = () => sb.from('conf_people').select('name').eq('team_id', team);
const names = (res) => {
  if (res.error) throw new Error(JSON.stringify(res.error));
  return res.data.map((r) => r.name.replace(`-${tag}`, ''));
};

describe('filters', () => {
  const cases = [
    ['eq', (q) => q.eq('age', 31), ['Ana']],
    ['neq', (q) => q.neq('age', 31), ['Beto', 'Dani, "D"']],
    ['gt', (q) => q.gt('age', 30), ['Ana', 'Dani, "D"']],
    ['gte', (q) => q.gte('age', 31), ['Ana', 'Dani, "D"']],
    ['lt', (q) => q.lt('age', 31), ['Beto']],
    ['lte', (q) => q.lte('age', 31), ['Ana', 'Beto']],
    ['like', (q) => q.like('name', '%a-%'), ['Ana']],
    ['ilike', (q) => q.ilike('name', 'b%'), ['Beto']],
    ['is null', (q) => q.is('age', null), ['Caro']],
    ['not is null', (q) => q.not('score', 'is', null), ['Ana', 'Caro', 'Dani, "D"']],
    ['in with quoting', (q) => q.in('name', [name('Ana'), name('Dani, "D"')]), ['Ana', 'Dani, "D"']],
    ['not in', (q) => q.not('age', 'in', '(31,25)'), ['Dani, "D"']],
    ['contains array', (q) => q.contains('tags', ['web']), ['Ana', 'Beto']],
    ['contained by array', (q) => q.containedBy('tags', ['web', 'video']), ['Beto', 'Caro', 'Dani, "D"']],
    ['contains json', (q) => q.contains('data', { city: 'Lima' }), ['Ana', 'Dani, "D"']],
    ['json path', (q) => q.eq('data->>city', 'Quito'), ['Beto']],
    ['or', (q) => q.or('age.lt.26,score.gte.3'), ['Beto', 'Caro']],
    ['or with and', (q) => q.or(`and(age.gt.30,score.lt.2),name.eq."${name('Dani, "D"').replace(/"/g, '\\"')}"`), ['Ana', 'Dani, "D"']],
    ['match', (q) => q.match({ age: 25, team_id: team }), ['Beto']],
    ['filter()', (q) => q.filter('age', 'gte', 40), ['Dani, "D"']],
  ];
  it.each(cases)('%s', async (_, apply, expected) => {
    expect(names(await apply(people()).order('id'))).toEqual(expected);
  });
});

describe('order, paging and counts', () => {
  it('orders on several columns with nulls first or last', async () => {
    expect(names(await people().order('age', { ascending: false, nullsFirst: true }))).toEqual(['Caro', 'Dani, "D"', 'Ana', 'Beto']);
    expect(names(await people().order('score', { ascending: true, nullsFirst: false }).order('name'))).toEqual(['Ana', 'Dani, "D"', 'Caro', 'Beto']);
  });

  it('limits, ranges and counts exactly', async () => {
    expect(names(await people().order('id').limit(2))).toEqual(['Ana', 'Beto']);
    const page = await sb.from('conf_people').select('name', { count: 'exact' }).eq('team_id', team).order('id').range(1, 2);
    expect(names(page)).toEqual(['Beto', 'Caro']);
    expect(page.count).toBe(4);
    const head = await sb.from('conf_people').select('*', { count: 'exact', head: true }).eq('team_id', team);
    expect(head.error).toBeNull();
    expect(head.data).toBeNull();
    expect(head.count).toBe(4);
  });

  it('has no row cap', async () => {
    const rows = Array.from({ length: 1200 }, (_, i) => ({ name: name(`masa-${i}`) }));
    const ins = await sb.from('conf_people').insert(rows);
    expect(ins.error).toBeNull();
    const all = await sb.from('conf_people').select('id').like('name', 'masa-%');
    expect(all.data.length).toBeGreaterThanOrEqual(1200);
    await sb.from('conf_people').delete().like('name', `masa-%-${tag}`);
  });
});

describe('single and maybe-single', () => {
  it('answers the protocol statuses for each cardinality', async () => {
    const one = await people().eq('age', 31).single();
    expect(one.data.name).toBe(name('Ana'));
    const none = await people().eq('age', 99).single();
    expect(none.status).toBe(406);
    expect(none.error.code).toBe('PGRST116');
    expect(none.error.details).toContain('0 rows');
    const many = await people().single();
    expect(many.error.code).toBe('PGRST116');

    const maybeNone = await people().eq('age', 99).maybeSingle();
    expect(maybeNone.error).toBeNull();
    expect(maybeNone.data).toBeNull();
    const maybeOne = await people().eq('age', 25).maybeSingle();
    expect(maybeOne.data.name).toBe(name('Beto'));
    const maybeMany = await people().maybeSingle();
    expect(maybeMany.error.code).toBe('PGRST116');
  });
});

describe('embedded resources', () => {
  it('embeds many-to-one, one-to-many, one-to-one and nested levels', async () => {
    const { data, error } = await sb.from('conf_teams')
      .select('name, lead:conf_people!conf_teams_lead_fkey(name, conf_badges(label)), members:conf_people!team_id(name, conf_notes(body))')
      .eq('id', team)
      .order('id', { referencedTable: 'members' })
      .single();
    expect(error).toBeNull();
    expect(data.lead.name).toBe(name('Ana'));
    expect(data.lead.conf_badges).toEqual({ label: 'estrella' });
    expect(data.members.map((m) => m.conf_notes.length)).toEqual([0, 1, 2, 3]);

    const person = await sb.from('conf_people').select('name, conf_teams!team_id(name)').eq('age', 25).eq('team_id', team).single();
    expect(person.data.conf_teams.name).toBe(name('Equipo'));
  });

  it('filters, orders and limits inside an embed, and filters parents with !inner', async () => {
    const { data } = await sb.from('conf_people').select('name, conf_notes(body)')
      .eq('team_id', team).eq('conf_notes.body', 'nota 1').order('id');
    expect(data.map((p) => p.conf_notes.length)).toEqual([0, 0, 1, 1]);

    const inner = await sb.from('conf_people').select('name, conf_notes!inner(body)')
      .eq('team_id', team).eq('conf_notes.body', 'nota 2');
    expect(names(inner)).toEqual(['Dani, "D"']);

    const limited = await sb.from('conf_people').select('name, conf_notes(body)').eq('team_id', team)
      .order('body', { referencedTable: 'conf_notes', ascending: false }).limit(1, { referencedTable: 'conf_notes' }).order('id');
    expect(limited.data[3].conf_notes).toEqual([{ body: 'nota 2' }]);
  });

  it('asks for a hint when two relationships fit', async () => {
    const res = await sb.from('conf_teams').select('name, conf_people(name)').eq('id', team);
    expect(res.status).toBe(300);
    expect(res.error.code).toBe('PGRST201');
  });
});

describe('writes', () => {
  it('inserts with return=minimal and with a selected representation', async () => {
    const minimal = await sb.from('conf_people').insert({ name: name('Mini') });
    expect(minimal.error).toBeNull();
    expect(minimal.status).toBe(201);
    expect(minimal.data).toBeNull();
    const rep = await sb.from('conf_people').insert({ name: name('Repr'), team_id: team }).select('name, conf_teams!team_id(name)').single();
    expect(rep.data.conf_teams.name).toBe(name('Equipo'));
  });

  it('upserts with merge and ignore on a conflict column', async () => {
    const email = `ups-${tag}@x.test`;
    await sb.from('conf_people').insert({ name: name('Up1'), email });
    const merged = await sb.from('conf_people').upsert({ name: name('Up2'), email }, { onConflict: 'email' }).select('name');
    expect(names(merged)).toEqual(['Up2']);
    const ignored = await sb.from('conf_people').upsert({ name: name('Up3'), email }, { onConflict: 'email', ignoreDuplicates: true }).select('name');
    expect(ignored.data).toEqual([]);
    // Created only when a row was inserted: updated or skipped rows answer 200.
    expect([merged.status, ignored.status]).toEqual([200, 200]);
    const other = `ups2-${tag}@x.test`;
    const mixed = await sb.from('conf_people').upsert([{ name: name('Up4'), email }, { name: name('Up5'), email: other }], { onConflict: 'email' });
    expect(mixed.status).toBe(201);
    const updatedOnly = await sb.from('conf_people').upsert({ name: name('Up6'), email: other }, { onConflict: 'email' });
    expect(updatedOnly).toMatchObject({ status: 200, error: null });
    expect(names(await sb.from('conf_people').select('name').eq('email', email))).toEqual(['Up4']);
  });

  it('defaults missing columns when asked, and nulls them otherwise', async () => {
    const rows = [{ name: name('Def1'), tags: ['x'] }, { name: name('Def2') }];
    const withDefault = await sb.from('conf_people').insert(rows, { defaultToNull: false }).select('tags');
    expect(withDefault.data.map((r) => r.tags)).toEqual([['x'], []]);
    const withNull = await sb.from('conf_people').insert([{ name: name('Def3'), age: 1 }, { name: name('Def4') }]).select('age');
    expect(withNull.data.map((r) => r.age)).toEqual([1, null]);
  });

  it('updates and deletes only the filtered rows', async () => {
    const upd = await sb.from('conf_people').update({ score: 9 }).eq('team_id', team).gte('age', 31).select('name');
    expect(names(upd).sort()).toEqual(['Ana', 'Dani, "D"']);
    const counted = await sb.from('conf_people').update({ score: 8 }, { count: 'exact' }).eq('team_id', team).eq('age', 25);
    expect(counted.status).toBe(204);
    expect(counted.count).toBe(1);
    const del = await sb.from('conf_people').delete().eq('name', name('Mini')).select('name');
    expect(names(del)).toEqual(['Mini']);
    const nothing = await sb.from('conf_people').delete().eq('name', name('nadie'));
    expect(nothing.error).toBeNull();
    expect((await sb.from('conf_people').insert([])).status).toBe(201);
    expect((await sb.from('conf_people').update({}).eq('team_id', team)).error).toBeNull();
  });

  it('rolls back a write whose single() fails', async () => {
    const res = await sb.from('conf_people').update({ score: 0 }).eq('team_id', team).select('id').single();
    expect(res.error.code).toBe('PGRST116');
    const still = await people().eq('score', 0);
    expect(still.data).toEqual([]);
  });
});

describe('procedures', () => {
  it('returns scalars, rows, one row, sets of values, JSON and nothing', async () => {
    expect((await sb.rpc('conf_add', { a: 2, b: 3 })).data).toBe(5);
    expect((await sb.rpc('conf_add', { a: 2 })).data).toBe(3);  // defaulted argument
    expect((await sb.rpc('conf_add', { a: 4 }, { get: true })).data).toBe(5);
    const over = await sb.rpc('conf_people_over', { min_age: 30 }).eq('team_id', team).select('name').order('name');
    expect(names(over)).toEqual(['Ana', 'Dani, "D"']);
    const first = await sb.rpc('conf_first_person');
    expect(first.data).toHaveProperty('name');
    expect(Array.isArray(first.data)).toBe(false);
    expect((await sb.rpc('conf_ages', { team })).data.slice(0, 4)).toEqual([31, 25, null, 40]);
    const echo = await sb.rpc('conf_echo', { payload: { a: [1, 'x'] }, tags: ['a', 'b,c'] });
    expect(echo.data).toEqual({ payload: { a: [1, 'x'] }, tags: ['a', 'b,c'] });
    const who = await sb.rpc('conf_whoami');
    expect(who.data).toBe(`${me.id}:authenticated`);
    expect((await client().rpc('conf_whoami')).data).toBe('anon:anon');
    const noop = await sb.rpc('conf_noop');
    expect(noop.error).toBeNull();
    expect(noop.status).toBe(204);
    expect(noop.data).toBeNull();
  });

  it('answers unknown procedures, wrong arguments and raised errors', async () => {
    const unknown = await sb.rpc('conf_nope', {});
    expect(unknown.status).toBe(404);
    expect(unknown.error.code).toBe('PGRST202');
    const wrongArgs = await sb.rpc('conf_add', { z: 1 });
    expect(wrongArgs.error.code).toBe('PGRST202');
    const raised = await sb.rpc('conf_fail');
    expect(raised.status).toBe(400);
    expect(raised.error).toMatchObject({ code: 'P0001', message: 'conf_fail dice no', hint: 'a hint' });
  });
});

describe('errors', () => {
  it('answers the protocol statuses and bodies', async () => {
    const dup = await sb.from('conf_teams').insert({ name: name('Equipo') });
    expect(dup.status).toBe(409);
    expect(dup.error.code).toBe('23505');
    const fk = await sb.from('conf_notes').insert({ person_id: -1, body: 'x' });
    expect(fk.status).toBe(409);
    expect(fk.error.code).toBe('23503');
    const rule = await sb.from('conf_notes').insert({ person_id: (await sb.from('conf_people').select('id').eq('team_id', team).limit(1).single()).data.id, body: 'prohibido' });
    expect(rule.status).toBe(403);
    expect(rule.error.code).toBe('42501');
    const anonWrite = await client().from('conf_teams').insert({ name: name('anon') });
    expect(anonWrite.status).toBe(401);
    const table = await sb.from('conf_nothing').select('*');
    expect(table.status).toBe(404);
    expect(table.error.code).toBe('PGRST205');
    const column = await sb.from('conf_people').select('id, secret');
    expect(column.status).toBe(400);
    expect(column.error.code).toBe('42703');
    const badType = await sb.from('conf_people').select('id').eq('age', 'treinta');
    expect(badType.status).toBe(400);
    expect(badType.error.code).toBe('22P02');
    for (const [path, code] of [['/rest/v1/conf_people?age=eqq.1', 'PGRST100'], ['/rest/v1/conf_people?select=id,(', 'PGRST100'], ['/rest/v1/conf_people?limit=-3', 'PGRST100']]) {
      const res = await raw(path);
      expect(res.status).toBe(400);
      expect((await res.json()).code).toBe(code);
    }
    const badJson = await raw('/rest/v1/conf_people', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '[{"name":' });
    expect(badJson.status).toBe(400);
    expect((await badJson.json()).code).toBe('PGRST102');
    const schema = await raw('/rest/v1/conf_people', { headers: { 'Accept-Profile': 'auth' } });
    expect(schema.status).toBe(406);
  });

  it('keeps request text out of the SQL', async () => {
    const before = (await people()).data.length;
    const hostile = ["x'); drop table conf_people; --", '"; select 1; --', '/* */', '\\'];
    for (const h of hostile) {
      const res = await people().eq('name', h);
      expect(res.error).toBeNull();
      expect(res.data).toEqual([]);
    }
    const nul = await people().eq('name', 'a\u0000b');
    expect(nul.status).toBe(400);
    expect((await people()).data).toHaveLength(before);
    const huge = await people().in('id', Array.from({ length: 1500 }, (_, i) => i + 1e9));
    expect(huge.error).toBeNull();
  });
});
