-- Memberships: who reads them, the rank rule for role changes and for revoking or restoring
-- access, and memberships.role following the role.
begin;
select plan(33);
select tests.seed();

-- Reading
select tests.act_as('a_client');
select is((select count(*)::int from memberships), 6, 'an active member reads the whole team, revoked members included');
select tests.act_as('a_gone');
select results_eq($$select user_id, is_active from memberships$$, $$values (tests.uid('a_gone'), false)$$,
  'a revoked member reads only their own membership');
select tests.act_as('b_owner');
select is((select count(*)::int from memberships where company_id = tests.cid('Alfa')), 0, 'Beta''s owner reads none of Alfa''s memberships');
select tests.act_as_superuser();

-- Changing roles: members.role.assign and the rank rule
create temp table role_change (actor text, target text, new_role text, expected text, label text);
insert into role_change values
  ('a_admin', 'a_member', 'client', 'ok 1', 'an administrator gives a member the client role'),
  ('a_admin', 'a_member', 'admin', 'ok 1', 'an administrator assigns a role of their own rank'),
  ('a_owner', 'a_admin', 'member', 'ok 1', 'the owner changes an administrator'),
  ('a_member', 'a_client', 'member', '42501', 'without members.role.assign no role changes'),
  ('a_admin', 'a_owner', 'member', '42501', 'the owner''s role never changes'),
  ('a_owner', 'a_owner', 'admin', '42501', 'not even by the owner'),
  ('a_admin', 'a_member', 'owner', '42501', 'the owner role is never assigned'),
  ('a_owner', 'a_member', 'owner', '42501', 'not even by the owner, who holds it'),
  ('a_lead', 'a_client', 'custom_lead', 'ok 1', 'a rank-30 role with the capability moves a rank-10 member to rank 30'),
  ('a_lead', 'a_member', 'client', '42501', 'but not a member whose role outranks theirs'),
  ('a_lead', 'a_client', 'member', '42501', 'nor assigns a role above their own rank'),
  ('a_admin', 'a_gone', 'client', '42501', 'an inactive member''s role is not changed'),
  ('b_owner', 'a_member', 'client', 'ok 0', 'Beta''s owner changes nobody in Alfa');
select is(tests.attempt(actor, format('update memberships set role_id = %L where company_id = %L and user_id = %L',
                                      tests.role_id('Alfa', new_role), tests.cid('Alfa'), tests.uid(target))),
          expected, label)
from role_change;

select is(tests.attempt('a_admin', format('update memberships set role_id = %L where user_id = %L',
                                          tests.role_id('Beta', 'member'), tests.uid('a_member'))),
  '42501', 'a role of another workspace is not assigned');
select is(tests.attempt('a_admin', format('update memberships set role_id = null where user_id = %L', tests.uid('a_member'))),
  '42501', 'a member is not left without a role on purpose');
select is(tests.attempt('a_owner', format($$update memberships set role = 'admin' where user_id = %L$$, tests.uid('a_member'))),
  '42501', 'the role key is not written directly');
select is(tests.attempt('a_owner', format('delete from memberships where user_id = %L', tests.uid('a_member'))),
  '42501', 'memberships are revoked, not deleted');

-- Revoking and restoring access: members.remove and the rank rule
select is(tests.attempt(actor, format('update memberships set is_active = %L where company_id = %L and user_id = %L',
                                      active, tests.cid('Alfa'), tests.uid(target))),
          expected, label)
from (values
  ('a_admin', 'a_member', false, 'ok 1', 'an administrator revokes a member'),
  ('a_admin', 'a_gone', true, 'ok 1', 'an administrator restores a revoked member'),
  ('a_lead', 'a_client', false, 'ok 1', 'a rank-30 role with members.remove revokes a rank-10 member'),
  ('a_lead', 'a_admin', false, '42501', 'but not an administrator, who outranks them'),
  ('a_member', 'a_client', false, '42501', 'without members.remove nobody is revoked'),
  ('a_admin', 'a_owner', false, '42501', 'the owner is never revoked'),
  ('a_owner', 'a_owner', false, '42501', 'nor revokes themselves'),
  ('a_gone', 'a_gone', true, 'ok 0', 'a revoked member does not restore themselves'),
  ('b_owner', 'a_member', false, 'ok 0', 'Beta''s owner revokes nobody in Alfa')
) as t(actor, target, active, expected, label);

-- memberships.role follows the role
select tests.act_as('a_admin');
update memberships set role_id = tests.role_id('Alfa', 'admin') where user_id = tests.uid('a_member');
select is((select role from memberships where user_id = tests.uid('a_member')), 'admin', 'a system role sets the role key');
update memberships set role_id = tests.role_id('Alfa', 'custom_lead') where user_id = tests.uid('a_member');
select is((select role from memberships where user_id = tests.uid('a_member')), 'member', 'a custom role makes no manager');
update memberships set role_id = tests.role_id('Alfa', 'custom_lead') where user_id = tests.uid('a_client');
select is((select role from memberships where user_id = tests.uid('a_client')), 'client', 'a client with a custom role stays a client');
select tests.act_as_superuser();

select tests.act_as('a_admin');
update memberships set is_active = false where user_id = tests.uid('a_member');
select tests.act_as('a_member');
select ok(not is_active_member(tests.cid('Alfa')) and not has_capability(tests.cid('Alfa'), 'tasks.view'),
  'a revoked member loses membership and capabilities at once');

select * from finish();
rollback;
