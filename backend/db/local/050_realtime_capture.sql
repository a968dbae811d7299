-- The stand-in's change capture for the realtime feed.
--
-- Which tables are on the feed is decided the way a hosted project of this kind decides it: the
-- product migrations add them to the publication supabase_realtime. Here an event trigger keeps
-- one capture trigger on every table of that publication. The capture trigger records the row
-- change (new and old row as JSON) in vemra_realtime.changes and sends the change's id with
-- NOTIFY; notifications are delivered at commit, in commit order, so the gateway reads exactly
-- the committed changes. The gateway then decides per subscriber, with the row rule of
-- 051_realtime_read_rule.sql, whether that subscriber may read the row.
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
