-- The sign-in data of clients' social-media accounts, with their passwords kept encrypted.
--
-- Access:
--   * An account is read and deleted only by the managers (owner, admin) of its workspace who
--     hold social.accounts.manage (the owner always does; administrators do by default).
--   * Nobody inserts or updates rows directly: social_account_upsert writes them, and keeps
--     has_secret. social_account_reveal answers one account's password.
--   * Both procedures judge the caller against the workspace the row itself lies in (the
--     client's for a new account, the account's for an existing one), never against the
--     p_company they were given, which only has to agree. Unknown ids, ids of another workspace
--     and refusals answer one and the same error, so ids cannot be probed.
--   * The password is encrypted with pgcrypto (OpenPGP symmetric, AES-256) into
--     private.social_account_secrets, which no API role may read. The key is not in the
--     database: it is a file in the server's data folder, written at the backend's first start
--     (scripts/backend), read with pg_read_file by private.vault_key(), which only the
--     procedures (security definer, owned by the migrating superuser) may call. A dump of the
--     database therefore carries no usable password.
--   * Deleting an account, or its client, or its workspace deletes its secret.

-- A profile address is an http(s) address or one without a scheme (opened with https://);
-- javascript:, data: and the like are refused.
create function private.is_web_address(v text) returns boolean
language sql immutable
set search_path = ''
as $$ select v is null or v ~* '^https?://' or v !~* '^[a-z][a-z0-9+.-]*:' $$;

create table public.client_social_accounts (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  client_id uuid not null,
  platform text not null check (btrim(platform) <> '' and length(platform) <= 40),
  handle text check (length(handle) <= 200),
  profile_url text check (length(profile_url) <= 2000 and private.is_web_address(profile_url)),
  login_email text check (length(login_email) <= 320),
  has_secret boolean not null default false,
  notes text check (length(notes) <= 4000),
  created_at timestamptz not null default now(),
  unique (id, company_id),
  foreign key (client_id, company_id) references public.clients (id, company_id) on delete cascade
);
create index client_social_accounts_client_idx on public.client_social_accounts (client_id, created_at);

create table private.social_account_secrets (
  account_id uuid primary key references public.client_social_accounts (id) on delete cascade,
  secret bytea not null
);
revoke all on private.social_account_secrets from public, anon, authenticated, service_role;

-- Helpers ---------------------------------------------------------------------------------------

-- Workspaces whose vault the caller keeps: active manager holding social.accounts.manage.
create function private.vault_companies() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.company_id from public.memberships m
  left join public.roles r on r.id = m.role_id
  where m.user_id = auth.uid() and m.is_active and m.role in ('owner', 'admin')
    and (m.role = 'owner' or r.key = 'owner' or r.permissions -> 'social.accounts.manage' = 'true'::jsonb)
$$;

-- The vault key, from the server's data folder. Errors rather than encrypting with nothing.
create function private.vault_key() returns text
language plpgsql stable security definer
set search_path = ''
as $$
declare
  k text := btrim(pg_catalog.pg_read_file('vemra_vault.key', 0, 1000, true), E' \t\r\n');
begin
  if k is null or length(k) < 32 then
    raise exception 'La bóveda de contraseñas no está configurada en el servidor.' using errcode = '55000';
  end if;
  return k;
end
$$;

-- One answer for unknown, foreign and refused ids.
create function private.vault_refuse() returns void
language plpgsql
set search_path = ''
as $$
begin
  raise exception 'No se encontró la cuenta o no tienes permiso para gestionarla.' using errcode = '42501';
end
$$;

-- A text argument trimmed, null when empty, refused past its cap with the field's name.
create function private.vault_text(v text, field text, cap integer) returns text
language plpgsql immutable
set search_path = ''
as $$
begin
  v := nullif(btrim(v), '');
  if length(v) > cap then
    raise exception '«%» admite como máximo % caracteres.', field, cap using errcode = '22001';
  end if;
  return v;
end
$$;

-- Procedures ------------------------------------------------------------------------------------

create function public.social_account_upsert(
  p_id uuid, p_company uuid, p_client uuid, p_platform text, p_handle text, p_profile_url text,
  p_login_email text, p_secret text, p_notes text
) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  cid uuid;
  acc uuid := p_id;
  v_platform text;
  v_url text;
begin
  if p_id is null then
    select c.company_id into cid from public.clients c where c.id = p_client;
  else
    select a.company_id into cid from public.client_social_accounts a
    where a.id = p_id and a.client_id = p_client
    for update;
  end if;
  if cid is null or cid is distinct from p_company or cid not in (select private.vault_companies()) then
    perform private.vault_refuse();
  end if;

  v_platform := private.vault_text(p_platform, 'Plataforma', 40);
  v_url := private.vault_text(p_profile_url, 'URL del perfil', 2000);
  if v_platform is null then
    raise exception 'La plataforma es obligatoria.' using errcode = '23514';
  end if;
  if not private.is_web_address(v_url) then
    raise exception 'La URL del perfil debe empezar por http:// o https://.' using errcode = '22023';
  end if;
  if length(p_secret) > 1000 then
    raise exception '«Contraseña / token» admite como máximo 1000 caracteres.' using errcode = '22001';
  end if;

  if p_id is null then
    insert into public.client_social_accounts (company_id, client_id, platform, handle, profile_url, login_email, notes)
    values (cid, p_client, v_platform, private.vault_text(p_handle, 'Usuario / handle', 200), v_url,
            private.vault_text(p_login_email, 'Email de acceso', 320), private.vault_text(p_notes, 'Notas', 4000))
    returning id into acc;
  else
    update public.client_social_accounts set
      platform = v_platform,
      handle = private.vault_text(p_handle, 'Usuario / handle', 200),
      profile_url = v_url,
      login_email = private.vault_text(p_login_email, 'Email de acceso', 320),
      notes = private.vault_text(p_notes, 'Notas', 4000)
    where id = acc;
  end if;

  -- A null secret keeps the stored one; any other text, blanks included, replaces it as typed.
  if p_secret is not null then
    insert into private.social_account_secrets (account_id, secret)
    values (acc, extensions.pgp_sym_encrypt(p_secret, private.vault_key(), 'cipher-algo=aes256'))
    on conflict (account_id) do update set secret = excluded.secret;
    update public.client_social_accounts set has_secret = true where id = acc;
  end if;
end
$$;

create function public.social_account_reveal(p_id uuid) returns text
language plpgsql security definer
set search_path = ''
as $$
declare
  cid uuid;
  stored bytea;
begin
  select a.company_id into cid from public.client_social_accounts a where a.id = p_id;
  if cid is null or cid not in (select private.vault_companies()) then
    perform private.vault_refuse();
  end if;
  select s.secret into stored from private.social_account_secrets s where s.account_id = p_id;
  if stored is null then
    return null;
  end if;
  return extensions.pgp_sym_decrypt(stored, private.vault_key());
end
$$;

-- Row rules and grants --------------------------------------------------------------------------

alter table public.client_social_accounts enable row level security;

create policy client_social_accounts_read on public.client_social_accounts for select to authenticated
  using (company_id in (select private.vault_companies()));
create policy client_social_accounts_delete on public.client_social_accounts for delete to authenticated
  using (company_id in (select private.vault_companies()));

revoke all on public.client_social_accounts from public, anon, authenticated;
grant select, delete on public.client_social_accounts to authenticated;
grant select, delete on public.client_social_accounts to service_role;

revoke execute on function private.vault_key(), private.vault_refuse(),
  private.vault_text(text, text, integer) from public;
revoke execute on function public.social_account_upsert(uuid, uuid, uuid, text, text, text, text, text, text),
  public.social_account_reveal(uuid) from public, anon;
grant execute on function public.social_account_upsert(uuid, uuid, uuid, text, text, text, text, text, text),
  public.social_account_reveal(uuid) to authenticated;
