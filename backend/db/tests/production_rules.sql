-- Production row rules: members read their workspace, managers write projects, phases, brief
-- templates, boards and columns, every member works on cards, other members' inboxes are for
-- managers only, identities are the caller's, and workspace A never reads or writes B.
begin;
select plan(149);
select tests.seed();

create function pg_temp.board(n text) returns uuid language sql as $$ select id from public.boards where name = n $$;
create function pg_temp.inbox(h text) returns uuid language sql
  as $$ select id from public.boards where kind = 'inbox' and owner_id = tests.uid(h) $$;
create function pg_temp.col(b uuid) returns uuid language sql
  as $$ select id from public.board_columns where board_id = b order by position limit 1 $$;
create function pg_temp.project(n text) returns uuid language sql as $$ select id from public.projects where name = n $$;
create function pg_temp.task(n text) returns uuid language sql as $$ select id from public.tasks where title = n $$;
create function pg_temp.comment(n text) returns uuid language sql as $$ select id from public.task_comments where body = n $$;

-- Alfa: a project with its board, a custom board, tasks on both and in two inboxes, with
-- subtasks, an assignee, comments and reactions. Beta: a project with a task.
insert into projects (company_id, name, created_by) values
  (tests.cid('Alfa'), 'Campaña', tests.uid('a_owner')), (tests.cid('Beta'), 'Lanzamiento', tests.uid('b_owner'));
