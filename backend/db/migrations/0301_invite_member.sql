-- What the invite-member function does in the database, as procedures that check their caller:
-- first the check (before any account is created or any e-mail sent), then the membership.
--
-- An invited person gets their place in the workspace at once: a new active membership with the
-- chosen role, or their revoked membership reactivated with it; a membership that is already
-- active is left as it is (the invitation is then only sent again). The team list shows such a
-- member as invited until their first sign-in. The invitation itself is recorded (who invited
-- whom, with which role, when) and counts as accepted, since the membership already exists.

-- The role an invitation from the caller gives, or an error with the reason: the caller needs
-- members.invite; the role must be one of the workspace's, never the owner role, and not above
-- the caller's own rank (the owner may give any other role). No role means "member".
create function private.invite_role(cid uuid, rid uuid) returns uuid
language plpgsql stable security definer
set search_path = ''
as $$
declare
  resolved uuid;
  facts private.role_info;
begin
  if cid is null or not public.has_capability(cid, 'members.invite') then
    raise exception 'No tienes permiso para invitar miembros a este espacio.' using errcode = '42501';
  end if;
  resolved := coalesce(rid, (select r.id from public.roles r where r.company_id = cid and r.key = 'member'));
  facts := private.role_facts(resolved, cid);
  if facts.key is null then
    raise exception 'El rol elegido no pertenece a este espacio.' using errcode = '42501';
  end if;
  if facts.key = 'owner' then
    raise exception 'No se puede invitar a nadie como propietario del espacio.' using errcode = '42501';
  end if;
  if not public.is_owner(cid) and facts.rank > public.current_rank(cid) then
    raise exception 'No puedes invitar con un rol superior al tuyo.' using errcode = '42501';
  end if;
  return resolved;
end
$$;

-- Gives the invitee their membership (see above) after checking the caller again. Answers
-- 'created', 'reactivated' or 'already_member'.
create function private.invite_apply(cid uuid, invitee uuid, rid uuid) returns text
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

revoke execute on function private.invite_role(uuid, uuid), private.invite_apply(uuid, uuid, uuid) from public;
grant execute on function private.invite_role(uuid, uuid), private.invite_apply(uuid, uuid, uuid) to authenticated;
