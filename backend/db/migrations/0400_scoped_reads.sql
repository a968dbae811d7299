-- Reads follow the role: capabilities and visibility scopes decide which projects, tasks,
-- clients and budgets a member reads. The owner reads everything.
--
--   * projects need projects.view; with scope.projects "assigned" only the projects whose
--     project_members include the caller. Phases follow their project.
--   * tasks need tasks.view; with scope.tasks "assigned" only the tasks of the projects the
--     caller reads (by the task's project or its board's project) and those on the caller's own
--     inbox; with "own" only the tasks the caller is assigned to (assignee_id or task_assignees)
--     or created. Other members' inboxes stay private to managers whatever the scope. Subtasks,
--     assignees, comments (and through them reactions) and task files follow their task.
--     Boards and columns stay readable to every member: a board may show fewer cards.
--   * clients need clients.view.
--   * a project's budget lives in project_budgets (one row per project, made with it), read and
--     written only with budget.view (writes by managers, like the project itself). Keeping it
--     out of projects lets `select *` and every embed of projects work for every role; the
--     budget is read through the one-to-one embed.
--   * a scope value that is absent or "all" means all; any other value narrows (an unknown
--     value of scope.tasks counts as "assigned").
--
-- Write rules that were policies "for all" are split, so that they no longer open reads to
-- managers who lack the read capability.
--
-- Every helper is a set-returning function used in an uncorrelated sub-select, so it is worked
-- out once per statement, not once per row.

-- Helpers ---------------------------------------------------------------------------------------

-- The effective value of a scope in a role's permission map.
create function private.scope_value(perms jsonb, scope_key text) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when perms ->> scope_key is null or perms ->> scope_key = 'all' then 'all'
    when scope_key = 'scope.tasks' and perms ->> scope_key = 'own' then 'own'
    else 'assigned'
  end
$$;

-- Workspaces where the caller is active and holds the capability (the owner holds them all).
create function private.capability_companies(capability text) returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.company_id from public.memberships m
  left join public.roles r on r.id = m.role_id
  where m.user_id = auth.uid() and m.is_active
    and (m.role = 'owner' or r.key = 'owner' or r.permissions -> capability = 'true'::jsonb)
$$;

-- Workspaces where the caller holds the capability with the given effective scope.
create function private.scoped_companies(capability text, scope_key text, wanted text) returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.company_id from public.memberships m
  left join public.roles r on r.id = m.role_id
  where m.user_id = auth.uid() and m.is_active
    and case when m.role = 'owner' or r.key = 'owner' then wanted = 'all'
             else r.permissions -> capability = 'true'::jsonb
                  and private.scope_value(r.permissions, scope_key) = wanted end
$$;

-- Projects the caller reads under scope.projects "assigned".
create function private.assigned_projects() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select pm.project_id from public.project_members pm
  where pm.user_id = auth.uid()
    and pm.company_id in (select private.scoped_companies('projects.view', 'scope.projects', 'assigned'))
$$;

-- Every project the caller reads.
create function private.visible_projects() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select p.id from public.projects p
  where p.company_id in (select private.scoped_companies('projects.view', 'scope.projects', 'all'))
  union
  select private.assigned_projects()
$$;

-- Boards whose tasks the caller reads under scope.tasks "assigned": their own inbox and the
-- boards of the projects they read.
create function private.assigned_task_boards() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select b.id from public.boards b
  where b.company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'assigned'))
    and ((b.kind = 'inbox' and b.owner_id = auth.uid()) or b.project_id in (select private.visible_projects()))
$$;

-- Tasks the caller is assigned to through task_assignees.
create function private.my_assignments() returns setof uuid
language sql stable security definer
set search_path = ''
as $$ select a.task_id from public.task_assignees a where a.user_id = auth.uid() $$;

