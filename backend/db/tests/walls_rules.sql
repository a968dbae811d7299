-- Walls: members read, any member opens (creates) a project's wall, managers write items and
-- arrows; nothing points into another wall or workspace; only columns hold items; deletes
-- cascade from projects to walls to items to held items and arrows.
begin;
select plan(49);
select tests.seed();

create function pg_temp.project(n text) returns uuid language sql as $$ select id from public.projects where name = n $$;
create function pg_temp.wall(n text) returns uuid language sql
  as $$ select w.id from public.walls w join public.projects p on p.id = w.project_id where p.name = n $$;
create function pg_temp.item(t text) returns uuid language sql
  as $$ select id from public.wall_items where content ->> 'text' = t $$;

insert into projects (company_id, name, created_by) values
  (tests.cid('Alfa'), 'Campaña', tests.uid('a_owner')), (tests.cid('Alfa'), 'Sin muro', tests.uid('a_owner')),
  (tests.cid('Beta'), 'Lanzamiento', tests.uid('b_owner'));
insert into walls (company_id, project_id)
select company_id, id from projects where name in ('Campaña', 'Lanzamiento');
insert into wall_items (company_id, wall_id, type, content)
select w.company_id, w.id, t.type, jsonb_build_object('text', t.label)
from (values ('Campaña', 'columna', 'Col'), ('Campaña', 'nota', 'A'), ('Campaña', 'nota', 'B'),
             ('Lanzamiento', 'nota', 'Beta'), ('Lanzamiento', 'columna', 'Beta col')) t(project, type, label)
join walls w on w.id = pg_temp.wall(t.project);
update wall_items set parent_id = pg_temp.item('Col') where id = pg_temp.item('A');
insert into wall_edges (company_id, wall_id, source_item, target_item)
select company_id, wall_id, pg_temp.item('A'), pg_temp.item('B') from wall_items where id = pg_temp.item('A');

-- Reading ---------------------------------------------------------------------------------------

select is(tests.value_as(reader, format('select count(*) from %I where company_id = %L', t, tests.cid(ws))), expected,
          format('%s reads %s %s of %s', reader, expected, t, ws))
from (values ('walls'), ('wall_items'), ('wall_edges')) tables(t),
     (values ('a_member', 'Alfa', true), ('a_client', 'Alfa', true), ('b_member', 'Alfa', false),
             ('a_gone', 'Alfa', false), ('outsider', 'Alfa', false)) r(reader, ws, sees),
     lateral (select case when not sees then '0'
                          when t = 'walls' then '1' when t = 'wall_items' then '3' else '1' end) e(expected);

-- Writing ---------------------------------------------------------------------------------------

