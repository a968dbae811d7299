-- The platform administrator, the audit log with its monthly archive, and the console's
-- procedures.
--
-- How access is decided:
--   * The administrator is one user id kept in private.platform_settings, written only by the
--     backend's lifecycle script (no API role reaches it). No row means nobody.
--   * The audit log and its reports live in private: nothing reads them but the procedures below.
--   * Every procedure is security definer with an empty search_path, executable by
--     authenticated only, and refuses every caller but the administrator with 42501 before it
--     reads anything.
--   * Entries keep ids, never foreign keys: they outlive what they describe.
--   * Audited tables carry no secret (portal tokens and the vault live in tables of their own,
--     which are not audited), so a whole row may be copied into an entry.

create table private.platform_settings (
  singleton boolean primary key default true check (singleton),
  -- Deleting the account leaves nobody.
  admin_id uuid not null references auth.users (id) on delete cascade
);
revoke all on private.platform_settings from public, anon, authenticated;

create function private.is_platform_admin() returns boolean
language sql stable security definer
set search_path = ''
as $$
  select auth.uid() is not null and exists (
    select 1 from private.platform_settings s where s.admin_id = auth.uid()
  )
$$;

create function private.require_platform_admin() returns void
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if not private.is_platform_admin() then
    raise exception 'Solo el administrador de la plataforma puede hacer esto.' using errcode = '42501';
  end if;
end
$$;

-- Audit log -------------------------------------------------------------------------------------

create table private.audit_log (
  id uuid primary key default gen_random_uuid(),
  created_at timestamptz not null default clock_timestamp(),
  actor_id uuid,
  action text not null,
  table_name text,
  record_id text,
  details jsonb not null default '{}',
  size_bytes integer not null default 0
);
create index audit_log_newest_idx on private.audit_log (created_at desc, id desc);
create index audit_log_action_idx on private.audit_log (action, created_at desc);
create index audit_log_actor_idx on private.audit_log (actor_id, created_at desc);
revoke all on private.audit_log from public, anon, authenticated;

create table private.audit_reports (
  id uuid primary key default gen_random_uuid(),
  report_month text not null check (report_month ~ '^[0-9]{4}-(0[1-9]|1[0-2])$'),
  total_events integer not null check (total_events >= 0),
  size_bytes bigint not null check (size_bytes >= 0),
  file_url text not null,
  storage_key text not null unique,
  created_at timestamptz not null default now()
);
revoke all on private.audit_reports from public, anon, authenticated;

create function private.audit_write(act text, tbl text, rec text, det jsonb) returns void
language sql volatile security definer
set search_path = ''
as $$
  insert into private.audit_log (actor_id, action, table_name, record_id, details, size_bytes)
  values (auth.uid(), act, tbl, rec, coalesce(det, '{}'), octet_length(coalesce(det, '{}')::text))
$$;

