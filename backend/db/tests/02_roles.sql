-- Roles: read by the workspace's active members; created, edited and deleted with roles.manage;
-- the owner role never changes; system roles keep their name and are never deleted.
begin;
select plan(23);
select tests.seed();

select tests.act_as('a_client');
select results_eq($$select key from roles order by rank desc, key$$,
  $$values ('owner'::text), ('admin'), ('member'), ('custom_lead'), ('client')$$,
  'any active member reads the roles of their workspace, and only those');
select tests.act_as('a_gone');
select is_empty($$select * from roles$$, 'a revoked member reads no role');
select tests.act_as_superuser();

-- Creating
select is(tests.attempt(actor, format($$insert into roles (company_id, key, name, is_system, permissions)
                                       values (tests.cid('Alfa'), %L, 'Diseño', %L, '{"tasks.edit": true}')$$, k, sys)),
          expected, label)
from (values
  ('a_admin', 'custom_lv3k2a1b9x', false, 'ok 1', 'an administrator creates a custom role'),
  ('a_lead', 'custom_lv3k2a1b9x', false, '42501', 'a custom role with roles.manage creates none ranked as itself'),
  ('a_member', 'custom_lv3k2a1b9x', false, '42501', 'a member creates no role'),
  ('b_owner', 'custom_lv3k2a1b9x', false, '42501', 'Beta''s owner creates no role in Alfa'),
  ('a_admin', 'custom_lv3k2a1b9y', true, '42501', 'nobody creates a system role'),
  ('a_admin', 'auditor', false, '42501', 'a created role has a custom key')
) as t(actor, k, sys, expected, label);

-- Editing
select is(tests.attempt(actor, stmt), expected, label)
from (values
  ('a_admin', $$update roles set permissions = '{"tasks.view": true}', description = 'Solo ver' where id = tests.role_id('Alfa', 'member')$$,
   'ok 1', 'an administrator adjusts a system role''s permissions and description'),
  ('a_admin', $$update roles set name = 'Miembro' where id = tests.role_id('Alfa', 'member')$$,
   'ok 1', 'saving a system role with its own name is no rename'),
  ('a_admin', $$update roles set name = 'Colaborador' where id = tests.role_id('Alfa', 'member')$$,
   '42501', 'a system role is not renamed'),
  ('a_admin', $$update roles set name = 'Jefatura', color = '#DB2777', icon = 'briefcase' where id = tests.role_id('Alfa', 'custom_lead')$$,
   'ok 1', 'a custom role is renamed'),
  ('a_owner', $$update roles set permissions = '{}' where id = tests.role_id('Alfa', 'owner')$$,
   '42501', 'the owner role is never changed, not even by the owner'),
  ('a_member', $$update roles set permissions = '{"company.danger": true}' where id = tests.role_id('Alfa', 'member')$$,
   '42501', 'a member edits no role, not even their own'),
  ('b_owner', $$update roles set name = 'X' where company_id = tests.cid('Alfa')$$,
   'ok 0', 'Beta''s owner edits none of Alfa''s roles'),
  ('a_admin', $$update roles set rank = 100 where id = tests.role_id('Alfa', 'custom_lead')$$,
   '42501', 'a role''s rank is not edited'),
  ('a_admin', $$update roles set key = 'owner2' where id = tests.role_id('Alfa', 'custom_lead')$$,
   '42501', 'a role''s key is not edited')
) as t(actor, stmt, expected, label);

-- Deleting
select is(tests.attempt(actor, format('delete from roles where id = %L', tests.role_id('Alfa', k))), expected, label)
from (values
  ('a_member', 'custom_lead', '42501', 'a member deletes no role'),
  ('a_admin', 'client', '42501', 'a system role is never deleted'),
  ('a_owner', 'owner', '42501', 'the owner role is never deleted'),
  ('b_owner', 'custom_lead', 'ok 0', 'Beta''s owner deletes none of Alfa''s roles')
) as t(actor, k, expected, label);

select tests.act_as('a_admin');
select lives_ok($$delete from roles where id = tests.role_id('Alfa', 'custom_lead')$$, 'an administrator deletes a custom role');
select tests.act_as_superuser();
select results_eq($$select role, role_id from memberships where user_id = tests.uid('a_lead')$$,
  $$values ('member'::text, null::uuid)$$, 'its members are left without a role');

select * from finish();
rollback;
