-- Test helpers, loaded once into the throw-away test database before the test files run.
-- Callers are simulated as the gateway does it: a transaction-local role plus JWT claims.
-- Test users are named by a handle; their e-mail is handle@example.test.

create extension if not exists pgtap;
create schema tests;
grant usage on schema tests to public;

create function tests.uid(handle text) returns uuid
language sql stable security definer set search_path = ''
as $$ select id from auth.users where email = handle || '@example.test' $$;

create function tests.cid(company_name text) returns uuid
language sql stable security definer set search_path = ''
as $$ select id from public.companies where name = company_name $$;

create function tests.role_id(company_name text, role_key text) returns uuid
language sql stable security definer set search_path = ''
as $$ select r.id from public.roles r join public.companies c on c.id = r.company_id
      where c.name = company_name and r.key = role_key $$;

create function tests.new_user(handle text, meta jsonb default null) returns uuid
language sql volatile security definer set search_path = ''
as $$
  insert into auth.users (email, raw_user_meta_data)
  values (handle || '@example.test', coalesce(meta, jsonb_build_object('full_name', initcap(replace(handle, '_', ' ')))))
  returning id
$$;

-- Become a signed-in user for the rest of the transaction.
create function tests.act_as(handle text) returns void
language plpgsql set search_path = ''
as $$
begin
  perform set_config('role', 'authenticated', true);
  perform set_config('request.jwt.claims', json_build_object(
    'sub', tests.uid(handle), 'role', 'authenticated', 'email', handle || '@example.test')::text, true);
end
$$;

create function tests.act_as_anon() returns void
language plpgsql set search_path = ''
as $$
begin
  perform set_config('role', 'anon', true);
  perform set_config('request.jwt.claims', '{"role": "anon"}', true);
end
$$;

-- Back to the test's own superuser, without claims.
create function tests.act_as_superuser() returns void
language plpgsql set search_path = ''
as $$
begin
  perform set_config('role', 'none', true);
  perform set_config('request.jwt.claims', '', true);
end
$$;

-- Run one statement as the given user and undo it: 'ok N' (N rows affected) or the SQLSTATE it
-- failed with. Cases stay independent of each other.
create function tests.attempt(handle text, stmt text) returns text
language plpgsql
as $$
declare
  n bigint;
begin
  begin
    if handle = 'anon' then perform tests.act_as_anon(); else perform tests.act_as(handle); end if;
    execute stmt;
    get diagnostics n = row_count;
    raise exception using errcode = 'VTEST', message = n::text;
  exception
    when sqlstate 'VTEST' then
      return 'ok ' || sqlerrm;
    when others then
      return sqlstate;
  end;
end
$$;

-- The value of a one-value query run as the given user, as text; undone like attempt.
create function tests.value_as(handle text, query text) returns text
language plpgsql
as $$
declare
  v text;
begin
  begin
    perform tests.act_as(handle);
    execute query into v;
    raise exception using errcode = 'VTEST', message = coalesce(v, '<null>');
  exception
    when sqlstate 'VTEST' then
      return nullif(sqlerrm, '<null>');
  end;
end
$$;

-- Two workspaces with a member of every kind:
--   Alfa: a_owner, a_admin, a_member, a_client, a_lead (custom role "custom_lead", rank 30, with
--         members.role.assign, members.remove and roles.manage), a_gone (member, access revoked)
--   Beta: b_owner, b_member
--   outsider: a user without any workspace.
create function tests.seed() returns void
language plpgsql set search_path = ''
as $$
declare
  h text;
begin
  foreach h in array array['a_owner', 'a_admin', 'a_member', 'a_client', 'a_lead', 'a_gone',
                           'b_owner', 'b_member', 'outsider'] loop
    perform tests.new_user(h);
  end loop;
  update auth.users set last_sign_in_at = '2024-05-01T10:00:00Z' where email <> 'a_client@example.test';

  insert into public.companies (name, created_by)
  values ('Alfa', tests.uid('a_owner')), ('Beta', tests.uid('b_owner'));
  insert into public.roles (company_id, key, name, rank, permissions)
  values (tests.cid('Alfa'), 'custom_lead', 'Coordinación', 30,
          '{"members.role.assign": true, "members.remove": true, "roles.manage": true}');
  insert into public.memberships (user_id, company_id, role, role_id)
  values (tests.uid('a_admin'), tests.cid('Alfa'), 'admin', null),
         (tests.uid('a_member'), tests.cid('Alfa'), 'member', null),
         (tests.uid('a_client'), tests.cid('Alfa'), 'client', null),
         (tests.uid('a_lead'), tests.cid('Alfa'), 'member', tests.role_id('Alfa', 'custom_lead')),
         (tests.uid('a_gone'), tests.cid('Alfa'), 'member', null),
         (tests.uid('b_member'), tests.cid('Beta'), 'member', null);
  update public.memberships set is_active = false where user_id = tests.uid('a_gone');
end
$$;

grant execute on all functions in schema tests to public;
