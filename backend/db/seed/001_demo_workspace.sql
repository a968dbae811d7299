-- The demo workspace: "Estudio Demo" with its owner, an administrator and a member. Their
-- accounts (with passwords generated on first start) are made by scripts/backend before this
-- file runs. As a trusted writer the seed names the owner in created_by; the workspace then
-- gets its system roles and the owner membership like any other.
do $$
declare
  owner_id uuid := (select id from auth.users where email = 'propietaria@vemra.test');
  admin_id uuid := (select id from auth.users where email = 'admin@vemra.test');
  member_id uuid := (select id from auth.users where email = 'miembro@vemra.test');
  cid uuid;
begin
  if owner_id is null or admin_id is null or member_id is null then
    raise exception 'the demo accounts must exist before the demo workspace is seeded';
  end if;
  insert into public.companies (name, created_by) values ('Estudio Demo', owner_id)
  returning id into cid;
  insert into public.memberships (user_id, company_id, role)
  values (admin_id, cid, 'admin'), (member_id, cid, 'member');
end
$$;
