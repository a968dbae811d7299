-- Board writes that change several rows at once, and the approval rule, held by the database so
-- that every writer gets them, not only this interface.
--
--   * create_board(fields, columns): managers make a custom board of their own with its columns,
--     in one transaction; nothing is left behind when a column is refused.
--   * restore_task(task, subtasks, assignees): a member who may add cards to the task's board
--     puts a deleted task back with its old id, subtasks and assignees, all or nothing. The
--     creator and creation time come back from the backend's memory of deleted tasks, never
--     from the request.
--   * reorder_columns(board_id, ids): every member who sees the board puts its columns into a
--     new order (the same members who may move one column); the ids must be the board's columns.
--   * renumber_cards(column_id, ids): spreads the listed cards of a column over 1, 2, 3 ... in
--     the given order, when no distinct position is left between two neighbours. It runs with
--     the caller's rights, so the row rules decide which cards the caller may move.
--   * A card that leaves the column with the client role "approved" for one without it loses
--     its client approval.

-- Procedures --------------------------------------------------------------------------------------

create function public.create_board(fields jsonb, columns jsonb) returns uuid
language plpgsql security definer
set search_path = ''
as $$
declare
  cid uuid := (fields ->> 'company_id')::uuid;
  bid uuid;
begin
  if cid is null or not public.is_active_member(cid) then
    raise exception 'No se encontró el espacio de trabajo.' using errcode = 'P0002';
  end if;
  if not public.is_manager(cid) then
    raise exception 'Solo los administradores del espacio pueden crear tableros.' using errcode = '42501';
  end if;
  if jsonb_typeof(create_board.columns) is distinct from 'array' then
    raise exception 'Las columnas deben ser una lista.' using errcode = '22023';
  end if;
  insert into public.boards (company_id, kind, owner_id, name, description, icon, color, bg, project_id)
  values (cid, 'custom', auth.uid(), fields ->> 'name', fields ->> 'description',
          coalesce(fields ->> 'icon', 'kanban'), coalesce(fields ->> 'color', '#2563eb'),
          coalesce(fields ->> 'bg', 'pizarra'), (fields ->> 'project_id')::uuid)
  returning id into bid;
  insert into public.board_columns (company_id, board_id, name, position, color, client_role)
  select cid, bid, c ->> 'name', k - 1, coalesce(c ->> 'color', '#94a3b8'), c ->> 'client_role'
  from jsonb_array_elements(create_board.columns) with ordinality as t(c, k);
  return bid;
end
$$;

create function public.restore_task(task jsonb, subtasks jsonb, assignees uuid[]) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  t public.tasks;
  origin record;
begin
  t := jsonb_populate_record(null::public.tasks, restore_task.task);
  if t.id is null or t.company_id is null or not public.is_active_member(t.company_id)
     or t.board_id in (select private.hidden_boards()) then
    raise exception 'No se encontró el tablero.' using errcode = 'P0002';
  end if;
  if jsonb_typeof(restore_task.subtasks) is distinct from 'array' then
    raise exception 'Las subtareas deben ser una lista.' using errcode = '22023';
  end if;
  select * into origin from private.take_deleted_task(t.id, t.company_id);
  insert into public.tasks (id, company_id, board_id, column_id, project_id, client_id, title, description,
                            assignee_id, due_date, start_date, recurrence, reminder, labels, completed,
                            completed_at, pinned, position, cover_url, client_approved, client_approved_at,
                            created_by, created_at)
  values (t.id, t.company_id, t.board_id, t.column_id, t.project_id, t.client_id, t.title, t.description,
          t.assignee_id, t.due_date, t.start_date, t.recurrence, t.reminder, coalesce(t.labels, '{}'),
          coalesce(t.completed, false), t.completed_at, coalesce(t.pinned, false), coalesce(t.position, 0),
          t.cover_url, coalesce(t.client_approved, false), t.client_approved_at,
          case when origin.created_at is not null then origin.created_by else auth.uid() end,
          coalesce(origin.created_at, now()));
  -- Subtasks and assignees follow the task under the same rules as the caller's own writes.
  if not (t.company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
          or t.id in (select private.scoped_tasks())) then
    raise exception 'Tu rol no tiene permiso para restaurar esta tarea.' using errcode = '42501';
  end if;
  insert into public.subtasks (id, company_id, task_id, title, completed, position)
  select coalesce((s ->> 'id')::uuid, gen_random_uuid()), t.company_id, t.id, s ->> 'title',
         coalesce((s ->> 'completed')::boolean, false), coalesce((s ->> 'position')::double precision, 1)
  from jsonb_array_elements(restore_task.subtasks) s;
  insert into public.task_assignees (company_id, task_id, user_id)
  select t.company_id, t.id, m.user_id from public.memberships m
  where m.company_id = t.company_id and m.user_id = any (restore_task.assignees);
