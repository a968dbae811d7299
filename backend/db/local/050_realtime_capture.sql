-- The stand-in's change capture for the realtime feed.
--
-- Which tables are on the feed is decided the way a hosted project of this kind decides it: the
-- product migrations add them to the publication supabase_realtime. Here an event trigger keeps
-- one capture trigger on every table of that publication. The capture trigger records the row
-- change (new and old row as JSON) in vemra_realtime.changes and sends the change's id with
-- NOTIFY; notifications are delivered at commit, in commit order, so the gateway reads exactly
-- the committed changes. The gateway then decides per subscriber, with visible_to() below,
-- whether the row rules let that subscriber read the row.
--
-- Nothing here is reachable by request roles: the schema is the gateway's alone.

create schema if not exists vemra_realtime;
revoke all on schema vemra_realtime from public;
grant usage on schema vemra_realtime to vemra_gateway;

-- Creating a publication on a server without logical WAL only warns; it is used here as the
-- list of tables on the feed, not for replication.
set local client_min_messages = error;
do $$
begin
  if not exists (select from pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
end
$$;
reset client_min_messages;

-- Changes waiting to be read. Every gateway on the database reads each change it is notified
-- of, so rows are not removed when read: the gateways delete them once they are half a minute
-- old. Unlogged: nothing here must survive a crash.
create unlogged table vemra_realtime.changes (
  id bigint generated always as identity primary key,
  schema_name text not null,
  table_name text not null,
  type text not null check (type in ('INSERT', 'UPDATE', 'DELETE')),
  record jsonb,
  old_record jsonb,
  captured_at timestamptz not null default clock_timestamp()
);
grant select, delete on vemra_realtime.changes to vemra_gateway;

-- Runs as its owner so that any writer (whatever its role) can record its change.
create function vemra_realtime.capture() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  change_id bigint;
begin
  insert into vemra_realtime.changes (schema_name, table_name, type, record, old_record)
  values (tg_table_schema, tg_table_name, tg_op,
          case when tg_op <> 'DELETE' then to_jsonb(new) end,
          case when tg_op <> 'INSERT' then to_jsonb(old) end)
  returning id into change_id;
  perform pg_notify('vemra_realtime', change_id::text);
  return null;
end
$$;

-- Puts the capture trigger on every table of the publication and takes it off every table that
-- left it. Idempotent; the gateway also calls it when it starts.
create function vemra_realtime.follow_publication() returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  rel regclass;
begin
  for rel in
    select c.oid::regclass
    from pg_publication_tables p
    join pg_namespace n on n.nspname = p.schemaname
    join pg_class c on c.relnamespace = n.oid and c.relname = p.tablename
    where p.pubname = 'supabase_realtime'
      and not exists (select from pg_trigger t
                      where t.tgrelid = c.oid and t.tgname = 'vemra_realtime_capture')
  loop
    begin
      execute format('create trigger vemra_realtime_capture after insert or update or delete on %s '
                     'for each row execute function vemra_realtime.capture()', rel);
    exception when duplicate_object then
      null;  -- another session (a second gateway starting) added it first
    end;
  end loop;

  for rel in
    select t.tgrelid::regclass
    from pg_trigger t
    join pg_class c on c.oid = t.tgrelid
    join pg_namespace n on n.oid = c.relnamespace
    where t.tgname = 'vemra_realtime_capture'
      and not exists (select from pg_publication_tables p
                      where p.pubname = 'supabase_realtime'
                        and p.schemaname = n.nspname and p.tablename = c.relname)
  loop
    execute format('drop trigger vemra_realtime_capture on %s', rel);
  end loop;
end
$$;
revoke execute on function vemra_realtime.follow_publication() from public;
grant execute on function vemra_realtime.follow_publication() to vemra_gateway;

create function vemra_realtime.follow_publication_ddl() returns event_trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  perform vemra_realtime.follow_publication();
end
$$;

-- CREATE TABLE is included for publications that take whole schemas.
create event trigger vemra_realtime_follow on ddl_command_end
  when tag in ('CREATE PUBLICATION', 'ALTER PUBLICATION', 'DROP PUBLICATION', 'CREATE TABLE')
  execute function vemra_realtime.follow_publication_ddl();

-- The tables on the feed with their columns (for checking what a subscription names).
create function vemra_realtime.feed_tables()
returns table (schema_name text, table_name text, columns text[])
language sql stable
set search_path = ''
as $$
  select p.schemaname::text, p.tablename::text,
         array(select a.attname::text from pg_attribute a
               where a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
               order by a.attnum)
  from pg_publication_tables p
  join pg_namespace n on n.nspname = p.schemaname
  join pg_class c on c.relnamespace = n.oid and c.relname = p.tablename
  where p.pubname = 'supabase_realtime'
$$;
revoke execute on function vemra_realtime.feed_tables() from public;
grant execute on function vemra_realtime.feed_tables() to vemra_gateway;

-- Which of the given identities may read `image` (a row of `rel` as JSON), decided by the row
-- rules as each identity: the table's SELECT policies for that role are evaluated on the row
-- image with the identity's role and claims in force, together with the role's column
-- privileges. One row per identity that may read it: its position in `identities` (from 0) and
-- the columns it may read as [{name, type}].
--
-- `identities` is a JSON list of {"role": "anon" | "authenticated" | "service_role",
-- "claims": "<JWT claims as JSON text>"}, taken from tokens the gateway has verified. The role
-- switch is only possible for the gateway's own login (the session user), so the function
-- refuses to run under any other current role.
create function vemra_realtime.visible_to(rel regclass, image jsonb, identities jsonb)
returns table (idx integer, columns jsonb)
language plpgsql
set search_path = ''
as $$
declare
  ident jsonb;
  pos integer := -1;
  role_name text;
  rls boolean;
  rel_name text;
  cols jsonb;
  allowed boolean;
  predicates jsonb := '{}';
  predicate text;
begin
  if current_user <> session_user then
    raise exception 'visible_to runs only as the connection''s own login' using errcode = '42501';
  end if;
  select c.relrowsecurity, c.relname into rls, rel_name from pg_class c where c.oid = rel;

  for ident in select value from jsonb_array_elements(identities) loop
    pos := pos + 1;
    role_name := ident ->> 'role';
    continue when role_name is null or role_name not in ('anon', 'authenticated', 'service_role');

    -- The role's combined SELECT rule on this table, built once per role from its policies
    -- (permissive ones or'ed, restrictive ones and'ed), as the planner would apply them.
    if not predicates ? role_name then
      if not rls or (select r.rolbypassrls from pg_roles r where r.rolname = role_name) then
        predicate := 'true';
      else
        select case
                 when count(*) filter (where p.polpermissive) = 0 then 'false'
                 else '(' || string_agg('(' || coalesce(pg_get_expr(p.polqual, p.polrelid), 'false') || ')', ' or ')
                               filter (where p.polpermissive) || ')'
                      || coalesce(' and ' || string_agg('(' || coalesce(pg_get_expr(p.polqual, p.polrelid), 'false') || ')', ' and ')
                                               filter (where not p.polpermissive), '')
               end
          into predicate
          from pg_policy p
          where p.polrelid = rel and p.polcmd in ('r', '*')
            and (p.polroles = '{0}'
                 or exists (select from unnest(p.polroles) pr where pg_has_role(role_name, pr, 'member')));
      end if;
      predicates := predicates || jsonb_build_object(role_name, predicate);
    end if;
    predicate := predicates ->> role_name;
    continue when predicate = 'false';

    begin
      perform set_config('role', role_name, true);
      perform set_config('request.jwt.claims', coalesce(ident ->> 'claims', ''), true);
      select jsonb_agg(jsonb_build_object('name', a.attname, 'type', t.typname) order by a.attnum)
        into cols
        from pg_attribute a
        join pg_type t on t.oid = a.atttypid
        where a.attrelid = rel and a.attnum > 0 and not a.attisdropped
          and has_column_privilege(rel, a.attnum, 'SELECT');
      if cols is null then
        allowed := false;
      else
        execute format('select exists (select from jsonb_populate_record(null::%s, $1) as %I where %s)',
                       rel, rel_name, predicate)
          into allowed using image;
      end if;
      perform set_config('role', 'none', true);
      perform set_config('request.jwt.claims', '', true);
    exception when others then
      -- A rule that fails for this identity hides the row from it (the settings made inside
      -- this block are undone with it).
      allowed := false;
    end;

    if allowed then
      idx := pos;
      columns := cols;
      return next;
    end if;
  end loop;
end
$$;
revoke execute on function vemra_realtime.visible_to(regclass, jsonb, jsonb) from public;
grant execute on function vemra_realtime.visible_to(regclass, jsonb, jsonb) to vemra_gateway;
