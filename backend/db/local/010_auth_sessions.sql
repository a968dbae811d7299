-- The auth service's own records: sessions, their refresh tokens, one-time tokens (e-mail links
-- and codes) and attempt counters, plus the user columns the service keeps. Stand-in only: a
-- hosted project has its own. Secrets are stored hashed (refresh tokens, link tokens, codes),
-- never as issued. Only the service (service_role) reads or writes any of it.

alter table auth.users
  add column if not exists confirmation_sent_at timestamptz,
  add column if not exists recovery_sent_at timestamptz,
  add column if not exists invited_at timestamptz,
  -- A requested e-mail change, until the new address is confirmed.
  add column if not exists email_change text check (email_change = lower(email_change)),
  add column if not exists email_change_sent_at timestamptz,
  add column if not exists reauthentication_sent_at timestamptz,
  -- When the person last confirmed a re-authentication code; a sensitive change made soon
  -- after it needs no fresh sign-in. Cleared once used.
  add column if not exists reauthenticated_at timestamptz;

create table if not exists auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  refreshed_at timestamptz,
  -- When the person last proved who they are in this session (sign-in); refreshing the
  -- tokens does not move it.
  authenticated_at timestamptz not null default now(),
  -- How the session was started: password, otp, magiclink, recovery, invite, oauth, …
  amr text not null,
  -- A password sign-in of an account that asks for the e-mail code: the data routes refuse
  -- this session; only the code gives a full one.
  second_step_pending boolean not null default false,
  user_agent text,
  ip text
);
create index if not exists sessions_user_idx on auth.sessions (user_id);

create table if not exists auth.refresh_tokens (
  id bigint generated always as identity primary key,
  -- SHA-256 of the token, hex.
  token_hash text not null unique,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  parent_id bigint references auth.refresh_tokens (id) on delete set null,
  revoked boolean not null default false,
  created_at timestamptz not null default now(),
  revoked_at timestamptz
);
create index if not exists refresh_tokens_session_idx on auth.refresh_tokens (session_id);

create table if not exists auth.one_time_tokens (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  kind text not null check (kind in ('signup', 'magiclink', 'recovery', 'invite', 'email_change',
                                     'reauthentication')),
  -- The address the token was sent to (the new one for an e-mail change).
  relates_to text not null,
  -- SHA-256 of the link token, hex; and SHA-256 of the token id and the six-digit code.
  token_hash text not null unique,
  code_hash text not null,
  redirect_to text,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  -- One live token per user and kind: a new request replaces the old one.
  unique (user_id, kind)
);
create index if not exists one_time_tokens_relates_idx on auth.one_time_tokens (relates_to);

-- Counters of failed attempts (passwords, codes) per key and time window.
create table if not exists auth.attempts (
  key text primary key,
  window_start timestamptz not null default now(),
  failures integer not null default 0
);

grant select, insert, update, delete on auth.sessions, auth.refresh_tokens,
  auth.one_time_tokens, auth.attempts to service_role;
