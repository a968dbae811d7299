-- Stored files of a workspace: one row per object in the object store (a user's own uploads,
-- such as profile photos, have none), with the trash flag, and the checks the upload functions
-- use.
--
-- Access:
--   * active members of the workspace read its files;
--   * recording an upload needs files.upload; uploaded_by is always the caller and the object
--     key must lie under the workspace's own prefix;
--   * moving to the trash needs files.delete, restoring needs files.restore (either is allowed
--     to the person who uploaded the file); renaming is open to every active member;
--   * rows are removed for good only together with their object, through the deletion
--     function, which calls private.storage_purge.
-- Project, task and client ids are kept as given and not tied to those tables: a file keeps
-- naming a project that was deleted elsewhere (the storage page shows it as such).

create table public.files (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  project_id uuid,
  task_id uuid,
  client_id uuid,
  kind text not null default 'file' check (btrim(kind) <> '' and length(kind) <= 60),
  r2_key text not null unique check (starts_with(r2_key, company_id::text || '/') and length(r2_key) <= 1024),
  -- Shown as links and pictures to every member: only web addresses and local-copy addresses.
  public_url text not null check (public_url ~ '^(https?|vemra-local)://' and length(public_url) <= 2048),
  file_name text check (length(file_name) <= 1000),
  mime text check (length(mime) <= 200),
  size_bytes bigint not null default 0 check (size_bytes >= 0),
  created_at timestamptz not null default now(),
  deleted_at timestamptz,
  uploaded_by uuid default auth.uid() references auth.users (id) on delete set null
);
create index files_company_idx on public.files (company_id, created_at desc);
create index files_task_idx on public.files (task_id) where task_id is not null;
create index files_project_idx on public.files (project_id) where project_id is not null;

-- A request records its own upload, now.
create function private.files_prepare_insert() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() then
    new.uploaded_by := auth.uid();
    new.created_at := now();
    new.deleted_at := null;
  end if;
  return new;
end
$$;

create trigger files_10_prepare_insert before insert on public.files
  for each row execute function private.files_prepare_insert();

-- Trash and restore follow the file capabilities; the trash date is the server's.
create function private.files_guard_update() returns trigger
language plpgsql
set search_path = ''
as $$
declare
  own boolean;
begin
  if not private.is_request() or new.deleted_at is not distinct from old.deleted_at then
    return new;
  end if;
  own := old.uploaded_by = auth.uid();
  if new.deleted_at is not null then
    if old.deleted_at is null and not own and not public.has_capability(old.company_id, 'files.delete') then
      raise exception 'No tienes permiso para enviar archivos a la papelera.' using errcode = '42501';
    end if;
    new.deleted_at := coalesce(old.deleted_at, now());
  elsif not own and not public.has_capability(old.company_id, 'files.restore') then
    raise exception 'No tienes permiso para restaurar archivos.' using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger files_10_guard_update before update on public.files
  for each row execute function private.files_guard_update();

alter table public.files enable row level security;

create policy files_read on public.files for select to authenticated
  using (public.is_active_member(company_id));
create policy files_create on public.files for insert to authenticated
  with check (public.has_capability(company_id, 'files.upload') and uploaded_by = auth.uid());
-- Whatever filter an update carries, it only reaches rows of the caller's own workspaces.
create policy files_edit on public.files for update to authenticated
  using (public.is_active_member(company_id))
  with check (public.is_active_member(company_id));

grant select on public.files to authenticated;
grant insert (company_id, project_id, task_id, client_id, kind, r2_key, public_url, file_name, mime, size_bytes)
  on public.files to authenticated;
grant update (file_name, deleted_at) on public.files to authenticated;
grant all on public.files to service_role;

-- Checks of the upload functions --------------------------------------------------------------

-- Workspace ids and user ids share the key space's first segment; a workspace whose id is some
-- user's id would reach into that user's own folder, so such a workspace gets no uploads.
create function private.storage_may_upload(cid uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select public.has_capability(cid, 'files.upload')
     and not exists (select from auth.users u where u.id = cid)
$$;

-- The caller's own folder is theirs alone (no workspace carries their id).
create function private.storage_user_folder_free() returns boolean
language sql stable security definer
set search_path = ''
as $$
  select auth.uid() is not null
     and not exists (select from public.companies c where c.id = auth.uid())
$$;

-- Removes the row of a workspace object that the caller may delete for good: an active member
-- with files.purge or files.delete, or the file's uploader. False, and nothing removed, when
-- the caller may not (the object must then stay too).
create function private.storage_purge(cid uuid, object_key text) returns boolean
language plpgsql security definer
set search_path = ''
as $$
begin
  if cid is null or object_key is null or not starts_with(object_key, cid::text || '/')
     or exists (select from auth.users u where u.id = cid)
     or not public.is_active_member(cid) then
    return false;
  end if;
  if not (public.has_capability(cid, 'files.purge') or public.has_capability(cid, 'files.delete')
          or exists (select from public.files f
                     where f.company_id = cid and f.r2_key = object_key and f.uploaded_by = auth.uid())) then
    return false;
  end if;
  delete from public.files f where f.company_id = cid and f.r2_key = object_key;
  return true;
end
$$;

revoke execute on function private.files_prepare_insert(), private.files_guard_update(),
  private.storage_may_upload(uuid), private.storage_user_folder_free(),
  private.storage_purge(uuid, text) from public;
grant execute on function private.files_prepare_insert(), private.files_guard_update()
  to anon, authenticated, service_role;
grant execute on function private.storage_may_upload(uuid), private.storage_user_folder_free(),
  private.storage_purge(uuid, text) to authenticated;

-- Workspace file lists follow other members' uploads, trashing and deletions.
alter publication supabase_realtime add table public.files;
