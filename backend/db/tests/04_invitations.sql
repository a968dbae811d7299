-- Joining a workspace: only against a pending invitation for the caller, with the invitation's
-- role; the invitation is then accepted. Invitations are read by their invitee and by members
-- who may invite.
begin;
select plan(14);
select tests.seed();
select tests.new_user('invitee');
select tests.new_user('lead_invitee');

insert into invitations (company_id, user_id, role_id, invited_by)
values (tests.cid('Alfa'), tests.uid('invitee'), null, tests.uid('a_admin')),
       (tests.cid('Alfa'), tests.uid('lead_invitee'), tests.role_id('Alfa', 'custom_lead'), tests.uid('a_admin'));

select is(tests.attempt('invitee', $$insert into memberships (user_id, company_id, role, role_id)
                                     values (auth.uid(), tests.cid('Beta'), 'member', null)$$),
  '42501', 'no membership of a workspace the user was not invited to');
select is(tests.attempt('invitee', $$insert into memberships (user_id, company_id, role, role_id)
                                     values (tests.uid('outsider'), tests.cid('Alfa'), 'member', null)$$),
  '42501', 'an invitation does not let its user add someone else');

select tests.act_as('invitee');
select lives_ok($$insert into memberships (user_id, company_id, role, role_id)
                  values (auth.uid(), tests.cid('Alfa'), 'member', tests.role_id('Alfa', 'admin'))$$,
  'the invitee joins, even naming another role');
select results_eq($$select role, role_id, is_active from memberships where user_id = auth.uid()$$,
  $$values ('member'::text, tests.role_id('Alfa', 'member'), true)$$,
  'the membership gets the invitation''s role (the member role by default), active');
select isnt((select accepted_at from invitations where user_id = auth.uid()), null, 'the invitation is accepted');
select throws_ok($$insert into memberships (user_id, company_id, role) values (auth.uid(), tests.cid('Alfa'), 'member')$$,
  '42501', null, 'an accepted invitation lets nobody join twice');
select tests.act_as('lead_invitee');
insert into memberships (user_id, company_id, role, role_id) values (auth.uid(), tests.cid('Alfa'), 'member', null);
select is((select role_id from memberships where user_id = auth.uid()), tests.role_id('Alfa', 'custom_lead'),
  'an invitation with a role gives that role');
select tests.act_as_superuser();

-- An invitation to the owner role is never honoured.
select tests.new_user('pretender');
insert into invitations (company_id, user_id, role_id) values (tests.cid('Alfa'), tests.uid('pretender'), tests.role_id('Alfa', 'owner'));
select is(tests.attempt('pretender', $$insert into memberships (user_id, company_id, role) values (auth.uid(), tests.cid('Alfa'), 'member')$$),
  '42501', 'nobody joins as owner');

-- Reading and writing invitations
select is(tests.attempt(actor, 'select * from invitations'), expected, label)
from (values
  ('pretender', 'ok 1', 'the invitee reads their own invitation'),
  ('a_admin', 'ok 3', 'a member who may invite reads the workspace''s invitations'),
  ('a_member', 'ok 0', 'a member who may not invite reads none'),
  ('b_owner', 'ok 0', 'Beta''s owner reads none of Alfa''s')
) as t(actor, expected, label);
select is(tests.attempt('a_owner', format($$insert into invitations (company_id, user_id) values (tests.cid('Alfa'), %L)$$, tests.uid('outsider'))),
  '42501', 'invitations are written by the invitation service only');
select is(tests.attempt('pretender', $$update invitations set role_id = null where user_id = auth.uid()$$),
  '42501', 'an invitee does not rewrite their invitation');

select * from finish();
rollback;
