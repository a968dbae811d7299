-- The production records: projects with their phases, kanban boards with their columns, tasks
-- with subtasks, labels, assignees, comments and reactions, brief templates, and the derived
-- project_members. Row rules, grants and procedures follow in 0110.
--
-- Tenancy holds by construction: every row carries company_id, and every reference to a parent
-- row goes through (parent id, company_id), so no row can point into another workspace. A
-- task's column is referenced through (column_id, board_id), so it always lies on the task's
-- own board.
--
-- What the backend maintains on its own:
--   * every active member of a workspace has one inbox board (kind 'inbox', owner_id = member);
--   * every new project gets its own board (kind 'custom', is_project_board) named after it,
--     with the columns "Por hacer", "En progreso", "Por aprobar" (review) and "Aprobado"
--     (approved);
--   * project_members is the set of people involved in a project: its creator
--     (projects.created_by) and every user assigned to one of its tasks (task_assignees of
--     tasks whose project_id is the project). It is recomputed whenever one of those changes.
--   * completed_at and client_approved_at follow their flags.
--   * a column given a client role takes it from the board's other columns.
--
-- Deleting: a task takes its subtasks, assignees, comments and their reactions with it; a board
-- takes its columns and tasks; a column that still holds tasks cannot be deleted. Deleting a
-- project removes its phases and its project_members rows but keeps the work done for it: its
-- boards and tasks stay, unlinked (project_id null), and its own board becomes an ordinary one.

-- Value checks ----------------------------------------------------------------------------------

-- A task's start or due value: a calendar day YYYY-MM-DD, optionally with a local wall-clock
-- time THH:MM and no zone. The day must exist (no 2025-02-30).
create function private.is_task_day(v text) returns boolean
language sql immutable
set search_path = ''
as $$
  select case
    when v !~ '^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])(T([01][0-9]|2[0-3]):[0-5][0-9])?$' then false
    when substr(v, 1, 4) = '0000' then false
    else substr(v, 9, 2)::integer <= extract(day from
           make_date(substr(v, 1, 4)::integer, substr(v, 6, 2)::integer, 1) + interval '1 month - 1 day')::integer
  end
$$;

create function private.is_colour(v text) returns boolean
language sql immutable
set search_path = ''
as $$ select v ~ '^#[0-9A-Fa-f]{6}$' $$;

-- Access helpers (used by the row rules of 0110 and a trigger below) ---------------------------

-- Workspaces where the caller is an active member.
create function private.member_companies() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.company_id from public.memberships m where m.user_id = auth.uid() and m.is_active
$$;

-- Workspaces where the caller is an active manager (same rule as public.is_manager).
create function private.managed_companies() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.company_id from public.memberships m
  where m.user_id = auth.uid() and m.is_active and m.role in ('owner', 'admin')
$$;

-- Records ---------------------------------------------------------------------------------------

create table public.projects (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  name text not null check (btrim(name) <> ''),
  description text,
  -- The client (clients table of the client records); no reference until that table exists.
  client_id uuid,
  status text not null default 'activo'
    check (status in ('activo', 'en_progreso', 'pausado', 'completado')),
  type text not null default 'otro'
    check (type in ('branding', 'web', 'marketing', 'video', 'social_media', 'otro')),
  budget numeric not null default 0 check (budget >= 0),
  start_date date,
  due_date date,
  brief jsonb check (jsonb_typeof(brief) = 'object'),
  modules_enabled jsonb check (jsonb_typeof(modules_enabled) = 'object'),
  -- Who created it (always the caller for requests); counts as a project member.
  created_by uuid default auth.uid() references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  unique (id, company_id)
);
create index projects_company_idx on public.projects (company_id, created_at desc);

