-- Platform console: only the configured administrator runs its procedures (nobody while unset),
-- the audit triggers copy what changed and nothing secret, the archive commit deletes only what
-- the uploaded file holds, and an open view reads one workspace without writing anything.
begin;
select no_plan();
select tests.seed();
select tests.new_user('root');

-- Every procedure with harmless arguments.
create temp table procs (call text);
insert into procs values
  ('select public.platform_kpis()'),
  ('select public.platform_companies(null, 20, 0)'),
  ('select public.platform_users(null, 20, 0)'),
  ($$select public.platform_update_role(tests.cid('Alfa'), tests.uid('a_member'), 'admin')$$),
  ('select public.get_platform_logs(50, 0, null, null)'),
  ('select count(*) from public.get_all_platform_logs(now())'),
  ('select public.get_platform_logs_stats()'),
  ('select count(*) from public.get_monthly_reports()'),
  ($$select public.resolve_uuid_name(tests.cid('Alfa'))$$),
  ($$select public.commit_platform_archive('http://x/' || auth.uid() || '/backups/00000000-0000-4000-8000-000000000000.csv', 1, 0, '2024-01', now())$$),
  ($$select public.platform_begin_view(tests.uid('b_member'), tests.cid('Beta'))$$),
  ('select public.platform_end_view()');
grant select on procs to public;

-- Unset: nobody, not even the future administrator.
select is(tests.attempt('root', call), '42501', 'unset administrator refuses: ' || call) from procs;

insert into private.platform_settings (admin_id) values (tests.uid('root'));

select is(tests.attempt(who, call), '42501', who || ' is refused: ' || call)
from procs, (values ('anon'), ('a_owner'), ('b_member'), ('outsider')) w(who);
select ok(tests.attempt('root', call) like 'ok%', 'the administrator may: ' || call) from procs;

-- Results -------------------------------------------------------------------------------------------

select is(tests.value_as('root', $$select platform_companies(null, 20, 0) ->> 'total'$$), '2', 'every workspace counts');
select is(tests.value_as('root', $$select platform_companies('alfa', 20, 0) -> 'rows' -> 0 ->> 'owner_name'$$),
          'A Owner', 'searched by name, with its owner''s name');
select is(tests.value_as('root', $$select platform_companies('B Own', 20, 0) -> 'rows' -> 0 ->> 'name'$$),
          'Beta', 'searched by owner name');
insert into public.companies (name, created_by) values ('100% _real_ "it''s"', tests.uid('outsider'));
select is(tests.value_as('root', format('select string_agg(r ->> ''name'', '','') from jsonb_array_elements(platform_companies(%L, 20, 0) -> ''rows'') r', q)),
          want, 'wildcards and quotes are literal: ' || q)