create function private.audit_row() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  r jsonb := case when tg_op = 'DELETE' then to_jsonb(old) else to_jsonb(new) end;
begin
  perform private.audit_write(tg_op, tg_table_name, r ->> 'id', r);
  return null;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array['companies', 'projects', 'tasks', 'memberships', 'profiles', 'clients',
                           'boards', 'board_columns'] loop
    execute format('create trigger %I after insert or update or delete on public.%I
                    for each row execute function private.audit_row()', t || '_90_audit', t);
  end loop;
end
$$;

-- A completed sign-in, written by the gateway for the signed-in user.
create function private.audit_login(uid uuid, method text) returns void
language sql volatile security definer
set search_path = ''
as $$
  insert into private.audit_log (actor_id, action, table_name, record_id, details, size_bytes)
  select uid, 'LOGIN', 'auth', uid::text, d, octet_length(d::text)
  from (select jsonb_build_object('email', u.email, 'method', method) as d
        from auth.users u where u.id = uid) s
$$;

-- The users page counts each user's tasks and files.
create index tasks_assignee_idx on public.tasks (assignee_id) where assignee_id is not null;
create index files_uploader_idx on public.files (uploaded_by) where uploaded_by is not null;

-- Shared pieces -----------------------------------------------------------------------------------

-- A search text as a LIKE pattern matching it anywhere, its wildcards taken literally; null for
-- no search.
create function private.like_pattern(q text) returns text
language sql immutable
set search_path = ''
as $$
  select case when nullif(btrim(q), '') is null then null
              else '%' || replace(replace(replace(btrim(q), '\', '\\'), '%', '\%'), '_', '\_') || '%' end
$$;

create function private.clamp(v integer, lo integer, hi integer, fallback integer) returns integer
language sql immutable
set search_path = ''
as $$ select greatest(lo, least(hi, coalesce(v, fallback))) $$;

-- One log entry as the console reads it.
create function private.log_entry(l private.audit_log) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select jsonb_build_object(
    'id', l.id, 'created_at', l.created_at, 'action', l.action, 'table_name', l.table_name,
    'record_id', l.record_id, 'details', l.details, 'size_bytes', l.size_bytes,
    'user_id', l.actor_id, 'user_name', p.full_name, 'user_email', u.email,
    'user_avatar', p.avatar_url)
  from (select 1) one
  left join auth.users u on u.id = l.actor_id
  left join public.profiles p on p.id = l.actor_id
$$;

-- Procedures ----------------------------------------------------------------------------------------

create function public.platform_kpis() returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform private.require_platform_admin();
  -- One pass over the files gives the totals and the largest workspaces.
  return (
    with storage as (
      select f.company_id, sum(f.size_bytes) as bytes, count(*) as file_count
      from public.files f where f.deleted_at is null group by f.company_id
    )
    select jsonb_build_object(
      'total_companies', (select count(*) from public.companies),
      'total_users', (select count(*) from auth.users),
      'total_projects', (select count(*) from public.projects),
      'total_tasks', (select count(*) from public.tasks),
      'total_clients', (select count(*) from public.clients),
      'total_files', (select coalesce(sum(file_count), 0) from storage),
      'total_storage_bytes', (select coalesce(sum(bytes), 0) from storage),
      'storage_by_company', coalesce((
        select jsonb_agg(jsonb_build_object('company_id', s.company_id, 'company_name', c.name,
                                            'bytes', s.bytes, 'file_count', s.file_count)
                         order by s.bytes desc, c.name)
        from (select * from storage order by bytes desc limit 20) s
        join public.companies c on c.id = s.company_id), '[]'),
      'recent_signups', coalesce((
        select jsonb_agg(jsonb_build_object('id', r.id, 'name', r.full_name, 'email', r.email,
                                            'created_at', r.created_at) order by r.created_at desc)
        from (select u.id, p.full_name, u.email, u.created_at from auth.users u
              left join public.profiles p on p.id = u.id
              order by u.created_at desc limit 10) r), '[]')));
end
$$;

create function public.platform_companies(p_search text, p_limit integer, p_offset integer)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  pat text;
  lim integer;
  result jsonb;
begin
  perform private.require_platform_admin();
  pat := private.like_pattern(p_search);
  lim := private.clamp(p_limit, 1, 100, 20);
  with matches as (
    select c.id, c.name, c.logo_url, c.created_at, o.owner_name
    from public.companies c
    left join lateral (
      select coalesce(p.full_name, u.email) as owner_name
      from public.memberships m
      join auth.users u on u.id = m.user_id
      left join public.profiles p on p.id = m.user_id
      where m.company_id = c.id and m.role = 'owner'
      order by m.created_at limit 1) o on true
    where pat is null or c.name ilike pat or o.owner_name ilike pat
  ), page as (
    select * from matches order by created_at desc, id
    limit lim offset greatest(coalesce(p_offset, 0), 0)
  )
  select jsonb_build_object(
    'total', (select count(*) from matches),
    'rows', coalesce(jsonb_agg(jsonb_build_object(
      'id', pg.id, 'name', pg.name, 'logo_url', pg.logo_url, 'owner_name', pg.owner_name,
      'created_at', pg.created_at,
      'member_count', (select count(*) from public.memberships m where m.company_id = pg.id),
      'project_count', (select count(*) from public.projects p where p.company_id = pg.id),
      'tasks_done', (select count(*) from public.tasks t where t.company_id = pg.id and t.completed),
      'task_count', (select count(*) from public.tasks t where t.company_id = pg.id),
      'client_count', (select count(*) from public.clients k where k.company_id = pg.id),
      'storage_bytes', (select coalesce(sum(f.size_bytes), 0) from public.files f
                        where f.company_id = pg.id and f.deleted_at is null))
      order by pg.created_at desc, pg.id), '[]'))
  into result
  from page pg;
  return result;
end
$$;

create function public.platform_users(p_search text, p_limit integer, p_offset integer)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  pat text;
  lim integer;
  result jsonb;
begin
  perform private.require_platform_admin();
  pat := private.like_pattern(p_search);
  lim := private.clamp(p_limit, 1, 100, 20);
  with matches as (
    select u.id, u.email, u.last_sign_in_at, u.created_at, p.full_name, p.avatar_url
    from auth.users u
    left join public.profiles p on p.id = u.id
    where pat is null or p.full_name ilike pat or u.email ilike pat
  ), page as (
    select * from matches order by created_at desc, id
    limit lim offset greatest(coalesce(p_offset, 0), 0)
  )
  select jsonb_build_object(
    'total', (select count(*) from matches),
    'rows', coalesce(jsonb_agg(jsonb_build_object(
      'id', pg.id, 'full_name', pg.full_name, 'email', pg.email, 'avatar_url', pg.avatar_url,
      'last_sign_in_at', pg.last_sign_in_at, 'created_at', pg.created_at,
      'total_projects', (select count(*) from public.project_members pm where pm.user_id = pg.id),
      'tasks_completed', (select count(*) from public.tasks t where t.assignee_id = pg.id and t.completed),
      'tasks_assigned', (select count(*) from public.tasks t where t.assignee_id = pg.id),
      'files_uploaded', (select count(*) from public.files f
                         where f.uploaded_by = pg.id and f.deleted_at is null),
      'storage_used', (select coalesce(sum(f.size_bytes), 0) from public.files f
                       where f.uploaded_by = pg.id and f.deleted_at is null),
      'memberships', coalesce((
        select jsonb_agg(jsonb_build_object('company_id', m.company_id, 'company_name', c.name,
                                            'role', m.role) order by m.created_at, m.company_id)
        from public.memberships m join public.companies c on c.id = m.company_id
        where m.user_id = pg.id), '[]'))
      order by pg.created_at desc, pg.id), '[]'))
  into result
  from page pg;
  return result;
end
$$;

-- Moves the membership to the workspace's system role of that key, so the capabilities follow
-- (memberships.role is kept in step by its own trigger).
create function public.platform_update_role(company_id uuid, target_user_id uuid, new_role text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  rid uuid;
begin
  perform private.require_platform_admin();
  if new_role is null or new_role not in ('owner', 'admin', 'member', 'client') then
    raise exception 'El rol no es válido.' using errcode = '22023';
  end if;
  select r.id into rid from public.roles r
  where r.company_id = platform_update_role.company_id and r.key = new_role and r.is_system;
  if rid is not null then
    update public.memberships m set role_id = rid
    where m.company_id = platform_update_role.company_id and m.user_id = target_user_id;
  end if;
  if rid is null or not found then
    raise exception 'El usuario no pertenece a ese espacio.' using errcode = 'P0002';
  end if;
end
$$;

create function public.get_platform_logs(p_limit integer, p_offset integer, p_user_search text,
                                         p_action text)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  pat text;
  lim integer;
  act text;
  result jsonb;
begin
  perform private.require_platform_admin();
  pat := private.like_pattern(p_user_search);
  lim := private.clamp(p_limit, 1, 200, 50);
  act := nullif(btrim(p_action), '');
  with matches as (
    select l.* from private.audit_log l
    where (act is null or l.action = act)
      and (pat is null or l.actor_id in (
        select u.id from auth.users u left join public.profiles p on p.id = u.id
        where u.email ilike pat or p.full_name ilike pat))
  ), page as (
    select * from matches order by created_at desc, id desc
    limit lim offset greatest(coalesce(p_offset, 0), 0)
  )
  select jsonb_build_object(
    'total', (select count(*) from matches),
    'rows', coalesce((select jsonb_agg(private.log_entry(pg) order by pg.created_at desc, pg.id desc)
                      from page pg), '[]'))
  into result;
  return result;
end
$$;

create function public.get_all_platform_logs(before_ts timestamptz) returns setof jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform private.require_platform_admin();
  return query
    select private.log_entry(l) from private.audit_log l
    where l.created_at < before_ts
    order by l.created_at, l.id;
end
$$;

create function public.get_platform_logs_stats() returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform private.require_platform_admin();
  return (select jsonb_build_object('total_events', count(*),
                                    'total_size_bytes', coalesce(sum(size_bytes), 0))
          from private.audit_log);
end
$$;

create function public.get_monthly_reports()
returns table (id uuid, report_month text, total_events integer, size_bytes bigint,
               created_at timestamptz, file_url text, storage_key text)
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform private.require_platform_admin();
  return query
    select r.id, r.report_month, r.total_events, r.size_bytes, r.created_at, r.file_url, r.storage_key
    from private.audit_reports r
    order by r.report_month desc, r.created_at desc;
end
$$;

create function public.resolve_uuid_name(target_id uuid) returns text
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform private.require_platform_admin();
  return coalesce(
    (select name from public.companies where id = target_id),
    (select name from public.projects where id = target_id),
    (select title from public.tasks where id = target_id),
    (select name from public.clients where id = target_id),
    (select name from public.boards where id = target_id),
    (select name from public.board_columns where id = target_id),
    (select name from public.roles where id = target_id),
    (select coalesce(nullif(btrim(p.full_name), ''), u.email)
     from auth.users u left join public.profiles p on p.id = u.id where u.id = target_id));
end
$$;

-- Records a report and deletes exactly the entries it holds: the count of entries before the
-- cutoff must equal what the uploaded file holds, else nothing is deleted. The file must be an
-- object of the administrator's own backups folder.
create function public.commit_platform_archive(f_url text, s_bytes bigint, c_count integer,
                                               rep_month text, cutoff timestamptz)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  key text;
  n integer;
begin
  perform private.require_platform_admin();
  if cutoff is null or cutoff > now() then
    raise exception 'La fecha de corte no puede estar en el futuro.' using errcode = '22023';
  end if;
  if rep_month is null or rep_month !~ '^[0-9]{4}-(0[1-9]|1[0-2])$' then
    raise exception 'El mes del reporte no es válido.' using errcode = '22023';
  end if;
  if s_bytes is null or s_bytes < 0 or c_count is null or c_count < 0 then
    raise exception 'El tamaño o el número de eventos no es válido.' using errcode = '22023';
  end if;
  key := substring(f_url from '(' || auth.uid()::text
                   || '/backups/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.[a-z0-9]{1,10})$');
  if key is null or f_url !~ '^https?://' then
    raise exception 'El archivo no es una copia de seguridad del administrador.' using errcode = '42501';
  end if;

  -- One archive at a time.
  perform pg_advisory_xact_lock(hashtext('vemra.platform_archive'));
  if not exists (select 1 from private.audit_log where created_at < cutoff) then
    return jsonb_build_object('success', false, 'archived_count', 0,
                              'message', 'No hay eventos anteriores a la fecha de corte.');
  end if;
  begin
    delete from private.audit_log where created_at < cutoff;
    get diagnostics n = row_count;
    if n <> c_count then
      raise exception using errcode = 'VM001';
    end if;
    insert into private.audit_reports (report_month, total_events, size_bytes, file_url, storage_key)
    values (rep_month, n, s_bytes, f_url, key);
  exception
    when sqlstate 'VM001' then
      return jsonb_build_object('success', false, 'archived_count', 0,
        'message', format('El archivo tiene %s eventos y hay %s anteriores a la fecha de corte; no se eliminó nada.',
                          c_count, n));
    when unique_violation then
      return jsonb_build_object('success', false, 'archived_count', 0,
                                'message', 'Ese archivo ya pertenece a otro reporte.');
  end;
  return jsonb_build_object('success', true, 'archived_count', n, 'message', null);
end
$$;

-- Viewing the application as a user -----------------------------------------------------------
-- The administrator reads one workspace's rows while a view is open (at most one, ending by
-- itself after an hour). Only SELECT rules are added; every request stays the administrator's.

create table private.platform_views (
  admin_id uuid primary key,
  user_id uuid not null,
  company_id uuid not null,
  expires_at timestamptz not null
);
revoke all on private.platform_views from public, anon, authenticated;

-- The workspaces the platform administrator views now (none for anyone else), for row rules:
-- read once per query (`company_id in (select …)`), not once per row, which every user's reads
-- of these tables would pay.
create function private.platform_viewed_companies() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select v.company_id from private.platform_views v
  where private.is_platform_admin() and v.admin_id = auth.uid() and v.expires_at > now()
$$;

create function public.platform_begin_view(user_id uuid, company_id uuid) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  until timestamptz := now() + interval '1 hour';
begin
  perform private.require_platform_admin();
  if not exists (select 1 from public.memberships m
                 where m.user_id = platform_begin_view.user_id
                   and m.company_id = platform_begin_view.company_id) then
    raise exception 'El usuario no pertenece a ese espacio.' using errcode = 'P0002';
  end if;
  insert into private.platform_views (admin_id, user_id, company_id, expires_at)
  values (auth.uid(), platform_begin_view.user_id, platform_begin_view.company_id, until)
  on conflict (admin_id) do update
    set user_id = excluded.user_id, company_id = excluded.company_id, expires_at = excluded.expires_at;
  perform private.audit_write('VIEW', 'memberships', platform_begin_view.user_id::text,
    jsonb_build_object('user_id', platform_begin_view.user_id,
                       'company_id', platform_begin_view.company_id));
  return jsonb_build_object('company_id', platform_begin_view.company_id, 'expires_at', until);
end
$$;

create function public.platform_end_view() returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  perform private.require_platform_admin();
  delete from private.platform_views where admin_id = auth.uid();
end
$$;

-- Read-only rules for an open view; the vault and portal tokens are not among these tables.
do $$
declare
  t text;
begin
  foreach t in array array['projects', 'project_phases', 'project_members', 'project_budgets',
                           'boards', 'board_columns', 'tasks', 'subtasks', 'task_assignees',
                           'task_labels', 'task_comments', 'comment_reactions', 'clients', 'files',
                           'brief_templates', 'roles', 'memberships'] loop
    execute format('create policy %I on public.%I for select to authenticated
                    using (company_id in (select private.platform_viewed_companies()))', t || '_platform_view', t);
  end loop;
end
$$;
create policy companies_platform_view on public.companies for select to authenticated
  using (id in (select private.platform_viewed_companies()));
create policy profiles_platform_view on public.profiles for select to authenticated
  using (id in (select m.user_id from public.memberships m
                where m.company_id in (select private.platform_viewed_companies())));

-- Grants ------------------------------------------------------------------------------------------

revoke execute on function public.platform_kpis(), public.platform_companies(text, integer, integer),
  public.platform_users(text, integer, integer), public.platform_update_role(uuid, uuid, text),
  public.get_platform_logs(integer, integer, text, text), public.get_all_platform_logs(timestamptz),
  public.get_platform_logs_stats(), public.get_monthly_reports(), public.resolve_uuid_name(uuid),
  public.commit_platform_archive(text, bigint, integer, text, timestamptz),
  public.platform_begin_view(uuid, uuid), public.platform_end_view()
  from public, anon;
grant execute on function public.platform_kpis(), public.platform_companies(text, integer, integer),
  public.platform_users(text, integer, integer), public.platform_update_role(uuid, uuid, text),
  public.get_platform_logs(integer, integer, text, text), public.get_all_platform_logs(timestamptz),
  public.get_platform_logs_stats(), public.get_monthly_reports(), public.resolve_uuid_name(uuid),
  public.commit_platform_archive(text, bigint, integer, text, timestamptz),
  public.platform_begin_view(uuid, uuid), public.platform_end_view()
  to authenticated;

revoke execute on function private.require_platform_admin(), private.audit_write(text, text, text, jsonb),
  private.audit_row(), private.audit_login(uuid, text), private.like_pattern(text),
  private.clamp(integer, integer, integer, integer), private.log_entry(private.audit_log)
  from public, anon, authenticated;
grant execute on function private.audit_login(uuid, text) to service_role;
-- Row rules run as the caller and call the second; the gateway asks the first before signing a
-- backup upload.
revoke execute on function private.is_platform_admin(), private.platform_viewed_companies() from public;
grant execute on function private.is_platform_admin(), private.platform_viewed_companies()
  to anon, authenticated, service_role;
