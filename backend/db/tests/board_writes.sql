-- create_board, restore_task, reorder_columns and renumber_cards: who may call them and what
-- they change; and the approval a card loses when it leaves the approved column.
begin;
select plan(30);
select tests.seed();

create function pg_temp.board(n text) returns uuid language sql as $$ select id from public.boards where name = n $$;
create function pg_temp.inbox(h text) returns uuid language sql
  as $$ select id from public.boards where kind = 'inbox' and owner_id = tests.uid(h) $$;
create function pg_temp.col(n text) returns uuid language sql as $$ select id from public.board_columns where name = n $$;
create function pg_temp.task(n text) returns uuid language sql as $$ select id from public.tasks where title = n $$;

insert into boards (company_id, name, owner_id) values (tests.cid('Alfa'), 'Ideas', tests.uid('a_admin'));
insert into board_columns (company_id, board_id, name, position, client_role)
select tests.cid('Alfa'), pg_temp.board('Ideas'), n, p, r
from (values ('Uno', 0, null), ('Revisión', 1, 'review'), ('Visto bueno', 2, 'approved')) t(n, p, r);
insert into tasks (company_id, board_id, column_id, title, position, created_by) values
  (tests.cid('Alfa'), pg_temp.board('Ideas'), pg_temp.col('Uno'), 'A', 1, tests.uid('a_member')),
  (tests.cid('Alfa'), pg_temp.board('Ideas'), pg_temp.col('Uno'), 'B', 1, tests.uid('a_member')),
  (tests.cid('Alfa'), pg_temp.board('Ideas'), pg_temp.col('Visto bueno'), 'Visto', 1, tests.uid('a_member'));
update tasks set client_approved = true where title = 'Visto';

-- create_board ----------------------------------------------------------------------------------

create temp table asked as select
  jsonb_build_object('company_id', tests.cid('Alfa'), 'name', 'Nuevo', 'bg', 'bosque') as fields,
  jsonb_build_array(jsonb_build_object('name', 'Pendientes', 'color', '#94a3b8'),
                    jsonb_build_object('name', 'Listo', 'color', '#16a34a', 'client_role', 'approved')) as columns,
  jsonb_build_array(jsonb_build_object('name', 'Mala', 'color', 'rojo')) as bad_columns;
grant select on asked to public;

select is(tests.attempt(actor, format('select create_board(fields, %s) from asked', cols)), expected, label)
from (values
  ('a_member', 'columns', '42501', 'a member creates no board'),
  ('b_owner', 'columns', 'P0002', 'nor does the owner of another workspace'),
  ('anon', 'columns', '42501', 'anonymous callers cannot call it'),
  ('a_admin', 'bad_columns', '23514', 'a refused column fails the call')
) as t(actor, cols, expected, label);
select is((select count(*)::int from boards where name = 'Nuevo'), 0, 'and leaves no board behind');

select tests.act_as('a_admin');
select isnt(create_board(fields, columns), null, 'an administrator creates a board with its columns') from asked;
select tests.act_as_superuser();
select is((select array_agg(c.name || ':' || c.position || ':' || coalesce(c.client_role, '-') order by c.position)
           from board_columns c where c.board_id = pg_temp.board('Nuevo')),
          array['Pendientes:0:-', 'Listo:1:approved'], 'the columns are made in order, with their roles');
select is((select kind || ':' || bg || ':' || (owner_id = tests.uid('a_admin')) from boards where name = 'Nuevo'),
          'custom:bosque:true', 'as a custom board of the caller');

-- restore_task ----------------------------------------------------------------------------------

insert into subtasks (company_id, task_id, title, position) values (tests.cid('Alfa'), pg_temp.task('A'), 'Sub', 1);
insert into task_assignees (company_id, task_id, user_id) values (tests.cid('Alfa'), pg_temp.task('A'), tests.uid('a_lead'));
create temp table gone as
  select to_jsonb(t) as task, (select jsonb_agg(to_jsonb(s)) from subtasks s where s.task_id = t.id) as subtasks,
         array[tests.uid('a_lead'), tests.uid('outsider')] as assignees, t.created_at
  from tasks t where t.title = 'A';
grant select on gone to public;
delete from tasks where title = 'A';
-- The same task on another member's inbox.
create temp table elsewhere as select task || jsonb_build_object('board_id', pg_temp.inbox('a_admin')) as task from gone;
grant select on elsewhere to public;

select is(tests.attempt(actor, stmt), expected, label)
from (values
  ('b_owner', 'select restore_task(task, subtasks, assignees) from gone', 'P0002',
   'the owner of another workspace restores nothing'),
  ('a_member', 'select restore_task(task, ''[]'', ''{}'') from elsewhere', 'P0002',
   'nor does a member onto another member''s inbox'),
  ('anon', 'select restore_task(task, subtasks, assignees) from gone', '42501', 'anonymous callers cannot call it'),
  ('a_member', 'select restore_task(task, ''{}'', ''{}'') from gone', '22023', 'the subtasks must be a list')
) as t(actor, stmt, expected, label);
select is((select count(*)::int from tasks where title = 'A'), 0, 'a refused restore leaves no task');