create table public.project_phases (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  project_id uuid not null,
  title text not null,
  icon text not null,
  color text not null check (private.is_colour(color)),
  status text not null default 'pendiente' check (status in ('pendiente', 'en_progreso', 'completada')),
  position double precision not null default 0,
  created_at timestamptz not null default now(),
  foreign key (project_id, company_id) references public.projects (id, company_id) on delete cascade
);
create index project_phases_project_idx on public.project_phases (project_id, position);
create index project_phases_company_idx on public.project_phases (company_id);

create table public.project_members (
  company_id uuid not null,
  project_id uuid not null,
  user_id uuid not null references auth.users (id) on delete cascade,
  primary key (project_id, user_id),
  foreign key (project_id, company_id) references public.projects (id, company_id) on delete cascade
);
create index project_members_company_idx on public.project_members (company_id);
create index project_members_user_idx on public.project_members (user_id);

create table public.boards (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  kind text not null default 'custom' check (kind in ('inbox', 'custom')),
  name text,
  description text check (char_length(description) <= 120),
  icon text not null default 'kanban',
  color text not null default '#2563eb' check (private.is_colour(color)),
  bg text not null default 'pizarra',
  project_id uuid,
  owner_id uuid references auth.users (id) on delete set null,
  -- The board the backend made for project_id (at most one per project). Cleared when the
  -- board is linked elsewhere or its project is deleted.
  is_project_board boolean not null default false,
  created_at timestamptz not null default now(),
  unique (id, company_id),
  foreign key (project_id, company_id) references public.projects (id, company_id) on delete set null (project_id),
  check (kind <> 'custom' or btrim(coalesce(name, '')) <> ''),
  check (kind <> 'inbox' or project_id is null),
  check (not is_project_board or kind = 'custom')
);
create index boards_company_idx on public.boards (company_id);
create index boards_project_idx on public.boards (project_id);
create unique index boards_one_inbox on public.boards (company_id, owner_id) where kind = 'inbox';
create unique index boards_one_project_board on public.boards (project_id) where is_project_board;

create table public.board_columns (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  board_id uuid not null,
  name text not null check (btrim(name) <> ''),
  position double precision not null default 0,
  color text not null default '#94a3b8' check (private.is_colour(color)),
  wip_limit integer check (wip_limit >= 0),
  client_role text check (client_role in ('review', 'approved')),
  unique (id, board_id),
  foreign key (board_id, company_id) references public.boards (id, company_id) on delete cascade
);
create index board_columns_board_idx on public.board_columns (board_id, position);
create unique index board_columns_one_role on public.board_columns (board_id, client_role) where client_role is not null;

