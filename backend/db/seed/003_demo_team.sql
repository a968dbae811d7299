-- The demo workspace's team beyond its three accounts, so that the settings pages show every
-- kind of row: a custom role "Diseño" held by a designer, an address invited by e-mail that has
-- not signed up yet, and a member whose access was revoked. None of these can sign in (no
-- password); they exist to be seen.
do $$
declare
  owner_id uuid := (select id from auth.users where email = 'propietaria@vemra.test');
  cid uuid := (select id from public.companies where name = 'Estudio Demo' and created_by = owner_id);
  design_id uuid;
  designer uuid;
  invited uuid;
  former uuid;
begin
  if cid is null then
    raise exception 'the demo workspace must exist before its team is seeded';
  end if;
  insert into public.roles (company_id, key, name, description, color, icon, rank, permissions)
  values (cid, 'custom_demodiseno', 'Diseño', 'Piezas, muros y briefs de los proyectos asignados.', '#DB2777',
          'briefcase', 30,
          '{"dashboard.view": true, "projects.view": true, "tasks.view": true, "tasks.edit": true,
            "tasks.move": true, "tasks.comment": true, "wall.view": true, "wall.edit": true,
            "brief.view": true, "files.upload": true, "members.view": true,
            "scope.projects": "assigned"}')
  returning id into design_id;

  insert into auth.users (email, email_confirmed_at, last_sign_in_at, raw_user_meta_data, raw_app_meta_data)
  values ('diseno@vemra.test', now(), now() - interval '2 days', '{"full_name": "Diego Diseño"}',
          '{"provider":"email","providers":["email"]}')
  returning id into designer;
  insert into auth.users (email, raw_user_meta_data, raw_app_meta_data)
  values ('invitada@vemra.test', '{}', '{"provider":"email","providers":["email"]}')
  returning id into invited;
  insert into auth.users (email, email_confirmed_at, last_sign_in_at, raw_user_meta_data, raw_app_meta_data)
  values ('antes@vemra.test', now(), now() - interval '90 days', '{"full_name": "Bruno Baja"}',
          '{"provider":"email","providers":["email"]}')
  returning id into former;

  insert into public.memberships (user_id, company_id, role, role_id, is_active)
  values (designer, cid, 'member', design_id, true),
         (invited, cid, 'member', null, true),
         (former, cid, 'member', null, false);
  insert into public.invitations (company_id, user_id, invited_by, accepted_at)
  values (cid, invited, owner_id, null);
end
$$;
