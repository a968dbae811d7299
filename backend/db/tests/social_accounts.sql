-- Client references and the social account vault: projects and tasks name only clients of their
-- own workspace; deleting a client unlinks them and takes its accounts and secrets; the vault's
-- rows and procedures answer only managers holding social.accounts.manage, judged by the row's
-- own workspace; the secret and its key stay out of every API role's reach.
begin;
select plan(62);
select tests.seed();

insert into clients (company_id, name) values (tests.cid('Alfa'), 'Acme'), (tests.cid('Alfa'), 'Otro'),
                                              (tests.cid('Beta'), 'Río');
create function pg_temp.client(n text) returns uuid language sql as $$ select id from public.clients where name = n $$;
create function pg_temp.account(h text) returns uuid language sql
  as $$ select id from public.client_social_accounts where handle = h $$;
-- A call of the upsert with the usual fields; id, workspace, client and secret vary.
create function pg_temp.upsert(acc uuid, company text, client text, secret text, handle text default '@acme')
returns text language sql as $$
  select format('select social_account_upsert(%L, %L, %L, %L, %L, %L, %L, %L, %L)',
                acc, tests.cid(company), pg_temp.client(client), 'instagram', handle,
                'https://instagram.com/acme', 'redes@acme.test', secret, 'código 2FA en la caja')
$$;

insert into projects (company_id, name, client_id) values (tests.cid('Alfa'), 'Campaña', pg_temp.client('Acme'));
insert into tasks (company_id, board_id, column_id, title, client_id)
select c.company_id, c.board_id, c.id, 'Post', pg_temp.client('Acme')
from board_columns c join boards b on b.id = c.board_id where b.name = 'Campaña' limit 1;

-- Client references -----------------------------------------------------------------------------

select is(tests.attempt(actor, stmt), expected, label)
from (values
  ('a_owner', format($$insert into projects (company_id, name, client_id) values (%L, 'X', %L)$$,
                     tests.cid('Alfa'), pg_temp.client('Río')), '23503', 'a project cannot name another workspace''s client'),
  ('a_owner', format($$update projects set client_id = %L where name = 'Campaña'$$, pg_temp.client('Río')),
   '23503', 'nor be moved to one'),
  ('a_owner', format($$update tasks set client_id = %L where title = 'Post'$$, pg_temp.client('Río')),
   '23503', 'a task cannot name another workspace''s client'),
  ('a_owner', format($$update tasks set client_id = %L where title = 'Post'$$, gen_random_uuid()),
   '23503', 'nor a client that does not exist'),
  ('a_owner', format($$update tasks set client_id = %L where title = 'Post'$$, pg_temp.client('Otro')),
   'ok 1', 'a client of its own workspace is fine')
) t(actor, stmt, expected, label);

-- The vault: writing ------------------------------------------------------------------------------

select tests.act_as('a_owner');
select social_account_upsert(null, tests.cid('Alfa'), pg_temp.client('Acme'), 'instagram', '  @acme ',
                             'instagram.com/acme', ' ', 'clave-uno', '  ');
select social_account_upsert(null, tests.cid('Alfa'), pg_temp.client('Acme'), 'mastodon', '@sin', null, null, null, null);
select tests.act_as('b_owner');
select social_account_upsert(null, tests.cid('Beta'), pg_temp.client('Río'), 'tiktok', '@rio', null, null, 'clave-beta', null);
select tests.act_as_superuser();

select is((select row(platform, handle, profile_url, login_email, notes, has_secret)::text
           from client_social_accounts where handle = '@acme'),
          '(instagram,@acme,instagram.com/acme,,,t)', 'texts are stored trimmed, blanks as null, and has_secret is set');
select is((select has_secret from client_social_accounts where handle = '@sin'), false,
          'an account saved without a password has no secret (an unknown platform is accepted)');
select is((select count(*) from private.social_account_secrets s
           where position(convert_to('clave-uno', 'UTF8') in s.secret) > 0)::int, 0,
          'the stored secret is not the password in clear');

select is(tests.attempt(actor, stmt), expected, label)
from (values
  ('a_admin', pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), 'ok 1', 'an admin adds an account'),
  ('a_member', pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), '42501', 'a member cannot'),
  ('a_client', pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), '42501', 'nor a client-role user'),
  ('a_lead', pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), '42501', 'nor a member of a custom role'),
  ('a_gone', pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), '42501', 'nor a revoked member'),
  ('b_owner', pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), '42501', 'nor another workspace''s owner'),
  ('outsider', pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), '42501', 'nor an outsider'),
  ('anon', pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), '42501', 'nor an anonymous caller'),
  ('b_owner', pg_temp.upsert(null, 'Beta', 'Acme', 'x'), '42501',
   'a workspace the caller manages does not open a client lying elsewhere'),
  ('a_owner', pg_temp.upsert(null, 'Alfa', 'Río', 'x'), '42501', 'nor does a client of another workspace'),
  ('a_owner', pg_temp.upsert(pg_temp.account('@rio'), 'Alfa', 'Acme', 'x'), '42501', 'a foreign account id is refused'),
  ('b_owner', pg_temp.upsert(pg_temp.account('@acme'), 'Beta', 'Río', 'x'), '42501',
   'and so is an account of another workspace named with the caller''s own'),
  ('a_owner', pg_temp.upsert(pg_temp.account('@acme'), 'Alfa', 'Otro', 'x'), '42501',
   'an account is not moved to another client'),
  ('a_owner', pg_temp.upsert(gen_random_uuid(), 'Alfa', 'Acme', 'x'), '42501', 'an unknown id answers the same'),
  ('a_owner', pg_temp.upsert(pg_temp.account('@acme'), 'Alfa', 'Acme', 'x'), 'ok 1', 'the owner edits an account'),
  ('a_owner', replace(pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), '''https://instagram.com/acme''', '''javascript:alert(1)'''),
   '22023', 'a profile address with another scheme is refused'),
  ('a_owner', replace(pg_temp.upsert(null, 'Alfa', 'Acme', 'x'), '''instagram''', ''' '''),
   '23514', 'a blank platform is refused'),
  ('a_owner', pg_temp.upsert(null, 'Alfa', 'Acme', 'x', repeat('h', 201)), '22001', 'an overlong text is refused'),
  ('a_owner', format($$insert into client_social_accounts (company_id, client_id, platform) values (%L, %L, 'x')$$,
                     tests.cid('Alfa'), pg_temp.client('Acme')), '42501', 'rows are not inserted directly'),
  ('a_owner', $$update client_social_accounts set has_secret = false$$, '42501', 'nor updated')
) t(actor, stmt, expected, label);


