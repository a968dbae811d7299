-- Notes: pages of an outliner, their blocks and the reminders attached to blocks.
--
--   * Active members of a workspace who may open the notes screen (the capability
--     dashboard.view; the owner always) read and write every page, block and reminder of that
--     workspace. Client-role members and everybody else get nothing.
--   * A page title is trimmed, never blank and bounded; its lower-case form is unique per
--     workspace. A daily page has a valid day, set exactly when the page is a daily page, one per
--     day and workspace. updated_at is stamped by this clock on every write of a request.
--   * A block stays on its page and workspace; its parent is a block of the same page and never
--     the block itself or one of its descendants. Deleting a page deletes its blocks, deleting a
--     block deletes its children.
--   * A reminder's block and page belong to its workspace; when they are deleted the reminder
--     stays with the link set to null.
--   * renumber_note_blocks spaces the children of one parent evenly in their order, for callers
--     who may write the page.
--
-- Notes are not on the change feed.

create extension if not exists pg_trgm with schema extensions;

-- Helpers ---------------------------------------------------------------------------------------

-- Workspaces whose notes the caller reads and writes. Used in uncorrelated sub-selects, so it
-- is worked out once per statement.
create function private.notes_companies() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.company_id from public.memberships m
  left join public.roles r on r.id = m.role_id
  where m.user_id = auth.uid() and m.is_active and m.role <> 'client'
    and (m.role = 'owner' or r.key = 'owner' or r.permissions -> 'dashboard.view' = 'true'::jsonb)
$$;

create function private.is_note_day(v text) returns boolean
language sql immutable
set search_path = ''
as $$ select length(v) = 10 and private.is_task_day(v) $$;

-- Records ---------------------------------------------------------------------------------------

create table public.note_pages (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  title text not null check (char_length(title) between 1 and 200),
  title_norm text not null,
  is_journal boolean not null default false,
  journal_date text check (journal_date is null or private.is_note_day(journal_date)),
  favorite boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint note_pages_journal_day check (is_journal = (journal_date is not null)),
  constraint note_pages_title_unique unique (company_id, title_norm),
  constraint note_pages_day_unique unique (company_id, journal_date),
  unique (id, company_id)
);

create index note_pages_recent on public.note_pages (company_id, updated_at desc);

create table public.note_blocks (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null,
  page_id uuid not null,
  parent_id uuid,
  sort double precision not null default 0
    check (sort <> 'NaN' and sort <> 'Infinity' and sort <> '-Infinity'),
  content text not null default '' check (char_length(content) <= 20000),
  collapsed boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  foreign key (page_id, company_id) references public.note_pages (id, company_id) on delete cascade,
  foreign key (parent_id, page_id) references public.note_blocks (id, page_id) on delete cascade,
  unique (id, page_id),
  unique (id, company_id)
);

create index note_blocks_order on public.note_blocks (page_id, sort);
create index note_blocks_parent on public.note_blocks (parent_id);
create index note_blocks_company on public.note_blocks (company_id);
-- The reference and linked-reference searches are case-insensitive substring matches.
create index note_blocks_content_trgm on public.note_blocks using gin (content extensions.gin_trgm_ops);

create table public.note_reminders (
  id uuid primary key default gen_random_uuid(),
  company_id uuid not null references public.companies (id) on delete cascade,
  block_id uuid,
  page_id uuid,
  text text not null default '' check (char_length(text) <= 20000),
  remind_at timestamptz not null,
  done boolean not null default false,
  created_at timestamptz not null default now(),
  foreign key (block_id, company_id) references public.note_blocks (id, company_id) on delete set null (block_id),
  foreign key (page_id, company_id) references public.note_pages (id, company_id) on delete set null (page_id)
);

create index note_reminders_pending on public.note_reminders (company_id, remind_at) where not done;
create index note_reminders_block on public.note_reminders (block_id);
create index note_reminders_page on public.note_reminders (page_id);

-- Triggers --------------------------------------------------------------------------------------

-- Titles are kept trimmed (any white space, as the interface trims) and their lower-case form
-- beside them; requests get this clock's time.
create function private.note_pages_prepare() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  new.title := regexp_replace(new.title, '^[[:space:]]+|[[:space:]]+$', '', 'g');
  new.title_norm := lower(new.title);
  if private.is_request() then
    new.updated_at := now();
    if tg_op = 'INSERT' then new.created_at := now(); end if;
  end if;
  return new;
