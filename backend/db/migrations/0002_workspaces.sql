-- Workspaces (stored as companies), their roles, memberships and pending invitations, and the
-- users' profiles, with the row rules every later table builds on.
--
-- How access is decided (the pattern for every workspace table):
--   * Row visibility and the capability a write needs are row-level security policies built on
--     the helpers is_active_member(company_id), is_manager(company_id) and
--     has_capability(company_id, key): security definer, stable, with a pinned search_path.
--   * Rules that compare the old and the new row (rank rule, immutable owner role, system role
--     names) or that must answer with an error instead of silently touching no row (deletes)
--     are BEFORE triggers. They apply to requests (roles anon and authenticated); service_role,
--     migrations, foreign-key cascades and our own security definer procedures are trusted.
--   * Column grants limit what a request may write at all.
-- Refusals raise SQLSTATE 42501 with a Spanish message, since the interface shows it.

create schema if not exists private;
revoke all on schema private from public;
-- Trigger functions run as the caller and call the checks kept here; nothing here is reachable
-- over the API, which only exposes public.
grant usage on schema private to anon, authenticated, service_role;

-- True while a request runs (the gateway switched to anon or authenticated). False inside
-- security definer procedures, cascades and for service_role, which are trusted.
create function private.is_request() returns boolean
language sql stable
set search_path = ''
as $$ select current_user in ('anon', 'authenticated') $$;

-- Records -------------------------------------------------------------------------------------

create table public.companies (
  id uuid primary key default gen_random_uuid(),
  name text not null check (btrim(name) <> ''),
  logo_url text,
  -- Always the creating user for requests (set by a trigger); null once that account is gone.
  created_by uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now()
);

create table public.roles (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  key text not null,
  name text not null check (btrim(name) <> ''),
  description text,
  color text not null default '#64748B' check (color ~ '^#[0-9A-Fa-f]{6}$'),
  icon text not null default 'shield-check',
  is_system boolean not null default false,
  rank integer not null default 30,
  permissions jsonb not null default '{}' check (jsonb_typeof(permissions) = 'object'),
  created_at timestamptz not null default now(),
  unique (company_id, key),
  -- Target of the composite keys that keep a membership's role inside its own workspace.
  unique (id, company_id)
);

create table public.memberships (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  company_id uuid not null references public.companies (id) on delete cascade,
  role text not null default 'member' check (role in ('owner', 'admin', 'member', 'client')),
  role_id uuid,
  is_active boolean not null default true,
  created_at timestamptz not null default now(),
  unique (user_id, company_id),
  -- Deleting a custom role leaves its members without a role until they are reassigned.
  foreign key (role_id, company_id) references public.roles (id, company_id) on delete set null (role_id)
);
create index memberships_company_idx on public.memberships (company_id);

-- An invitation lets its user insert their own membership once (then it counts as accepted).
-- Written by the invitation function (service_role); readable by the invitee and by members
-- who may invite.
create table public.invitations (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  -- The role the membership gets; null means the workspace's "member" role.
  role_id uuid,
  invited_by uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  accepted_at timestamptz,
  unique (company_id, user_id),
  foreign key (role_id, company_id) references public.roles (id, company_id) on delete set null (role_id)
);
create index invitations_user_idx on public.invitations (user_id);

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  full_name text,
  avatar_url text,
  created_at timestamptz not null default now()
);

-- Access helpers (for the row rules of every workspace table) --------------------------------

-- The caller holds an active membership of the workspace.
create function public.is_active_member(cid uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.memberships m
    where m.company_id = cid and m.user_id = auth.uid() and m.is_active
  )
$$;

-- The caller is an active owner or administrator of the workspace (a manager).
create function public.is_manager(cid uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.memberships m
    where m.company_id = cid and m.user_id = auth.uid() and m.is_active
      and m.role in ('owner', 'admin')
  )
$$;

-- The caller is the workspace's active owner.
create function public.is_owner(cid uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.memberships m
    left join public.roles r on r.id = m.role_id
    where m.company_id = cid and m.user_id = auth.uid() and m.is_active
      and (m.role = 'owner' or r.key = 'owner')
  )
$$;

-- The caller's role in the workspace grants the capability: the owner has every capability;
-- others only when their role's map holds exactly true for the key.
create function public.has_capability(cid uuid, capability text) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.memberships m
    left join public.roles r on r.id = m.role_id
    where m.company_id = cid and m.user_id = auth.uid() and m.is_active
      and (m.role = 'owner' or r.key = 'owner' or r.permissions -> capability = 'true'::jsonb)
  )
