-- Role ranks and grants: nobody creates, edits or deletes a role at or above their own rank,
-- grants a capability they lack or widens a scope beyond their own; new roles rank 30; the
-- owner may do all of it. Bringing back a revoked member through an invitation needs what
-- restoring them by hand needs.
begin;
select plan(29);
select tests.seed();

-- a_narrow manages roles from rank 60 but reads only its own tasks; a_inviter invites from rank
-- 60 without members.remove. Fixture ranks are set directly: requests always create rank 30.
select tests.new_user('a_narrow');
select tests.new_user('a_inviter');
insert into roles (company_id, key, name, rank, permissions) values
  (tests.cid('Alfa'), 'custom_narrow', 'Acotado', 60,
   '{"roles.manage": true, "tasks.view": true, "projects.view": true, "scope.tasks": "own"}'),
  (tests.cid('Alfa'), 'custom_inviter', 'Invita', 60, '{"members.invite": true}'),
  (tests.cid('Alfa'), 'custom_danger', 'Peligro', 30, '{"company.danger": true}'),
  (tests.cid('Alfa'), 'custom_own', 'Lo suyo', 30, '{"tasks.view": true, "scope.tasks": "own"}');
insert into memberships (user_id, company_id, role_id) values
  (tests.uid('a_narrow'), tests.cid('Alfa'), tests.role_id('Alfa', 'custom_narrow')),
  (tests.uid('a_inviter'), tests.cid('Alfa'), tests.role_id('Alfa', 'custom_inviter'));

create function pg_temp.new_role(perms text) returns text language sql
  as $$ select format($f$insert into roles (company_id, key, name, permissions) values (%L, 'custom_x1', 'Nuevo', %L)$f$,
                      tests.cid('Alfa'), perms) $$;
create function pg_temp.grant_to(role_key text, perms text) returns text language sql
  as $$ select format($f$update roles set permissions = permissions || %L::jsonb where id = %L$f$,
                      perms, tests.role_id('Alfa', role_key)) $$;

select is(tests.attempt(actor, stmt), expected, label)
from (values
  -- no escalation
  ('a_admin', pg_temp.grant_to('member', '{"company.danger": true}'), '42501', 'an administrator gives no role the danger zone'),
  ('a_admin', pg_temp.grant_to('custom_lead', '{"company.danger": true}'), '42501', 'not even a custom role'),
  ('a_admin', pg_temp.new_role('{"company.danger": true}'), '42501', 'nor creates a role with it'),
  ('a_admin', pg_temp.grant_to('admin', '{"tasks.view": true}'), '42501', 'nor edits their own role, ranked as theirs'),
  ('a_lead', pg_temp.grant_to('custom_lead', '{"members.invite": true}'), '42501',
   'a rank-30 holder of roles.manage does not widen its own rank-30 role'),
  ('a_lead', pg_temp.new_role('{}'), '42501', 'nor creates a role, which would rank as theirs'),
  ('a_lead', format('delete from roles where id = %L', tests.role_id('Alfa', 'custom_danger')), '42501',
   'nor deletes a role of its rank'),
  ('a_admin', pg_temp.new_role('{"tasks.view": true, "scope.tasks": "own"}'), 'ok 1', 'an administrator creates a role with what they hold'),
  ('a_admin', $$update roles set name = 'Peligrosa' where key = 'custom_danger'$$, 'ok 1',
   'and edits a role below them that holds more than they do, granting nothing new'),
  ('a_admin', format('delete from roles where id = %L', tests.role_id('Alfa', 'custom_danger')), 'ok 1',
   'and deletes a role below them'),
  ('a_admin', pg_temp.grant_to('member', '{"budget.view": true}'), 'ok 1', 'and grants a member what they hold'),
  -- scopes
  ('a_narrow', pg_temp.grant_to('custom_own', '{"scope.tasks": "all"}'), '42501', 'a narrowed scope is not given wider'),
  ('a_narrow', pg_temp.grant_to('custom_own', '{"scope.tasks": "assigned"}'), '42501', 'not even one step wider'),
  ('a_admin', pg_temp.grant_to('custom_own', '{"scope.tasks": "all"}'), 'ok 1', 'by someone who holds the wider scope it is'),
  ('a_narrow', pg_temp.grant_to('custom_lead', '{"scope.tasks": "own"}'), 'ok 1', 'a scope is passed on as held'),
  ('a_narrow', pg_temp.new_role('{"tasks.view": true}'), '42501', 'a role without a scope would see all tasks'),
  ('a_narrow', pg_temp.new_role('{"tasks.view": true, "scope.tasks": "own"}'), 'ok 1', 'with the scope held it is created'),
  -- the owner may
  ('a_owner', pg_temp.grant_to('admin', '{"company.danger": true}'), 'ok 1', 'the owner gives the danger zone'),
  ('a_owner', pg_temp.new_role('{"company.danger": true}'), 'ok 1', 'and creates a role with it'),
  ('a_owner', pg_temp.grant_to('owner', '{"tasks.view": false}'), '42501', 'the owner role stays untouchable')
) as t(actor, stmt, expected, label);

-- A created role ranks 30 whatever the request says.
select tests.act_as('a_admin');
insert into roles (company_id, key, name, rank, permissions) values (tests.cid('Alfa'), 'custom_hi', 'Alto', 90, '{}');
select tests.act_as_superuser();
select is((select rank from roles where key = 'custom_hi'), 30, 'a role created with rank 90 is stored with rank 30');

-- Reactivation through an invitation: a_gone (member, 50) is revoked.
select is(tests.attempt(actor, format('select private.invite_apply(%L, %L, %L)', tests.cid('Alfa'), tests.uid('a_gone'),
                                      tests.role_id('Alfa', 'client'))), expected, label)
from (values
  ('a_inviter', '42501', 'inviting a revoked member back needs members.remove'),
  ('a_lead', '42501', 'and a rank not below the member''s')
) as t(actor, expected, label);
update roles set permissions = permissions || '{"members.invite": true}' where key = 'custom_lead';
select is(tests.attempt('a_lead', format('select private.invite_apply(%L, %L, %L)', tests.cid('Alfa'), tests.uid('a_gone'),
                                         tests.role_id('Alfa', 'client'))), '42501',
  'a rank-30 holder of members.remove and members.invite does not bring back a rank-50 member');
select is(tests.attempt('a_inviter', format('select private.check_reactivation_by_email(%L, %L)', tests.cid('Alfa'),
                                            'A_GONE@example.test')), '42501',
  'the invite function''s early check refuses the same, by address');
select is(tests.attempt('a_inviter', format('select private.check_reactivation_by_email(%L, %L)', tests.cid('Alfa'),
                                            'nuevo@example.test')), 'ok 1', 'and lets a new address through');
select is(tests.attempt('a_admin', format('select private.invite_apply(%L, %L, %L)', tests.cid('Alfa'), tests.uid('a_gone'),
                                          tests.role_id('Alfa', 'client'))), 'ok 1', 'an administrator brings them back');
select tests.act_as('a_admin');
select is(private.invite_apply(tests.cid('Alfa'), tests.uid('a_gone'), tests.role_id('Alfa', 'client')), 'reactivated',
  'as a reactivation');
select tests.act_as_superuser();
select is((select is_active from memberships where user_id = tests.uid('a_gone')), true, 'and the member is active again');

select * from finish();
rollback;
