-- Deleting a workspace removes its stored objects. Every key under "{workspace id}/" belongs to
-- the workspace (the upload function makes workspace keys so), so the whole folder is queued and
-- the backend removes it after the transaction, as it does with the keys of deleted files. Rows
-- of other tables that pointed at those objects go with the workspace.

create table private.folder_removals (
  folder text primary key check (folder ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'),
  queued_at timestamptz not null default now()
);
revoke all on private.folder_removals from public;
grant all on private.folder_removals to service_role;

create function private.companies_queue_folder() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  insert into private.folder_removals (folder) values (old.id::text) on conflict (folder) do nothing;
  return old;
end
$$;
revoke all on function private.companies_queue_folder() from public;

create trigger companies_90_queue_folder after delete on public.companies
  for each row execute function private.companies_queue_folder();