-- Tasks the caller reads under a narrowed scope ("assigned" or "own"), for the rows that follow
-- a task. The tasks rule itself tests the same conditions on the row, so that a task the caller
-- has just written is judged by its new values.
create function private.scoped_tasks() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select t.id from public.tasks t
  where t.company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'assigned'))
    and (t.project_id in (select private.visible_projects()) or t.board_id in (select private.assigned_task_boards()))
    and t.board_id not in (select private.hidden_boards())
  union
  select t.id from public.tasks t
  where t.company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'own'))
    and (t.assignee_id = auth.uid() or t.created_by = auth.uid() or t.id in (select private.my_assignments()))
    and t.board_id not in (select private.hidden_boards())
$$;

-- Budgets ---------------------------------------------------------------------------------------

create table public.project_budgets (
  project_id uuid primary key,
  company_id uuid not null,
  budget numeric not null default 0 check (budget >= 0),
  foreign key (project_id, company_id) references public.projects (id, company_id) on delete cascade
);
create index project_budgets_company_idx on public.project_budgets (company_id);

insert into public.project_budgets (project_id, company_id, budget)
select id, company_id, budget from public.projects;
alter table public.projects drop column budget;

create function private.projects_add_budget() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  insert into public.project_budgets (project_id, company_id) values (new.id, new.company_id);
  return null;
end
$$;

create trigger projects_30_add_budget after insert on public.projects
  for each row execute function private.projects_add_budget();

alter table public.project_budgets enable row level security;

create policy project_budgets_read on public.project_budgets for select to authenticated
  using (company_id in (select private.capability_companies('budget.view'))
         and (company_id in (select private.scoped_companies('projects.view', 'scope.projects', 'all'))
              or project_id in (select private.assigned_projects())));
create policy project_budgets_edit on public.project_budgets for update to authenticated
  using (company_id in (select private.managed_companies())
         and company_id in (select private.capability_companies('budget.view'))
         and (company_id in (select private.scoped_companies('projects.view', 'scope.projects', 'all'))
              or project_id in (select private.assigned_projects())))
  with check (company_id in (select private.managed_companies()));

revoke all on public.project_budgets from anon, authenticated;
grant select, update (budget) on public.project_budgets to authenticated;
grant all on public.project_budgets to service_role;

-- Projects and phases ---------------------------------------------------------------------------

drop policy projects_read on public.projects;
drop policy projects_write on public.projects;
create policy projects_read on public.projects for select to authenticated
  using (company_id in (select private.scoped_companies('projects.view', 'scope.projects', 'all'))
         or id in (select private.assigned_projects()));
create policy projects_create on public.projects for insert to authenticated
  with check (company_id in (select private.managed_companies()));
-- Managers change and delete the projects they read.
create policy projects_edit on public.projects for update to authenticated
  using (company_id in (select private.managed_companies())
         and (company_id in (select private.scoped_companies('projects.view', 'scope.projects', 'all'))
              or id in (select private.assigned_projects())))
  with check (company_id in (select private.managed_companies()));
create policy projects_delete on public.projects for delete to authenticated
  using (company_id in (select private.managed_companies())
         and (company_id in (select private.scoped_companies('projects.view', 'scope.projects', 'all'))
              or id in (select private.assigned_projects())));

drop policy project_phases_read on public.project_phases;
drop policy project_phases_write on public.project_phases;
create policy project_phases_read on public.project_phases for select to authenticated
  using (company_id in (select private.scoped_companies('projects.view', 'scope.projects', 'all'))
         or project_id in (select private.assigned_projects()));
create policy project_phases_create on public.project_phases for insert to authenticated
  with check (company_id in (select private.managed_companies()));
create policy project_phases_edit on public.project_phases for update to authenticated
  using (company_id in (select private.managed_companies()))
  with check (company_id in (select private.managed_companies()));
create policy project_phases_delete on public.project_phases for delete to authenticated
  using (company_id in (select private.managed_companies()));

-- Tasks and what follows them ---------------------------------------------------------------------

drop policy tasks_member on public.tasks;
create policy tasks_read on public.tasks for select to authenticated
  using (board_id not in (select private.hidden_boards())
         and (company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
              or (company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'assigned'))
                  and (project_id in (select private.visible_projects())
                       or board_id in (select private.assigned_task_boards())))
              or (company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'own'))
                  and (assignee_id = (select auth.uid()) or created_by = (select auth.uid())
                       or id in (select private.my_assignments())))));
