// Seeds a workspace of 1,000 projects and 20,000 tasks through the official client, then drives
// the built interface in Chromium as the owner and as a member who reads only its own tasks.
// Prints `name: value unit` lines.
import { randomUUID } from "node:crypto";
import { createClient } from "@supabase/supabase-js";
import ws from "ws";
import { startBackend, verificationLink } from "../../e2e/lib/backend.mjs";
import { launchBrowser } from "../../e2e/lib/browser.mjs";
import { serveInterfaceFor } from "../../e2e/lib/interface-build.mjs";
import { navigateTimed } from "../lib/navigation.mjs";
import { median } from "../lib/stats.mjs";

const PROJECTS = 1000;
const TASKS = 20000;
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const PASSWORD = "clave-segura-1";
const TYPES = ["branding", "web", "marketing", "video", "social_media", "otro"];
const STATUSES = ["activo", "en_progreso", "pausado", "completado"];


async function check(promise) {
  const { data, error } = await promise;
  if (error) throw new Error(error.message);
  return data;
}

/** A new confirmed account, signed in: { client, email, auth }. */
async function signedUp(backend, tag, fullName) {
  const client = createClient(backend.url, backend.key, {
    auth: { persistSession: false, autoRefreshToken: false },
    // Node 20 has no WebSocket of its own.
    realtime: { transport: ws },
  });
  const email = `bench.${tag}${Date.now()}@example.test`;
  const signUp = await client.auth.signUp({
    email,
    password: PASSWORD,
    options: { data: { full_name: fullName } },
  });
  if (signUp.error) throw new Error(signUp.error.message);
  if (!signUp.data.session)
    await fetch(verificationLink(await backend.waitForMessage(email)), {
      redirect: "manual",
    });
  const { data: auth } = await client.auth.signInWithPassword({
    email,
    password: PASSWORD,
  });
  return { client, email, auth };
}

/** A task row in the first column of a project's board. */
const taskOn = (companyId, board, first, fields) => ({
  company_id: companyId,
  board_id: board.id,
  column_id: first.get(board.id),
  project_id: board.project_id,
  ...fields,
});

async function seed(backend) {
  const { client, email, auth } = await signedUp(backend, "", "Banco Pruebas");
  const companyId = randomUUID();
  await check(
    client
      .from("companies")
      .insert({
        id: companyId,
        name: "Estudio Banco",
        created_by: auth.user.id,
      }),
  );
  await check(
    client
      .from("clients")
      .insert(
        Array.from({ length: 20 }, (_, i) => ({
          company_id: companyId,
          name: `Cliente ${i + 1}`,
        })),
      ),
  );

  const day = (offset) =>
    new Date(Date.now() + offset * 86400000).toISOString().slice(0, 10);
  for (let start = 0; start < PROJECTS; start += 250) {
    const rows = Array.from(
      { length: Math.min(250, PROJECTS - start) },
      (_, k) => {
        const i = start + k;
        return {
          company_id: companyId,
          name: `Proyecto ${String(i + 1).padStart(4, "0")}`,
          type: TYPES[i % TYPES.length],
          status: STATUSES[i % STATUSES.length],
          start_date: i % 3 ? day(-(i % 90)) : null,
          due_date: i % 4 ? day((i % 120) - 30) : null,
          description: i % 2 ? "Piezas para redes y sitio." : null,
        };
      },
    );
    const made = await check(client.from("projects").insert(rows).select("id, name"));
    // Budgets live in their own table, one row per project made with it.
    await Promise.all(
      made.map((p) => {
        const i = Number(p.name.slice(-4)) - 1;
        return check(
          client.from("project_budgets").update({ budget: (i % 9) * 1500 }).eq("project_id", p.id).select("project_id"),
        );
      }),
    );
  }
  const boards = await check(
    client
      .from("boards")
      .select("id, project_id")
      .eq("company_id", companyId)
      .not("project_id", "is", null)
      .range(0, PROJECTS),
  );
  const columns = await check(
    client
      .from("board_columns")
      .select("id, board_id, position")
      .eq("company_id", companyId)
      .order("position")
      .range(0, 10 * PROJECTS),
  );
  const first = new Map();
  for (const c of columns)
    if (!first.has(c.board_id)) first.set(c.board_id, c.id);
  for (let start = 0; start < TASKS; start += 2000) {
    const rows = Array.from(
      { length: Math.min(2000, TASKS - start) },
      (_, k) => {
        const i = start + k;
        return taskOn(companyId, boards[i % boards.length], first, {
          title: `Tarea ${i + 1}`,
          completed: i % 3 === 0,
        });
      },
    );
    await check(client.from("tasks").insert(rows));
  }
  return { email, client, companyId, boards, first };
}

