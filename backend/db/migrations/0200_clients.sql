-- The agency's clients: the base record that projects, tasks and the production screens name
-- (projects.client_id, tasks.client_id). The client portal's token and the social-media tables
-- are added by the client records' own migrations.
--
-- Access: active members of the workspace read its clients; managers (owner, admin) create,
-- edit and delete them. created_by is always the caller.

create table public.clients (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  name text not null check (btrim(name) <> ''),
  contact_email text,
  contact_phone text,
  notes text,
  renewal_date date,
  contract_end_date date,
  retainer boolean not null default false,
  retainer_frequency text check (retainer_frequency in ('mensual', 'trimestral', 'anual')),
  created_by uuid default auth.uid() references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  unique (id, company_id),
  check (retainer or retainer_frequency is null)
);
create index clients_company_idx on public.clients (company_id, name);

-- A request creates a client as itself.
create function private.clients_set_creator() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() then
    new.created_by := auth.uid();
  end if;
  return new;
end
$$;

create trigger clients_10_set_creator before insert on public.clients
  for each row execute function private.clients_set_creator();

alter table public.clients enable row level security;

create policy clients_read on public.clients for select to authenticated
  using (company_id in (select private.member_companies()));
create policy clients_write on public.clients for all to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));

grant select on public.clients to authenticated;
grant insert (company_id, name, contact_email, contact_phone, notes, renewal_date, contract_end_date, retainer,
              retainer_frequency, created_by),
      update (name, contact_email, contact_phone, notes, renewal_date, contract_end_date, retainer, retainer_frequency),
      delete on public.clients to authenticated;
grant all on public.clients to service_role;

revoke execute on function private.clients_set_creator() from public;
