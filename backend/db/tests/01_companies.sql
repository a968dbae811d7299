-- Workspaces: creation makes the caller owner with the system roles; reading, renaming and
-- deleting follow the workspace's roles; one workspace never reaches another.
begin;
select plan(26);
select tests.seed();

-- Creation ---------------------------------------------------------------------------------
select tests.act_as('outsider');
select lives_ok(
  $$insert into companies (id, name, created_by) values ('6f1d1c1e-0000-4000-8000-000000000001', 'Gamma', tests.uid('b_owner'))$$,
  'a user creates a workspace with an id of their own, naming someone else as creator');
select is((select created_by from companies where name = 'Gamma'), tests.uid('outsider'),
  'the creator is the caller, whatever created_by said');
select results_eq(
  $$select role, is_active, (select key from roles r where r.id = m.role_id) from memberships m
    where company_id = tests.cid('Gamma')$$,
  $$values ('owner'::text, true, 'owner'::text)$$,
  'the creator is the only member, an active owner with the owner role');
select results_eq(
  $$select key, rank, is_system from roles where company_id = tests.cid('Gamma') order by rank desc$$,
  $$values ('owner'::text, 100, true), ('admin', 80, true), ('member', 50, true), ('client', 10, true)$$,
  'the workspace comes with its system roles');
select is(
  (select count(*)::int from roles r, jsonb_each(r.permissions) p
   where r.company_id = tests.cid('Gamma') and r.key = 'owner' and p.value = 'true'),
  (select count(*)::int from permission_catalogue where kind = 'capability'),
  'the owner role holds every capability of the catalogue');
select ok(
  not (select permissions ? 'company.danger' from roles where company_id = tests.cid('Gamma') and key = 'admin')
  and (select permissions -> 'roles.manage' = 'true' from roles where company_id = tests.cid('Gamma') and key = 'admin'),
  'administrators manage roles but have no danger zone');
select lives_ok($$insert into companies (name, created_by) values ('Delta', auth.uid()) returning id$$,
  'an insert returns the new workspace to its creator');
select tests.act_as_superuser();

select is(tests.attempt('anon', $$insert into companies (name) values ('Anon')$$), '42501',
  'an anonymous caller creates no workspace');
select is(tests.attempt('a_member', $$insert into memberships (user_id, company_id, role) values (auth.uid(), tests.cid('Gamma'), 'owner')$$),
  '42501', 'nobody makes themselves a member of a workspace they were not invited to');

-- Reading ----------------------------------------------------------------------------------
select tests.act_as('a_client');
select results_eq($$select name from companies$$, $$values ('Alfa'::text)$$,
  'a member reads their own workspace only');
select tests.act_as('b_owner');
select results_eq($$select name from companies$$, $$values ('Beta'::text)$$,
  'the owner of Beta never reads Alfa');
select tests.act_as('a_gone');
select is_empty($$select * from companies$$, 'a member whose access was revoked reads no workspace');
select tests.act_as_superuser();

-- Renaming needs company.profile.edit -----------------------------------------------------
select is(tests.attempt('a_owner', $$update companies set name = 'Alfa 2' where id = tests.cid('Alfa')$$), 'ok 1', 'the owner renames');
select is(tests.attempt('a_admin', $$update companies set name = 'Alfa 2', logo_url = 'https://x.test/l.webp' where id = tests.cid('Alfa')$$),
  'ok 1', 'an administrator renames and changes the logo');
select is(tests.attempt('a_member', $$update companies set name = 'Alfa 2' where id = tests.cid('Alfa')$$), '42501', 'a member does not rename');
select is(tests.attempt('a_gone', $$update companies set name = 'Alfa 2' where id = tests.cid('Alfa')$$), 'ok 0', 'a revoked member touches nothing');
select is(tests.attempt('b_owner', $$update companies set name = 'Alfa 2' where id = tests.cid('Alfa')$$), 'ok 0', 'Beta''s owner touches nothing of Alfa');
select is(tests.attempt('a_owner', $$update companies set created_by = tests.uid('a_admin') where id = tests.cid('Alfa')$$),
  '42501', 'the creator is never rewritten');

-- Deleting needs the owner or company.danger ----------------------------------------------
select is(tests.attempt('a_admin', $$delete from companies where id = tests.cid('Alfa')$$), '42501', 'an administrator does not delete the workspace');
select is(tests.attempt('a_member', $$delete from companies where id = tests.cid('Alfa')$$), '42501', 'a member does not delete the workspace');
select is(tests.attempt('b_owner', $$delete from companies where id = tests.cid('Alfa')$$), 'ok 0', 'Beta''s owner does not delete Alfa');
update roles set permissions = permissions || '{"company.danger": true}' where id = tests.role_id('Alfa', 'custom_lead');
select is(tests.attempt('a_lead', $$delete from companies where id = tests.cid('Alfa')$$), 'ok 1', 'a role with the danger zone deletes the workspace');

select is((select count(*)::int from private.folder_removals), 0, 'refused deletions queue no stored objects');
select tests.cid('Alfa') as alfa \gset

select tests.act_as('a_owner');
select lives_ok($$delete from companies where id = tests.cid('Alfa')$$, 'the owner deletes the workspace');
select tests.act_as_superuser();
select results_eq($$select folder from private.folder_removals$$, format($$values (%L)$$, :'alfa'),
  'its folder of stored objects is queued for removal');
select is((select count(*)::int from roles where company_id not in (select id from companies))
        + (select count(*)::int from memberships where company_id not in (select id from companies)), 0,
  'its roles and memberships go with it');

select * from finish();
rollback;