/**
 * A second account in the same workspace whose role reads every project but only its own
 * tasks; every twentieth task of the workspace is assigned to it.
 */
async function addOwnTasksMember(backend, { client, companyId, boards, first }) {
  const { email, auth } = await signedUp(backend, "own.", "Miembro Acotado");
  const invited = await client.functions.invoke("invite-member", {
    body: { email, company_id: companyId, role_id: null },
  });
  if (invited.error) throw new Error(invited.error.message);
  const [role] = await check(
    client
      .from("roles")
      .insert({
        company_id: companyId,
        key: `custom_${Date.now().toString(36)}`,
        name: "Solo lo suyo",
        permissions: {
          "projects.view": true,
          "tasks.view": true,
          "presupuesto.view": true,
          "scope.tasks": "own",
        },
      })
      .select("id"),
  );
  await check(
    client
      .from("memberships")
      .update({ role_id: role.id })
      .eq("company_id", companyId)
      .eq("user_id", auth.user.id)
      .select("id"),
  );
  const rows = Array.from({ length: TASKS / 20 }, (_, i) =>
    taskOn(companyId, boards[i % boards.length], first, {
      title: `Suya ${i + 1}`,
      assignee_id: auth.user.id,
    }),
  );
  await check(client.from("tasks").insert(rows));
  return email;
}

const leave = () => {
  window.history.pushState({}, "", "/presupuesto");
  window.dispatchEvent(new PopStateEvent("popstate"));
};

/** Signs `email` in on `page` and times the page `RUNS` times: { cold, warm } medians in ms. */
async function measure(page, email) {
  const start = new URL("/presupuesto", site.url).toString();
  await page.goto(start);
  await page.evaluate(() => localStorage.clear());
  await page.goto(start);
  await page.getByLabel("Correo electrónico").fill(email, { timeout: 20_000 });
  await page.getByLabel("Contraseña", { exact: true }).fill(PASSWORD);
  await page.getByRole("button", { name: "Entrar", exact: true }).click();
  await page
    .getByRole("heading", { name: "Presupuesto", exact: true })
    .first()
    .waitFor({ timeout: 30_000 });

  const cold = [];
  const warm = [];
  for (let run = 0; run < RUNS; run += 1) {
    // Cold: a fresh page with no cached record; the session stays.
    await page.evaluate(() => localStorage.removeItem("vemra-rq-cache"));
    await page.goto(start);
    await page
      .getByRole("heading", { name: "Presupuesto", exact: true })
      .first()
      .waitFor({ timeout: 30_000 });
    cold.push(await navigateTimed(page, "/proyectos", '[data-testid="project-card"]'));
    // Let the cache save its record (throttled to once a second) before timing the return, as
    // it has long done when someone comes back to the page.
    await page.waitForTimeout(1500);
    // Warm: away and back, the result still cached.
    await page.evaluate(leave);
    await page
      .getByRole("heading", { name: "Presupuesto", exact: true })
      .first()
      .waitFor();
    warm.push(await navigateTimed(page, "/proyectos", '[data-testid="project-card"]'));
  }
  return { cold: median(cold), warm: median(warm) };
}

const backend = await startBackend();
let site;
let browser;
try {
  const t = Date.now();
  const seeded = await seed(backend);
  const memberEmail = await addOwnTasksMember(backend, seeded);
  console.error(
    `bench projects: seeded in ${((Date.now() - t) / 1000).toFixed(1)} s`,
  );
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  const page = await browser.context.newPage();
  // The owner, then in the same run a member whose role reads only its own tasks.
  const owner = await measure(page, seeded.email);
  const member = await measure(page, memberEmail);
  console.log(`projects_page_warm_cache_median: ${owner.warm.toFixed(1)} ms`);
  console.log(`projects_page_cold_cache_median: ${owner.cold.toFixed(1)} ms`);
  console.log(`projects_page_warm_cache_median_own_tasks_member: ${member.warm.toFixed(1)} ms`);
  console.log(`projects_page_cold_cache_median_own_tasks_member: ${member.cold.toFixed(1)} ms`);
} finally {
  await browser?.close();
  await site?.close();
  await backend.stop();
}
