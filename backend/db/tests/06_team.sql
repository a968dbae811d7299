-- get_team_members_with_emails: every membership of the workspace with e-mail, last sign-in
-- and role, only for the workspace's active members who hold members.view.
begin;
select plan(7);
select tests.seed();

select tests.act_as('a_member');
select results_eq(
  $$select email, is_active, last_sign_in_at is null, role_key, role_name, role_rank
    from get_team_members_with_emails(tests.cid('Alfa')) order by email$$,
  $$values ('a_admin@example.test'::text, true, false, 'admin'::text, 'Administrador'::text, 80),
           ('a_client@example.test', true, true, 'client', 'Cliente', 10),
           ('a_gone@example.test', false, false, 'member', 'Miembro', 50),
           ('a_lead@example.test', true, false, 'custom_lead', 'Coordinación', 30),
           ('a_member@example.test', true, false, 'member', 'Miembro', 50),
           ('a_owner@example.test', true, false, 'owner', 'Propietario', 100)$$,
  'an active member gets the whole team with e-mails, states and roles');
select results_eq(
  $$select user_id, full_name, role_color, role_icon from get_team_members_with_emails(tests.cid('Alfa'))
    where email = 'a_owner@example.test'$$,
  $$values (tests.uid('a_owner'), 'A Owner'::text, '#0F766E'::text, 'crown'::text)$$,
  'with the profile and the role''s look');
select tests.act_as_superuser();

delete from roles where id = tests.role_id('Alfa', 'custom_lead');
select tests.act_as('a_member');
select is((select role_key from get_team_members_with_emails(tests.cid('Alfa')) where email = 'a_lead@example.test'), null,
  'a member without a role has no role fields');
select tests.act_as_superuser();

select is(tests.attempt(actor, $$select * from get_team_members_with_emails(tests.cid('Alfa'))$$), expected, label)
from (values
  ('a_gone', '42501', 'a revoked member gets nothing'),
  ('b_owner', '42501', 'Beta''s owner gets nothing of Alfa'),
  ('outsider', '42501', 'a user without a workspace gets nothing'),
  ('anon', '42501', 'an anonymous caller may not call it')
) as t(actor, expected, label);

select * from finish();
rollback;