insert into boards (company_id, name, owner_id) values (tests.cid('Alfa'), 'Ideas', tests.uid('a_admin'));
insert into board_columns (company_id, board_id, name) values (tests.cid('Alfa'), pg_temp.board('Ideas'), 'Todo');
insert into tasks (company_id, board_id, column_id, project_id, title, created_by)
select b.company_id, b.id, pg_temp.col(b.id), b.project_id, t.title, tests.uid(t.creator)
from (values ('Campaña', 'Logo', 'a_owner'), ('Ideas', 'Idea', 'a_admin'), ('Lanzamiento', 'Beta tarea', 'b_owner')) t(board, title, creator)
join boards b on b.name = t.board;
insert into tasks (company_id, board_id, column_id, title, created_by)
select b.company_id, b.id, pg_temp.col(b.id), t.title, b.owner_id
from (values ('a_admin', 'Privada'), ('a_member', 'Mía')) t(owner, title)
join boards b on b.id = pg_temp.inbox(t.owner);
insert into subtasks (company_id, task_id, title)
select company_id, id, 'Sub ' || title from tasks;
insert into task_assignees (company_id, task_id, user_id) values (tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_member'));
insert into task_comments (company_id, task_id, author_kind, author_id, author_name, body)
select company_id, id, 'team', created_by, 'Equipo', 'Nota ' || title from tasks;
insert into comment_reactions (company_id, comment_id, reaction, actor_kind, actor_id, actor_name)
select company_id, id, 'like', 'team', author_id, 'Equipo' from task_comments;
insert into comment_reactions (company_id, comment_id, reaction, actor_kind, actor_name)
values (tests.cid('Alfa'), pg_temp.comment('Nota Logo'), 'seen', 'client', 'Cliente');
insert into task_labels (company_id, name) values (tests.cid('Alfa'), 'Diseño'), (tests.cid('Beta'), 'Beta');
insert into brief_templates (company_id, name) values (tests.cid('Alfa'), 'Branding'), (tests.cid('Beta'), 'Web');
insert into project_phases (company_id, project_id, title, icon, color)
select company_id, id, 'Kickoff', 'kickoff', '#2563eb' from projects;

-- Reading ---------------------------------------------------------------------------------------

create temp table prod_tables (name text);
insert into prod_tables values ('projects'), ('project_phases'), ('project_members'), ('boards'), ('board_columns'),
  ('tasks'), ('subtasks'), ('task_labels'), ('task_assignees'), ('task_comments'), ('comment_reactions'),
  ('brief_templates');
grant select on prod_tables to public;

select is(tests.value_as(reader, format('select count(*) from %I where company_id = %L', name, tests.cid(ws))), '0',
          format('%s reads no %s of %s', reader, name, ws))
from prod_tables, (values ('b_member', 'Alfa'), ('a_member', 'Beta'), ('a_gone', 'Alfa'), ('outsider', 'Alfa')) r(reader, ws);

select is(tests.value_as('a_member', 'select string_agg(coalesce(name, owner_id::text), '','' order by kind, name) from boards'),
  'Campaña,Ideas,' || tests.uid('a_member'), 'a member sees the custom boards and only their own inbox');
select is(tests.value_as('a_admin', 'select count(*) from boards where kind = ''inbox'''), '6',
  'a manager sees every member''s inbox');
select is(tests.value_as('a_member', 'select string_agg(title, '','' order by title) from tasks'), 'Idea,Logo,Mía',
  'a member sees the tasks of the boards they see, not those in another member''s inbox');
select is(tests.value_as('a_client', 'select string_agg(title, '','' order by title) from tasks'), null,
  'the client role reads only the tasks of its own projects, here none');
select is(tests.value_as('a_owner', 'select string_agg(title, '','' order by title) from tasks'), 'Idea,Logo,Mía,Privada',
  'the owner sees them all');
select is(tests.value_as('a_member', format('select count(*) from subtasks where task_id = %L', pg_temp.task('Privada'))), '0',
  'a member sees no subtask of a task in another member''s inbox');
select is(tests.value_as('a_member', format('select count(*) from task_comments where task_id = %L', pg_temp.task('Privada'))), '0',
  'nor its comments');
select is(tests.value_as('a_member', format('select count(*) from comment_reactions where comment_id = %L',
                                            pg_temp.comment('Nota Privada'))), '0', 'nor their reactions');
select is(tests.value_as('a_member', format('select count(*) from board_columns where board_id = %L',
                                            pg_temp.inbox('a_admin'))), '0', 'nor the columns of that inbox');
select is(tests.value_as('a_owner', format('select count(*) from subtasks s join task_comments c using (task_id)
                                             join comment_reactions r on r.comment_id = c.id where s.task_id = %L',
                                            pg_temp.task('Privada'))), '1', 'a manager sees them');
select is(tests.value_as('a_member', 'select count(*) from project_members'), '2',
  'members read project_members of their workspace');
select is(tests.value_as('a_member', 'select string_agg(name, '','') from brief_templates'), 'Branding',
  'a member reads their workspace''s brief templates');
select is(tests.attempt('anon', 'select 1 from tasks'), '42501', 'anonymous callers read nothing');

-- Writing ---------------------------------------------------------------------------------------

create temp table writes (actor text, stmt text, expected text, label text);
insert into writes values
  -- projects, phases, brief templates: managers
  ('a_admin', format($$insert into projects (company_id, name) values (%L, 'Nuevo')$$, tests.cid('Alfa')), 'ok 1',
   'an administrator creates a project'),
  ('a_member', format($$insert into projects (company_id, name) values (%L, 'Nuevo')$$, tests.cid('Alfa')), '42501',
   'a member does not'),
  ('a_member', $$update projects set name = 'Otro'$$, 'ok 0', 'nor edits one'),
  ('a_member', $$delete from projects$$, 'ok 0', 'nor deletes one'),
  ('a_owner', $$update projects set status = 'pausado'$$, 'ok 1', 'the owner edits their workspace''s projects only'),
  ('a_owner', format($$insert into projects (company_id, name) values (%L, 'Intruso')$$, tests.cid('Beta')), '42501',
   'nobody creates a project in another workspace'),
  ('a_owner', format($$insert into projects (company_id, name, created_by) values (%L, 'Ajeno', %L)$$,
                     tests.cid('Alfa'), tests.uid('a_member')), '42501', 'the creator of a project is not chosen'),
  ('a_member', format($$insert into project_phases (company_id, project_id, title, icon, color) values (%L, %L, 'x', 'qa', '#16a34a')$$,
                      tests.cid('Alfa'), pg_temp.project('Campaña')), '42501', 'a member adds no phase'),
  ('a_member', $$update project_phases set status = 'en_progreso'$$, 'ok 0', 'nor changes a phase''s status'),
  ('a_admin', $$update project_phases set status = 'en_progreso'$$, 'ok 1', 'an administrator does'),
  ('a_member', format($$insert into brief_templates (company_id, name) values (%L, 'x')$$, tests.cid('Alfa')), '42501',
   'a member creates no brief template'),
  ('a_member', $$update brief_templates set name = 'x'$$, 'ok 0', 'nor edits one'),
  ('a_admin', $$update brief_templates set name = 'x'$$, 'ok 1', 'an administrator edits their workspace''s'),
  ('a_member', $$delete from brief_templates$$, 'ok 0', 'nor deletes one'),
  ('a_admin', format($$insert into brief_templates (company_id, name, content) values (%L, 'Marca', '{"body": "<h2>x</h2>"}')$$,
                     tests.cid('Alfa')), 'ok 1', 'an administrator creates one'),
  ('a_admin', $$delete from brief_templates$$, 'ok 1', 'and deletes their workspace''s only'),
  ('a_admin', $$insert into project_members (company_id, project_id, user_id) select company_id, project_id, user_id from project_members$$,
   '42501', 'nobody writes project_members'),
  -- boards and columns: managers
  ('a_admin', format($$insert into boards (company_id, name, owner_id) values (%L, 'Nuevo', %L)$$,
                     tests.cid('Alfa'), tests.uid('a_admin')), 'ok 1', 'an administrator creates a board of their own'),
  ('a_admin', format($$insert into boards (company_id, name, owner_id) values (%L, 'Nuevo', %L)$$,
                     tests.cid('Alfa'), tests.uid('a_member')), '42501', 'not in another member''s name'),
  ('a_admin', format($$insert into boards (company_id, kind, owner_id) values (%L, 'inbox', %L)$$,
                     tests.cid('Alfa'), tests.uid('a_admin')), '42501', 'and no inbox'),
  ('a_member', format($$insert into boards (company_id, name, owner_id) values (%L, 'Nuevo', %L)$$,
                      tests.cid('Alfa'), tests.uid('a_member')), '42501', 'a member creates no board'),
  ('a_member', $$update boards set bg = 'menta'$$, 'ok 0', 'nor changes one'),
  ('a_admin', format($$update boards set bg = 'menta' where id = %L$$, pg_temp.board('Ideas')), 'ok 1',
   'an administrator changes a board'),
  ('a_member', format($$delete from boards where id = %L$$, pg_temp.board('Ideas')), 'ok 0', 'a member deletes no board'),
  ('a_admin', format($$delete from boards where id = %L$$, pg_temp.board('Ideas')), 'ok 1',
   'an administrator deletes a custom board with its columns and tasks'),
  ('a_admin', format($$delete from boards where id = %L$$, pg_temp.inbox('a_member')), '42501', 'but no inbox'),
  ('a_admin', format($$delete from boards where id = %L$$, pg_temp.board('Campaña')), '42501',
   'and not the project''s own board'),
  ('a_member', format($$insert into board_columns (company_id, board_id, name) values (%L, %L, 'x')$$,
                      tests.cid('Alfa'), pg_temp.board('Ideas')), '42501', 'a member adds no column'),
  ('a_member', $$update board_columns set name = 'x'$$, '42501', 'nor renames one'),
  ('a_member', format($$update board_columns set client_role = 'review' where board_id = %L$$, pg_temp.inbox('a_member')),
   '42501', 'not even in their own inbox'),
  ('a_member', format($$update board_columns set position = position + 1 where board_id = %L$$, pg_temp.board('Campaña')),
   'ok 4', 'every member reorders the columns of a board they see'),
  ('a_client', format($$update board_columns set position = 0, wip_limit = 2 where board_id = %L$$, pg_temp.board('Campaña')),
   '42501', 'but changes nothing else with it'),
  ('a_member', format($$update board_columns set position = 0 where board_id = %L$$, pg_temp.inbox('a_admin')),
   'ok 0', 'nor reorders another member''s inbox'),
  ('b_member', format($$update board_columns set position = 0 where board_id = %L$$, pg_temp.board('Campaña')),
   'ok 0', 'nor another workspace''s board'),
  ('a_admin', format($$update board_columns set wip_limit = 3 where board_id = %L$$, pg_temp.board('Ideas')), 'ok 1',
   'an administrator sets a column''s limit'),
  -- cards: every member, on the boards they see
  ('a_member', format($$insert into tasks (company_id, board_id, column_id, title, created_by) values (%L, %L, %L, 'x', %L)$$,
                      tests.cid('Alfa'), pg_temp.board('Campaña'), pg_temp.col(pg_temp.board('Campaña')), tests.uid('a_member')),
   'ok 1', 'a member adds a card'),
  ('a_admin', format($$update tasks set pinned = true where id = %L$$, pg_temp.task('Logo')), 'ok 1', 'a manager moves cards too'),
  ('a_member', format($$delete from tasks where id = %L$$, pg_temp.task('Logo')), 'ok 1', 'a member deletes a card'),
  ('a_member', format($$insert into tasks (company_id, board_id, column_id, title) values (%L, %L, %L, 'x')$$,
                      tests.cid('Alfa'), pg_temp.inbox('a_admin'), pg_temp.col(pg_temp.inbox('a_admin'))),
   '42501', 'but not into another member''s inbox'),
  ('a_member', format($$update tasks set board_id = %L, column_id = %L where id = %L$$,
                      pg_temp.inbox('a_admin'), pg_temp.col(pg_temp.inbox('a_admin')), pg_temp.task('Logo')),
   '42501', 'nor moves one there'),
  ('a_member', format($$update tasks set title = 'x' where id = %L$$, pg_temp.task('Privada')), 'ok 0',
   'nor changes the cards there'),
  ('a_admin', format($$update tasks set title = 'x' where id = %L$$, pg_temp.task('Mía')), 'ok 1',
   'a manager works on cards in any inbox'),
  ('b_member', $$update tasks set title = 'x'$$, 'ok 1', 'Beta''s member changes Beta''s card only'),
  ('b_member', format($$insert into tasks (company_id, board_id, column_id, title) values (%L, %L, %L, 'x')$$,
                      tests.cid('Alfa'), pg_temp.board('Campaña'), pg_temp.col(pg_temp.board('Campaña'))),
   '42501', 'nor adds cards to Alfa'),
  ('a_member', format($$insert into subtasks (id, company_id, task_id, title) values ('00000000-0000-4000-8000-00000000000a', %L, %L, 'x')$$,
                      tests.cid('Alfa'), pg_temp.task('Logo')), 'ok 1', 'a member adds a subtask with its own id'),
  ('a_member', format($$insert into subtasks (company_id, task_id, title) values (%L, %L, 'x')$$,
                      tests.cid('Alfa'), pg_temp.task('Privada')), '42501', 'not to a card they cannot see'),
  ('a_member', $$update subtasks set completed = true$$, 'ok 3', 'a member ticks off the subtasks they see'),
  ('a_member', format($$insert into task_labels (company_id, name) values (%L, 'Urgente')$$, tests.cid('Alfa')), 'ok 1',
   'a member creates a label'),
  ('a_member', $$delete from task_labels$$, 'ok 1', 'and deletes their workspace''s labels only'),
  ('a_member', format($$insert into task_assignees (company_id, task_id, user_id) values (%L, %L, %L)$$,
                      tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_client')), 'ok 1', 'a member assigns a card'),
  ('a_member', format($$insert into task_assignees (company_id, task_id, user_id) values (%L, %L, %L)$$,
                      tests.cid('Alfa'), pg_temp.task('Privada'), tests.uid('a_member')), '42501',
   'not a card they cannot see'),
  ('a_member', $$delete from task_assignees$$, 'ok 1', 'and unassigns'),
  -- comments and reactions: authors are the caller
  ('a_member', format($$insert into task_comments (company_id, task_id, author_kind, author_id, author_name, body)
                       values (%L, %L, 'team', %L, 'Ana', 'x')$$, tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_member')),
   'ok 1', 'a member comments as themselves'),
  ('a_member', format($$insert into task_comments (company_id, task_id, author_kind, author_id, author_name, body)
                       values (%L, %L, 'team', %L, 'Ana', 'x')$$, tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_owner')),
   '42501', 'not as someone else'),
  ('a_member', format($$insert into task_comments (company_id, task_id, author_kind, author_name, body)
                       values (%L, %L, 'team', 'Ana', 'x')$$, tests.cid('Alfa'), pg_temp.task('Logo')),
   '42501', 'nor as a member without a name'),
  ('a_member', format($$insert into task_comments (company_id, task_id, author_kind, author_name, body)
                       values (%L, %L, 'client', 'Cliente', 'x')$$, tests.cid('Alfa'), pg_temp.task('Logo')),
   'ok 1', 'a member writes a comment for the client'),
  ('a_member', format($$insert into task_comments (company_id, task_id, author_kind, author_id, author_name, body)
                       values (%L, %L, 'client', %L, 'Cliente', 'x')$$, tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_member')),
   '42501', 'which names no user'),
  ('a_member', format($$insert into task_comments (company_id, task_id, author_kind, author_id, author_name, body)
                       values (%L, %L, 'team', %L, 'Ana', 'x')$$, tests.cid('Alfa'), pg_temp.task('Privada'), tests.uid('a_member')),
   '42501', 'nobody comments on a card they cannot see'),
  ('a_owner', $$update task_comments set body = 'x'$$, '42501', 'comments are not edited'),
  ('a_member', format($$insert into comment_reactions (company_id, comment_id, reaction, actor_kind, actor_id, actor_name)
                       values (%L, %L, 'love', 'team', %L, 'Ana')$$, tests.cid('Alfa'), pg_temp.comment('Nota Logo'), tests.uid('a_member')),
   'ok 1', 'a member reacts as themselves'),
  ('a_member', format($$insert into comment_reactions (company_id, comment_id, reaction, actor_kind, actor_id, actor_name)
                       values (%L, %L, 'love', 'team', %L, 'Ana')$$, tests.cid('Alfa'), pg_temp.comment('Nota Logo'), tests.uid('a_owner')),
   '42501', 'not as someone else'),
  ('a_member', format($$insert into comment_reactions (company_id, comment_id, reaction, actor_kind, actor_name)
                       values (%L, %L, 'love', 'client', 'Cliente')$$, tests.cid('Alfa'), pg_temp.comment('Nota Logo')),
   'ok 1', 'a member reacts for the client'),
  ('a_member', format($$insert into comment_reactions (company_id, comment_id, reaction, actor_kind, actor_id, actor_name)
                       values (%L, %L, 'love', 'team', %L, 'Ana')$$, tests.cid('Alfa'), pg_temp.comment('Nota Privada'), tests.uid('a_member')),
   '42501', 'nobody reacts to a comment they cannot see'),
  ('a_member', format($$delete from comment_reactions where comment_id = %L$$, pg_temp.comment('Nota Logo')), 'ok 1',
   'a member removes the client''s reaction but not another member''s'),
  ('a_owner', format($$delete from comment_reactions where comment_id = %L and actor_kind = 'team'$$, pg_temp.comment('Nota Logo')),
   'ok 1', 'the owner removes their own reaction');
select is(tests.attempt(actor, stmt), expected, label) from writes;

-- Nobody in Beta changes anything of Alfa.
select is(tests.attempt('b_owner', format('update %I set %I = %I where company_id = %L', name, col, col, tests.cid('Alfa'))),
          'ok 0', format('Beta''s owner updates no %s of Alfa', name))
from (values ('projects', 'name'), ('project_phases', 'title'), ('boards', 'bg'), ('board_columns', 'name'),
             ('tasks', 'title'), ('subtasks', 'title'), ('task_labels', 'name'), ('brief_templates', 'name')) t(name, col);
select is(tests.attempt('b_owner', format('delete from %I where company_id = %L', name, tests.cid('Alfa'))),
          'ok 0', format('Beta''s owner deletes no %s of Alfa', name))
from prod_tables where name not in ('project_members', 'task_comments');

-- Identities ------------------------------------------------------------------------------------

select is(tests.attempt('a_member', format($$insert into tasks (company_id, board_id, column_id, title, created_by) values (%L, %L, %L, 'x', %L)$$,
                        tests.cid('Alfa'), pg_temp.board('Campaña'), pg_temp.col(pg_temp.board('Campaña')), tests.uid('a_owner'))),
  '42501', 'a task is not created in someone else''s name');
select tests.act_as('a_member');
insert into tasks (company_id, board_id, column_id, title)
values (tests.cid('Alfa'), pg_temp.board('Campaña'), pg_temp.col(pg_temp.board('Campaña')), 'Sin autor');
select tests.act_as_superuser();
select is((select created_by from tasks where title = 'Sin autor'), tests.uid('a_member'), 'a task without a creator gets the caller');

-- Undoing a deletion re-creates the task with its id, creator and creation time.
create temp table logo as select * from tasks where title = 'Logo';
grant select on logo to public;
select tests.act_as('a_member');
delete from tasks where id = (select id from logo);
insert into tasks (id, company_id, board_id, column_id, project_id, title, completed, created_by)
select id, company_id, board_id, column_id, project_id, title, completed, tests.uid('a_member') from logo;
select tests.act_as_superuser();
select results_eq($$select id, created_by, created_at from tasks where title = 'Logo'$$,
  $$select id, created_by, created_at from logo$$, 'undoing a deletion restores the task''s creator and creation time');
select is(tests.attempt('a_member', format($$insert into tasks (id, company_id, board_id, column_id, title, created_by)
                                             values (%L, %L, %L, %L, 'x', %L)$$, gen_random_uuid(), tests.cid('Alfa'),
                                           pg_temp.board('Campaña'), pg_temp.col(pg_temp.board('Campaña')), tests.uid('a_owner'))),
  '42501', 'a fresh id restores no one''s authorship');
create temp table beta_task as select id from tasks where title = 'Beta tarea';
delete from tasks where title = 'Beta tarea';
select is(tests.attempt('a_member', format($$insert into tasks (id, company_id, board_id, column_id, title, created_by)
                                             values (%L, %L, %L, %L, 'x', %L)$$, (select id from beta_task),
                                           tests.cid('Alfa'), pg_temp.board('Campaña'), pg_temp.col(pg_temp.board('Campaña')),
                                           tests.uid('b_owner'))),
  '42501', 'nor does the id of a task deleted in another workspace');

select * from finish();
rollback;