end
$$;

create function public.reorder_columns(board_id uuid, ids uuid[]) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  b public.boards;
begin
  select * into b from public.boards x where x.id = reorder_columns.board_id;
  if not found or not public.is_active_member(b.company_id) or b.id in (select private.hidden_boards()) then
    raise exception 'No se encontró el tablero.' using errcode = 'P0002';
  end if;
  if (select coalesce(array_agg(c.id order by c.id), '{}') from public.board_columns c where c.board_id = b.id)
     is distinct from (select coalesce(array_agg(distinct i order by i), '{}') from unnest(reorder_columns.ids) i)
     or cardinality(reorder_columns.ids) <> (select count(distinct i) from unnest(reorder_columns.ids) i) then
    raise exception 'Las columnas del tablero han cambiado.' using errcode = '40001';
  end if;
  update public.board_columns c set position = k - 1
  from unnest(reorder_columns.ids) with ordinality as o(id, k)
  where c.id = o.id and c.board_id = b.id and c.position is distinct from k - 1;
end
$$;

create function public.renumber_cards(column_id uuid, ids uuid[]) returns void
language plpgsql security invoker
set search_path = ''
as $$
begin
  update public.tasks t set column_id = renumber_cards.column_id, position = o.k
  from unnest(renumber_cards.ids) with ordinality as o(id, k)
  where t.id = o.id and (t.position, t.column_id) is distinct from (o.k::double precision, renumber_cards.column_id);
  -- A card the row rules kept the caller from moving is not in place: then nothing changes.
  if (select count(*) from public.tasks t join unnest(renumber_cards.ids) with ordinality as o(id, k) on t.id = o.id
      where t.column_id = renumber_cards.column_id and t.position = o.k) <> cardinality(renumber_cards.ids) then
    raise exception 'No se pudo reordenar la columna.' using errcode = '42501';
  end if;
end
$$;

-- Approval ------------------------------------------------------------------------------------------

create function private.tasks_clear_approval() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.client_approved
     and exists (select 1 from public.board_columns c where c.id = old.column_id and c.client_role = 'approved')
     and not exists (select 1 from public.board_columns c where c.id = new.column_id and c.client_role = 'approved') then
    new.client_approved := false;
    new.client_approved_at := null;
  end if;
  return new;
end
$$;

create trigger tasks_15_clear_approval before update of column_id on public.tasks
  for each row when (old.column_id is distinct from new.column_id)
  execute function private.tasks_clear_approval();

-- Grants ----------------------------------------------------------------------------------------------

revoke execute on function public.create_board(jsonb, jsonb), public.restore_task(jsonb, jsonb, uuid[]),
  public.reorder_columns(uuid, uuid[]), public.renumber_cards(uuid, uuid[]), private.tasks_clear_approval()
  from public;
grant execute on function public.create_board(jsonb, jsonb), public.restore_task(jsonb, jsonb, uuid[]),
  public.reorder_columns(uuid, uuid[]), public.renumber_cards(uuid, uuid[])
  to authenticated, service_role;
