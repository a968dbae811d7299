-- The access helpers every workspace table's rules use, and how they are declared.
begin;
select plan(17);
select tests.seed();
update roles set permissions = permissions || '{"tasks.edit": "true", "reports.edit": 1}'
where id = tests.role_id('Alfa', 'member');

select is(tests.value_as(actor, format('select %s(%L%s)', fn, tests.cid('Alfa'), arg))::boolean, expected, label)
from (values
  ('a_owner', 'has_capability', ', ''not.in.catalogue''', true, 'the owner has every capability, even unknown ones'),
  ('a_admin', 'has_capability', ', ''roles.manage''', true, 'a role has the capabilities its map holds as true'),
  ('a_admin', 'has_capability', ', ''company.danger''', false, 'and no others'),
  ('a_member', 'has_capability', ', ''tasks.edit''', false, 'a text "true" grants nothing'),
  ('a_member', 'has_capability', ', ''reports.edit''', false, 'nor does a number'),
  ('a_gone', 'has_capability', ', ''members.view''', false, 'a revoked member has no capability'),
  ('b_owner', 'has_capability', ', ''members.view''', false, 'nor does another workspace''s owner'),
  ('a_owner', 'is_manager', '', true, 'the owner is a manager'),
  ('a_admin', 'is_manager', '', true, 'an administrator is a manager'),
  ('a_member', 'is_manager', '', false, 'a member is not'),
  ('a_client', 'is_active_member', '', true, 'a client is an active member'),
  ('a_gone', 'is_active_member', '', false, 'a revoked member is not'),
  ('a_owner', 'is_owner', '', true, 'the owner is owner'),
  ('a_admin', 'is_owner', '', false, 'an administrator is not')
) as t(actor, fn, arg, expected, label);

select is(tests.value_as('a_lead', format('select array[current_rank(%L), current_rank(%L)]::text', tests.cid('Alfa'), tests.cid('Beta'))),
  '{30,0}', 'the rank is the caller''s role rank in that workspace, 0 elsewhere');

select is_empty($$
  select p.oid::regprocedure from pg_proc p
  where p.oid in ('is_active_member(uuid)'::regprocedure, 'is_manager(uuid)'::regprocedure, 'is_owner(uuid)'::regprocedure,
                  'has_capability(uuid, text)'::regprocedure, 'current_rank(uuid)'::regprocedure,
                  'get_team_members_with_emails(uuid)'::regprocedure)
    and not (p.prosecdef and p.provolatile = 's' and 'search_path=""' = any (p.proconfig))$$,
  'the helpers and the team procedure are stable security definer functions with a pinned search_path');
select is_empty($$
  select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
  where n.nspname = 'public' and c.relkind = 'r' and not c.relrowsecurity$$,
  'every product table has row-level security');

select * from finish();
rollback;
