-- Deleting a project with everything that is its own, and saving its phases against the list
-- the editor started from.
--
--   * A deleted project takes with it its phases, its own board (with the board's columns,
--     tasks and their children) and its files; the files' stored objects are queued for
--     removal, which the backend carries out after the transaction (an object left behind is
--     only wasted space, a row without its object would be a broken file). Custom boards and
--     tasks of other boards that only referred to the project stay, unlinked.
--   * delete_project deletes one: callers with projects.delete or managers; others are refused,
--     and a project the caller cannot see reads as not found.
--   * save_project_phases receives the ids of the phases the editor loaded. It deletes only
--     those of them left out of the list, and refuses the whole save when the project's stored
--     phases are no longer the ones loaded (another manager changed them meanwhile).

-- Objects to remove from the store. Written by the backend only.
create table private.object_removals (
  r2_key text primary key,
  queued_at timestamptz not null default now()
);

-- Helpers ---------------------------------------------------------------------------------------

-- Runs before the project row goes, while its board still names it as its own.
create function private.projects_remove_contents() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  bid uuid;
begin
  select b.id into bid from public.boards b where b.project_id = old.id and b.is_project_board;

  with gone as (
    delete from public.files f
    where f.company_id = old.company_id
      and (f.project_id = old.id
           or f.task_id in (select t.id from public.tasks t where t.board_id = bid))
    returning f.r2_key
  )
  insert into private.object_removals (r2_key) select g.r2_key from gone g
  on conflict (r2_key) do nothing;

  if bid is not null then
    delete from public.tasks t where t.board_id = bid;
    delete from public.board_columns c where c.board_id = bid;
    delete from public.boards b where b.id = bid;
  end if;
  return old;
end
$$;

create trigger projects_10_remove_contents before delete on public.projects
  for each row execute function private.projects_remove_contents();

-- Procedures ------------------------------------------------------------------------------------

create function public.delete_project(project_id uuid) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  p public.projects;
begin
  select * into p from public.projects x where x.id = delete_project.project_id for update;
  if not found or not public.is_active_member(p.company_id) then
    raise exception 'No se encontró el proyecto.' using errcode = 'P0002';
  end if;
  if not (public.is_manager(p.company_id) or public.has_capability(p.company_id, 'projects.delete')) then
    raise exception 'No tienes permiso para eliminar proyectos.' using errcode = '42501';
  end if;
  delete from public.projects x where x.id = p.id;
end
$$;

drop function public.save_project_phases(uuid, jsonb);

-- phases is a JSON array of {id?, title, icon, color} in display order; loaded the ids of the
-- phases the editor started from. A listed id of one of them updates that phase (its status is
-- kept); any other entry becomes a new phase ('pendiente'); loaded phases not listed are
-- deleted. Positions become 0, 1, 2 ... Managers only. Answers the project's phases in order.
create function public.save_project_phases(project_id uuid, phases jsonb, loaded uuid[])
returns setof public.project_phases
language plpgsql security definer
set search_path = ''
as $$
#variable_conflict use_column
declare
  p public.projects;
  item jsonb;
  k integer := 0;
  pid uuid;
  kept uuid[] := '{}';
begin
  select * into p from public.projects x where x.id = save_project_phases.project_id for update;
  if not found or not public.is_active_member(p.company_id) then
    raise exception 'No se encontró el proyecto.' using errcode = 'P0002';
  end if;
  if not public.is_manager(p.company_id) then
    raise exception 'Solo los administradores del espacio pueden gestionar las fases.' using errcode = '42501';
  end if;
  if jsonb_typeof(save_project_phases.phases) is distinct from 'array' or save_project_phases.loaded is null then
    raise exception 'Las fases deben ser una lista.' using errcode = '22023';
  end if;
  if exists (select 1 from jsonb_array_elements(save_project_phases.phases) e where jsonb_typeof(e) <> 'object') then
    raise exception 'Cada fase debe ser un objeto.' using errcode = '22023';
  end if;
  -- The project row's lock orders concurrent saves; phases written directly are compared here.
  if exists (select f.id from public.project_phases f where f.project_id = p.id
             except select unnest(save_project_phases.loaded))
     or exists (select unnest(save_project_phases.loaded)
                except select f.id from public.project_phases f where f.project_id = p.id) then
    raise exception 'Las fases del proyecto cambiaron mientras las editabas. Cierra el editor y vuelve a abrirlo para ver las actuales.'
      using errcode = '40001';
  end if;

  -- Which listed ids are loaded phases (each counted once).
  for item in select e from jsonb_array_elements(save_project_phases.phases) e loop
    pid := nullif(item ->> 'id', '')::uuid;
    if pid is not null and not pid = any (kept) and pid = any (save_project_phases.loaded) then
      kept := kept || pid;
    end if;
  end loop;

  delete from public.project_phases f
  where f.project_id = p.id and f.id = any (save_project_phases.loaded) and not f.id = any (kept);

  kept := '{}';
  for item in select e from jsonb_array_elements(save_project_phases.phases) e loop
    pid := nullif(item ->> 'id', '')::uuid;
    if pid is not null and not pid = any (kept) and pid = any (save_project_phases.loaded) then
      update public.project_phases f
      set title = item ->> 'title', icon = item ->> 'icon', color = item ->> 'color', position = k
      where f.id = pid;
      kept := kept || pid;
    else
      insert into public.project_phases (company_id, project_id, title, icon, color, position)
      values (p.company_id, p.id, item ->> 'title', item ->> 'icon', item ->> 'color', k);
    end if;
    k := k + 1;
  end loop;

  return query select * from public.project_phases f where f.project_id = p.id order by f.position;
end
$$;

-- Grants ----------------------------------------------------------------------------------------

revoke all on private.object_removals from public;
grant all on private.object_removals to service_role;

revoke execute on function private.projects_remove_contents() from public;
grant execute on function private.projects_remove_contents() to anon, authenticated, service_role;

revoke execute on function public.delete_project(uuid), public.save_project_phases(uuid, jsonb, uuid[]) from public;
grant execute on function public.delete_project(uuid), public.save_project_phases(uuid, jsonb, uuid[])
  to authenticated, service_role;
