-- The platform administrator's own workspace (the frame needs one to open the console), and a
-- few sign-ins of last month so the log and its archive have something to show besides the
-- changes the other demo files already logged. scripts/backend makes the account first.
do $$
declare
  root_id uuid := (select id from auth.users where email = 'plataforma@vemra.test');
begin
  if root_id is null then
    raise exception 'the demo platform account must exist before its workspace is seeded';
  end if;
  insert into public.companies (name, created_by) values ('Consola Vemra', root_id);
  insert into private.audit_log (created_at, actor_id, action, table_name, record_id, details, size_bytes)
  select date_trunc('month', now()) - interval '1 month' + n * interval '2 days 3 hours', u.id, 'LOGIN', 'auth',
         u.id::text, d, octet_length(d::text)
  from auth.users u
  cross join generate_series(1, 4) n
  cross join lateral (select jsonb_build_object('email', u.email, 'method', 'password') as d) x
  where u.email like '%@vemra.test';
end
$$;
