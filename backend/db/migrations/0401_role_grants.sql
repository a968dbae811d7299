-- Roles keep the promise made to whoever configured them:
--
--   * a role is created, edited or deleted only by the owner or by a holder of roles.manage
--     whose own rank is above that role's (a new role ranks 30, whatever the caller sends);
--   * nobody grants a capability they do not hold, nor widens a scope beyond their own;
--   * the owner role stays untouchable (0002);
--   * the team list with e-mails needs members.view, and says so instead of answering an empty
--     team;
--   * an invitation that reactivates a revoked member needs what revoking needs: members.remove
--     and the rank rule.
-- Refusals raise SQLSTATE 42501 with a Spanish message, since the interface shows it.

-- Helpers ---------------------------------------------------------------------------------------

-- How far a scope value reaches: the wider, the larger.
create function private.scope_breadth(scope_key text, v text) returns integer
language sql immutable
set search_path = ''
as $$ select case v when 'all' then 3 when 'assigned' then 2 else 1 end $$;

-- The caller's role map in the workspace (empty without an active membership or a role).
create function private.caller_permissions(cid uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select coalesce((
    select r.permissions from public.memberships m
    join public.roles r on r.id = m.role_id
    where m.company_id = cid and m.user_id = auth.uid() and m.is_active
  ), '{}'::jsonb)
$$;

-- Refuses a role map that grants, beyond what the role had (old_map, null for a new role), a
-- capability the caller lacks or a scope wider than the caller's. The owner holds everything.
create function private.check_role_grant(cid uuid, old_map jsonb, new_map jsonb) returns void
language plpgsql stable
set search_path = ''
as $$
declare
  mine jsonb;
  k text;
begin
  if public.is_owner(cid) then
    return;
  end if;
  mine := private.caller_permissions(cid);
  for k in select e.key from jsonb_each(new_map) e
           where e.value = 'true'::jsonb and (old_map is null or old_map -> e.key is distinct from 'true'::jsonb) loop
    if mine -> k is distinct from 'true'::jsonb then
      raise exception 'No puedes otorgar un permiso que tu rol no tiene (%).', k using errcode = '42501';
    end if;
  end loop;
  foreach k in array array['scope.projects', 'scope.tasks'] loop
    if private.scope_breadth(k, private.scope_value(new_map, k))
         > (case when old_map is null then 0 else private.scope_breadth(k, private.scope_value(old_map, k)) end)
       and private.scope_breadth(k, private.scope_value(new_map, k))
         > private.scope_breadth(k, private.scope_value(mine, k)) then
      raise exception 'No puedes dar un alcance mayor que el de tu rol (%).', k using errcode = '42501';
    end if;
  end loop;
end
$$;

-- The owner, or a holder of roles.manage whose rank is above the given rank.
create function private.may_manage_rank(cid uuid, target_rank integer) returns boolean
language sql stable
set search_path = ''
as $$
  select public.is_owner(cid)
      or (public.has_capability(cid, 'roles.manage') and public.current_rank(cid) > target_rank)
$$;

-- Roles -------------------------------------------------------------------------------------------

create function private.roles_guard_create() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() then
    new.rank := 30;
    if not private.may_manage_rank(new.company_id, new.rank) then
      raise exception 'No puedes crear roles con un rango igual o superior al tuyo.' using errcode = '42501';
    end if;
    perform private.check_role_grant(new.company_id, null, new.permissions);
  end if;
  return new;
end
$$;

create trigger roles_20_guard_create before insert on public.roles
  for each row execute function private.roles_guard_create();

-- Runs after the owner-role and system-name checks of 0002 (trigger order is by name).
create function private.roles_guard_rank() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() then
    if not private.may_manage_rank(old.company_id, old.rank) then
      raise exception 'No puedes modificar un rol de rango igual o superior al tuyo.' using errcode = '42501';
    end if;
    if tg_op = 'UPDATE' then
      perform private.check_role_grant(old.company_id, old.permissions, new.permissions);
      return new;
    end if;
  end if;
  return case when tg_op = 'DELETE' then old else new end;
end
$$;

create trigger roles_20_guard_rank before update or delete on public.roles
  for each row execute function private.roles_guard_rank();

-- Team procedure ----------------------------------------------------------------------------------

create or replace function public.get_team_members_with_emails(cid uuid)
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
  if not public.has_capability(cid, 'members.view') then
    raise exception 'Tu rol no tiene permiso para ver el equipo.' using errcode = '42501';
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

-- Reactivation through an invitation ----------------------------------------------------------------

-- Refuses bringing back the revoked member `invitee` unless the caller could restore them by
-- hand: members.remove, never the owner, and not someone whose role outranks the caller's.
-- Nothing to check for a new or an active member.
create function private.check_reactivation(cid uuid, invitee uuid) returns void
language plpgsql stable security definer
set search_path = ''
as $$
declare
  current_membership public.memberships%rowtype;
  facts private.role_info;
begin
  select * into current_membership from public.memberships m where m.company_id = cid and m.user_id = invitee;
  if not found or current_membership.is_active then
    return;
  end if;
  if not public.has_capability(cid, 'members.remove') then
    raise exception 'No tienes permiso para restaurar miembros en este espacio.' using errcode = '42501';
  end if;
  facts := private.role_facts(current_membership.role_id, cid);
  if current_membership.role = 'owner' or facts.key = 'owner' then
    raise exception 'El propietario del espacio no se puede modificar.' using errcode = '42501';
  end if;
  if not public.is_owner(cid) and coalesce(facts.rank, 0) > public.current_rank(cid) then
    raise exception 'No puedes modificar a un miembro con un rol superior al tuyo.' using errcode = '42501';
  end if;
end
$$;

-- The same check by e-mail address, so the invite function refuses before sending anything.
create function private.check_reactivation_by_email(cid uuid, address text) returns void
language sql stable security definer
set search_path = ''
as $$
  select private.check_reactivation(cid, u.id) from auth.users u where lower(u.email) = lower(address)
$$;

create or replace function private.invite_apply(cid uuid, invitee uuid, rid uuid) returns text
language plpgsql security definer
set search_path = ''
as $$
declare
  resolved uuid := private.invite_role(cid, rid);
  current_membership public.memberships%rowtype;
  outcome text;
begin
  if invitee is null or not exists (select from auth.users u where u.id = invitee) then
    raise exception 'La persona invitada no existe.' using errcode = '22023';
  end if;
  perform private.check_reactivation(cid, invitee);

  insert into public.invitations (company_id, user_id, role_id, invited_by, created_at, accepted_at)
  values (cid, invitee, resolved, auth.uid(), now(), null)
  on conflict (company_id, user_id)
  do update set role_id = excluded.role_id, invited_by = excluded.invited_by,
                created_at = excluded.created_at, accepted_at = null;

  select * into current_membership from public.memberships m
  where m.company_id = cid and m.user_id = invitee
  for update;
  if not found then
    -- The membership's own trigger marks the invitation accepted.
    insert into public.memberships (user_id, company_id, role_id, is_active)
    values (invitee, cid, resolved, true);
    outcome := 'created';
  elsif not current_membership.is_active then
    update public.memberships set is_active = true, role_id = resolved
    where id = current_membership.id;
    outcome := 'reactivated';
  else
    outcome := 'already_member';
  end if;

  update public.invitations set accepted_at = now()
  where company_id = cid and user_id = invitee and accepted_at is null;
  return outcome;
end
$$;

-- Grants --------------------------------------------------------------------------------------------

revoke execute on function private.scope_breadth(text, text), private.caller_permissions(uuid),
  private.check_role_grant(uuid, jsonb, jsonb), private.may_manage_rank(uuid, integer),
  private.roles_guard_create(), private.roles_guard_rank(), private.check_reactivation(uuid, uuid),
  private.check_reactivation_by_email(uuid, text) from public;
-- The role triggers run as the caller.
grant execute on function private.scope_breadth(text, text), private.caller_permissions(uuid),
  private.check_role_grant(uuid, jsonb, jsonb), private.may_manage_rank(uuid, integer)
  to authenticated, service_role;
grant execute on function private.check_reactivation(uuid, uuid), private.check_reactivation_by_email(uuid, text)
  to authenticated;
