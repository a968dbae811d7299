-- The base of the stand-in auth schema: the users table and the claim readers a hosted project
-- of this kind offers. The gateway's auth service adds its own tables in later files.

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  -- Stored lower-case so that look-ups and the unique constraint ignore case.
  email text unique check (email = lower(email)),
  encrypted_password text,
  email_confirmed_at timestamptz,
  raw_user_meta_data jsonb not null default '{}',
  raw_app_meta_data jsonb not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_sign_in_at timestamptz,
  banned_until timestamptz
);

-- The auth service runs as service_role; request roles never read users directly (procedures
-- that show e-mails are security definer and check the caller).
grant select, insert, update, delete on auth.users to service_role;

-- The claims of the current request, as the gateway sets them per transaction; null outside one.
create or replace function auth.jwt() returns jsonb
language sql stable
as $$
  select nullif(current_setting('request.jwt.claims', true), '')::jsonb
$$;

-- The caller's user id (the `sub` claim), or null for anonymous callers.
create or replace function auth.uid() returns uuid
language sql stable
as $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

-- The caller's role claim: anon, authenticated or service_role.
create or replace function auth.role() returns text
language sql stable
as $$
  select auth.jwt() ->> 'role'
$$;

grant execute on function auth.jwt(), auth.uid(), auth.role() to anon, authenticated, service_role;
