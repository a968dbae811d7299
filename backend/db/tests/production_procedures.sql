-- delete_board and save_project_phases: who may call them, what they change, and that a
-- refused, failed or outdated call changes nothing.
begin;
select plan(22);
select tests.seed();

create function pg_temp.board(n text) returns uuid language sql as $$ select id from public.boards where name = n $$;
create function pg_temp.inbox(h text) returns uuid language sql
  as $$ select id from public.boards where kind = 'inbox' and owner_id = tests.uid(h) $$;
create function pg_temp.project(n text) returns uuid language sql as $$ select id from public.projects where name = n $$;
create function pg_temp.phase(n text) returns uuid language sql as $$ select id from public.project_phases where title = n $$;

insert into projects (company_id, name, created_by) values
  (tests.cid('Alfa'), 'Campaña', tests.uid('a_owner')), (tests.cid('Beta'), 'Lanzamiento', tests.uid('b_owner'));
insert into boards (company_id, name, owner_id) values (tests.cid('Alfa'), 'Ideas', tests.uid('a_admin'));
insert into board_columns (company_id, board_id, name, position)
select tests.cid('Alfa'), pg_temp.board('Ideas'), n, p from (values ('Uno', 0), ('Dos', 1)) t(n, p);
insert into tasks (company_id, board_id, column_id, title)
select c.company_id, c.board_id, c.id, 'Tarea ' || c.name from board_columns c where c.board_id = pg_temp.board('Ideas');
insert into subtasks (company_id, task_id, title) select company_id, id, 'Sub' from tasks;
insert into project_phases (company_id, project_id, title, icon, color, status, position)
values (tests.cid('Alfa'), pg_temp.project('Campaña'), 'Kickoff', 'kickoff', '#2563eb', 'completada', 0),
       (tests.cid('Alfa'), pg_temp.project('Campaña'), 'Diseño', 'diseno', '#7c3aed', 'en_progreso', 1),
       (tests.cid('Alfa'), pg_temp.project('Campaña'), 'QA', 'qa', '#16a34a', 'pendiente', 2),
       (tests.cid('Beta'), pg_temp.project('Lanzamiento'), 'Beta', 'kickoff', '#2563eb', 'completada', 0);

-- delete_board ----------------------------------------------------------------------------------

select is(tests.attempt(actor, format('select delete_board(%L)', board)), expected, label)
from (values
  ('a_member', pg_temp.board('Ideas'), '42501', 'a member deletes no board'),
  ('a_admin', pg_temp.board('Campaña'), '42501', 'the project''s own board is not deleted'),
  ('a_admin', pg_temp.inbox('a_member'), '42501', 'nor an inbox'),
  ('a_member', pg_temp.inbox('a_admin'), 'P0002', 'another member''s inbox does not exist for a member'),
  ('b_owner', pg_temp.board('Ideas'), 'P0002', 'a board of another workspace does not exist for its caller'),
  ('a_admin', gen_random_uuid(), 'P0002', 'an unknown board is reported'),
  ('anon', pg_temp.board('Ideas'), '42501', 'anonymous callers cannot call it')
) as t(actor, board, expected, label);

select tests.act_as('a_admin');
select lives_ok(format('select delete_board(%L)', pg_temp.board('Ideas')), 'an administrator deletes a custom board');
select tests.act_as_superuser();
select is((select count(*)::int from boards where name = 'Ideas')
          + (select count(*)::int from board_columns where name in ('Uno', 'Dos'))
          + (select count(*)::int from tasks) + (select count(*)::int from subtasks), 0,
  'with its columns, tasks and their subtasks');

-- save_project_phases ---------------------------------------------------------------------------

create temp table phase_list as select jsonb_build_array(
  jsonb_build_object('id', pg_temp.phase('QA'), 'title', 'Control final', 'icon', 'qa', 'color', '#0891b2'),
  jsonb_build_object('id', pg_temp.phase('Kickoff'), 'title', 'Kickoff', 'icon', 'kickoff', 'color', '#2563eb'),
  jsonb_build_object('title', 'Entrega final', 'icon', 'entrega', 'color', '#16a34a'),
  -- Not a phase of this project: saved as a new one, the other project's phase untouched.
  jsonb_build_object('id', pg_temp.phase('Beta'), 'title', 'Copia', 'icon', 'kickoff', 'color', '#2563eb')) as phases;
grant select on phase_list to public;
-- The phases the editor loaded: all three of the project's.
create function pg_temp.loaded() returns text language sql
  as $$ select array_agg(id)::text from project_phases where project_id = pg_temp.project('Campaña') $$;

select is(tests.attempt(actor, format('select save_project_phases(%L, %L, %L)', project, phases, pg_temp.loaded())), expected, label)
from phase_list, (values
  ('a_member', pg_temp.project('Campaña'), '42501', 'a member does not save phases'),
  ('b_owner', pg_temp.project('Campaña'), 'P0002', 'a project of another workspace does not exist for its caller'),
  ('a_admin', gen_random_uuid(), 'P0002', 'an unknown project is reported')
) as t(actor, project, expected, label);
select is(tests.attempt('a_admin', format('select save_project_phases(%L, %L, %L)', pg_temp.project('Campaña'), bad, pg_temp.loaded())), '22023', label)
from (values ('{"title": "x"}', 'phases that are not a list are refused'),
             ('[1, 2]', 'so are entries that are not objects')) t(bad, label);
select is(tests.attempt('a_admin', format('select save_project_phases(%L, %L, %L)', pg_temp.project('Campaña'),
                                          phases || '[{"title": "Mala", "icon": "qa", "color": "verde"}]', pg_temp.loaded())), '23514',
  'an invalid entry fails the whole save')
from phase_list;
-- The editor opened on other phases than those stored now: the save is refused, whatever it lists.
select is(tests.attempt('a_admin', format('select save_project_phases(%L, %L, %L)', pg_temp.project('Campaña'), phases, loaded)),
          '40001', label)
from phase_list, (values
  ((select array_agg(id)::text from project_phases where title in ('Kickoff', 'QA')),
   'a phase added since the editor opened refuses the save (it would be lost otherwise)'),
  ((select (array_agg(id) || gen_random_uuid())::text from project_phases where project_id = pg_temp.project('Campaña')),
   'so does a loaded phase deleted since'),
  ('{}', 'and an editor that opened on no phases (a list that had not loaded) erases nothing')
) as t(loaded, label);
select is((select string_agg(title, ',' order by position) from project_phases where company_id = tests.cid('Alfa')),
  'Kickoff,Diseño,QA', 'refused and failed saves leave the phases as they were');

select tests.act_as('a_admin');
create temp table saved as
  select title, icon, color, status, position
  from save_project_phases(pg_temp.project('Campaña'), (select phases from phase_list), pg_temp.loaded()::uuid[]);
select tests.act_as_superuser();
select results_eq($$select title, icon, color, status, position from saved$$,
  $$values ('Control final', 'qa', '#0891b2', 'pendiente', 0::float8), ('Kickoff', 'kickoff', '#2563eb', 'completada', 1),
           ('Entrega final', 'entrega', '#16a34a', 'pendiente', 2), ('Copia', 'kickoff', '#2563eb', 'pendiente', 3)$$,
  'a manager''s save updates the listed phases keeping their status, adds new ones, numbers them and answers the result');
select results_eq($$select title, icon, color, status, position from project_phases
                    where project_id = pg_temp.project('Campaña') order by position$$,
  $$select * from saved$$, 'the phases left out are deleted');
select is((select status from project_phases where title = 'Beta'), 'completada', 'another project''s phase is untouched');

select * from finish();
rollback;
