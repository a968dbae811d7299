-- A team comment's shown name is the author's profile name (else "Equipo"), whatever was sent;
-- a client comment keeps the name it was sent with.
begin;
select plan(6);
select tests.seed();

insert into boards (company_id, name, owner_id) values (tests.cid('Alfa'), 'Hilo', tests.uid('a_admin'));
insert into board_columns (company_id, board_id, name, position)
  select tests.cid('Alfa'), id, 'Uno', 0 from boards where name = 'Hilo';
insert into tasks (company_id, board_id, column_id, title, position, created_by)
  select tests.cid('Alfa'), c.board_id, c.id, 'Con hilo', 1, tests.uid('a_member')
  from board_columns c join boards b on b.id = c.board_id where b.name = 'Hilo';
create temp table t as select id, company_id from tasks where title = 'Con hilo';
grant select on t to public;

create function pg_temp.post(kind text, author uuid, name text) returns text language sql as $$
  select format('insert into task_comments (company_id, task_id, author_kind, author_id, author_name, body)
                 select company_id, id, %L, %L, %L, ''<p>x</p>'' from t', kind, author, name)
$$;

select is(tests.attempt('a_member', pg_temp.post('team', tests.uid('a_member'), 'A Admin')), 'ok 1',
          'a member posts a team comment');
select is(tests.attempt('a_member', pg_temp.post('team', tests.uid('a_admin'), 'A Admin')), '42501',
          'but not as another member');

select tests.act_as('a_member');
select lives_ok(pg_temp.post('team', tests.uid('a_member'), 'A Admin'), 'a comment sent under a colleague''s name');
select lives_ok(pg_temp.post('client', null, 'Laura (cliente)'), 'a comment for the client');
select tests.act_as_superuser();
select is((select array_agg(author_name order by author_kind desc) from task_comments c join t on t.id = c.task_id),
          array['A Member', 'Laura (cliente)'],
          'shows the author''s own profile name; the client''s name stays as sent');

update profiles set full_name = '  ' where id = tests.uid('a_member');
update task_comments set author_name = 'Otro' where author_kind = 'team';
select is((select author_name from task_comments where author_kind = 'team'), 'Equipo',
          'without a profile name it is "Equipo", and an edit cannot change it');

select * from finish();
rollback;
