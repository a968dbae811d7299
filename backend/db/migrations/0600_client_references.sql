-- Projects and tasks name a client of their own workspace only.
--
--   * projects.client_id and tasks.client_id reference clients(id, company_id) together with the
--     row's own company_id, so no row can point at another workspace's client (nor at none).
--   * Deleting a client keeps its projects and tasks: they lose their client (set null on
--     client_id alone; company_id stays). Its social accounts and their secrets go with it
--     (0610).
--
-- Ids written before the reference existed may be dangling or foreign: they are cleared first,
-- since a constraint cannot be added over them.

update public.projects p set client_id = null
where p.client_id is not null
  and not exists (select 1 from public.clients c where c.id = p.client_id and c.company_id = p.company_id);

update public.tasks t set client_id = null
where t.client_id is not null
  and not exists (select 1 from public.clients c where c.id = t.client_id and c.company_id = t.company_id);

alter table public.projects
  add constraint projects_client_fkey foreign key (client_id, company_id)
    references public.clients (id, company_id) on delete set null (client_id);
alter table public.tasks
  add constraint tasks_client_fkey foreign key (client_id, company_id)
    references public.clients (id, company_id) on delete set null (client_id);

-- The clients pages read a client's projects and tasks by client.
create index projects_client_idx on public.projects (client_id) where client_id is not null;
create index tasks_client_idx on public.tasks (client_id) where client_id is not null;