create table public.tasks (
  -- Callers may supply the id (undoing a deletion re-creates the task with its old id).
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  board_id uuid not null,
  column_id uuid not null,
  project_id uuid,
  client_id uuid,
  title text not null check (btrim(title) <> ''),
  description text,
  assignee_id uuid,
  start_date text check (private.is_task_day(start_date)),
  due_date text check (private.is_task_day(due_date)),
  recurrence text check (recurrence in ('nunca', 'diario', 'semanal', 'quincenal', 'mensual', 'anual')),
  reminder text check (reminder in ('ninguno', 'al_vencer', '5min', '10min', '15min', '1hora', '2horas', '1dia', '2dias')),
  labels text[] not null default '{}' check (array_position(labels, null) is null),
  completed boolean not null default false,
  completed_at timestamptz,
  pinned boolean not null default false,
  position double precision not null default 0,
  cover_url text,
  created_by uuid default auth.uid() references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  client_approved boolean not null default false,
  client_approved_at timestamptz,
  unique (id, company_id),
  foreign key (board_id, company_id) references public.boards (id, company_id) on delete cascade,
  -- No action: a column holding tasks stays (the board's own deletion removes both at once).
  foreign key (column_id, board_id) references public.board_columns (id, board_id),
  foreign key (project_id, company_id) references public.projects (id, company_id) on delete set null (project_id),
  foreign key (assignee_id, company_id) references public.memberships (user_id, company_id) on delete set null (assignee_id)
);
create index tasks_company_idx on public.tasks (company_id, created_at desc);
create index tasks_board_idx on public.tasks (board_id, position);
create index tasks_column_idx on public.tasks (column_id);
create index tasks_project_idx on public.tasks (project_id);

create table public.subtasks (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  task_id uuid not null,
  title text not null,
  completed boolean not null default false,
  position double precision not null default 1,
  foreign key (task_id, company_id) references public.tasks (id, company_id) on delete cascade
);
create index subtasks_task_idx on public.subtasks (task_id, position);
create index subtasks_company_idx on public.subtasks (company_id);

create table public.task_labels (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  name text not null check (btrim(name) <> ''),
  color text not null default '#6366f1' check (private.is_colour(color)),
  priority text not null default 'ninguna' check (priority in ('ninguna', 'media', 'alta', 'urgente')),
  position double precision not null default 1
);
create unique index task_labels_name_unique on public.task_labels (company_id, lower(name));

create table public.task_assignees (
  company_id uuid not null,
  task_id uuid not null,
  user_id uuid not null,
  primary key (task_id, user_id),
  foreign key (task_id, company_id) references public.tasks (id, company_id) on delete cascade,
  -- Only members of the task's workspace are assigned.
  foreign key (user_id, company_id) references public.memberships (user_id, company_id) on delete cascade
);
create index task_assignees_company_idx on public.task_assignees (company_id);
create index task_assignees_user_idx on public.task_assignees (user_id);

create table public.task_comments (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  task_id uuid not null,
  -- The top-level comment this one answers (one level of replies), on the same task.
  parent_id uuid,
  author_kind text not null check (author_kind in ('team', 'client')),
  -- The writing member for team comments; none for comments written for the client.
  author_id uuid references auth.users (id) on delete set null,
  author_name text not null,
  body text not null,
  mentions jsonb not null default '[]' check (jsonb_typeof(mentions) = 'array'),
  created_at timestamptz not null default now(),
  unique (id, company_id),
  unique (id, task_id),
  check (author_kind = 'team' or author_id is null),
  foreign key (task_id, company_id) references public.tasks (id, company_id) on delete cascade,
  foreign key (parent_id, task_id) references public.task_comments (id, task_id) on delete cascade
);
create index task_comments_task_idx on public.task_comments (task_id, created_at);

create table public.comment_reactions (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  comment_id uuid not null,
  reaction text not null check (reaction in ('like', 'love', 'celebrate', 'seen', 'done')),
  actor_kind text not null check (actor_kind in ('team', 'client')),
  actor_id uuid references auth.users (id) on delete cascade,
  actor_name text not null,
  check ((actor_kind = 'team') = (actor_id is not null)),
  foreign key (comment_id, company_id) references public.task_comments (id, company_id) on delete cascade
);
create index comment_reactions_comment_idx on public.comment_reactions (comment_id);
-- One reaction of a key per actor and comment: a team actor by id, a client by name.
create unique index comment_reactions_team_once on public.comment_reactions (comment_id, reaction, actor_id)
  where actor_kind = 'team';
create unique index comment_reactions_client_once on public.comment_reactions (comment_id, reaction, actor_name)
  where actor_kind = 'client';

create table public.brief_templates (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  name text not null check (btrim(name) <> ''),
  content jsonb not null default '{"body": ""}' check (jsonb_typeof(content) = 'object'),
  created_at timestamptz not null default now()
);
create index brief_templates_company_idx on public.brief_templates (company_id, name);

-- Boards made by the backend --------------------------------------------------------------------

-- The "Básico" columns. Project boards get them with their client roles, so the client portal
-- works from the first day; inbox boards get the same columns without roles (the portal only
-- looks at project boards).
create function private.add_basic_columns(bid uuid, cid uuid, with_roles boolean) returns void
language sql security definer
set search_path = ''
as $$
  insert into public.board_columns (company_id, board_id, name, position, color, client_role)
  values (cid, bid, 'Por hacer', 0, '#94a3b8', null),
         (cid, bid, 'En progreso', 1, '#2563eb', null),
         (cid, bid, 'Por aprobar', 2, '#d97706', case when with_roles then 'review' end),
         (cid, bid, 'Aprobado', 3, '#16a34a', case when with_roles then 'approved' end)
$$;

-- The member's inbox board of the workspace, made once.
create function private.ensure_inbox(cid uuid, uid uuid) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  bid uuid;
begin
  insert into public.boards (company_id, kind, owner_id)
  values (cid, 'inbox', uid)
  on conflict (company_id, owner_id) where kind = 'inbox' do nothing
  returning id into bid;
  if bid is not null then
    perform private.add_basic_columns(bid, cid, false);
  end if;
end
$$;

create function private.memberships_ensure_inbox() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  perform private.ensure_inbox(new.company_id, new.user_id);
  return null;
end
$$;

create trigger memberships_40_ensure_inbox after insert or update of is_active on public.memberships
  for each row when (new.is_active) execute function private.memberships_ensure_inbox();

-- Members who joined before this migration.
do $$
begin
  perform private.ensure_inbox(m.company_id, m.user_id) from public.memberships m where m.is_active;
end
$$;

-- project_members -------------------------------------------------------------------------------

-- Recompute project_members for the given projects: their creators and the assignees of their
-- tasks, nobody else.
create function private.refresh_project_members(pids uuid[]) returns void
language sql security definer
set search_path = ''
as $$
  with wanted as (
    select p.company_id, p.id as project_id, p.created_by as user_id
    from public.projects p
    where p.id = any (pids) and p.created_by is not null
    union
    select t.company_id, t.project_id, a.user_id
    from public.tasks t
    join public.task_assignees a on a.task_id = t.id
    where t.project_id = any (pids)
  ), stale as (
    delete from public.project_members m
    where m.project_id = any (pids)
      and not exists (select 1 from wanted w where w.project_id = m.project_id and w.user_id = m.user_id)
  )
  insert into public.project_members (company_id, project_id, user_id)
  select w.company_id, w.project_id, w.user_id from wanted w
  on conflict do nothing
$$;

-- A new project gets its board with the basic columns, and its creator as a member.
create function private.projects_provision() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  bid uuid;
begin
  insert into public.boards (company_id, kind, name, project_id, owner_id, is_project_board)
  values (new.company_id, 'custom', new.name, new.id, new.created_by, true)
  returning id into bid;
  perform private.add_basic_columns(bid, new.company_id, true);
  perform private.refresh_project_members(array[new.id]);
  return null;
end
$$;

create trigger projects_20_provision after insert on public.projects
  for each row execute function private.projects_provision();

create function private.task_assignees_refresh_members() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  -- Tasks deleted in the same statement are gone here; their own trigger covers them.
  perform private.refresh_project_members(array(
    select distinct t.project_id from public.tasks t
    where t.id in (select c.task_id from changed c) and t.project_id is not null));
  return null;
end
$$;

create trigger task_assignees_50_members_insert after insert on public.task_assignees
  referencing new table as changed
  for each statement execute function private.task_assignees_refresh_members();
create trigger task_assignees_50_members_delete after delete on public.task_assignees
  referencing old table as changed
  for each statement execute function private.task_assignees_refresh_members();

create function private.tasks_project_moved() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  perform private.refresh_project_members(array[old.project_id, new.project_id]);
  return null;
end
$$;

create trigger tasks_50_project_moved after update of project_id on public.tasks
  for each row when (old.project_id is distinct from new.project_id)
  execute function private.tasks_project_moved();

-- Tasks: creator, completion and approval -------------------------------------------------------

-- Recently deleted tasks, so that re-creating one with its old id (undo) gives it back its
-- creator and creation time. Kept for a day.
create table private.deleted_tasks (
  id uuid primary key,
  company_id uuid not null,
  created_by uuid,
  created_at timestamptz not null,
  deleted_at timestamptz not null default now()
);
create index deleted_tasks_age_idx on private.deleted_tasks (deleted_at);

create function private.tasks_after_delete() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  delete from private.deleted_tasks where deleted_at < now() - interval '1 day';
  insert into private.deleted_tasks (id, company_id, created_by, created_at)
  select g.id, g.company_id, g.created_by, g.created_at from gone g
  on conflict (id) do update
    set company_id = excluded.company_id, created_by = excluded.created_by,
        created_at = excluded.created_at, deleted_at = now();
  perform private.refresh_project_members(array(
    select distinct g.project_id from gone g where g.project_id is not null));
  return null;
end
$$;

create trigger tasks_50_after_delete after delete on public.tasks
  referencing old table as gone
  for each statement execute function private.tasks_after_delete();

-- The creator and creation time of a task deleted from the workspace within the last day,
-- taken (the record is used once); nothing when there is none.
create function private.take_deleted_task(tid uuid, cid uuid, out created_by uuid, out created_at timestamptz)
language sql security definer
set search_path = ''
as $$
  delete from private.deleted_tasks d
  where d.id = tid and d.company_id = cid and d.deleted_at >= now() - interval '1 day'
    and cid in (select private.member_companies())
  returning d.created_by, d.created_at
$$;

-- A request creates a task as itself: created_by is the caller (filled in when absent), except
-- that a task re-created with the id of a recently deleted one gets back its creator and
-- creation time.
create function private.tasks_set_creator() returns trigger
language plpgsql
set search_path = ''
as $$
declare
  origin record;
begin
  if not private.is_request() then
    return new;
  end if;
  select * into origin from private.take_deleted_task(new.id, new.company_id);
  if origin.created_at is not null then
    new.created_by := origin.created_by;
    new.created_at := origin.created_at;
  elsif new.created_by is null then
    new.created_by := auth.uid();
  elsif new.created_by is distinct from auth.uid() then
    raise exception 'No puedes crear tareas en nombre de otra persona.' using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger tasks_10_set_creator before insert on public.tasks
  for each row execute function private.tasks_set_creator();

-- completed_at is set while a task is completed and only then; the same for the client's
-- approval. A value the writer gives is kept (undo restores the old instant).
create function private.tasks_follow_flags() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if not new.completed then
    new.completed_at := null;
  elsif new.completed_at is null then
    new.completed_at := now();
  end if;
  if not new.client_approved then
    new.client_approved_at := null;
  elsif new.client_approved_at is null then
    new.client_approved_at := now();
  end if;
  return new;
end
$$;

create trigger tasks_20_follow_flags
  before insert or update of completed, completed_at, client_approved, client_approved_at on public.tasks
  for each row execute function private.tasks_follow_flags();

-- Boards and columns ----------------------------------------------------------------------------

-- A board linked to another project (or whose project is deleted) is no longer that project's
-- own board.
create function private.boards_follow_project() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.project_id is distinct from old.project_id then
    new.is_project_board := false;
  end if;
  return new;
end
$$;

create trigger boards_20_follow_project before update of project_id on public.boards
  for each row execute function private.boards_follow_project();

-- Giving a column a client role first takes that role from the board's other columns.
create function private.board_columns_take_role() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  update public.board_columns c set client_role = null
  where c.board_id = new.board_id and c.client_role = new.client_role and c.id <> new.id;
  return new;
end
$$;

create trigger board_columns_20_take_role before insert or update of client_role on public.board_columns
  for each row when (new.client_role is not null) execute function private.board_columns_take_role();

-- Comments answer a top-level comment only.
create function private.task_comments_check_parent() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  if new.parent_id is not null
     and exists (select 1 from public.task_comments c where c.id = new.parent_id and c.parent_id is not null) then
    raise exception 'Solo se responde a comentarios principales.' using errcode = '23514';
  end if;
  return new;
end
$$;

create trigger task_comments_10_check_parent before insert or update of parent_id on public.task_comments
  for each row execute function private.task_comments_check_parent();