-- The vault: revealing and reading ----------------------------------------------------------------

select is(tests.value_as(actor, format('select social_account_reveal(%L)', pg_temp.account('@acme'))), expected, label)
from (values
  ('a_owner', 'clave-uno', 'the owner reveals the password'),
  ('a_admin', 'clave-uno', 'and so does an admin')
) t(actor, expected, label);
select is(tests.value_as('a_owner', format('select social_account_reveal(%L)', pg_temp.account('@sin'))), null,
          'an account without a password reveals nothing');

select is(tests.attempt(actor, format('select social_account_reveal(%L)', acc)), '42501', label)
from (values
  ('a_member', pg_temp.account('@acme'), 'a member reveals nothing'),
  ('a_client', pg_temp.account('@acme'), 'nor a client-role user'),
  ('a_gone', pg_temp.account('@acme'), 'nor a revoked member'),
  ('b_owner', pg_temp.account('@acme'), 'nor another workspace''s owner'),
  ('outsider', pg_temp.account('@acme'), 'nor an outsider'),
  ('anon', pg_temp.account('@acme'), 'nor an anonymous caller'),
  ('a_owner', gen_random_uuid(), 'an unknown id answers the same refusal')
) t(actor, acc, label);

select is(tests.value_as(actor, 'select count(*) from client_social_accounts'), expected, label)
from (values
  ('a_owner', '2', 'the owner reads the workspace''s accounts'),
  ('a_admin', '2', 'and so does an admin'),
  ('a_member', '0', 'a member reads none'),
  ('b_owner', '1', 'another workspace''s owner reads only their own'),
  ('outsider', '0', 'an outsider reads none')
) t(actor, expected, label);

-- A null secret keeps the stored one; blanks replace it as typed.
select tests.act_as('a_owner');
select social_account_upsert(pg_temp.account('@acme'), tests.cid('Alfa'), pg_temp.client('Acme'), 'instagram',
                             '@acme', null, null, null, 'nuevo');
select is(social_account_reveal(pg_temp.account('@acme')), 'clave-uno', 'editing with a null secret keeps the password');
select social_account_upsert(pg_temp.account('@acme'), tests.cid('Alfa'), pg_temp.client('Acme'), 'instagram',
                             '@acme', null, null, '  ', null);
select is(social_account_reveal(pg_temp.account('@acme')), '  ', 'a password of blanks replaces it, untrimmed');
select tests.act_as_superuser();

-- The capability --------------------------------------------------------------------------------

update roles set permissions = permissions - 'social.accounts.manage' where company_id = tests.cid('Alfa') and key = 'admin';
select is(tests.attempt('a_admin', format('select social_account_reveal(%L)', pg_temp.account('@acme'))), '42501',
          'an admin without social.accounts.manage reveals nothing');
select is(tests.attempt('a_admin', pg_temp.upsert(pg_temp.account('@acme'), 'Alfa', 'Acme', 'x')), '42501',
          'nor writes');
select is(tests.value_as('a_admin', 'select count(*) from client_social_accounts'), '0', 'nor reads accounts');
select is(tests.attempt('a_admin', 'delete from client_social_accounts'), 'ok 0', 'nor deletes any');
select is(tests.attempt('a_member', 'delete from client_social_accounts'), 'ok 0', 'a member deletes none');

-- Out of reach ----------------------------------------------------------------------------------

select ok(not has_table_privilege(r, 'private.social_account_secrets', 'select'), r || ' cannot read the secrets')
from unnest(array['anon', 'authenticated', 'service_role', 'vemra_gateway']) r;
select ok(not has_function_privilege('authenticated', 'private.vault_key()', 'execute'), 'nor call the key''s reader');
select is(tests.attempt('a_owner', $$select pg_read_file('vemra_vault.key')$$), '42501', 'nor read the key file');

-- Deleting ------------------------------------------------------------------------------------------

select is(tests.attempt('a_owner', format('delete from client_social_accounts where id = %L', pg_temp.account('@sin'))),
          'ok 1', 'the owner deletes an account');
delete from client_social_accounts where handle = '@sin';
select is((select count(*) from private.social_account_secrets s join client_social_accounts a on a.id = s.account_id
           where a.client_id = pg_temp.client('Acme'))::int, 1, 'the other account keeps its secret');
delete from clients where name = 'Acme';
select is((select count(*) from projects where name = 'Campaña' and client_id is null)::int, 1,
          'deleting a client keeps its projects, unlinked');
select is((select count(*) from tasks where title = 'Post' and client_id is null)::int, 1, 'and its tasks');
select is((select count(*) from client_social_accounts a where a.company_id = tests.cid('Alfa'))::int, 0,
          'and takes its accounts');
select is((select count(*) from private.social_account_secrets)::int, 1, 'with their secrets (Beta''s stays)');

select * from finish();
rollback;
