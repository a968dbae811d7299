-- Who may read and write the production records, and the two procedures that change several
-- rows at once (deleting a board, saving a project's phases).
--
--   * Active members of a workspace read its rows, except the inbox boards of other members and
--     everything on them (tasks and their subtasks, assignees, comments, reactions, columns),
--     which only managers (owner or admin) see.
--   * Managers write projects, phases, brief templates, boards and board columns.
--   * Every member works on cards: tasks, subtasks, labels, assignees, comments and reactions.
--   * Identities a request sends are its own: tasks.created_by (0100), boards.owner_id of a new
--     board, task_comments.author_id and comment_reactions.actor_id. Comments and reactions
--     made on behalf of the client (kind 'client', as the client portal does) carry no user id.
--   * project_members is maintained by the backend only; nobody writes it.
--
-- The read rules use set-returning helpers in uncorrelated sub-selects, so that they are worked
-- out once per query rather than once per row (task lists are long).

-- Helpers (member_companies and managed_companies are in 0100) -------------------------------

-- Inbox boards of other members in the caller's workspaces where the caller is no manager.
create function private.hidden_boards() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select b.id from public.boards b
  join public.memberships m on m.company_id = b.company_id
  where m.user_id = auth.uid() and m.is_active and m.role not in ('owner', 'admin')
    and b.kind = 'inbox' and b.owner_id is distinct from auth.uid()
$$;

-- Tasks on those boards.
create function private.hidden_tasks() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select t.id from public.tasks t where t.board_id in (select private.hidden_boards())
$$;

-- Requests never delete an inbox board nor a project's own board (the procedure below checks
-- the same for its callers).
create function private.boards_guard_delete() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() then
    if old.kind = 'inbox' then
      raise exception 'Los tableros personales no se pueden eliminar.' using errcode = '42501';
    end if;
    if old.is_project_board then
      raise exception 'El tablero del proyecto no se puede eliminar.' using errcode = '42501';
    end if;
  end if;
  return old;
end
$$;

create trigger boards_10_guard_delete before delete on public.boards
  for each row execute function private.boards_guard_delete();

-- Row rules -------------------------------------------------------------------------------------

alter table public.projects enable row level security;
alter table public.project_phases enable row level security;
alter table public.project_members enable row level security;
alter table public.boards enable row level security;
alter table public.board_columns enable row level security;
alter table public.tasks enable row level security;
alter table public.subtasks enable row level security;
alter table public.task_labels enable row level security;
alter table public.task_assignees enable row level security;
alter table public.task_comments enable row level security;
alter table public.comment_reactions enable row level security;
alter table public.brief_templates enable row level security;

-- Read by members, written by managers.
create policy projects_read on public.projects for select to authenticated
  using (company_id in (select private.member_companies()));
create policy projects_write on public.projects for all to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));

create policy project_phases_read on public.project_phases for select to authenticated
  using (company_id in (select private.member_companies()));
create policy project_phases_write on public.project_phases for all to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));

create policy brief_templates_read on public.brief_templates for select to authenticated
  using (company_id in (select private.member_companies()));
create policy brief_templates_write on public.brief_templates for all to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));

create policy project_members_read on public.project_members for select to authenticated
  using (company_id in (select private.member_companies()));

-- Boards: other members' inboxes only for managers; new boards are custom boards of the caller.
create policy boards_read on public.boards for select to authenticated
  using (company_id in (select private.member_companies()) and id not in (select private.hidden_boards()));
create policy boards_create on public.boards for insert to authenticated
  with check (company_id in (select private.managed_companies())
              and kind = 'custom' and owner_id = auth.uid() and not is_project_board);
create policy boards_edit on public.boards for update to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));
create policy boards_delete on public.boards for delete to authenticated
  using (company_id in (select private.managed_companies()));

create policy board_columns_read on public.board_columns for select to authenticated
  using (company_id in (select private.member_companies()) and board_id not in (select private.hidden_boards()));
create policy board_columns_write on public.board_columns for all to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));