-- Every member adds cards to the boards they see; they change and delete the cards they read.
create policy tasks_create on public.tasks for insert to authenticated
  with check (company_id in (select private.member_companies()) and board_id not in (select private.hidden_boards()));
create policy tasks_edit on public.tasks for update to authenticated
  using ((company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
          and board_id not in (select private.hidden_boards()))
         or id in (select private.scoped_tasks()))
  with check (company_id in (select private.member_companies()) and board_id not in (select private.hidden_boards()));
create policy tasks_delete on public.tasks for delete to authenticated
  using ((company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
          and board_id not in (select private.hidden_boards()))
         or id in (select private.scoped_tasks()));

-- A row that follows a task: the task is read under scope "all" (and not in another member's
-- inbox), or it is one of the caller's narrowed-scope tasks.
drop policy subtasks_member on public.subtasks;
create policy subtasks_member on public.subtasks for all to authenticated
  using ((company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
          and task_id not in (select private.hidden_tasks()))
         or task_id in (select private.scoped_tasks()))
  with check ((company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
               and task_id not in (select private.hidden_tasks()))
              or task_id in (select private.scoped_tasks()));

drop policy task_assignees_member on public.task_assignees;
create policy task_assignees_member on public.task_assignees for all to authenticated
  using ((company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
          and task_id not in (select private.hidden_tasks()))
         or task_id in (select private.scoped_tasks()))
  with check ((company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
               and task_id not in (select private.hidden_tasks()))
              or task_id in (select private.scoped_tasks()));

drop policy task_comments_read on public.task_comments;
drop policy task_comments_create on public.task_comments;
create policy task_comments_read on public.task_comments for select to authenticated
  using ((company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
          and task_id not in (select private.hidden_tasks()))
         or task_id in (select private.scoped_tasks()));
create policy task_comments_create on public.task_comments for insert to authenticated
  with check (((company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
                and task_id not in (select private.hidden_tasks()))
               or task_id in (select private.scoped_tasks()))
              and ((author_kind = 'team' and author_id = auth.uid())
                   or (author_kind = 'client' and author_id is null)));

drop policy files_read on public.files;
create policy files_read on public.files for select to authenticated
  using (company_id in (select private.member_companies())
         and (task_id is null
              or (company_id in (select private.scoped_companies('tasks.view', 'scope.tasks', 'all'))
                  and task_id not in (select private.hidden_tasks()))
              or task_id in (select private.scoped_tasks())));

-- Clients ---------------------------------------------------------------------------------------

drop policy clients_read on public.clients;
drop policy clients_write on public.clients;
create policy clients_read on public.clients for select to authenticated
  using (company_id in (select private.capability_companies('clients.view')));
create policy clients_create on public.clients for insert to authenticated
  with check (company_id in (select private.managed_companies()));
create policy clients_edit on public.clients for update to authenticated
  using (company_id in (select private.managed_companies())
         and company_id in (select private.capability_companies('clients.view')))
  with check (company_id in (select private.managed_companies()));
create policy clients_delete on public.clients for delete to authenticated
  using (company_id in (select private.managed_companies())
         and company_id in (select private.capability_companies('clients.view')));

-- Grants ------------------------------------------------------------------------------------------

revoke execute on function private.scope_value(jsonb, text), private.capability_companies(text),
  private.scoped_companies(text, text, text), private.assigned_projects(), private.visible_projects(),
  private.assigned_task_boards(), private.my_assignments(), private.scoped_tasks(),
  private.projects_add_budget() from public;
grant execute on function private.scope_value(jsonb, text), private.capability_companies(text),
  private.scoped_companies(text, text, text), private.assigned_projects(), private.visible_projects(),
  private.assigned_task_boards(), private.my_assignments(), private.scoped_tasks()
  to anon, authenticated, service_role;
