-- Project walls: one infinite canvas per project, its items (notes, images, columns …) and the
-- arrows between them.
--
--   * Active members of a workspace read its walls, items and arrows.
--   * Any active member may create the wall of a project of their workspace: the first person
--     to open a project's wall makes it, and that may be a plain member.
--   * Managers (owner or admin) write items and arrows and update or delete walls; that is the
--     edit right the project page grants.
--
-- Tenancy and shape hold by construction: a wall goes through (project_id, company_id), an item
-- through (wall_id, company_id), an item's column through (parent_id, wall_id) and an arrow's
-- ends through (item, wall_id), so nothing points into another workspace or another wall.
-- Everything cascades: deleting a project deletes its wall, deleting an item deletes the items
-- it holds and the arrows at it.
--
-- Numbers are bounded so that a stored value can never make the canvas's world rectangle
-- explode, and content is capped well under the gateway's 1 MiB request limit.

create function private.wall_json_ok(v jsonb) returns boolean
language sql immutable
set search_path = ''
as $$ select jsonb_typeof(v) = 'object' and octet_length(v::text) <= 786432 $$;

create table public.walls (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  project_id uuid not null unique,
  name text check (char_length(name) <= 200),
  background text check (char_length(background) <= 200),
  created_at timestamptz not null default now(),
  unique (id, company_id),
  foreign key (project_id, company_id) references public.projects (id, company_id) on delete cascade
);
create index walls_company_idx on public.walls (company_id);

create table public.wall_items (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  wall_id uuid not null,
  parent_id uuid,
  type text not null check (btrim(type) <> '' and char_length(type) <= 40),
  x double precision not null default 0 check (x between -1e7 and 1e7),
  y double precision not null default 0 check (y between -1e7 and 1e7),
  w double precision not null default 240 check (w > 0 and w <= 1e5),
  h double precision not null default 240 check (h > 0 and h <= 1e5),
  z double precision not null default 0 check (z between -1e12 and 1e12),
  rotation double precision not null default 0 check (rotation between -1e4 and 1e4),
  position double precision not null default 0 check (position between -1e12 and 1e12),
  locked boolean not null default false,
  content jsonb not null default '{}' check (private.wall_json_ok(content)),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (id, wall_id),
  check (parent_id is distinct from id),
  foreign key (wall_id, company_id) references public.walls (id, company_id) on delete cascade,
  foreign key (parent_id, wall_id) references public.wall_items (id, wall_id) on delete cascade
);
create index wall_items_wall_idx on public.wall_items (wall_id, z);
create index wall_items_parent_idx on public.wall_items (parent_id) where parent_id is not null;
create index wall_items_company_idx on public.wall_items (company_id);

create table public.wall_edges (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  wall_id uuid not null,
  source_item uuid,
  target_item uuid,
  source_anchor text check (char_length(source_anchor) <= 40),
  target_anchor text check (char_length(target_anchor) <= 40),
  style jsonb not null default '{}' check (private.wall_json_ok(style)),
  created_at timestamptz not null default now(),
  foreign key (wall_id, company_id) references public.walls (id, company_id) on delete cascade,
  foreign key (source_item, wall_id) references public.wall_items (id, wall_id) on delete cascade,
  foreign key (target_item, wall_id) references public.wall_items (id, wall_id) on delete cascade
);
create index wall_edges_wall_idx on public.wall_edges (wall_id);
create index wall_edges_source_idx on public.wall_edges (source_item) where source_item is not null;
create index wall_edges_target_idx on public.wall_edges (target_item) where target_item is not null;

-- Only columns hold items, and columns are never held: the canvas draws one level of nesting.
-- Runs as definer so that the check sees the parent whatever the caller may read.
create function private.wall_items_check_nesting() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  if new.parent_id is not null then
    if new.type = 'columna' then
      raise exception 'Una columna no puede estar dentro de otra.' using errcode = '23514';
    end if;
    if not exists (select 1 from public.wall_items p where p.id = new.parent_id and p.type = 'columna') then
      raise exception 'Solo una columna puede contener elementos.' using errcode = '23514';
    end if;
  end if;
  if tg_op = 'UPDATE' and new.type <> 'columna' and old.type = 'columna'
     and exists (select 1 from public.wall_items c where c.parent_id = new.id) then
    raise exception 'Solo una columna puede contener elementos.' using errcode = '23514';
  end if;
  return new;
end
$$;

create trigger wall_items_10_check_nesting before insert or update of parent_id, type on public.wall_items
  for each row execute function private.wall_items_check_nesting();

-- Row rules -------------------------------------------------------------------------------------

alter table public.walls enable row level security;
alter table public.wall_items enable row level security;
alter table public.wall_edges enable row level security;

create policy walls_read on public.walls for select to authenticated
  using (company_id in (select private.member_companies()));
create policy walls_create on public.walls for insert to authenticated
  with check (company_id in (select private.member_companies()));
create policy walls_edit on public.walls for update to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));
create policy walls_delete on public.walls for delete to authenticated
  using (company_id in (select private.managed_companies()));

create policy wall_items_read on public.wall_items for select to authenticated
  using (company_id in (select private.member_companies()));
create policy wall_items_write on public.wall_items for all to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));

create policy wall_edges_read on public.wall_edges for select to authenticated
  using (company_id in (select private.member_companies()));
create policy wall_edges_write on public.wall_edges for all to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));

-- Grants ----------------------------------------------------------------------------------------

grant select on public.walls, public.wall_items, public.wall_edges to authenticated;
grant insert (company_id, project_id, name, background), update (name, background), delete
  on public.walls to authenticated;
grant insert (company_id, wall_id, parent_id, type, x, y, w, h, z, rotation, position, locked, content),
      update (parent_id, type, x, y, w, h, z, rotation, position, locked, content, updated_at), delete
  on public.wall_items to authenticated;
grant insert (company_id, wall_id, source_item, target_item, source_anchor, target_anchor, style),
      update (source_item, target_item, source_anchor, target_anchor, style), delete
  on public.wall_edges to authenticated;
grant all on public.walls, public.wall_items, public.wall_edges to service_role;

revoke execute on function private.wall_json_ok(jsonb), private.wall_items_check_nesting() from public;
grant execute on function private.wall_json_ok(jsonb) to anon, authenticated, service_role;