-- Cards: every member, on the boards they see.
create policy tasks_member on public.tasks for all to authenticated
  using (company_id in (select private.member_companies()) and board_id not in (select private.hidden_boards()))
  with check (company_id in (select private.member_companies()) and board_id not in (select private.hidden_boards()));

create policy subtasks_member on public.subtasks for all to authenticated
  using (company_id in (select private.member_companies()) and task_id not in (select private.hidden_tasks()))
  with check (company_id in (select private.member_companies()) and task_id not in (select private.hidden_tasks()));

create policy task_assignees_member on public.task_assignees for all to authenticated
  using (company_id in (select private.member_companies()) and task_id not in (select private.hidden_tasks()))
  with check (company_id in (select private.member_companies()) and task_id not in (select private.hidden_tasks()));

create policy task_labels_member on public.task_labels for all to authenticated
  using (company_id in (select private.member_companies()))
  with check (company_id in (select private.member_companies()));

-- Comments: a team comment is written by its author; a client comment names no user.
create policy task_comments_read on public.task_comments for select to authenticated
  using (company_id in (select private.member_companies()) and task_id not in (select private.hidden_tasks()));
create policy task_comments_create on public.task_comments for insert to authenticated
  with check (company_id in (select private.member_companies()) and task_id not in (select private.hidden_tasks())
              and ((author_kind = 'team' and author_id = auth.uid())
                   or (author_kind = 'client' and author_id is null)));

-- Reactions follow their comment; a team reaction is its actor's, to add and to remove; client
-- reactions are made and removed on the client's behalf by any member.
create policy comment_reactions_read on public.comment_reactions for select to authenticated
  using (company_id in (select private.member_companies())
         and exists (select 1 from public.task_comments c where c.id = comment_id));
create policy comment_reactions_create on public.comment_reactions for insert to authenticated
  with check (company_id in (select private.member_companies())
              and exists (select 1 from public.task_comments c where c.id = comment_id)
              and ((actor_kind = 'team' and actor_id = auth.uid())
                   or (actor_kind = 'client' and actor_id is null)));
create policy comment_reactions_delete on public.comment_reactions for delete to authenticated
  using (company_id in (select private.member_companies())
         and exists (select 1 from public.task_comments c where c.id = comment_id)
         and (actor_id = auth.uid() or actor_kind = 'client'));

-- Procedures ------------------------------------------------------------------------------------

-- Deletes a board with its tasks and columns in one transaction. Managers only; inbox boards and
-- a project's own board are refused. A board the caller cannot see reads as not found.
create function public.delete_board(board_id uuid) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  b public.boards;
begin
  select * into b from public.boards where id = delete_board.board_id for update;
  if not found or not public.is_active_member(b.company_id)
     or (b.kind = 'inbox' and b.owner_id is distinct from auth.uid() and not public.is_manager(b.company_id)) then
    raise exception 'No se encontró el tablero.' using errcode = 'P0002';
  end if;
  if not public.is_manager(b.company_id) then
    raise exception 'Solo los administradores del espacio pueden eliminar tableros.' using errcode = '42501';
  end if;
  if b.kind = 'inbox' then
    raise exception 'Los tableros personales no se pueden eliminar.' using errcode = '42501';
  end if;
  if b.is_project_board then
    raise exception 'El tablero del proyecto no se puede eliminar.' using errcode = '42501';
  end if;
  delete from public.tasks t where t.board_id = b.id;
  delete from public.board_columns c where c.board_id = b.id;
  delete from public.boards x where x.id = b.id;
end
$$;