end
$$;

create trigger note_pages_10_prepare before insert or update on public.note_pages
  for each row execute function private.note_pages_prepare();

-- A parent is a block of the same page (foreign key) that is not the block nor below it.
create function private.note_blocks_check_parent() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if private.is_request() then
    new.updated_at := now();
    if tg_op = 'INSERT' then new.created_at := now(); end if;
  end if;
  if new.parent_id is null or (tg_op = 'UPDATE' and new.parent_id is not distinct from old.parent_id) then
    return new;
  end if;
  if new.parent_id = new.id or exists (
    with recursive up(id) as (
      select b.parent_id from public.note_blocks b where b.id = new.parent_id
      union
      select b.parent_id from public.note_blocks b join up on b.id = up.id
    )
    select 1 from up where up.id = new.id
  ) then
    raise exception 'Un bloque no puede colgar de sí mismo.' using errcode = '23514';
  end if;
  return new;
end
$$;

create trigger note_blocks_10_check_parent before insert or update on public.note_blocks
  for each row execute function private.note_blocks_check_parent();

-- Row rules -------------------------------------------------------------------------------------

alter table public.note_pages enable row level security;
alter table public.note_blocks enable row level security;
alter table public.note_reminders enable row level security;

create policy note_pages_member on public.note_pages for all to authenticated
  using (company_id in (select private.notes_companies()))
  with check (company_id in (select private.notes_companies()));
create policy note_blocks_member on public.note_blocks for all to authenticated
  using (company_id in (select private.notes_companies()))
  with check (company_id in (select private.notes_companies()));
create policy note_reminders_member on public.note_reminders for all to authenticated
  using (company_id in (select private.notes_companies()))
  with check (company_id in (select private.notes_companies()));

-- Procedures ------------------------------------------------------------------------------------

-- Gives the children of one parent (top level when parent is null) the keys 0, 1, 2, … in their
-- current order, for when repeated inserts into one gap leave no distinct midpoint. Answers the
-- renumbered blocks.
create function public.renumber_note_blocks(page uuid, parent uuid default null)
returns setof public.note_blocks
language plpgsql security definer
set search_path = ''
as $$
begin
  if not exists (select 1 from public.note_pages p
                 where p.id = page and p.company_id in (select private.notes_companies())) then
    raise exception 'No puedes cambiar esta página.' using errcode = '42501';
  end if;
  return query
  with ordered as (
    select b.id, (row_number() over (order by b.sort, b.created_at, b.id) - 1)::double precision as k
    from public.note_blocks b
    where b.page_id = page and b.parent_id is not distinct from parent
  ), moved as (
    update public.note_blocks b set sort = o.k, updated_at = now()
    from ordered o where b.id = o.id
    returning b.*
  )
  select * from moved;
end
$$;

-- Grants ----------------------------------------------------------------------------------------

grant select, delete on public.note_pages, public.note_blocks, public.note_reminders to authenticated;
grant insert (company_id, title, is_journal, journal_date, favorite),
      update (title, is_journal, journal_date, favorite, updated_at)
  on public.note_pages to authenticated;
grant insert (id, company_id, page_id, parent_id, sort, content, collapsed),
      update (parent_id, sort, content, collapsed, updated_at)
  on public.note_blocks to authenticated;
grant insert (company_id, block_id, page_id, text, remind_at, done),
      update (block_id, page_id, text, remind_at, done)
  on public.note_reminders to authenticated;
grant all on public.note_pages, public.note_blocks, public.note_reminders to service_role;

revoke execute on function public.renumber_note_blocks(uuid, uuid) from public;
grant execute on function public.renumber_note_blocks(uuid, uuid) to authenticated, service_role;

revoke execute on function private.notes_companies(), private.is_note_day(text),
  private.note_pages_prepare(), private.note_blocks_check_parent() from public;
grant execute on function private.notes_companies(), private.is_note_day(text),
  private.note_pages_prepare(), private.note_blocks_check_parent()
  to anon, authenticated, service_role;
