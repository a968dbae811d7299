-- Database roles of the local backend, as a hosted project of this kind has them.
--   anon, authenticated, service_role: what a request runs as (never log in themselves);
--   vemra_gateway: the gateway's login. It inherits nothing and may only switch to the
--   three roles above per transaction, so the row rules always decide. Its password is set by
--   scripts/db-migrate from the environment; nothing here holds a secret.
-- Idempotent: the roles belong to the cluster and outlive a dropped database.

do $$
begin
  if not exists (select from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select from pg_roles where rolname = 'vemra_gateway') then
    create role vemra_gateway login noinherit nosuperuser nocreatedb nocreaterole;
  end if;
end
$$;

grant anon, authenticated, service_role to vemra_gateway;

grant usage on schema public to anon, authenticated, service_role;

-- Extensions live in their own schema, as on the hosted service.
create schema if not exists extensions;
grant usage on schema extensions to anon, authenticated, service_role;
create extension if not exists pgcrypto with schema extensions;