-- Replaces a project's phases by the given list in one transaction: phases is a JSON array of
-- {id?, title, icon, color} in display order. A listed id of one of the project's phases updates
-- that phase (its status is kept); any other entry becomes a new phase ('pendiente'); stored
-- phases not listed are deleted. Positions become 0, 1, 2 ... Managers only. Answers the
-- project's phases in order.
create function public.save_project_phases(project_id uuid, phases jsonb)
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
  if jsonb_typeof(save_project_phases.phases) is distinct from 'array' then
    raise exception 'Las fases deben ser una lista.' using errcode = '22023';
  end if;
  if exists (select 1 from jsonb_array_elements(save_project_phases.phases) e where jsonb_typeof(e) <> 'object') then
    raise exception 'Cada fase debe ser un objeto.' using errcode = '22023';
  end if;

  -- Which listed ids are the project's phases (each counted once).
  for item in select e from jsonb_array_elements(save_project_phases.phases) e loop
    pid := nullif(item ->> 'id', '')::uuid;
    if pid is not null and not pid = any (kept)
       and exists (select 1 from public.project_phases f where f.id = pid and f.project_id = p.id) then
      kept := kept || pid;
    end if;
  end loop;

  delete from public.project_phases f where f.project_id = p.id and not f.id = any (kept);

  kept := '{}';
  for item in select e from jsonb_array_elements(save_project_phases.phases) e loop
    pid := nullif(item ->> 'id', '')::uuid;
    if pid is not null and not pid = any (kept)
       and exists (select 1 from public.project_phases f where f.id = pid and f.project_id = p.id) then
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

grant select on public.projects, public.project_phases, public.project_members, public.boards,
  public.board_columns, public.tasks, public.subtasks, public.task_labels, public.task_assignees,
  public.task_comments, public.comment_reactions, public.brief_templates to authenticated;

grant insert (company_id, name, description, client_id, status, type, budget, start_date, due_date,
              brief, modules_enabled),
      update (name, description, client_id, status, type, budget, start_date, due_date, brief, modules_enabled),
      delete on public.projects to authenticated;
grant insert (company_id, project_id, title, icon, color, status, position),
      update (title, icon, color, status, position),
      delete on public.project_phases to authenticated;
grant insert (company_id, kind, name, description, icon, color, bg, project_id, owner_id),
      update (name, description, icon, color, bg, project_id),
      delete on public.boards to authenticated;
grant insert (company_id, board_id, name, position, color, wip_limit, client_role),
      update (name, position, color, wip_limit, client_role),
      delete on public.board_columns to authenticated;
grant insert (id, company_id, board_id, column_id, project_id, client_id, title, description, assignee_id,
              start_date, due_date, recurrence, reminder, labels, completed, completed_at, pinned, position,
              cover_url, created_by, client_approved, client_approved_at),
      update (board_id, column_id, project_id, client_id, title, description, assignee_id, start_date, due_date,
              recurrence, reminder, labels, completed, completed_at, pinned, position, cover_url,
              client_approved, client_approved_at),
      delete on public.tasks to authenticated;
grant insert (id, company_id, task_id, title, completed, position),
      update (title, completed, position),
      delete on public.subtasks to authenticated;
grant insert (company_id, name, color, priority, position),
      update (name, color, priority, position),
      delete on public.task_labels to authenticated;
grant insert (company_id, task_id, user_id), delete on public.task_assignees to authenticated;
grant insert (company_id, task_id, parent_id, author_kind, author_id, author_name, body, mentions)
  on public.task_comments to authenticated;
grant insert (company_id, comment_id, reaction, actor_kind, actor_id, actor_name), delete
  on public.comment_reactions to authenticated;
grant insert (company_id, name, content), update (name, content), delete on public.brief_templates to authenticated;

grant all on public.projects, public.project_phases, public.project_members, public.boards,
  public.board_columns, public.tasks, public.subtasks, public.task_labels, public.task_assignees,
  public.task_comments, public.comment_reactions, public.brief_templates to service_role;

revoke execute on function public.delete_board(uuid), public.save_project_phases(uuid, jsonb) from public;
grant execute on function public.delete_board(uuid), public.save_project_phases(uuid, jsonb)
  to authenticated, service_role;

-- Of the helpers in private, requests need the value checks (table constraints), the access
-- helpers (row rules) and the look-up of deleted tasks (task creation trigger); the rest run
-- only inside security definer triggers.
revoke execute on all functions in schema private from public;
grant execute on function private.is_task_day(text), private.is_colour(text),
  private.member_companies(), private.managed_companies(), private.hidden_boards(), private.hidden_tasks(),
  private.take_deleted_task(uuid, uuid)
  to anon, authenticated, service_role;
