-- The change feed's database side: capture follows the publication, changes are recorded with
-- their rows, and visible_to decides per identity by the row rules and column privileges.
begin;
select plan(15);
select tests.seed();

select ok(exists (select from pg_trigger where tgrelid = 'public.files'::regclass and tgname = 'vemra_realtime_capture'),
  'files is on the feed and captured');

-- A table joins and leaves the feed with the publication.
create table public.rt_probe (id int primary key, company_id uuid not null, note text, hidden text);
alter table public.rt_probe enable row level security;
create policy rt_probe_read on public.rt_probe for select to authenticated
  using (public.is_active_member(company_id));
grant select (id, company_id, note) on public.rt_probe to authenticated;
alter publication supabase_realtime add table public.rt_probe;
select ok(exists (select from pg_trigger where tgrelid = 'public.rt_probe'::regclass and tgname = 'vemra_realtime_capture'),
  'a table added to the publication is captured');
select ok(exists (select from vemra_realtime.feed_tables() where table_name = 'rt_probe'),
  'and listed on the feed');

delete from vemra_realtime.changes;
insert into public.rt_probe values (1, tests.cid('Alfa'), 'hola', 'secreto');
update public.rt_probe set note = 'adiós' where id = 1;
delete from public.rt_probe where id = 1;
select results_eq(
  $$select type, record ->> 'note', old_record ->> 'note' from vemra_realtime.changes order by id$$,
  $$values ('INSERT'::text, 'hola'::text, null::text), ('UPDATE', 'adiós', 'hola'), ('DELETE', null, 'adiós')$$,
  'each change is recorded with its new and old row');

-- Who may read a row of Alfa: identities as the gateway passes them.
create function pg_temp.ident(handle text) returns jsonb
language sql as $$
  select case when handle = 'anon' then '{"role": "anon", "claims": "{\"role\": \"anon\"}"}'::jsonb
              else jsonb_build_object('role', 'authenticated', 'claims',
                     jsonb_build_object('sub', tests.uid(handle), 'role', 'authenticated')::text) end
$$;
create temp table people (pos int, handle text);
insert into people values (0, 'a_member'), (1, 'b_owner'), (2, 'a_client'), (3, 'anon'), (4, 'a_gone'), (5, 'outsider');
create function pg_temp.readers(rel regclass, image jsonb) returns text[]
language sql as $$
  select coalesce(array_agg(p.handle order by p.pos), '{}')
  from vemra_realtime.visible_to(rel, image,
         (select jsonb_agg(pg_temp.ident(handle) order by pos) from people)) v
  join people p on p.pos = v.idx
$$;

select is(pg_temp.readers('public.rt_probe', jsonb_build_object('id', 1, 'company_id', tests.cid('Alfa'), 'note', 'x')),
  array['a_member', 'a_client'], 'only active members of the row''s workspace may read it');
select is(pg_temp.readers('public.rt_probe', jsonb_build_object('id', 1, 'company_id', tests.cid('Beta'), 'note', 'x')),
  array['b_owner'], 'and a row of Beta only Beta''s members');
select is((select columns from vemra_realtime.visible_to('public.rt_probe',
             jsonb_build_object('id', 1, 'company_id', tests.cid('Alfa')), jsonb_build_array(pg_temp.ident('a_member')))),
  '[{"name": "id", "type": "int4"}, {"name": "company_id", "type": "uuid"}, {"name": "note", "type": "text"}]'::jsonb,
  'a reader gets only the columns it may select');
select is(pg_temp.readers('public.files',
            jsonb_build_object('id', gen_random_uuid(), 'company_id', tests.cid('Alfa'),
                               'r2_key', tests.cid('Alfa') || '/system/x.png', 'public_url', 'https://x/y')),
  array['a_member', 'a_client'], 'the rule of a product table decides for its rows');

-- Identities the gateway could never present are ignored; without SELECT nobody reads.
select is((select count(*)::int from vemra_realtime.visible_to('public.rt_probe',
             jsonb_build_object('id', 1, 'company_id', tests.cid('Alfa')),
             '[{"role": "postgres", "claims": "{}"}, {"role": "vemra_gateway", "claims": "{}"}, {"claims": "{}"}]')),
  0, 'only the request roles are evaluated');
revoke select on public.rt_probe from authenticated;
select is(pg_temp.readers('public.rt_probe', jsonb_build_object('id', 1, 'company_id', tests.cid('Alfa'))),
  '{}'::text[], 'a role without SELECT on the table reads no change of it');
select is(current_user::text, session_user::text, 'the check leaves the caller''s role as it was');
select is((select predicate from vemra_realtime.read_rule('public.files', 'service_role')), 'true',
  'a role that bypasses row security reads every row');
select is((select predicate from vemra_realtime.read_rule('public.files', 'anon')), 'false',
  'a role without SELECT reads none');

select throws_ok(
  $$select tests.act_as('a_member'); select * from vemra_realtime.visible_to('public.rt_probe', '{}', '[]')$$,
  '42501', null, 'request roles cannot run the check (it could take any identity)');
select tests.act_as_superuser();

alter publication supabase_realtime drop table public.rt_probe;
select ok(not exists (select from pg_trigger where tgrelid = 'public.rt_probe'::regclass and tgname = 'vemra_realtime_capture'),
  'a table that leaves the publication is no longer captured');

select * from finish();
rollback;
