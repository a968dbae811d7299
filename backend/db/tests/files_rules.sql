-- Files: who reads and records them, trash and restore, and the checks behind the upload and
-- deletion functions. One workspace never reaches another's files.
begin;
select plan(30);
select tests.seed();

create function pg_temp.key(company text, name text) returns text
language sql as $$ select tests.cid(company)::text || '/system/' || name $$;

-- Recording uploads ---------------------------------------------------------------------------
select tests.act_as('a_member');
select lives_ok(
  format($$insert into files (company_id, kind, r2_key, public_url, file_name, mime, size_bytes)
           values (%L, 'logo', %L, 'https://cdn.example/x', 'logo.png', 'image/webp', 10)$$,
         tests.cid('Alfa'), pg_temp.key('Alfa', 'a.webp')),
  'a member records an upload of their workspace');
select is((select uploaded_by from files where r2_key = pg_temp.key('Alfa', 'a.webp')), tests.uid('a_member'),
  'uploaded_by is the caller');
select tests.act_as_superuser();

create temp table upload_case (actor text, stmt text, expected text, label text);
insert into upload_case values
  ('a_member', format($$insert into files (company_id, r2_key, public_url, uploaded_by) values (%L, %L, 'https://x/y', %L)$$,
     tests.cid('Alfa'), pg_temp.key('Alfa', 'b.png'), tests.uid('a_owner')), '42501',
   'uploaded_by cannot be given'),
  ('b_member', format($$insert into files (company_id, r2_key, public_url) values (%L, %L, 'https://x/y')$$,
     tests.cid('Alfa'), pg_temp.key('Alfa', 'c.png')), '42501',
   'a member of Beta records nothing in Alfa'),
  ('b_member', format($$insert into files (company_id, r2_key, public_url) values (%L, %L, 'https://x/y')$$,
     tests.cid('Beta'), pg_temp.key('Alfa', 'd.png')), '23514',
   'nor a row of Beta pointing at an object under Alfa''s prefix'),
  ('a_client', format($$insert into files (company_id, r2_key, public_url) values (%L, %L, 'https://x/y')$$,
     tests.cid('Alfa'), pg_temp.key('Alfa', 'e.png')), '42501',
   'a role without files.upload records nothing'),
  ('a_member', format($$insert into files (company_id, r2_key, public_url) values (%L, %L, 'javascript:alert(1)')$$,
     tests.cid('Alfa'), pg_temp.key('Alfa', 'f.png')), '23514',
   'a public_url must be a web or local-copy address'),
  ('anon', format($$insert into files (company_id, r2_key, public_url) values (%L, %L, 'https://x/y')$$,
     tests.cid('Alfa'), pg_temp.key('Alfa', 'g.png')), '42501',
   'an anonymous caller records nothing'),
  ('a_member', format($$delete from files where company_id = %L$$, tests.cid('Alfa')), '42501',
   'rows are not deleted directly');
select is(tests.attempt(actor, stmt), expected, label) from upload_case;

-- Reading --------------------------------------------------------------------------------------
select tests.act_as('a_client');
select is((select count(*)::int from files), 1, 'every active member of Alfa reads its files');
select tests.act_as('b_owner');
select is((select count(*)::int from files), 0, 'Beta''s owner reads none of Alfa''s files');
select tests.act_as('a_gone');
select is((select count(*)::int from files), 0, 'a revoked member reads none');
select tests.act_as_superuser();

-- Trash, restore, rename -------------------------------------------------------------------------
select is(tests.attempt('a_admin', format($$update files set deleted_at = '2001-01-01' where r2_key = %L$$, pg_temp.key('Alfa', 'a.webp'))),
  'ok 1', 'a member with files.delete trashes a file');
select tests.act_as('a_admin');
update files set deleted_at = '2001-01-01' where r2_key = pg_temp.key('Alfa', 'a.webp');
select ok((select deleted_at > now() - interval '1 minute' from files where r2_key = pg_temp.key('Alfa', 'a.webp')),
  'the trash date is the server''s, whatever the client sent');
select tests.act_as_superuser();
select is(tests.attempt('a_client', format($$update files set deleted_at = null where r2_key = %L$$, pg_temp.key('Alfa', 'a.webp'))),
  '42501', 'a role without files.restore restores nothing');
select is(tests.attempt('a_client', format($$update files set file_name = 'nuevo.png' where r2_key = %L$$, pg_temp.key('Alfa', 'a.webp'))),
  'ok 1', 'any active member renames a file');
select is(tests.attempt('b_owner', format($$update files set deleted_at = now() where r2_key = %L$$, pg_temp.key('Alfa', 'a.webp'))),
  'ok 0', 'a trash request from another workspace touches nothing, whatever its filter');
select is(tests.attempt('b_owner', $$update files set deleted_at = now()$$),
  'ok 0', 'not even without a filter');
select is(tests.attempt('a_member', format($$update files set r2_key = 'x' where r2_key = %L$$, pg_temp.key('Alfa', 'a.webp'))),
  '42501', 'the key of a row never changes');

-- Upload and deletion checks -----------------------------------------------------------------
select tests.act_as('a_member');
select ok(private.storage_may_upload(tests.cid('Alfa')), 'a member may upload into Alfa');
select ok(not private.storage_may_upload(tests.cid('Beta')), 'but not into Beta');
select ok(private.storage_user_folder_free(), 'a user''s own folder is theirs');
select tests.act_as('a_client');
select ok(not private.storage_may_upload(tests.cid('Alfa')), 'a role without files.upload may not upload');
select tests.act_as_superuser();

-- A workspace made with some user's id would share that user's folder: no uploads there, and
-- that user's folder is no longer considered theirs alone.
insert into companies (id, name, created_by) values (tests.uid('outsider'), 'Trampa', tests.uid('b_member'));
select tests.act_as('b_member');
select ok(not private.storage_may_upload(tests.uid('outsider')), 'no uploads into a workspace carrying a user''s id');
select tests.act_as('outsider');
select ok(not private.storage_user_folder_free(), 'and that user''s folder is not theirs alone any more');
select tests.act_as_superuser();

select tests.act_as('b_owner');
select ok(not private.storage_purge(tests.cid('Alfa'), pg_temp.key('Alfa', 'a.webp')),
  'Beta''s owner deletes nothing of Alfa');
select ok(not private.storage_purge(tests.cid('Beta'), pg_temp.key('Alfa', 'a.webp')),
  'not even by naming a key of Alfa under Beta');
select tests.act_as('a_client');
select ok(not private.storage_purge(tests.cid('Alfa'), pg_temp.key('Alfa', 'a.webp')),
  'a role without files.delete or files.purge deletes nothing it did not upload');
select tests.act_as('a_member');
select ok(private.storage_purge(tests.cid('Alfa'), pg_temp.key('Alfa', 'a.webp')), 'a member with files.delete deletes for good');
select tests.act_as_superuser();
select is((select count(*)::int from files where r2_key = pg_temp.key('Alfa', 'a.webp')), 0, 'the row is gone');

select * from finish();
rollback;
