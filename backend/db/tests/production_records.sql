-- Production records: value checks, references that stay inside one workspace, and what the
-- backend maintains on its own (inbox boards, project boards, project_members, deletions).
begin;
select plan(42);
select tests.seed();

create function pg_temp.board(n text) returns uuid language sql as $$ select id from public.boards where name = n $$;
create function pg_temp.inbox(h text) returns uuid language sql
  as $$ select id from public.boards where kind = 'inbox' and owner_id = tests.uid(h) $$;
create function pg_temp.col(b uuid, n text) returns uuid language sql
  as $$ select id from public.board_columns where board_id = b and name = n $$;
create function pg_temp.project(n text) returns uuid language sql as $$ select id from public.projects where name = n $$;
create function pg_temp.task(n text) returns uuid language sql as $$ select id from public.tasks where title = n $$;
create function pg_temp.members_of(p text) returns text[] language sql
  as $$ select coalesce(array_agg(u.email order by u.email), '{}') from public.project_members m
        join auth.users u on u.id = m.user_id where m.project_id = pg_temp.project(p) $$;

insert into projects (company_id, name, created_by) values
  (tests.cid('Alfa'), 'Campaña', tests.uid('a_admin')),
  (tests.cid('Beta'), 'Lanzamiento', tests.uid('b_owner'));

-- Boards the backend makes
select is((select count(*)::int from boards b join memberships m on m.company_id = b.company_id and m.user_id = b.owner_id
           where b.kind = 'inbox'),
          (select count(*)::int from memberships), 'every member has an inbox board, made when they joined');
select is((select count(*)::int from boards where kind = 'inbox' and owner_id = tests.uid('a_gone')), 1,
  'a member whose access was revoked keeps their inbox');
select results_eq(
  $$select name, color, client_role from board_columns where board_id = pg_temp.board('Campaña') order by position$$,
  $$values ('Por hacer', '#94a3b8', null), ('En progreso', '#2563eb', null), ('Por aprobar', '#d97706', 'review'),
           ('Aprobado', '#16a34a', 'approved')$$,
  'a new project gets its board with the basic columns, review and approved included');
select results_eq(
  $$select kind, project_id, owner_id, is_project_board, icon, color, bg from boards where name = 'Campaña'$$,
  $$values ('custom', pg_temp.project('Campaña'), tests.uid('a_admin'), true, 'kanban', '#2563eb', 'pizarra')$$,
  'the project board is the project''s own, owned by its creator, with the default look');
select is((select count(*)::int from board_columns where board_id = pg_temp.inbox('a_member') and client_role is null), 4,
  'an inbox has the same columns, without client roles');

-- A reactivated member who lost their inbox gets a new one; one already there is kept.
delete from boards where id = pg_temp.inbox('a_gone');
update memberships set is_active = true where user_id = tests.uid('a_gone');
select is((select count(*)::int from boards where kind = 'inbox' and owner_id = tests.uid('a_gone')), 1,
  'restoring a member makes their missing inbox');
update memberships set is_active = false where user_id = tests.uid('a_member');
update memberships set is_active = true where user_id = tests.uid('a_member');
select is((select count(*)::int from boards where kind = 'inbox' and owner_id = tests.uid('a_member')), 1,
  'and never a second one');
insert into companies (name, created_by) values ('Gamma', tests.uid('outsider'));
select is((select count(*)::int from boards where kind = 'inbox' and company_id = tests.cid('Gamma')), 1,
  'a new workspace''s owner gets an inbox');

-- Tasks and their values
insert into tasks (company_id, board_id, column_id, project_id, title, created_by) values
  (tests.cid('Alfa'), pg_temp.board('Campaña'), pg_temp.col(pg_temp.board('Campaña'), 'Por hacer'),
   pg_temp.project('Campaña'), 'Logo', tests.uid('a_member'));
select results_eq($$select completed, pinned, client_approved, labels, completed_at from tasks where title = 'Logo'$$,
  $$values (false, false, false, '{}'::text[], null::timestamptz)$$,
  'a new task reads as open, not pinned, not approved and without labels');