select tests.act_as('a_admin');
select lives_ok('select restore_task(task, subtasks, assignees) from gone', 'a member restores a deleted task');
select tests.act_as_superuser();
select is((select created_by from tasks where title = 'A'), tests.uid('a_member'), 'with its creator, not the caller');
select is((select t.created_at from tasks t where title = 'A'), (select created_at from gone), 'and its creation time');
select is((select array_agg(title) from subtasks where task_id = pg_temp.task('A')), array['Sub'], 'its subtasks come back');
select is((select array_agg(user_id) from task_assignees where task_id = pg_temp.task('A')), array[tests.uid('a_lead')],
  'and its assignees, workspace members only');

-- Whoever could have deleted a card may restore it, and nobody else: the procedure and the row
-- rule for deletes agree for every kind of caller, on a shared board and on inboxes.
create function pg_temp.restore_vs_delete() returns setof text language plpgsql as $$
declare
  b record;
  actor text;
  tid uuid;
  del text;
  res text;
begin
  for b in select bd.id as board, (select c.id from board_columns c where c.board_id = bd.id order by position limit 1) as col
           from boards bd where bd.id in (pg_temp.board('Ideas'), pg_temp.inbox('a_admin'), pg_temp.inbox('a_member'))
  loop
    foreach actor in array array['a_owner', 'a_admin', 'a_member', 'a_client', 'a_lead', 'a_gone', 'b_owner', 'outsider'] loop
      perform tests.act_as_superuser();
      tid := gen_random_uuid();
      insert into tasks (id, company_id, board_id, column_id, title, created_by)
      values (tid, tests.cid('Alfa'), b.board, b.col, 'Vaivén', tests.uid('a_member'));
      del := tests.attempt(actor, format('delete from tasks where id = %L', tid));
      perform tests.act_as_superuser();
      create temp table if not exists vanished (task jsonb);
      grant select on vanished to public;
      truncate vanished;
      insert into vanished select to_jsonb(t) from tasks t where t.id = tid;
      delete from tasks t where t.id = tid;
      res := tests.attempt(actor, 'select restore_task(task, ''[]'', ''{}'') from vanished');
      perform tests.act_as_superuser();
      if (del = 'ok 1') <> (res like 'ok%') then
        return next format('%s on %s: delete %s, restore %s', actor, b.board, del, res);
      end if;
    end loop;
  end loop;
end
$$;
select is((select array_agg(m) from pg_temp.restore_vs_delete() m), null,
  'a deleted card may be restored exactly by those who could delete it');

-- reorder_columns -------------------------------------------------------------------------------

create temp table orders as select
  (select array_agg(id order by position desc) from board_columns where board_id = pg_temp.board('Ideas')) as reversed,
  (select array_agg(id order by position desc) from board_columns where board_id = pg_temp.board('Ideas') and position > 0) as partial;
grant select on orders to public;

select is(tests.attempt(actor, format('select reorder_columns(%L, %s) from orders', board, ids)), expected, label)
from (values
  ('b_member', pg_temp.board('Ideas'), 'reversed', 'P0002', 'a member of another workspace reorders nothing'),
  ('a_member', pg_temp.inbox('a_admin'), 'reversed', 'P0002', 'nor a member another member''s inbox'),
  ('a_member', pg_temp.board('Ideas'), 'partial', '40001', 'a list that is not the board''s columns is refused'),
  ('anon', pg_temp.board('Ideas'), 'reversed', '42501', 'anonymous callers cannot call it')
) as t(actor, board, ids, expected, label);

select tests.act_as('a_member');
select lives_ok(format('select reorder_columns(%L, reversed) from orders', pg_temp.board('Ideas')),
  'a member reorders the columns of a board they see');
select tests.act_as_superuser();
select is((select array_agg(name order by position) from board_columns where board_id = pg_temp.board('Ideas')),
  array['Visto bueno', 'Revisión', 'Uno'], 'in the given order');

-- renumber_cards ----------------------------------------------------------------------------------

select is(tests.attempt('b_owner', format('select renumber_cards(%L, array[%L, %L]::uuid[])',
  pg_temp.col('Uno'), pg_temp.task('B'), pg_temp.task('A'))), '42501', 'another workspace renumbers no card');
select tests.act_as('a_member');
select lives_ok(format('select renumber_cards(%L, array[%L, %L]::uuid[])',
  pg_temp.col('Uno'), pg_temp.task('B'), pg_temp.task('A')), 'a member renumbers a column');
select tests.act_as_superuser();
select is((select array_agg(title || ':' || position order by position) from tasks where column_id = pg_temp.col('Uno')),
  array['B:1', 'A:2'], 'its cards get distinct positions in the given order');

-- The approval ------------------------------------------------------------------------------------

update tasks set column_id = pg_temp.col('Visto bueno') where title = 'B';
update tasks set client_approved = true where title = 'B';
select tests.act_as('a_member');
update tasks set column_id = pg_temp.col('Revisión') where title = 'Visto';
update tasks set position = 5 where title = 'B';
select tests.act_as_superuser();
select is((select client_approved::text || ':' || coalesce(client_approved_at::text, '-') from tasks where title = 'Visto'),
  'false:-', 'a card that leaves the approved column loses its approval');
select is((select client_approved from tasks where title = 'B'), true, 'one that moves inside it keeps it');

select * from finish();
rollback;
