-- Reads follow capabilities and scopes: which projects (with budgets), tasks and the rows that
-- follow them, clients and team e-mails each kind of caller reads and writes. The owner reads
-- everything; other members' inboxes stay private whatever the scope.
begin;
select plan(97);
select tests.seed();

-- Two custom roles: a_scoped reads its assigned projects (with budgets) and only its own tasks;
-- a_blind holds no read capability at all. Both are active members of Alfa.
select tests.new_user('a_scoped');
select tests.new_user('a_blind');
insert into roles (company_id, key, name, rank, permissions) values
  (tests.cid('Alfa'), 'custom_scoped', 'Acotado', 30,
   '{"projects.view": true, "tasks.view": true, "budget.view": true, "clients.view": true,
     "scope.projects": "assigned", "scope.tasks": "own"}'),
  (tests.cid('Alfa'), 'custom_blind', 'Sin vista', 30, '{"dashboard.view": true, "tasks.create": true}');
insert into memberships (user_id, company_id, role_id) values
  (tests.uid('a_scoped'), tests.cid('Alfa'), tests.role_id('Alfa', 'custom_scoped')),
  (tests.uid('a_blind'), tests.cid('Alfa'), tests.role_id('Alfa', 'custom_blind'));

create function pg_temp.board(n text) returns uuid language sql as $$ select id from public.boards where name = n $$;
create function pg_temp.inbox(h text) returns uuid language sql
  as $$ select id from public.boards where kind = 'inbox' and owner_id = tests.uid(h) $$;
create function pg_temp.col(b uuid) returns uuid language sql
  as $$ select id from public.board_columns where board_id = b order by position limit 1 $$;
create function pg_temp.task(n text) returns uuid language sql as $$ select id from public.tasks where title = n $$;

-- Alfa: "Campaña" (by the owner) with Logo (a_client assigned) and Copy (assignee_id a_scoped);
-- "Web" (by the admin) with Maqueta (a_scoped assigned) and Hosting; a board without project
-- with Idea (by a_scoped); Mía in a_member's inbox, Propia in a_scoped's. Every task has a
-- subtask, a comment with a reaction and a file named after it. Beta: a project and a task.
insert into projects (company_id, name, created_by) values
  (tests.cid('Alfa'), 'Campaña', tests.uid('a_owner')), (tests.cid('Alfa'), 'Web', tests.uid('a_admin')),
  (tests.cid('Beta'), 'Lanzamiento', tests.uid('b_owner'));
update project_budgets b set budget = case p.name when 'Campaña' then 1000 when 'Web' then 2000 else 3000 end
from projects p where p.id = b.project_id;
insert into boards (company_id, name, owner_id) values (tests.cid('Alfa'), 'Ideas', tests.uid('a_admin'));
insert into board_columns (company_id, board_id, name) values (tests.cid('Alfa'), pg_temp.board('Ideas'), 'Todo');
insert into tasks (company_id, board_id, column_id, project_id, title, created_by, assignee_id)
select b.company_id, b.id, pg_temp.col(b.id), b.project_id, t.title, tests.uid(t.creator), tests.uid(t.assignee)
from (values ('Campaña', 'Logo', 'a_owner', null), ('Campaña', 'Copy', 'a_owner', 'a_scoped'),
             ('Web', 'Maqueta', 'a_admin', null), ('Web', 'Hosting', 'a_admin', null),
             ('Ideas', 'Idea', 'a_scoped', null), ('Lanzamiento', 'Beta tarea', 'b_owner', null)) t(board, title, creator, assignee)
