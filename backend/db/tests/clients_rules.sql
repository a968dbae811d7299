-- Clients: members read their workspace's clients, managers write them, the creator is the
-- caller, and workspace A never reads or writes B.
begin;
select plan(12);
select tests.seed();

insert into clients (company_id, name) values (tests.cid('Alfa'), 'Acme'), (tests.cid('Beta'), 'Río');

select is(tests.value_as('a_member', 'select string_agg(name, '','') from clients'), 'Acme', 'a member reads only their workspace''s clients');
select is(tests.value_as('b_member', 'select string_agg(name, '','') from clients'), 'Río', 'and so does the other workspace');
select is(tests.value_as('outsider', 'select count(*) from clients'), '0', 'someone without a workspace reads none');
select is(tests.value_as('a_gone', 'select count(*) from clients'), '0', 'a revoked member reads none');

select is(tests.attempt(actor, stmt), expected, label)
from (values
  ('a_owner', format($$insert into clients (company_id, name) values (%L, 'Nuevo')$$, tests.cid('Alfa')), 'ok 1', 'the owner creates a client'),
  ('a_admin', $$update clients set notes = 'x' where name = 'Acme'$$, 'ok 1', 'an admin edits a client'),
  ('a_admin', $$delete from clients where name = 'Acme'$$, 'ok 1', 'an admin deletes a client'),
  ('a_member', format($$insert into clients (company_id, name) values (%L, 'Nuevo')$$, tests.cid('Alfa')), '42501', 'a member cannot create a client'),
  ('a_member', $$update clients set notes = 'x' where name = 'Acme'$$, 'ok 0', 'a member changes no client'),
  ('a_member', $$delete from clients where name = 'Acme'$$, 'ok 0', 'a member deletes no client'),
  ('b_owner', format($$insert into clients (company_id, name) values (%L, 'Intruso')$$, tests.cid('Alfa')), '42501', 'another workspace''s owner cannot write here')
) w(actor, stmt, expected, label);

select tests.act_as('a_admin');
insert into clients (company_id, name, created_by) values (tests.cid('Alfa'), 'Propio', tests.uid('a_owner'));
select tests.act_as_superuser();
select is((select created_by from clients where name = 'Propio'), tests.uid('a_admin'), 'the creator is always the caller');

select * from finish();
rollback;
