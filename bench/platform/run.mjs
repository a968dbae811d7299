// Seeds the volumes as the database's superuser (the audit triggers are off while tasks and
// files are bulk-loaded; the log entries are written directly), then times the procedures with
// the official client as the platform administrator and task updates as a workspace owner.
// Prints `name: value unit` lines.
import { createClient } from "@supabase/supabase-js";
import ws from "ws";
import { launchBackend, verificationLink } from "../../e2e/lib/backend.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 9);
const UPDATES = Number(process.env.BENCH_UPDATES ?? 400);
const PASSWORD = "clave-segura-1";

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function signedUp(backend, tag) {
  const client = createClient(backend.url, backend.key, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: ws },
  });
  const email = `bench.${tag}.${Date.now()}@example.test`;
  const up = await client.auth.signUp({ email, password: PASSWORD, options: { data: { full_name: `Banco ${tag}` } } });
  if (up.error) throw new Error(up.error.message);
  if (!up.data.session) await fetch(verificationLink(await backend.waitForMessage(email)), { redirect: "manual" });
  const { data, error } = await client.auth.signInWithPassword({ email, password: PASSWORD });
  if (error) throw new Error(error.message);
  return { client, id: data.user.id };
}

const SEED = `
set session_replication_role = replica;
insert into auth.users (email, raw_user_meta_data, created_at, last_sign_in_at)
select 'persona' || n || '@banco.test', jsonb_build_object('full_name', 'Persona ' || n),
       now() - n * interval '1 minute', now() - n * interval '30 seconds'
from generate_series(1, 20000) n;
insert into public.profiles (id, full_name) select id, raw_user_meta_data ->> 'full_name' from auth.users
where email like '%@banco.test';
set session_replication_role = origin;
-- Workspaces with their roles and owner membership, as any new workspace gets them.
insert into public.companies (name, created_by, created_at)
select 'Espacio ' || n, (select id from auth.users where email = 'persona' || n || '@banco.test'), now() - n * interval '1 hour'
from generate_series(1, 2000) n;
set session_replication_role = replica;
insert into public.memberships (user_id, company_id, role, role_id)
select u.id, c.id, 'member', r.id
from (select id, row_number() over (order by email) as k from auth.users where email like '%@banco.test') u
join (select id, row_number() over (order by id) as k from public.companies where name like 'Espacio %') c on c.k = 1 + u.k % 2000
join public.roles r on r.company_id = c.id and r.key = 'member'
on conflict do nothing;
insert into public.boards (company_id, name) select id, 'Tablero' from public.companies where name like 'Espacio %';
insert into public.board_columns (company_id, board_id, name) select company_id, id, 'Por hacer' from public.boards where name = 'Tablero';
insert into public.tasks (company_id, board_id, column_id, title, completed)
select b.company_id, b.id, c.id, 'Tarea ' || g, g % 3 = 0
from public.boards b join public.board_columns c on c.board_id = b.id
cross join generate_series(1, 100) g where b.name = 'Tablero';
insert into public.files (company_id, r2_key, public_url, file_name, size_bytes)
select c.id, c.id || '/system/' || gen_random_uuid() || '.png', 'http://127.0.0.1/x.png', 'f' || g || '.png', 1000 + g * 37
from public.companies c cross join generate_series(1, 25) g where c.name like 'Espacio %';
insert into private.audit_log (created_at, actor_id, action, table_name, record_id, details, size_bytes)
select now() - g * interval '2 seconds', u.id, (array['INSERT','UPDATE','DELETE','LOGIN'])[1 + g % 4], 'tasks', gen_random_uuid()::text,
       jsonb_build_object('title', 'Tarea ' || g), 20
from generate_series(1, 1000000) g
join (select id, row_number() over (order by id) as k from auth.users where email like '%@banco.test') u on u.k = 1 + g % 20000;
set session_replication_role = origin;
`;

async function time(fn) {
  const out = [];
  for (let i = 0; i < RUNS; i++) {
    const t = performance.now();
    await fn();
    out.push(performance.now() - t);
  }
  return median(out).toFixed(1);
}