$$;

-- Rank of the caller's role in the workspace; 0 without an active membership or a role.
create function public.current_rank(cid uuid) returns integer
language sql stable security definer
set search_path = ''
as $$
  select coalesce((
    select r.rank from public.memberships m
    join public.roles r on r.id = m.role_id
    where m.company_id = cid and m.user_id = auth.uid() and m.is_active
  ), 0)
$$;

-- The caller and the given user share a workspace where the caller is active (team lists show
-- every member, active or not, to the workspace's active members).
create function private.shares_workspace(other uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.memberships mine
    join public.memberships theirs on theirs.company_id = mine.company_id
    where mine.user_id = auth.uid() and mine.is_active and theirs.user_id = other
  )
$$;

-- The caller has an invitation to the workspace not yet accepted.
create function private.has_pending_invitation(cid uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.invitations i
    where i.company_id = cid and i.user_id = auth.uid() and i.accepted_at is null
  )
$$;

-- System roles ------------------------------------------------------------------------------

-- What every new workspace comes with. The owner's map is built from the catalogue at
-- creation (every capability), the others are stored here:
--   admin  "Administrador" (80): everything but the danger zone (deleting the workspace).
--   member "Miembro" (50): everyday production work: sees the dashboard, projects, clients,
--          reports and the team; creates, edits, moves, completes, assigns and comments tasks;
--          edits briefs and walls; uploads, trashes and restores files. No deletion of
--          projects or tasks, no money figures, no settings.
--   client "Cliente" (10): the client portal in client mode, the projects and tasks assigned
--          to them (read-only), comments, briefs and walls to read.
-- Custom roles are created with rank 30, between client and member.
create table private.system_role_templates (
  key text primary key,
  name text not null,
  description text not null,
  color text not null,
  icon text not null,
  rank integer not null,
  permissions jsonb not null
);

insert into private.system_role_templates (key, name, description, color, icon, rank, permissions)
select 'owner', 'Propietario', 'Acceso total al espacio, incluida su eliminación.', '#0F766E', 'crown', 100, '{}'
union all
select 'admin', 'Administrador', 'Gestiona el espacio, el equipo, los roles y todo el trabajo.', '#4F46E5', 'shield-check', 80,
       (select jsonb_object_agg(key, true) from public.permission_catalogue
        where kind = 'capability' and key <> 'company.danger')
union all
select 'member', 'Miembro', 'Trabaja en proyectos, tareas, briefs y muros del espacio.', '#2563EB', 'user', 50,
       (select jsonb_object_agg(k, true) from unnest(array[
          'dashboard.view', 'projects.view', 'tasks.view', 'tasks.create', 'tasks.edit', 'tasks.assign',
          'tasks.move', 'tasks.complete', 'tasks.comment', 'clients.view', 'reports.view', 'wall.view',
          'wall.edit', 'brief.view', 'brief.edit', 'files.upload', 'files.delete', 'files.restore',
          'members.view']) k)
union all
select 'client', 'Cliente', 'Acceso de cliente: aprueba entregas y comenta sus proyectos.', '#64748B', 'eye', 10,
       (select jsonb_object_agg(k, true) from unnest(array[
          'portal.view', 'projects.view', 'tasks.view', 'tasks.comment', 'brief.view', 'wall.view']) k)
       || '{"scope.projects": "assigned", "scope.tasks": "assigned"}';

-- Workspace creation ------------------------------------------------------------------------

-- A request creates a workspace for its caller, whatever created_by says; trusted writers
-- (seed, service_role) name the owner in created_by.
create function private.companies_set_creator() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if auth.uid() is not null then
    new.created_by := auth.uid();
  end if;
  if new.created_by is null then
    raise exception 'Un espacio necesita un usuario que lo cree.' using errcode = '23502';
  end if;
  return new;
end
$$;

create trigger companies_10_set_creator before insert on public.companies
  for each row execute function private.companies_set_creator();

-- The new workspace gets its system roles and its creator becomes the owner.
create function private.companies_provision() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  owner_role uuid;
begin
  insert into public.roles (company_id, key, name, description, color, icon, is_system, rank, permissions)
  select new.id, t.key, t.name, t.description, t.color, t.icon, true, t.rank,
         case when t.key = 'owner'
              then (select jsonb_object_agg(c.key, true) from public.permission_catalogue c where c.kind = 'capability')
              else t.permissions end
  from private.system_role_templates t;

  select r.id into owner_role from public.roles r where r.company_id = new.id and r.key = 'owner';
  insert into public.memberships (user_id, company_id, role, role_id, is_active)
  values (new.created_by, new.id, 'owner', owner_role, true);
  return null;
end
$$;

create trigger companies_20_provision after insert on public.companies
  for each row execute function private.companies_provision();

-- Only the owner or a role with the danger-zone capability deletes a workspace.
create function private.companies_guard_delete() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() and not public.has_capability(old.id, 'company.danger') then
    raise exception 'No tienes permiso para eliminar este espacio.' using errcode = '42501';
  end if;
  return old;
end
$$;

create trigger companies_10_guard_delete before delete on public.companies
  for each row execute function private.companies_guard_delete();

-- Roles ---------------------------------------------------------------------------------------

-- The owner role is never changed; system roles keep their name; key, workspace and kind of a
-- role never change (those columns are not granted, this also holds for service_role).
create function private.roles_guard_update() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.key is distinct from old.key or new.company_id is distinct from old.company_id
     or new.is_system is distinct from old.is_system then
    raise exception 'La clave, el espacio y el tipo de un rol no se pueden cambiar.' using errcode = '42501';
  end if;
  if private.is_request() then
    if old.key = 'owner' then
      raise exception 'El rol Propietario no se puede modificar.' using errcode = '42501';
    end if;
    if old.is_system and new.name is distinct from old.name then
      raise exception 'El nombre de un rol del sistema no se puede cambiar.' using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;

create trigger roles_10_guard_update before update on public.roles
  for each row execute function private.roles_guard_update();

-- Deleting a role needs roles.manage; system roles are never deleted (they go with their
-- workspace, through the cascade, which is trusted).
create function private.roles_guard_delete() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() then
    if not public.has_capability(old.company_id, 'roles.manage') then
      raise exception 'No tienes permiso para eliminar roles en este espacio.' using errcode = '42501';
    end if;
    if old.is_system then
      raise exception 'Los roles del sistema no se pueden eliminar.' using errcode = '42501';
    end if;
  end if;
  return old;
end
$$;

create trigger roles_10_guard_delete before delete on public.roles
  for each row execute function private.roles_guard_delete();

-- Memberships ---------------------------------------------------------------------------------

-- Facts about a role of the workspace the checks need, whether or not the caller may read it;
-- all null for no role or a role of another workspace.
create type private.role_info as (key text, rank integer, is_system boolean);

create function private.role_facts(rid uuid, cid uuid) returns private.role_info
language sql stable security definer
set search_path = ''
as $$ select r.key, r.rank, r.is_system from public.roles r where r.id = rid and r.company_id = cid $$;

-- The pending invitation of the caller to the workspace: its role, or the "member" role.
create function private.invited_role(cid uuid) returns uuid
language sql stable security definer
set search_path = ''
as $$
  select coalesce(i.role_id, (select r.id from public.roles r where r.company_id = cid and r.key = 'member'))
  from public.invitations i
  where i.company_id = cid and i.user_id = auth.uid() and i.accepted_at is null
$$;

-- A request joins a workspace only through its pending invitation (checked by the insert
-- policy): the role is the invitation's, never the owner role, and the membership is active.
create function private.memberships_prepare_join() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() then
    new.role_id := private.invited_role(new.company_id);
    new.is_active := true;
    new.created_at := now();
    if new.role_id is not null and (private.role_facts(new.role_id, new.company_id)).key = 'owner' then
      raise exception 'Nadie se une a un espacio como propietario.' using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;

create trigger memberships_10_prepare_join before insert on public.memberships
  for each row execute function private.memberships_prepare_join();

-- Changing a member's role needs members.role.assign; revoking or restoring access needs
-- members.remove. Both follow the rank rule: the owner's membership is never touched, the
-- member's current role may not outrank the caller's, and the new role is never the owner
-- role nor above the caller's rank. A role change also needs an active member and a role.
-- The owner passes the rank rule (it holds every right).
create function private.memberships_guard_update() returns trigger
language plpgsql
set search_path = ''
as $$
declare
  caller_is_owner boolean;
  caller_rank integer;
  target_old private.role_info;
  target_new private.role_info;
begin
  if not private.is_request() then
    return new;
  end if;
  if new.user_id is distinct from old.user_id or new.company_id is distinct from old.company_id then
    raise exception 'Una membresía no cambia de usuario ni de espacio.' using errcode = '42501';
  end if;
  caller_is_owner := public.is_owner(old.company_id);
  caller_rank := public.current_rank(old.company_id);
  target_old := private.role_facts(old.role_id, old.company_id);

  if new.role_id is distinct from old.role_id or new.is_active is distinct from old.is_active then
    if old.role = 'owner' or target_old.key = 'owner' then
      raise exception 'El propietario del espacio no se puede modificar.' using errcode = '42501';
    end if;
    if not caller_is_owner and coalesce(target_old.rank, 0) > caller_rank then
      raise exception 'No puedes modificar a un miembro con un rol superior al tuyo.' using errcode = '42501';
    end if;
  end if;

  if new.role_id is distinct from old.role_id then
    if not public.has_capability(old.company_id, 'members.role.assign') then
      raise exception 'No tienes permiso para cambiar roles en este espacio.' using errcode = '42501';
    end if;
    if not old.is_active then
      raise exception 'No se puede cambiar el rol de un miembro inactivo.' using errcode = '42501';
    end if;
    target_new := private.role_facts(new.role_id, old.company_id);
    if target_new.key is null then
      raise exception 'Elige un rol del espacio.' using errcode = '42501';
    end if;
    if target_new.key = 'owner' then
      raise exception 'El rol Propietario no se puede asignar.' using errcode = '42501';
    end if;
    if not caller_is_owner and target_new.rank > caller_rank then
      raise exception 'No puedes asignar un rol superior al tuyo.' using errcode = '42501';
    end if;
  end if;

  if new.is_active is distinct from old.is_active
     and not public.has_capability(old.company_id, 'members.remove') then
    raise exception 'No tienes permiso para quitar o restaurar miembros en este espacio.' using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger memberships_10_guard_update before update on public.memberships
  for each row execute function private.memberships_guard_update();

-- memberships.role follows the role: a system role gives its key; a custom role never makes a
-- manager (owner and admin become member, member and client stay). A new membership without a
-- role gets the system role of its role key. Applies to every writer.
create function private.memberships_sync_role() returns trigger
language plpgsql
set search_path = ''
as $$
declare
  facts private.role_info;
begin
  if new.role_id is null then
    if tg_op = 'INSERT' then
      new.role_id := (select r.id from public.roles r
                      where r.company_id = new.company_id and r.key = new.role and r.is_system);
    end if;
    return new;
  end if;
  facts := private.role_facts(new.role_id, new.company_id);
  if facts.is_system then
    new.role := facts.key;
  elsif new.role in ('owner', 'admin') then
    new.role := 'member';
  end if;
  return new;
end
$$;

create trigger memberships_20_sync_role before insert or update of role_id, role on public.memberships
  for each row execute function private.memberships_sync_role();

-- Joining through an invitation accepts it.
create function private.memberships_accept_invitation() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  update public.invitations set accepted_at = now()
  where company_id = new.company_id and user_id = new.user_id and accepted_at is null;
  return null;
end
$$;

create trigger memberships_30_accept_invitation after insert on public.memberships
  for each row execute function private.memberships_accept_invitation();

-- Profiles ------------------------------------------------------------------------------------

-- Every new user gets a profile named from the sign-up metadata (full_name, else name).
create function private.users_create_profile() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  insert into public.profiles (id, full_name)
  values (new.id, nullif(btrim(coalesce(new.raw_user_meta_data ->> 'full_name',
                                        new.raw_user_meta_data ->> 'name')), ''))
  on conflict (id) do nothing;
  return null;
end
$$;

create trigger users_create_profile after insert on auth.users
  for each row execute function private.users_create_profile();

-- Users who existed before this migration.
insert into public.profiles (id, full_name)
select u.id, nullif(btrim(coalesce(u.raw_user_meta_data ->> 'full_name', u.raw_user_meta_data ->> 'name')), '')
from auth.users u
on conflict (id) do nothing;

-- Team procedure ------------------------------------------------------------------------------

-- Every membership of the workspace with the person's profile, e-mail, last sign-in and role;
-- only for the workspace's active members.
create function public.get_team_members_with_emails(cid uuid)
returns table (
  user_id uuid, role_id uuid, created_at timestamptz, full_name text, avatar_url text,
  email text, is_active boolean, last_sign_in_at timestamptz,
  role_key text, role_name text, role_color text, role_icon text, role_rank integer
)
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if not public.is_active_member(cid) then
    raise exception 'No eres miembro activo de este espacio.' using errcode = '42501';
  end if;
  return query
    select m.user_id, m.role_id, m.created_at, p.full_name, p.avatar_url,
           u.email, m.is_active, u.last_sign_in_at,
           r.key, r.name, r.color, r.icon, r.rank
    from public.memberships m
    join auth.users u on u.id = m.user_id
    left join public.profiles p on p.id = m.user_id
    left join public.roles r on r.id = m.role_id
    where m.company_id = cid
    order by m.created_at, m.id;
end
$$;

-- Row rules -----------------------------------------------------------------------------------

alter table public.companies enable row level security;
alter table public.roles enable row level security;
alter table public.memberships enable row level security;
alter table public.invitations enable row level security;
alter table public.profiles enable row level security;

-- The creator also sees the row right away, so that an insert may return it before the
-- owner membership exists (the creator is that owner).
create policy companies_read on public.companies for select to authenticated
  using (public.is_active_member(id) or created_by = auth.uid());
create policy companies_create on public.companies for insert to authenticated
  with check (created_by = auth.uid());
create policy companies_edit on public.companies for update to authenticated
  using (public.is_active_member(id))
  with check (public.has_capability(id, 'company.profile.edit'));
create policy companies_delete on public.companies for delete to authenticated
  using (public.is_active_member(id));

create policy roles_read on public.roles for select to authenticated
  using (public.is_active_member(company_id));
create policy roles_create on public.roles for insert to authenticated
  with check (public.has_capability(company_id, 'roles.manage')
              and not is_system and key ~ '^custom_[0-9a-z]+$');
create policy roles_edit on public.roles for update to authenticated
  using (public.is_active_member(company_id))
  with check (public.has_capability(company_id, 'roles.manage'));
create policy roles_delete on public.roles for delete to authenticated
  using (public.is_active_member(company_id));

-- A user always sees their own memberships, active or not (the workspace list and the join
-- check read them); active members see the whole team.
create policy memberships_read on public.memberships for select to authenticated
  using (user_id = auth.uid() or public.is_active_member(company_id));
create policy memberships_join on public.memberships for insert to authenticated
  with check (user_id = auth.uid() and private.has_pending_invitation(company_id));
create policy memberships_edit on public.memberships for update to authenticated
  using (public.is_active_member(company_id));

create policy invitations_read on public.invitations for select to authenticated
  using (user_id = auth.uid() or public.has_capability(company_id, 'members.invite'));

create policy profiles_read on public.profiles for select to authenticated
  using (id = auth.uid() or private.shares_workspace(id));
create policy profiles_create on public.profiles for insert to authenticated
  with check (id = auth.uid());
create policy profiles_edit on public.profiles for update to authenticated
  using (id = auth.uid()) with check (id = auth.uid());

-- Grants ----------------------------------------------------------------------------------------

-- Start from nothing: a hosted project grants every new table and function to the API roles by
-- default, which would undo the column grants below.
revoke all on public.companies, public.roles, public.memberships, public.invitations, public.profiles
  from anon, authenticated;
revoke all on private.system_role_templates from public, anon, authenticated;

grant select, delete on public.companies, public.roles to authenticated;
grant insert (id, name, logo_url, created_by) on public.companies to authenticated;
grant update (name, logo_url) on public.companies to authenticated;
grant insert (id, company_id, key, name, description, color, icon, is_system, rank, permissions)
  on public.roles to authenticated;
grant update (name, description, color, icon, permissions) on public.roles to authenticated;
grant select on public.memberships to authenticated;
grant insert (user_id, company_id, role, role_id) on public.memberships to authenticated;
grant update (role_id, is_active) on public.memberships to authenticated;
grant select on public.invitations to authenticated;
-- Upserts set every column they carry, the key included; the policy keeps it the caller's.
grant select, insert (id, full_name, avatar_url), update (id, full_name, avatar_url)
  on public.profiles to authenticated;

grant all on public.companies, public.roles, public.memberships, public.invitations, public.profiles
  to service_role;

revoke execute on function public.is_active_member(uuid), public.is_manager(uuid), public.is_owner(uuid),
  public.has_capability(uuid, text), public.current_rank(uuid),
  public.get_team_members_with_emails(uuid) from public, anon;
grant execute on function public.is_active_member(uuid), public.is_manager(uuid), public.is_owner(uuid),
  public.has_capability(uuid, text), public.current_rank(uuid),
  public.get_team_members_with_emails(uuid) to authenticated, service_role;

revoke execute on all functions in schema private from public, anon, authenticated;
grant execute on function private.is_request(), private.shares_workspace(uuid),
  private.has_pending_invitation(uuid), private.role_facts(uuid, uuid), private.invited_role(uuid)
  to anon, authenticated, service_role;