from (values ('100%', '100% _real_ "it''s"'), ('%', '100% _real_ "it''s"'), ('_', '100% _real_ "it''s"'),
             ('a_l', null), ('"it''s"', '100% _real_ "it''s"'), ('\', null)) c(q, want);
select is(tests.value_as('root', $$select jsonb_array_length(platform_users(null, 3, 0) -> 'rows') || '/' || (platform_users(null, 3, 0) ->> 'total')$$),
          '3/10', 'a page of users with the total of all matches');
select is(tests.value_as('root', $$select jsonb_array_length(platform_users(null, 100000, 0) -> 'rows')$$), '10',
          'an oversized limit is clamped, not refused');
select is(tests.value_as('root', $$select (platform_users('a_member@', 20, 0) -> 'rows' -> 0 -> 'memberships')::text$$),
          format('[{"role": "member", "company_id": "%s", "company_name": "Alfa"}]', tests.cid('Alfa')),
          'users are searched by e-mail and carry their memberships');
select is(tests.value_as('root', $$select resolve_uuid_name(tests.uid('a_member'))$$), 'A Member', 'a user resolves to their name');
select is(tests.value_as('root', $$select resolve_uuid_name(tests.role_id('Alfa', 'custom_lead'))$$), 'Coordinación', 'a role resolves');
select is(tests.value_as('root', $$select resolve_uuid_name(gen_random_uuid())$$), null, 'an unknown id resolves to nothing');

-- Role change: the capabilities follow the role.
select is(tests.attempt('root', $$select platform_update_role(tests.cid('Alfa'), tests.uid('a_member'), 'root')$$), '22023', 'an unknown role key is refused');
select is(tests.attempt('root', $$select platform_update_role(tests.cid('Beta'), tests.uid('a_member'), 'admin')$$), 'P0002', 'a user outside the workspace is refused');
select tests.act_as('root');
select platform_update_role(tests.cid('Alfa'), tests.uid('a_member'), 'admin');
select tests.act_as_superuser();
select is((select role || ':' || (role_id = tests.role_id('Alfa', 'admin'))::text from memberships
           where user_id = tests.uid('a_member') and company_id = tests.cid('Alfa')), 'admin:true',
          'the membership moves to the admin role and its label follows');
select ok(tests.value_as('a_member', $$select has_capability(tests.cid('Alfa'), 'roles.manage')$$)::boolean,
          'the new role''s capabilities apply');

-- Audit ------------------------------------------------------------------------------------------------

delete from private.audit_log;
select tests.act_as('a_owner');
insert into projects (company_id, name) values (tests.cid('Alfa'), 'Auditado');
update projects set name = 'Auditado 2' where name = 'Auditado';
delete from projects where name = 'Auditado 2';
select tests.act_as_superuser();
select is((select string_agg(action || ':' || table_name || ':' || (details ->> 'name') || ':' || (actor_id = tests.uid('a_owner'))::text, ',' order by created_at)
           from private.audit_log where table_name = 'projects'),
          'INSERT:projects:Auditado:true,UPDATE:projects:Auditado 2:true,DELETE:projects:Auditado 2:true',
          'insert, update and delete are logged with the new row (the old one on delete) and the actor');
select ok((select bool_and(size_bytes = octet_length(details::text) and record_id = details ->> 'id') from private.audit_log),
          'entries carry their size and the record id');
select is((select count(*)::int from information_schema.columns
           where table_schema = 'public'
             and table_name in ('companies', 'projects', 'tasks', 'memberships', 'profiles', 'clients', 'boards', 'board_columns')
             and column_name ~ '(token|secret|password|vault|hash)'), 0,
          'no audited table holds a secret column');
select is((select count(*)::int from pg_trigger t join pg_class c on c.oid = t.tgrelid
           where t.tgname like '%_90_audit' and c.relname in ('files', 'invitations', 'roles')), 0,
          'tables outside the list are not audited');
select is(tests.attempt(who, 'select count(*) from private.audit_log'), '42501', who || ' cannot read the log table')
from (values ('anon'), ('root'), ('a_owner')) w(who);

-- Logs: paging, filters and the escaped user search.
select private.audit_login(tests.uid('a_member'), 'password');
select is(tests.value_as('root', $$select (get_platform_logs(50, 0, null, 'LOGIN') -> 'rows' -> 0) ->> 'user_email'$$),
          'a_member@example.test', 'filtered by action, with the actor''s e-mail');
select is(tests.value_as('root', $$select get_platform_logs(50, 0, 'A Own', null) ->> 'total'$$),
          (select count(*)::text from private.audit_log where actor_id = tests.uid('a_owner')), 'filtered by the actor''s name');
select is(tests.value_as('root', $$select get_platform_logs(50, 0, '%', null) ->> 'total'$$), '0', 'a wildcard in the user search is literal');
select is(tests.value_as('root', $$select get_platform_logs_stats()::text$$),
          (select jsonb_build_object('total_events', count(*), 'total_size_bytes', sum(size_bytes))::text from private.audit_log),
          'statistics count every entry and its size');

-- Archive ----------------------------------------------------------------------------------------------

delete from private.audit_log where action <> 'LOGIN';
insert into private.audit_log (created_at, action, table_name, details)
select '2024-01-15'::timestamptz + n * interval '1 hour', 'UPDATE', 'tasks', '{}' from generate_series(1, 3) n;
create temp table archive_cases (what text, args text, expected text);
insert into archive_cases values
  ('a future cutoff', $$'%s', 10, 3, '2024-01', now() + interval '1 day'$$, '22023'),
  ('a malformed month', $$'%s', 10, 3, '2024-13', '2024-02-01'$$, '22023'),
  ('another user''s object', $$replace('%s', auth.uid()::text, tests.uid('a_owner')::text), 10, 3, '2024-01', '2024-02-01'$$, '42501'),
  ('a folder other than backups', $$replace('%s', '/backups/', '/avatar/'), 10, 3, '2024-01', '2024-02-01'$$, '42501');
grant select on archive_cases to public;
select is(tests.attempt('root', 'select commit_platform_archive(' || format(args, 'http://h/' || tests.uid('root') || '/backups/11111111-1111-4111-8111-111111111111.csv') || ')'),
          expected, 'the commit refuses ' || what)
from archive_cases;

select is(tests.value_as('root', $$select commit_platform_archive('http://h/' || auth.uid() || '/backups/11111111-1111-4111-8111-111111111111.csv', 10, 3, '2023-12', '2024-01-01')::text$$),
          '{"message": "No hay eventos anteriores a la fecha de corte.", "success": false, "archived_count": 0}',
          'nothing before the cutoff is not a success');
select tests.act_as('root');
select is(commit_platform_archive('http://h/' || auth.uid() || '/backups/11111111-1111-4111-8111-111111111111.csv', 10, 2, '2024-01', '2024-02-01') ->> 'success',
          'false', 'a count other than the file''s is refused');
select tests.act_as_superuser();
select is((select count(*)::int from private.audit_log), 4, '... and nothing is deleted');
select tests.act_as('root');
select is(commit_platform_archive('http://h/' || auth.uid() || '/backups/11111111-1111-4111-8111-111111111111.csv', 10, 3, '2024-01', '2024-02-01')::text,
          '{"message": null, "success": true, "archived_count": 3}', 'a matching count archives');
select is((select string_agg(report_month || ':' || total_events || ':' || size_bytes, ',') from get_monthly_reports()),
          '2024-01:3:10', 'the report is listed');
select tests.act_as_superuser();
select is((select string_agg(action, ',') from private.audit_log), 'LOGIN', 'exactly the archived entries are gone');

-- Viewing as a user ---------------------------------------------------------------------------------------

insert into projects (company_id, name) values (tests.cid('Beta'), 'Secreto Beta'), (tests.cid('Alfa'), 'De Alfa');
select is(tests.value_as('root', 'select count(*) from projects'), '0', 'without a view the administrator reads no workspace');
select is(tests.attempt('root', $$select platform_begin_view(tests.uid('a_member'), tests.cid('Beta'))$$), 'P0002',
          'a view needs a membership of that workspace');
select tests.act_as('root');
select platform_begin_view(tests.uid('b_member'), tests.cid('Beta'));
select is((select string_agg(name, ',') from projects), 'Secreto Beta', 'an open view reads the viewed workspace only');
select is((select count(*)::int from companies), 1, '... and its workspace row');
select tests.act_as_superuser();
select is(tests.attempt('root', $$update projects set name = 'x' where company_id = tests.cid('Beta')$$), 'ok 0', 'a view writes nothing');
select is(tests.attempt('root', $$insert into projects (company_id, name) values (tests.cid('Beta'), 'x')$$), '42501', '... nor inserts');
select is(tests.value_as('b_owner', 'select count(*) from projects where company_id = tests.cid(''Alfa'')'), '0',
          'another user gains nothing from the administrator''s view');
select is((select action from private.audit_log order by created_at desc limit 1), 'VIEW', 'beginning a view is logged');
update private.platform_views set expires_at = now() - interval '1 second';
select is(tests.value_as('root', 'select count(*) from projects'), '0', 'a view ends by itself');
select tests.act_as('root');
select platform_begin_view(tests.uid('b_member'), tests.cid('Beta'));
select platform_end_view();
select is((select count(*)::int from projects), 0, 'ending the view closes it');
select tests.act_as_superuser();

select * from finish();
rollback;
