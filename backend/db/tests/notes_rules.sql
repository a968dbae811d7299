-- Notes: members who may open the notes screen read and write their workspace's pages, blocks
-- and reminders; client-role members, members without the capability, revoked members and
-- outsiders get nothing; A never reads or writes B. Titles, days, parents and links hold.
begin;
select * from no_plan();
select tests.seed();

create function pg_temp.page(t text) returns uuid language sql as $$ select id from public.note_pages where title = t $$;
create function pg_temp.block(c text) returns uuid language sql as $$ select id from public.note_blocks where content = c $$;

insert into note_pages (company_id, title) values (tests.cid('Alfa'), 'Plan'), (tests.cid('Beta'), 'Ruta');
insert into note_pages (company_id, title, is_journal, journal_date)
values (tests.cid('Alfa'), '5 de marzo de 2026', true, '2026-03-05');
insert into note_blocks (company_id, page_id, content, sort)
values (tests.cid('Alfa'), pg_temp.page('Plan'), 'raíz', 0), (tests.cid('Beta'), pg_temp.page('Ruta'), 'beta', 0);
insert into note_blocks (company_id, page_id, parent_id, content, sort)
values (tests.cid('Alfa'), pg_temp.page('Plan'), pg_temp.block('raíz'), 'hijo', 0);
insert into note_blocks (company_id, page_id, parent_id, content, sort)
values (tests.cid('Alfa'), pg_temp.page('Plan'), pg_temp.block('hijo'), 'nieto', 0);
insert into note_reminders (company_id, block_id, page_id, text, remind_at)
values (tests.cid('Alfa'), pg_temp.block('hijo'), pg_temp.page('Plan'), 'hijo', '2026-03-05T08:00:00Z'),
       (tests.cid('Beta'), pg_temp.block('beta'), pg_temp.page('Ruta'), 'beta', '2026-03-05T08:00:00Z');

-- Reading ---------------------------------------------------------------------------------------

-- Pages / blocks / reminders each reader sees.
select is(tests.value_as(reader, $$select (select count(*) from note_pages) || '/' || (select count(*) from note_blocks)
                                         || '/' || (select count(*) from note_reminders)$$), expected, reader || ' reads ' || expected)
from (values ('a_member', '2/3/1'), ('a_owner', '2/3/1'), ('b_member', '1/1/1'), ('a_client', '0/0/0'),
             ('a_lead', '0/0/0'), ('a_gone', '0/0/0'), ('outsider', '0/0/0')) r(reader, expected);

select is(tests.value_as('b_member', 'select string_agg(title, '','') from note_pages'), 'Ruta',
          'Beta reads only its own pages');
select is(tests.value_as('a_member', 'select count(*) from note_pages where company_id = ' || quote_literal(tests.cid('Beta'))), '0',
          'Alfa reads none of Beta''s pages');

-- Writing ---------------------------------------------------------------------------------------