create temp table writes (actor text, stmt text, expected text, label text);
insert into writes values
  ('a_member', format($$insert into walls (company_id, project_id) values (%L, %L)$$,
                      tests.cid('Alfa'), pg_temp.project('Sin muro')), 'ok 1', 'a plain member opens a project''s first wall'),
  ('a_member', format($$insert into walls (company_id, project_id) values (%L, %L)$$,
                      tests.cid('Alfa'), pg_temp.project('Campaña')), '23505', 'a project has one wall only'),
  ('b_member', format($$insert into walls (company_id, project_id) values (%L, %L)$$,
                      tests.cid('Beta'), pg_temp.project('Sin muro')), '23503', 'not for a project of another workspace'),
  ('b_member', format($$insert into walls (company_id, project_id) values (%L, %L)$$,
                      tests.cid('Alfa'), pg_temp.project('Sin muro')), '42501', 'nor into a workspace that is not theirs'),
  ('a_member', $$update walls set name = 'x'$$, 'ok 0', 'a member renames no wall'),
  ('a_member', $$delete from walls$$, 'ok 0', 'nor deletes one'),
  ('a_admin', $$update walls set name = 'x'$$, 'ok 1', 'an administrator edits their workspace''s wall only'),
  ('a_member', format($$insert into wall_items (company_id, wall_id, type) values (%L, %L, 'nota')$$,
                      tests.cid('Alfa'), pg_temp.wall('Campaña')), '42501', 'a member adds no item'),
  ('a_member', $$update wall_items set x = 10$$, 'ok 0', 'nor moves one'),
  ('a_member', $$delete from wall_items$$, 'ok 0', 'nor deletes one'),
  ('a_member', format($$insert into wall_edges (company_id, wall_id) values (%L, %L)$$,
                      tests.cid('Alfa'), pg_temp.wall('Campaña')), '42501', 'nor draws an arrow'),
  ('a_member', $$update wall_edges set style = '{"curve": {"x": 1, "y": 1}}'$$, 'ok 0', 'nor bends one'),
  ('a_admin', format($$insert into wall_items (company_id, wall_id, type, x, y) values (%L, %L, 'nota', -50.5, 9e6)$$,
                     tests.cid('Alfa'), pg_temp.wall('Campaña')), 'ok 1', 'an administrator adds an item'),
  ('a_owner', $$update wall_items set x = x + 10, updated_at = now()$$, 'ok 3', 'the owner moves their workspace''s items only'),
  ('a_owner', $$delete from wall_edges$$, 'ok 1', 'and deletes their workspace''s arrows only'),
  ('a_owner', format($$insert into wall_items (company_id, wall_id, type) values (%L, %L, 'nota')$$,
                     tests.cid('Alfa'), pg_temp.wall('Lanzamiento')), '23503', 'no item on another workspace''s wall'),
  ('b_owner', format($$insert into wall_items (company_id, wall_id, type) values (%L, %L, 'nota')$$,
                     tests.cid('Beta'), pg_temp.wall('Campaña')), '23503', 'nor under the wrong workspace id'),
  ('b_owner', format($$update wall_items set parent_id = %L where id = %L$$, pg_temp.item('Col'), pg_temp.item('Beta')),
   '23503', 'an item is never held by a column of another wall'),
  ('b_owner', format($$insert into wall_edges (company_id, wall_id, source_item) values (%L, %L, %L)$$,
                     tests.cid('Beta'), pg_temp.wall('Lanzamiento'), pg_temp.item('B')),
   '23503', 'an arrow never starts at an item of another wall'),
  ('a_owner', format($$update wall_items set parent_id = %L where id = %L$$, pg_temp.item('A'), pg_temp.item('B')),
   '23514', 'only a column holds items'),
  ('b_owner', format($$update wall_items set parent_id = %L where id = %L$$, pg_temp.item('Beta col'), pg_temp.item('Beta col')),
   '23514', 'nothing holds itself'),
  ('a_owner', format($$insert into wall_items (company_id, wall_id, type, parent_id) values (%L, %L, 'columna', %L)$$,
                     tests.cid('Alfa'), pg_temp.wall('Campaña'), pg_temp.item('Col')), '23514', 'a column is never held'),
  ('a_owner', format($$update wall_items set type = 'nota' where id = %L$$, pg_temp.item('Col')), '23514',
   'a column holding items stays a column'),
  ('a_owner', $$update wall_items set w = 0$$, '23514', 'sizes are positive'),
  ('a_owner', $$update wall_items set x = 'NaN'$$, '23514', 'positions are finite'),
  ('a_owner', $$update wall_items set y = 'Infinity'$$, '23514', 'and bounded'),
  ('a_owner', $$update wall_items set h = 100001$$, '23514', 'sizes are bounded'),
  ('a_owner', $$update wall_items set type = '  '$$, '23514', 'a kind is never blank'),
  ('a_owner', $$update wall_items set content = '[1]'$$, '23514', 'content is an object'),
  ('a_owner', $$update wall_items set content = jsonb_build_object('text', repeat('x', 800000))$$, '23514',
   'content fits a request'),
  ('a_owner', $$update wall_edges set style = '"x"'$$, '23514', 'an arrow''s style is an object');

select is(tests.attempt(actor, stmt), expected, label) from writes;

-- Cascades --------------------------------------------------------------------------------------

delete from wall_items where id = pg_temp.item('Col');
select is((select string_agg(content ->> 'text', ',' order by content ->> 'text') from wall_items
           where wall_id = pg_temp.wall('Campaña')), 'B', 'deleting a column deletes the items it holds');
select is((select count(*) from wall_edges where wall_id = pg_temp.wall('Campaña')), 0::bigint,
          'and the arrows at them');
delete from projects where name = 'Lanzamiento';
select is((select count(*) from wall_items where company_id = tests.cid('Beta')), 0::bigint,
          'deleting a project deletes its wall and items');

select * from finish();
rollback;