async function rpc(client, name, args) {
  const { data, error } = await client.rpc(name, args);
  if (error) throw new Error(`${name}: ${error.message}`);
  return data;
}

async function updatesPerSecond(client, ids) {
  const t = performance.now();
  for (let i = 0; i < UPDATES; i++) {
    const { error } = await client.from("tasks").update({ title: `Cambio ${i}` }).eq("id", ids[i % ids.length]);
    if (error) throw new Error(error.message);
  }
  return UPDATES / ((performance.now() - t) / 1000);
}

const backend = await launchBackend();
try {
  const root = await signedUp(backend, "raiz");
  await backend.sql(`insert into private.platform_settings (admin_id) values ('${root.id}')`);
  const owner = await signedUp(backend, "duena");
  const t0 = performance.now();
  await backend.sql(SEED);
  // What autovacuum does after bulk inserts: statistics and the visibility map.
  await backend.sql("vacuum analyze");
  console.error(`seeded in ${((performance.now() - t0) / 1000).toFixed(0)} s`);

  // The owner's own workspace with tasks to update.
  const { data: company } = await owner.client.from("companies").insert({ name: "Banco Tareas", created_by: owner.id }).select("id").single();
  await backend.sql(`insert into public.boards (company_id, name) values ('${company.id}', 'Banco');
    insert into public.board_columns (company_id, board_id, name) select company_id, id, 'Col' from public.boards where name = 'Banco';
    insert into public.tasks (company_id, board_id, column_id, title)
    select b.company_id, b.id, c.id, 'T' || g from public.boards b join public.board_columns c on c.board_id = b.id
    cross join generate_series(1, 50) g where b.name = 'Banco';`);
  const ids = (await owner.client.from("tasks").select("id").eq("company_id", company.id)).data.map((r) => r.id);

  const a = root.client;
  const page = { p_limit: 20, p_offset: 40 };
  console.log(`platform_kpis: ${await time(() => rpc(a, "platform_kpis"))} ms`);
  console.log(`platform_companies_page: ${await time(() => rpc(a, "platform_companies", { ...page, p_search: null }))} ms`);
  console.log(`platform_companies_searched: ${await time(() => rpc(a, "platform_companies", { ...page, p_offset: 0, p_search: "Persona 19" }))} ms`);
  console.log(`platform_users_page: ${await time(() => rpc(a, "platform_users", { ...page, p_search: null }))} ms`);
  console.log(`platform_users_searched: ${await time(() => rpc(a, "platform_users", { ...page, p_offset: 0, p_search: "persona19" }))} ms`);
  const logs = { p_limit: 50, p_offset: 100, p_user_search: null, p_action: null };
  console.log(`get_platform_logs_page: ${await time(() => rpc(a, "get_platform_logs", logs))} ms`);
  console.log(`get_platform_logs_searched: ${await time(() => rpc(a, "get_platform_logs", { ...logs, p_offset: 0, p_user_search: "Persona 1234" }))} ms`);
  console.log(`get_platform_logs_filtered: ${await time(() => rpc(a, "get_platform_logs", { ...logs, p_action: "LOGIN" }))} ms`);

  // Warm up, then with and without the audit trigger, twice in alternation.
  await updatesPerSecond(owner.client, ids);
  const withAudit = [];
  const without = [];
  for (let round = 0; round < 2; round++) {
    withAudit.push(await updatesPerSecond(owner.client, ids));
    await backend.sql("alter table public.tasks disable trigger tasks_90_audit");
    without.push(await updatesPerSecond(owner.client, ids));
    await backend.sql("alter table public.tasks enable trigger tasks_90_audit");
  }
  const w = median(withAudit);
  const wo = median(without);
  console.log(`task_updates_with_audit: ${w.toFixed(0)} updates/s`);
  console.log(`task_updates_without_audit: ${wo.toFixed(0)} updates/s`);
  console.log(`task_updates_audit_ratio: ${(w / wo).toFixed(2)} ratio`);
} finally {
  await backend.stop();
}
