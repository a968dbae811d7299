-- Profiles: one per new user, named from the sign-up metadata; each user writes their own; a
-- profile is read by its owner and by the active members of a workspace the person belongs to.
begin;
select plan(16);
select tests.seed();

create temp table new_users (handle text, meta jsonb, expected text, label text);
insert into new_users values
  ('named', '{"full_name": "  Ana Díaz "}', 'Ana Díaz', 'a new user''s profile takes full_name from the metadata'),
  ('google', '{"name": "Luis Paz"}', 'Luis Paz', 'or name, as an external sign-in writes it'),
  ('bare', '{}', null, 'and stays unnamed without either');
select tests.new_user(handle, meta) from new_users;
select is((select full_name from profiles where id = tests.uid(handle)), expected, label) from new_users;

select tests.act_as('a_member');
select is((select count(*)::int from profiles), 6, 'a member reads the profiles of their whole team, revoked members included');
select is_empty($$select * from profiles where id in (tests.uid('b_owner'), tests.uid('outsider'))$$,
  'but nobody else''s');
select tests.act_as('a_gone');
select results_eq($$select id from profiles$$, $$values (tests.uid('a_gone'))$$, 'a revoked member reads only their own');
select tests.act_as('outsider');
select results_eq($$select id from profiles$$, $$values (tests.uid('outsider'))$$, 'a user without a workspace reads their own');
select tests.act_as_superuser();

delete from profiles where id = tests.uid('outsider');
select is(tests.attempt(actor, stmt), expected, label)
from (values
  ('a_member', $$update profiles set full_name = 'Mía', avatar_url = 'https://x.test/a.webp' where id = auth.uid()$$, 'ok 1',
   'a user edits their own profile'),
  ('a_member', $$insert into profiles (id, full_name) values (auth.uid(), 'Mía') on conflict (id) do update set id = excluded.id, full_name = excluded.full_name$$,
   'ok 1', 'and upserts it'),
  ('a_admin', $$update profiles set full_name = 'X' where id = tests.uid('a_member')$$, 'ok 0',
   'nobody edits a teammate''s profile'),
  ('a_admin', $$insert into profiles (id, full_name) values (tests.uid('a_member'), 'X') on conflict (id) do update set full_name = excluded.full_name$$,
   '42501', 'nor upserts it'),
  ('a_member', $$update profiles set id = tests.uid('outsider') where id = auth.uid()$$, '42501',
   'a profile does not move to another user'),
  ('outsider', $$insert into profiles (id, full_name) values (auth.uid(), 'Otro')$$, 'ok 1',
   'a user without a profile creates their own'),
  ('a_admin', $$insert into profiles (id, full_name) values (tests.uid('outsider'), 'Otro')$$, '42501',
   'but nobody else''s'),
  ('a_member', $$delete from profiles where id = auth.uid()$$, '42501', 'profiles are not deleted'),
  ('anon', $$select * from profiles$$, '42501', 'anonymous callers read no profile')
) as t(actor, stmt, expected, label);

select * from finish();
rollback;