join boards b on b.name = t.board;
insert into tasks (company_id, board_id, column_id, title, created_by)
select b.company_id, b.id, pg_temp.col(b.id), t.title, b.owner_id
from (values ('a_member', 'Mía'), ('a_scoped', 'Propia')) t(owner, title)
join boards b on b.id = pg_temp.inbox(t.owner);
insert into task_assignees (company_id, task_id, user_id) values
  (tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_client')),
  (tests.cid('Alfa'), pg_temp.task('Maqueta'), tests.uid('a_scoped'));
insert into subtasks (company_id, task_id, title) select company_id, id, title from tasks;
insert into task_comments (company_id, task_id, author_kind, author_name, body)
select company_id, id, 'client', 'Cliente', title from tasks;
insert into comment_reactions (company_id, comment_id, reaction, actor_kind, actor_name)
select company_id, id, 'seen', 'client', body from task_comments;
insert into files (company_id, task_id, r2_key, public_url, file_name)
select company_id, id, company_id || '/' || id, 'https://cdn.example.test/' || id, title from tasks;
insert into clients (company_id, name) values (tests.cid('Alfa'), 'Acme'), (tests.cid('Beta'), 'Río');

-- Reading -----------------------------------------------------------------------------------------

-- What each caller reads of Alfa, one list per record kind (names, in order; empty: nothing).
create temp table reads (kind text, query text);
insert into reads values
  ('projects', 'select string_agg(name, '','' order by name) from projects'),
  ('budgets', 'select string_agg(p.name || ''='' || b.budget, '','' order by p.name) from project_budgets b join projects p on p.id = b.project_id'),
  ('phases', 'select string_agg(title, '','' order by title) from project_phases'),
  ('tasks', 'select string_agg(title, '','' order by title) from tasks'),
  ('subtasks', 'select string_agg(title, '','' order by title) from subtasks'),
  ('comments', 'select string_agg(body, '','' order by body) from task_comments'),
  ('reactions', 'select string_agg(actor_name, '','' order by actor_name) from comment_reactions'),
  ('assignees', 'select string_agg(t.title, '','' order by t.title) from task_assignees a join tasks t on t.id = a.task_id'),
  ('files', 'select string_agg(file_name, '','' order by file_name) from files'),
  ('clients', 'select string_agg(name, '','' order by name) from clients');
grant select on reads to public;
insert into project_phases (company_id, project_id, title, icon, color)
select company_id, id, name, 'kickoff', '#2563eb' from projects;

create temp table sees (reader text, kind text, expected text);
insert into sees
select r.reader, k.kind, case k.kind
    when 'projects' then r.projects when 'phases' then r.projects when 'budgets' then r.budgets
    when 'clients' then r.clients when 'assignees' then r.assignees else r.tasks end
from (values
  ('a_owner', 'Campaña,Web', 'Campaña=1000,Web=2000', 'Copy,Hosting,Idea,Logo,Maqueta,Mía,Propia', 'Logo,Maqueta', 'Acme'),
  ('a_admin', 'Campaña,Web', 'Campaña=1000,Web=2000', 'Copy,Hosting,Idea,Logo,Maqueta,Mía,Propia', 'Logo,Maqueta', 'Acme'),
  ('a_member', 'Campaña,Web', null, 'Copy,Hosting,Idea,Logo,Maqueta,Mía', 'Logo,Maqueta', 'Acme'),
  ('a_client', 'Campaña', null, 'Copy,Logo', 'Logo', null),
  ('a_scoped', 'Web', 'Web=2000', 'Copy,Idea,Maqueta,Propia', 'Maqueta', 'Acme'),
  ('a_blind', null, null, null, null, null),
  ('a_gone', null, null, null, null, null),
  ('outsider', null, null, null, null, null),
  ('b_member', 'Lanzamiento', null, 'Beta tarea', null, 'Río')
) r(reader, projects, budgets, tasks, assignees, clients)
cross join (select kind from reads) k;

select is(tests.value_as(s.reader, r.query), s.expected, format('%s reads %s: %s', s.reader, r.kind, coalesce(s.expected, 'none')))
from sees s join reads r using (kind)
where s.kind in ('projects', 'budgets', 'tasks', 'clients') or s.reader in ('a_owner', 'a_member', 'a_client', 'a_scoped', 'a_blind')
order by s.reader, r.kind;

-- Boards and columns stay readable to every member.
select is(tests.value_as('a_blind', 'select string_agg(coalesce(name, ''bandeja''), '','' order by name) from boards'),
  'Campaña,Ideas,Web,bandeja', 'a member without tasks.view still sees the boards and their own inbox');
select is(tests.value_as('a_scoped', format('select count(*) from board_columns where board_id = %L', pg_temp.board('Campaña'))),
  '4', 'and a narrowed scope sees every column of a board');

-- Team e-mails need members.view; without it an error, never an empty team.
select is(tests.attempt(actor, $$select * from get_team_members_with_emails(tests.cid('Alfa'))$$), expected,
          format('%s %s the team with e-mails', actor, case when expected = '42501' then 'is refused' else 'reads' end))
from (values ('a_owner', 'ok 8'), ('a_admin', 'ok 8'), ('a_member', 'ok 8'), ('a_client', '42501'),
             ('a_scoped', '42501'), ('a_blind', '42501'), ('a_gone', '42501'), ('outsider', '42501')) t(actor, expected);

-- Writing -------------------------------------------------------------------------------------------

select is(tests.attempt(actor, stmt), expected, label)
from (values
  ('a_admin', 'update project_budgets set budget = 5', 'ok 2', 'an administrator with budget.view sets budgets'),
  ('a_member', 'update project_budgets set budget = 5', 'ok 0', 'a member sets none'),
  ('a_scoped', 'update project_budgets set budget = 5', 'ok 0', 'nor does a reader of budgets who manages nothing'),
  ('a_admin', 'insert into project_budgets (project_id, company_id) select id, company_id from projects', '42501',
   'budget rows come only with their project'),
  ('a_scoped', 'update tasks set pinned = true', 'ok 4', 'a narrowed scope changes only the tasks it reads'),
  ('a_scoped', format('delete from tasks where id = %L', pg_temp.task('Logo')), 'ok 0', 'and deletes no other'),
  ('a_blind', 'update tasks set pinned = true', 'ok 0', 'without tasks.view no task is changed'),
  ('a_client', 'update tasks set pinned = true', 'ok 2', 'the client role changes the tasks of its projects'),
  ('a_scoped', format($$insert into tasks (company_id, board_id, column_id, title) values (%L, %L, %L, 'Nueva') returning id$$,
                      tests.cid('Alfa'), pg_temp.board('Campaña'), pg_temp.col(pg_temp.board('Campaña'))),
   'ok 1', 'a narrowed scope adds a card and reads it back'),
  ('a_scoped', format($$insert into subtasks (company_id, task_id, title) values (%L, %L, 'x')$$, tests.cid('Alfa'), pg_temp.task('Maqueta')),
   'ok 1', 'it adds a subtask to its own task'),
  ('a_scoped', format($$insert into subtasks (company_id, task_id, title) values (%L, %L, 'x')$$, tests.cid('Alfa'), pg_temp.task('Logo')),
   '42501', 'not to a task it cannot read'),
  ('a_scoped', format($$insert into task_comments (company_id, task_id, author_kind, author_id, author_name, body)
                        values (%L, %L, 'team', %L, 'A', 'x')$$, tests.cid('Alfa'), pg_temp.task('Logo'), tests.uid('a_scoped')),
   '42501', 'nor comments on it'),
  ('a_blind', format($$insert into task_assignees (company_id, task_id, user_id) values (%L, %L, %L)$$,
                     tests.cid('Alfa'), pg_temp.task('Hosting'), tests.uid('a_blind')), '42501',
   'without tasks.view nobody assigns themselves a task'),
  ('a_scoped', 'delete from task_assignees', 'ok 1', 'a narrowed scope removes only the assignments it reads'),
  ('a_member', 'update clients set notes = ''x''', 'ok 0', 'members still write no client'),
  ('a_admin', 'update clients set notes = ''x''', 'ok 1', 'managers do')
) as t(actor, stmt, expected, label);

-- Read capabilities bind managers too: an administrator whose role lost them reads nothing of
-- those records and writes none of them.
update roles set permissions = permissions - 'projects.view' - 'budget.view' - 'clients.view' - 'tasks.view'
where id = tests.role_id('Alfa', 'admin');
select is(tests.value_as('a_admin', 'select count(*) from projects') || tests.value_as('a_admin', 'select count(*) from tasks')
          || tests.value_as('a_admin', 'select count(*) from clients') || tests.value_as('a_admin', 'select count(*) from project_budgets'),
  '0000', 'an administrator without the read capabilities reads no project, task, client or budget');
select is(tests.attempt('a_admin', 'update projects set status = ''pausado'''), 'ok 0', 'and edits no project');
select is(tests.attempt('a_admin', 'update project_budgets set budget = 1'), 'ok 0', 'nor a budget');
select is(tests.attempt('a_admin', 'update clients set notes = ''x'''), 'ok 0', 'nor changes a client');
select is(tests.attempt('a_admin', 'delete from clients'), 'ok 0', 'nor deletes one');

select * from finish();
rollback;