select is(tests.attempt(actor, stmt), expected, label)
from (values
  ('a_member', format($$insert into note_pages (company_id, title) values (%L, 'Nueva')$$, tests.cid('Alfa')), 'ok 1', 'a member creates a page'),
  ('a_owner', $$update note_pages set favorite = true where title = 'Plan'$$, 'ok 1', 'the owner marks a favourite'),
  ('a_member', $$delete from note_pages where title = 'Plan'$$, 'ok 1', 'a member deletes a page'),
  ('a_member', format($$insert into note_blocks (id, company_id, page_id, content) values (gen_random_uuid(), %L, %L, 'x')$$,
                      tests.cid('Alfa'), pg_temp.page('Plan')), 'ok 1', 'a member inserts a block with its own id'),
  ('a_member', $$update note_blocks set content = 'y', sort = 2.5 where content = 'raíz'$$, 'ok 1', 'a member edits a block'),
  ('a_member', format($$insert into note_reminders (company_id, block_id, page_id, remind_at) values (%L, %L, %L, now())$$,
                      tests.cid('Alfa'), pg_temp.block('raíz'), pg_temp.page('Plan')), 'ok 1', 'a member adds a reminder'),
  ('a_member', $$update note_reminders set done = true where text = 'hijo'$$, 'ok 1', 'a member marks a reminder done'),
  ('a_client', format($$insert into note_pages (company_id, title) values (%L, 'Nueva')$$, tests.cid('Alfa')), '42501', 'a client-role member cannot create a page'),
  ('a_client', $$update note_blocks set content = 'y' where content = 'raíz'$$, 'ok 0', 'a client-role member edits no block'),
  ('a_lead', format($$insert into note_pages (company_id, title) values (%L, 'Nueva')$$, tests.cid('Alfa')), '42501', 'a member without the capability cannot create a page'),
  ('a_lead', $$delete from note_reminders$$, 'ok 0', 'a member without the capability deletes no reminder'),
  ('outsider', $$delete from note_pages$$, 'ok 0', 'an outsider deletes nothing'),
  ('b_owner', format($$insert into note_pages (company_id, title) values (%L, 'Intruso')$$, tests.cid('Alfa')), '42501', 'Beta''s owner cannot write into Alfa'),
  ('b_owner', format($$insert into note_blocks (company_id, page_id, content) values (%L, %L, 'x')$$, tests.cid('Beta'), pg_temp.page('Plan')),
   '23503', 'a block cannot sit on a page of another workspace'),
  ('b_owner', format($$insert into note_reminders (company_id, block_id, remind_at) values (%L, %L, now())$$, tests.cid('Beta'), pg_temp.block('raíz')),
   '23503', 'a reminder cannot point at a block of another workspace'),
  ('a_member', format($$update note_blocks set page_id = %L where content = 'hijo'$$, pg_temp.page('5 de marzo de 2026')), '42501', 'a block never changes page'),
  ('a_member', format($$update note_pages set company_id = %L where title = 'Plan'$$, tests.cid('Beta')), '42501', 'a page never changes workspace'),
  ('a_member', $$update note_pages set title_norm = 'otro' where title = 'Plan'$$, '42501', 'the lower-case title is the backend''s'),
  -- Titles and days
  ('a_member', format($$insert into note_pages (company_id, title) values (%L, '  PLAN ')$$, tests.cid('Alfa')), '23505', 'titles are unique per workspace whatever the case'),
  ('b_member', format($$insert into note_pages (company_id, title) values (%L, 'Plan')$$, tests.cid('Beta')), 'ok 1', 'the same title in another workspace is fine'),
  ('a_member', format($$insert into note_pages (company_id, title) values (%L, '   ')$$, tests.cid('Alfa')), '23514', 'a blank title is refused'),
  ('a_member', format($$insert into note_pages (company_id, title) values (%L, repeat('a', 201))$$, tests.cid('Alfa')), '23514', 'an over-long title is refused'),
  ('a_member', format($$insert into note_pages (company_id, title, is_journal, journal_date) values (%L, 'Día', true, '2026-02-30')$$, tests.cid('Alfa')), '23514', 'a day that does not exist is refused'),
  ('a_member', format($$insert into note_pages (company_id, title, is_journal, journal_date) values (%L, 'Día', true, '2026-3-5')$$, tests.cid('Alfa')), '23514', 'a day must be YYYY-MM-DD'),
  ('a_member', format($$insert into note_pages (company_id, title, is_journal) values (%L, 'Día', true)$$, tests.cid('Alfa')), '23514', 'a daily page has its day'),
  ('a_member', format($$insert into note_pages (company_id, title, journal_date) values (%L, 'Día', '2026-03-06')$$, tests.cid('Alfa')), '23514', 'only a daily page has a day'),
  ('a_member', format($$insert into note_pages (company_id, title, is_journal, journal_date) values (%L, 'Otro', true, '2026-03-05')$$, tests.cid('Alfa')), '23505', 'one daily page per day'),
  -- Parents
  ('a_member', $$update note_blocks set parent_id = id where content = 'raíz'$$, '23514', 'a block is not its own parent'),
  ('a_member', format($$update note_blocks set parent_id = %L where content = 'raíz'$$, pg_temp.block('nieto')), '23514', 'a block does not hang below its descendant'),
  ('a_member', format($$update note_blocks set parent_id = %L where content = 'nieto'$$, pg_temp.block('raíz')), 'ok 1', 'a block moves up to its grandparent'),
  ('a_member', format($$insert into note_blocks (company_id, page_id, parent_id) values (%L, %L, %L)$$,
                      tests.cid('Alfa'), pg_temp.page('5 de marzo de 2026'), pg_temp.block('raíz')), '23503', 'a parent is on the same page'),
  ('a_member', $$update note_blocks set sort = 'NaN' where content = 'raíz'$$, '23514', 'keys are numbers')
) w(actor, stmt, expected, label);

-- Lower case of Spanish capitals matches the interface's toLowerCase().
select tests.act_as('a_member');
insert into note_pages (company_id, title) values (tests.cid('Alfa'), ' ÁRBOL Ñandú ');
select is((select title || '|' || title_norm from note_pages where title_norm = 'árbol ñandú'), 'ÁRBOL Ñandú|árbol ñandú',
          'titles are trimmed and their lower case covers accented capitals');
select is(tests.attempt('a_member', format($$insert into note_pages (company_id, title) values (%L, 'árbol ÑANDÚ')$$, tests.cid('Alfa'))),
          '23505', 'an accented title differing only in case is refused');
select ok((select updated_at = now() from note_pages where title = 'ÁRBOL Ñandú'), 'the backend stamps the time');

-- Cascades --------------------------------------------------------------------------------------

delete from note_blocks where content = 'hijo';
select is((select count(*)::int from note_blocks where content = 'nieto'), 0, 'a block takes its children with it');
select is((select block_id::text || '|' || page_id::text from note_reminders where text = 'hijo'), null,
          'a reminder of a deleted block loses its block');
select is((select page_id from note_reminders where text = 'hijo'), pg_temp.page('Plan'), 'and keeps its page');
delete from note_pages where title = 'Plan';
select is((select count(*)::int from note_blocks where company_id = tests.cid('Alfa')), 0, 'a page takes its blocks with it');
select is((select count(*)::int from note_reminders where text = 'hijo' and page_id is null), 1, 'and its reminders stay, unlinked');

-- Renumbering -----------------------------------------------------------------------------------

select tests.act_as_superuser();
insert into note_pages (company_id, title) values (tests.cid('Alfa'), 'Orden');
insert into note_blocks (company_id, page_id, content, sort)
select tests.cid('Alfa'), pg_temp.page('Orden'), c, s
from (values ('c', 0.5000000001), ('a', -3), ('b', 0.5), ('d', 9)) v(c, s);

select is(tests.value_as('a_member', format('select string_agg(content || sort, '','' order by sort) from renumber_note_blocks(%L)', pg_temp.page('Orden'))),
          'a0,b1,c2,d3', 'renumbering spaces the siblings evenly in their order');
select is(tests.attempt(actor, format('select * from renumber_note_blocks(%L)', pg_temp.page('Orden'))), '42501', actor || ' may not renumber')
from (values ('a_client'), ('a_lead'), ('b_owner'), ('outsider')) a(actor);

select * from finish();
rollback;