select is(tests.attempt('a_member', format(
  $$update tasks set %s = %L where id = %L$$, col, val, pg_temp.task('Logo'))), expected, format('%s %s', col, val))
from (values
  ('due_date', '2025-03-05', 'ok 1'), ('due_date', '2025-03-05T09:30', 'ok 1'), ('start_date', '2024-02-29', 'ok 1'),
  ('due_date', '2025-02-29', '23514'), ('due_date', '2025-13-01', '23514'), ('due_date', '2025-3-5', '23514'),
  ('due_date', '2025-03-05T24:00', '23514'), ('due_date', '2025-03-05 09:30', '23514'),
  ('due_date', '2025-03-05T09:30:00', '23514'), ('start_date', 'mañana', '23514')
) as t(col, val, expected);

update tasks set completed = true where title = 'Logo';
select isnt((select completed_at from tasks where title = 'Logo'), null, 'completing stamps completed_at');
update tasks set completed = false where title = 'Logo';
select is((select completed_at from tasks where title = 'Logo'), null, 'reopening clears it');
update tasks set completed = true, completed_at = '2024-01-02T03:04:05Z' where title = 'Logo';
select is((select completed_at from tasks where title = 'Logo'), '2024-01-02T03:04:05Z'::timestamptz,
  'a given completion instant is kept');

-- References stay inside the workspace and on the task's own board
select is(tests.attempt('a_owner', stmt), expected, label)
from (values
  (format($$insert into tasks (company_id, board_id, column_id, title) values (%L, %L, %L, 'x')$$,
          tests.cid('Alfa'), pg_temp.board('Campaña'), pg_temp.col(pg_temp.inbox('a_owner'), 'Por hacer')),
   '23503', 'a task''s column lies on the task''s board'),
  (format($$insert into tasks (company_id, board_id, column_id, project_id, title) values (%L, %L, %L, %L, 'x')$$,
          tests.cid('Alfa'), pg_temp.board('Campaña'), pg_temp.col(pg_temp.board('Campaña'), 'Por hacer'),
          pg_temp.project('Lanzamiento')),
   '23503', 'a task links no project of another workspace'),
  (format($$insert into task_assignees (company_id, task_id, user_id) values (%L, %L, %L)$$,
          tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('b_member')),
   '23503', 'only members of the workspace are assigned'),
  (format($$insert into task_labels (company_id, name) values (%L, 'Urgente'), (%L, 'urgente')$$,
          tests.cid('Alfa'), tests.cid('Alfa')),
   '23505', 'label names are unique per workspace, ignoring case'),
  (format($$delete from board_columns where id = %L$$, pg_temp.col(pg_temp.board('Campaña'), 'Por hacer')),
   '23503', 'a column that holds tasks cannot be deleted'),
  (format($$delete from board_columns where id = %L$$, pg_temp.col(pg_temp.board('Campaña'), 'En progreso')),
   'ok 1', 'an empty column can')
) as t(stmt, expected, label);
select lives_ok(format($$insert into task_labels (company_id, name) values (%L, 'Urgente'), (%L, 'urgente')$$,
                       tests.cid('Alfa'), tests.cid('Beta')),
  'the same label name may exist in another workspace');

-- Client roles: one column per role and board
update board_columns set client_role = 'review' where id = pg_temp.col(pg_temp.board('Campaña'), 'Aprobado');
select results_eq($$select name, client_role from board_columns where board_id = pg_temp.board('Campaña')
                    and client_role is not null$$,
  $$values ('Aprobado', 'review')$$, 'giving a column a role takes it from the column that had it');
-- Concurrent writers do not go through each other's trigger; the index still holds.
alter table board_columns disable trigger board_columns_20_take_role;
select throws_ok(format($$insert into board_columns (company_id, board_id, name, client_role) values (%L, %L, 'Otra', 'review')$$,
                        tests.cid('Alfa'), pg_temp.board('Campaña')),
  '23505', null, 'two columns of a board never hold the same role');
alter table board_columns enable trigger board_columns_20_take_role;

