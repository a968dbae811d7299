-- The change feed's row rule, in a form the gateway can run as prepared statements: for one
-- table and one request role, the SELECT rule as an SQL condition on the row, and the columns
-- the role may read. The gateway evaluates the condition on many row images for many
-- subscribers in one round trip (switching to each subscriber's role and claims in turn);
-- visible_to below does the same for one image, for tests and for use from SQL.

-- The condition is built the way the planner applies row-level security: the role's permissive
-- SELECT policies or'ed, its restrictive ones and'ed; 'true' without row-level security or for
-- a role that bypasses it, 'false' when no permissive policy applies or the role may read no
-- column. Expressions are printed schema-qualified (empty search_path), so they mean the same
-- wherever they run. Column references are relative to the table's own name.
create function vemra_realtime.read_rule(rel regclass, role_name text)
returns table (predicate text, columns jsonb)
language plpgsql stable
set search_path = ''
as $$
declare
  rls boolean;
begin
  if role_name is null or role_name not in ('anon', 'authenticated', 'service_role') then
    predicate := 'false';
    columns := '[]';
    return next;
    return;
  end if;
  select jsonb_agg(jsonb_build_object('name', a.attname, 'type', t.typname) order by a.attnum)
    into columns
    from pg_attribute a
    join pg_type t on t.oid = a.atttypid
    where a.attrelid = rel and a.attnum > 0 and not a.attisdropped
      and has_column_privilege(role_name, rel, a.attnum, 'SELECT');
  columns := coalesce(columns, '[]');
  select c.relrowsecurity into rls from pg_class c where c.oid = rel;

  if columns = '[]' then
    predicate := 'false';
  elsif not rls or (select r.rolbypassrls from pg_roles r where r.rolname = role_name) then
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
  return next;
end
$$;
revoke execute on function vemra_realtime.read_rule(regclass, text) from public;
grant execute on function vemra_realtime.read_rule(regclass, text) to vemra_gateway;

-- Which of the given identities may read `image` (a row of `rel` as JSON): one row per such
-- identity, its position in `identities` (from 0) and the columns it may read. `identities` is
-- a JSON list of {"role", "claims" (JWT claims as JSON text)}. The role switch is only possible
-- for the connection's own login, so the function refuses to run under any other role.
create function vemra_realtime.visible_to(rel regclass, image jsonb, identities jsonb)
returns table (idx integer, columns jsonb)
language plpgsql
set search_path = ''
as $$
declare
  ident jsonb;
  pos integer := -1;
  role_name text;
  rule record;
  allowed boolean;
begin
  if current_user <> session_user then
    raise exception 'visible_to runs only as the connection''s own login' using errcode = '42501';
  end if;
  for ident in select value from jsonb_array_elements(identities) loop
    pos := pos + 1;
    role_name := ident ->> 'role';
    select * into rule from vemra_realtime.read_rule(rel, role_name);
    continue when rule.predicate = 'false';
    begin
      perform set_config('role', role_name, true);
      perform set_config('request.jwt.claims', coalesce(ident ->> 'claims', ''), true);
      execute format('select exists (select from jsonb_populate_record(null::%s, $1) as %I where %s)',
                     rel, (select c.relname from pg_class c where c.oid = rel), rule.predicate)
        into allowed using image;
      perform set_config('role', 'none', true);
      perform set_config('request.jwt.claims', '', true);
    exception when others then
      -- A rule that fails for this identity hides the row from it (the settings made inside
      -- this block are undone with it).
      allowed := false;
    end;
    if allowed then
      idx := pos;
      columns := rule.columns;
      return next;
    end if;
  end loop;
end
$$;
revoke execute on function vemra_realtime.visible_to(regclass, jsonb, jsonb) from public;
grant execute on function vemra_realtime.visible_to(regclass, jsonb, jsonb) to vemra_gateway;
