-- delete_project: who may call it, and that a project goes with its phases, its own board and
-- everything on it and its files (queued for removal), while boards and tasks that only referred
-- to it stay.
begin;
select plan(13);
select tests.seed();

create function pg_temp.project(n text) returns uuid language sql as $$ select id from public.projects where name = n $$;
create function pg_temp.board(n text) returns uuid
  language sql as $$ select id from public.boards where name = n and not is_project_board $$;
create function pg_temp.own_board(n text) returns uuid
  language sql as $$ select id from public.boards where project_id = pg_temp.project(n) and is_project_board $$;

insert into projects (company_id, name, created_by) values
  (tests.cid('Alfa'), 'Campaña', tests.uid('a_owner')), (tests.cid('Alfa'), 'Otra', tests.uid('a_owner')),
  (tests.cid('Beta'), 'Lanzamiento', tests.uid('b_owner'));
insert into project_phases (company_id, project_id, title, icon, color)
select company_id, id, 'Kickoff', 'kickoff', '#2563eb' from projects;
-- A custom board linked to the project, with a task of the project.
insert into boards (company_id, name, owner_id, project_id)
values (tests.cid('Alfa'), 'Ideas', tests.uid('a_admin'), pg_temp.project('Campaña'));
insert into board_columns (company_id, board_id, name) values (tests.cid('Alfa'), pg_temp.board('Ideas'), 'Uno');
insert into tasks (company_id, board_id, column_id, project_id, title)
select c.company_id, c.board_id, c.id, pg_temp.project('Campaña'), 'Idea suelta' from board_columns c
where c.board_id = pg_temp.board('Ideas');
-- Tasks with children on the project's own board.
insert into tasks (company_id, board_id, column_id, project_id, title)
select c.company_id, c.board_id, c.id, pg_temp.project('Campaña'), 'Tarea ' || c.name
from board_columns c where c.board_id = pg_temp.own_board('Campaña');
insert into subtasks (company_id, task_id, title)
select company_id, id, 'Sub' from tasks where board_id = pg_temp.own_board('Campaña');
insert into task_assignees (company_id, task_id, user_id)
select company_id, id, tests.uid('a_member') from tasks where board_id = pg_temp.own_board('Campaña');
insert into task_comments (company_id, task_id, author_kind, author_id, author_name, body)
select company_id, id, 'team', tests.uid('a_member'), 'Ana', 'Hola' from tasks where board_id = pg_temp.own_board('Campaña');
-- Files: the project's (one in the trash), one of a task on its board, one of the other project.
insert into files (company_id, project_id, task_id, r2_key, public_url, deleted_at)
values (tests.cid('Alfa'), pg_temp.project('Campaña'), null, tests.cid('Alfa') || '/projects/a.webp', 'https://x/a', null),
       (tests.cid('Alfa'), pg_temp.project('Campaña'), null, tests.cid('Alfa') || '/projects/b.pdf', 'https://x/b', now()),
       (tests.cid('Alfa'), null, (select id from tasks where board_id = pg_temp.own_board('Campaña') limit 1),
        tests.cid('Alfa') || '/tasks/c.png', 'https://x/c', null),
       (tests.cid('Alfa'), pg_temp.project('Otra'), null, tests.cid('Alfa') || '/projects/d.png', 'https://x/d', null);

select is(tests.attempt(actor, format('select delete_project(%L)', project)), expected, label)
from (values
  ('a_member', pg_temp.project('Campaña'), '42501', 'a member deletes no project'),
  ('a_client', pg_temp.project('Campaña'), '42501', 'nor does a client'),
  ('b_owner', pg_temp.project('Campaña'), 'P0002', 'a project of another workspace does not exist for its caller'),
  ('a_gone', pg_temp.project('Campaña'), 'P0002', 'nor for a revoked member'),
  ('a_admin', gen_random_uuid(), 'P0002', 'an unknown project is reported'),
  ('anon', pg_temp.project('Campaña'), '42501', 'anonymous callers cannot call it'),
  ('a_admin', pg_temp.project('Campaña'), 'ok 1', 'a manager deletes a project')
) as t(actor, project, expected, label);

update roles set permissions = permissions || '{"projects.delete": true}' where key = 'custom_lead';
select is(tests.attempt('a_lead', format('select delete_project(%L)', pg_temp.project('Otra'))), 'ok 1',
  'so does a member whose role grants projects.delete');

select tests.act_as('a_admin');
select lives_ok(format('select delete_project(%L)', pg_temp.project('Campaña')), 'the deletion');
select tests.act_as_superuser();

select is((select count(*)::int from projects where name = 'Campaña')
          + (select count(*)::int from project_phases where company_id = tests.cid('Alfa') and project_id not in (select id from projects))
          + (select count(*)::int from boards where name = 'Campaña')
          + (select count(*)::int from board_columns where board_id not in (select id from boards))
          + (select count(*)::int from tasks where title like 'Tarea %')
          + (select count(*)::int from subtasks) + (select count(*)::int from task_assignees)
          + (select count(*)::int from task_comments), 0,
  'the project goes with its phases, its own board, its columns, tasks and their children');
select results_eq($$select r2_key from private.object_removals order by r2_key$$,
  format($$values (%L), (%L), (%L)$$, tests.cid('Alfa') || '/projects/a.webp', tests.cid('Alfa') || '/projects/b.pdf',
         tests.cid('Alfa') || '/tasks/c.png'),
  'its files, live and trashed, and those of its tasks are queued for removal');
select is((select string_agg(r2_key, ',') from files), tests.cid('Alfa') || '/projects/d.png',
  'their rows are gone; another project''s file stays');
select results_eq($$select b.name, b.project_id, t.title, t.project_id from boards b join tasks t on t.board_id = b.id
                    where b.name = 'Ideas'$$,
  $$values ('Ideas', null::uuid, 'Idea suelta', null::uuid)$$,
  'a custom board that referred to the project stays, unlinked, with its tasks');

select * from finish();
rollback;