-- project_members: the creator and the assignees of the project's tasks
select is(pg_temp.members_of('Campaña'), array['a_admin@example.test'], 'the creator is a project member');
insert into task_assignees (company_id, task_id, user_id) values
  (tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_member')),
  (tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_admin'));
select is(pg_temp.members_of('Campaña'), array['a_admin@example.test', 'a_member@example.test'],
  'assigning a task of the project adds its assignee');
delete from task_assignees where user_id = tests.uid('a_admin');
select is(pg_temp.members_of('Campaña'), array['a_admin@example.test', 'a_member@example.test'],
  'the creator stays when unassigned');
delete from task_assignees where user_id = tests.uid('a_member');
select is(pg_temp.members_of('Campaña'), array['a_admin@example.test'], 'an assignee leaves when unassigned');
insert into task_assignees (company_id, task_id, user_id) values (tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_member'));
update tasks set project_id = null where title = 'Logo';
select is(pg_temp.members_of('Campaña'), array['a_admin@example.test'], 'unlinking the task removes its assignees');
update tasks set project_id = pg_temp.project('Campaña') where title = 'Logo';
insert into subtasks (company_id, task_id, title) values (tests.cid('Alfa'), pg_temp.task('Logo'), 'Boceto');
delete from tasks where title = 'Logo';
select is(pg_temp.members_of('Campaña'), array['a_admin@example.test'], 'deleting the task removes them too');
select is((select count(*)::int from subtasks), 0, 'deleting a task deletes its subtasks');

-- Deleting a project takes its own board; work on boards that only referred to it stays
insert into boards (company_id, name, project_id) values (tests.cid('Alfa'), 'Archivo', pg_temp.project('Campaña'));
select private.add_basic_columns(pg_temp.board('Archivo'), tests.cid('Alfa'), false);
insert into tasks (company_id, board_id, column_id, project_id, title) values
  (tests.cid('Alfa'), pg_temp.board('Archivo'), pg_temp.col(pg_temp.board('Archivo'), 'Por hacer'),
   pg_temp.project('Campaña'), 'Manual');
insert into project_phases (company_id, project_id, title, icon, color)
  values (tests.cid('Alfa'), pg_temp.project('Campaña'), 'Kickoff', 'kickoff', '#2563eb');
delete from projects where name = 'Campaña';
select results_eq($$select b.name, b.project_id, t.project_id from boards b join tasks t on t.board_id = b.id
                    where b.name in ('Campaña', 'Archivo')$$,
  $$values ('Archivo', null::uuid, null::uuid)$$,
  'deleting a project deletes its own board; a board and tasks that referred to it stay, unlinked');
select is((select count(*)::int from project_phases) + (select count(*)::int from project_members
           where company_id = tests.cid('Alfa')), 0, 'and removes its phases and members');

-- Comments answer top-level comments of the same task
insert into tasks (company_id, board_id, column_id, title) values
  (tests.cid('Alfa'), pg_temp.board('Archivo'), pg_temp.col(pg_temp.board('Archivo'), 'Por hacer'), 'Otra');
insert into task_comments (id, company_id, task_id, author_kind, author_name, body) values
  ('00000000-0000-4000-8000-000000000001', tests.cid('Alfa'), pg_temp.task('Manual'), 'client', 'Cliente', '<p>Hola</p>');
insert into task_comments (id, company_id, task_id, parent_id, author_kind, author_name, body) values
  ('00000000-0000-4000-8000-000000000002', tests.cid('Alfa'), pg_temp.task('Manual'),
   '00000000-0000-4000-8000-000000000001', 'client', 'Cliente', '<p>Respuesta</p>');
select throws_ok(format($$insert into task_comments (company_id, task_id, parent_id, author_kind, author_name, body)
                          values (%L, %L, '00000000-0000-4000-8000-000000000002', 'client', 'C', 'x')$$,
                        tests.cid('Alfa'), pg_temp.task('Manual')),
  '23514', null, 'a reply is not answered');
select throws_ok(format($$insert into task_comments (company_id, task_id, parent_id, author_kind, author_name, body)
                          values (%L, %L, '00000000-0000-4000-8000-000000000001', 'client', 'C', 'x')$$,
                        tests.cid('Alfa'), pg_temp.task('Otra')),
  '23503', null, 'a reply stays on the task of the comment it answers');

select * from finish();
rollback;
