// The projects page against a fresh local backend, in Chromium: a manager creates, edits,
// filters, sorts and deletes projects; a member sees no manager action and the backend refuses
// their writes too; the figures and charts follow the seeded workspace.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { createClient } from "@supabase/supabase-js";
import ws from "ws";
import { checkA11y } from "../lib/a11y.mjs";
import { launchBrowser } from "../lib/browser.mjs";
import { repoRoot, screenshotDir } from "../lib/interface.mjs";
import { startBackend, verificationLink } from "../lib/backend.mjs";
import { serveInterfaceFor } from "../lib/interface-build.mjs";
import { must } from "../lib/accounts.mjs";

const noBackend =
  !existsSync(join(repoRoot, "scripts", "backend")) &&
  "the local backend is not in the repository yet";

let backend;
let site;
let browser;
let seed;

const PASSWORD = "clave-segura-1";
const api = () =>
  createClient(backend.url, backend.key, {
    auth: { persistSession: false, autoRefreshToken: false },
    // Node 20 has no WebSocket of its own.
    realtime: { transport: ws },
  });
const newEmail = (name) =>
  `${name}.${Date.now()}.${randomUUID().slice(0, 6)}@example.test`;

async function account(email, fullName) {
  const client = api();
  const { data, error } = await client.auth.signUp({
    email,
    password: PASSWORD,
    options: { data: { full_name: fullName } },
  });
  assert.ifError(error);
  if (!data.session) {
    const res = await fetch(
      verificationLink(await backend.waitForMessage(email)),
      { redirect: "manual" },
    );
    assert.ok(res.status < 400, `confirmation answered ${res.status}`);
  }
  const signedIn = await client.auth.signInWithPassword({
    email,
    password: PASSWORD,
  });
  assert.ifError(signedIn.error);
  return { client, email, userId: signedIn.data.user.id };
}

const localDay = (offsetDays = 0) => {
  const d = new Date();
  d.setDate(d.getDate() + offsetDays);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

/**
 * A workspace with an owner and a member, two clients and three projects:
 *   "Campaña verano" marketing, activo, $12,000, Acme, due in 20 days, four tasks of which one is done;
 *   "Identidad Sol" branding, en_progreso, $5,500, Café Sol, due in 5 days, two tasks, both done;
 *   "Archivo 2024" web, completado, no budget, no client, no date, no tasks on its board (its only
 *   task lies on the owner's inbox, a board without a project).
 */
async function seedWorkspace() {
  const owner = await account(newEmail("duena"), "Olga Dueña");
  const member = await account(newEmail("miembro"), "Mario Miembro");
  const companyId = randomUUID();
  await must(
    owner.client
      .from("companies")
      .insert({
        id: companyId,
        name: "Estudio Norte",
        created_by: owner.userId,
      }),
  );
  const invite = await owner.client.functions.invoke("invite-member", {
    body: { email: member.email, company_id: companyId, role_id: null },
  });
  assert.ifError(invite.error);
  assert.ok(!invite.data?.error, invite.data?.error);

  const [acme, sol] = await must(
    owner.client
      .from("clients")
      .insert([
        { company_id: companyId, name: "Acme" },
        { company_id: companyId, name: "Café Sol" },
      ])
      .select("id, name")
      .order("name"),
  );
  const projects = await must(
    owner.client
      .from("projects")
      .insert([
        {
          company_id: companyId,
          name: "Campaña verano",
          type: "marketing",
          status: "activo",
          client_id: acme.id,
          due_date: localDay(20),
        },
        {
          company_id: companyId,
          name: "Identidad Sol",
          type: "branding",
          status: "en_progreso",
          client_id: sol.id,
          due_date: localDay(5),
        },
        {
          company_id: companyId,
          name: "Archivo 2024",
          type: "web",
          status: "completado",
          client_id: null,
          due_date: null,
        },
      ])
      .select("id, name"),
  );
  const byName = Object.fromEntries(projects.map((p) => [p.name, p.id]));
  for (const [name, budget] of [["Campaña verano", 12000], ["Identidad Sol", 5500]]) {
    await must(
      owner.client.from("project_budgets").update({ budget }).eq("project_id", byName[name]).select("project_id"),
    );
  }
  const boards = await must(
    owner.client
      .from("boards")
      .select("id, project_id, kind, owner_id")
      .eq("company_id", companyId),
  );
  const columns = await must(
    owner.client
      .from("board_columns")
      .select("id, board_id, position")
      .eq("company_id", companyId)
      .order("position"),
  );
  const firstColumn = (boardId) =>
    columns.find((c) => c.board_id === boardId).id;
  const boardOf = (projectId) =>
    boards.find((b) => b.project_id === projectId).id;
  const inbox = boards.find(
    (b) => b.kind === "inbox" && b.owner_id === owner.userId,
  ).id;
  const task = (boardId, title, completed, projectId = null) => ({
    company_id: companyId,
    board_id: boardId,
    column_id: firstColumn(boardId),
    project_id: projectId,
    title,
    completed,
  });
  const campaign = boardOf(byName["Campaña verano"]);
  const identity = boardOf(byName["Identidad Sol"]);
  await must(
    owner.client
      .from("tasks")
      .insert([
        task(campaign, "Guion", true),
        task(campaign, "Rodaje", false),
        task(campaign, "Edición", false),
        task(campaign, "Entrega", false),
        task(identity, "Logo", true),
        task(identity, "Manual", true),
        task(inbox, "Revisar archivo", false, byName["Archivo 2024"]),
      ]),
  );
  return { owner, member, companyId, byName, clients: { acme, sol } };
}

before(async () => {
  if (noBackend) return;
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  seed = await seedWorkspace();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

// ---- the page ----

const shot = (page, name) =>
  page.screenshot({ path: join(screenshotDir, `${name}.png`), fullPage: true });
const cards = (page) => page.getByTestId("project-card");
const cardNames = (page) => cards(page).locator("h3").allInnerTexts();
const card = (page, name) =>
  cards(page).filter({ has: page.getByRole("heading", { name, exact: true }) });

async function openProjectsAs(email) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1400, height: 1800 });
  await page.goto(new URL("/proyectos", site.url).toString());
  await page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  await page.reload();
  await page.getByLabel("Correo electrónico").fill(email, { timeout: 15_000 });
  await page.getByLabel("Contraseña", { exact: true }).fill(PASSWORD);
  await page.getByRole("button", { name: "Entrar", exact: true }).click();
  await page
    .getByRole("heading", { name: "Proyectos", exact: true })
    .waitFor({ timeout: 20_000 });
  await cards(page).first().waitFor({ timeout: 15_000 });
  return page;
}

async function choose(page, menu, option) {
  await page.getByRole("button", { name: `${menu}:` }).click();
  await page.getByRole("menuitemradio", { name: option, exact: true }).click();
}

const kpi = (page, label) =>
  page
    .locator("div.rounded-2xl", { has: page.getByText(label, { exact: true }) })
    .locator("span.text-2xl");

describe("projects page", { skip: noBackend }, () => {
  test("figures and charts follow the seeded workspace; progress only for tasks on project boards", async () => {
    const page = await openProjectsAs(seed.owner.email);
    await page.getByText("3 proyectos", { exact: true }).waitFor();
    assert.equal(await kpi(page, "Total").innerText(), "3");
    assert.equal(await kpi(page, "Activos").innerText(), "2");
    assert.equal(await kpi(page, "Completados").innerText(), "1");
    assert.equal(await kpi(page, "Presupuesto").innerText(), "$17,500");

    const analytics = page.getByTestId("project-analytics");
    const legend = (
      await page.getByTestId("status-legend").locator("li").allInnerTexts()
    ).map((t) => t.replace(/\s+/g, " "));
    assert.deepEqual(legend, ["Activo 1", "En progreso 1", "Completado 1"]);
    assert.equal(
      await analytics.getByText("Aún no se completan tareas").count(),
      0,
      "three tasks were completed this week",
    );
    for (const tick of [
      "Marketing",
      "Branding",
      "Web",
      "Acme",
      "Café Sol",
      "$12k",
      "$6k",
    ]) {
      await analytics.locator("svg text", { hasText: tick }).first().waitFor();
    }
    assert.equal(
      await analytics.locator("svg text", { hasText: "Sin cliente" }).count(),
      0,
      "a project without budget adds no bar",
    );

    const campaign = card(page, "Campaña verano");
    assert.equal(
      await campaign
        .getByTestId("project-progress")
        .innerText()
        .then((t) => t.replace(/\s+/g, " ")),
      "Avance 25% 1 de 4 tareas",
    );
    assert.match(
      await card(page, "Identidad Sol")
        .getByTestId("project-progress")
        .innerText(),
      /100%[\s\S]*2 de 2 tareas/,
    );
    assert.equal(
      await card(page, "Archivo 2024").getByTestId("project-progress").count(),
      0,
    );
    assert.match(await campaign.innerText(), /Acme/);
    assert.match(await campaign.innerText(), /12,000/);
    assert.match(await card(page, "Archivo 2024").innerText(), /Sin fecha/);
    await checkA11y(page, "projects-cards");
    await shot(page, "projects-cards");

    await page.getByRole("button", { name: "Tabla" }).click();
    const archive = page
      .getByTestId("project-row")
      .filter({ hasText: "Archivo 2024" });
    assert.deepEqual(
      (await archive.locator("td").allInnerTexts())
        .slice(1, 6)
        .map((t) => t.replace(/\s+/g, " ").trim()),
      ["—", "Completado 0%", "—", "Sin fecha", "—"],
    );
    assert.equal(
      await page.evaluate(() => localStorage.getItem("vemra-view-projects")),
      "table",
    );
    await checkA11y(page, "projects-table");
    await shot(page, "projects-table");
    await page.close();
  });

  test("a manager creates, edits, filters, sorts and deletes projects", async () => {
    const page = await openProjectsAs(seed.owner.email);
    const { client } = seed.owner;

    // Create, with every field of the form.
    await page.getByRole("button", { name: "Nuevo proyecto" }).first().click();
    const dialog = page.getByRole("dialog", { name: "Nuevo proyecto" });
    await dialog.getByLabel("Nombre *").fill("  Rodaje anual  ");
    await dialog.getByLabel("Descripción").fill("Piezas para <b>redes</b>");
    await dialog.getByRole("button", { name: "Video", exact: true }).click();
    await dialog
      .getByRole("button", { name: "En progreso", exact: true })
      .click();
    await dialog.getByLabel("Cliente").selectOption({ label: "Café Sol" });
    await dialog.getByLabel("Presupuesto").fill("2500");
    // Escape closes the innermost layer only, and the focus goes back to what opened it.
    const due = dialog.getByRole("button", { name: "Fecha entrega" });
    await due.click();
    const calendar = page.getByRole("dialog", { name: "Calendario" });
    await calendar.waitFor();
    await page.keyboard.press("Escape");
    await calendar.waitFor({ state: "detached" });
    assert.ok(await dialog.isVisible());
    assert.ok(await due.evaluate((el) => el === document.activeElement));
    await due.click();
    await page.getByRole("button", { name: "Hoy", exact: true }).click();
    await checkA11y(page, "projects-form-new");
    await shot(page, "projects-form-new");
    await dialog.getByRole("button", { name: "Crear proyecto" }).click();
    await dialog.waitFor({ state: "detached" });
    await card(page, "Rodaje anual").waitFor();
    const created = await must(
      client
        .from("projects")
        .select("*, ...project_budgets(budget)")
        .eq("company_id", seed.companyId)
        .eq("name", "Rodaje anual")
        .single(),
    );
    assert.deepEqual(
      [
        created.description,
        created.type,
        created.status,
        created.client_id,
        Number(created.budget),
        created.start_date,
        created.due_date,
      ],
      [
        "Piezas para <b>redes</b>",
        "video",
        "en_progreso",
        seed.clients.sol.id,
        2500,
        null,
        localDay(),
      ],
    );
    // The card shows the description as plain text.
    assert.match(
      await card(page, "Rodaje anual").innerText(),
      /Piezas para redes/,
    );

    // Edit: every field comes back; the change is stored.
    await card(page, "Rodaje anual")
      .getByRole("button", { name: "Editar proyecto" })
      .click();
    const edit = page.getByRole("dialog", { name: "Editar proyecto" });
    assert.equal(await edit.getByLabel("Presupuesto").inputValue(), "2500");
    assert.equal(
      await edit.getByLabel("Cliente").inputValue(),
      seed.clients.sol.id,
    );
    await edit.getByLabel("Nombre *").fill("Rodaje anual 2026");
    await edit.getByRole("button", { name: "Pausado", exact: true }).click();
    await checkA11y(page, "projects-form-edit");
    await shot(page, "projects-form-edit");
    await edit.getByRole("button", { name: "Guardar cambios" }).click();
    await edit.waitFor({ state: "detached" });
    await card(page, "Rodaje anual 2026").waitFor();
    const edited = await must(
      client
        .from("projects")
        .select("name, status, ...project_budgets(budget)")
        .eq("id", created.id)
        .single(),
    );
    assert.deepEqual(
      [edited.name, edited.status, Number(edited.budget)],
      ["Rodaje anual 2026", "pausado", 2500],
    );

    // A save that the backend cannot apply (the project was deleted meanwhile) keeps the dialog.
    const doomed = await must(
      client
        .from("projects")
        .insert({ company_id: seed.companyId, name: "Efímero" })
        .select("id")
        .single(),
    );
    // Without its cached record the page reads the workspace afresh. A throttled save of the
    // cache may still be pending, so the record goes as the next document starts, before the app.
    await page.addInitScript(() => {
      if (sessionStorage.getItem("drop-cache-once") !== "1") return;
      sessionStorage.removeItem("drop-cache-once");
      localStorage.removeItem("vemra-rq-cache");
    });
    await page.evaluate(() => sessionStorage.setItem("drop-cache-once", "1"));
    await page.reload();
    await card(page, "Efímero")
      .getByRole("button", { name: "Editar proyecto" })
      .click({ timeout: 15_000 });
    const failing = page.getByRole("dialog", { name: "Editar proyecto" });
    await failing.getByLabel("Nombre *").fill("Efímero cambiado");
    await must(
      client.from("projects").delete().eq("id", doomed.id).select("id"),
    );
    await failing.getByRole("button", { name: "Guardar cambios" }).click();
    await failing
      .getByRole("alert")
      .getByText("No se pudo guardar el proyecto.")
      .waitFor();
    assert.equal(
      await failing.getByLabel("Nombre *").inputValue(),
      "Efímero cambiado",
    );
    await checkA11y(page, "projects-form-failed");
    await shot(page, "projects-form-failed");
    await failing.getByRole("button", { name: "Cancelar" }).click();
    // The failure also brought the list up to date.
    await card(page, "Efímero").waitFor({ state: "detached" });

    // A filter menu by keyboard: named by its button, Escape closes it and gives the focus back.
    const typeMenu = page.getByRole("button", { name: "Tipo: Todos" });
    await typeMenu.focus();
    await page.keyboard.press("Enter");
    await page.getByRole("menu", { name: "Tipo" }).waitFor();
    await checkA11y(page, "projects filter menu");
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });
    assert.ok(await typeMenu.evaluate((el) => el === document.activeElement));

    // Filters, "Sin resultados" and both ways of clearing.
    await choose(page, "Tipo", "Branding");
    assert.deepEqual(await cardNames(page), ["Identidad Sol"]);
    await choose(page, "Estado", "Pausado");
    await page
      .getByText("Ningún proyecto coincide con estos filtros.")
      .waitFor();
    await page.getByRole("button", { name: "Limpiar filtros" }).click();
    assert.equal((await cardNames(page)).length, 4);

    // Sorts: undated projects after dated ones; the "Limpiar" button resets the sort too.
    await choose(page, "Ordenar", "Entrega más próxima");
    assert.deepEqual(await cardNames(page), [
      "Rodaje anual 2026",
      "Identidad Sol",
      "Campaña verano",
      "Archivo 2024",
    ]);
    await choose(page, "Ordenar", "Mayor presupuesto");
    assert.deepEqual((await cardNames(page)).slice(0, 3), [
      "Campaña verano",
      "Identidad Sol",
      "Rodaje anual 2026",
    ]);
    await choose(page, "Ordenar", "Nombre (Z-A)");
    assert.deepEqual(await cardNames(page), [
      "Rodaje anual 2026",
      "Identidad Sol",
      "Campaña verano",
      "Archivo 2024",
    ]);
    await page.getByRole("button", { name: "Limpiar", exact: true }).click();
    assert.equal(
      await page.getByRole("button", { name: "Limpiar", exact: true }).count(),
      0,
    );

    // "Últimos abiertos": a project opened on its page comes first the next time.
    await page.evaluate(
      (id) =>
        localStorage.setItem(
          "vemra-last-opened-projects",
          JSON.stringify({ [id]: Date.now() }),
        ),
      seed.byName["Archivo 2024"],
    );
    await page.reload();
    await cards(page).first().waitFor({ timeout: 15_000 });
    assert.equal((await cardNames(page))[0], "Archivo 2024");

    // Delete asks first; cancelling changes nothing.
    await card(page, "Rodaje anual 2026")
      .getByRole("button", { name: "Eliminar proyecto" })
      .click();
    const question = page.getByRole("alertdialog");
    assert.equal(
      await question.getByRole("heading").innerText(),
      '¿Eliminar "Rodaje anual 2026"?',
    );
    await checkA11y(page, "projects-delete");
    await shot(page, "projects-delete");
    await question.getByRole("button", { name: "Cancelar" }).click();
    assert.equal(await card(page, "Rodaje anual 2026").count(), 1);
    await card(page, "Rodaje anual 2026")
      .getByRole("button", { name: "Eliminar proyecto" })
      .click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Eliminar" })
      .click();
    await card(page, "Rodaje anual 2026").waitFor({ state: "detached" });
    // The list may drop the card before the backend's answer is in; give the delete a moment.
    let left = 1;
    for (let i = 0; i < 50 && left > 0; i += 1) {
      left = (await must(client.from("projects").select("id").eq("id", created.id))).length;
      if (left > 0) await new Promise((ok) => setTimeout(ok, 200));
    }
    assert.equal(left, 0, "the deleted project is gone from the backend");
    await page.close();
  });

  test("a member sees no manager action nor budgets, and the backend refuses their writes", async () => {
    const page = await openProjectsAs(seed.member.email);
    assert.equal(
      await page.getByRole("button", { name: "Nuevo proyecto" }).count(),
      0,
    );
    assert.equal(
      await page.getByRole("button", { name: "Editar proyecto" }).count(),
      0,
    );
    assert.equal(
      await page.getByRole("button", { name: "Eliminar proyecto" }).count(),
      0,
    );
    assert.equal(
      await page.getByText("Presupuesto", { exact: true }).count(),
      0,
    );
    assert.equal(await page.getByText("Presupuesto por cliente").count(), 0);
    assert.doesNotMatch(
      await card(page, "Campaña verano").innerText(),
      /12,000/,
    );
    await checkA11y(page, "projects-member");
    await shot(page, "projects-member");
    await page.close();

    const { client } = seed.member;
    const projectId = seed.byName["Campaña verano"];
    const insert = await client
      .from("projects")
      .insert({ company_id: seed.companyId, name: "Intruso" });
    assert.ok(insert.error, "a member cannot create a project");
    const update = await client
      .from("projects")
      .update({ name: "Cambiado" })
      .eq("id", projectId)
      .select("id");
    assert.deepEqual(
      [update.error, update.data],
      [null, []],
      "a member changes no project",
    );
    const budget = await client
      .from("project_budgets")
      .update({ budget: 1 })
      .eq("project_id", projectId)
      .select("project_id");
    assert.deepEqual([budget.error, budget.data], [null, []], "nor its budget");
    const read = await must(
      client.from("projects").select("*, ...project_budgets(budget)").eq("id", projectId).single(),
    );
    assert.equal(read.budget, null, "which they do not read either");
    const remove = await client
      .from("projects")
      .delete()
      .eq("id", projectId)
      .select("id");
    assert.deepEqual(
      [remove.error, remove.data],
      [null, []],
      "a member deletes no project",
    );
    const phases = await client.rpc("save_project_phases", {
      project_id: projectId,
      phases: [{ title: "Kickoff", icon: "kickoff", color: "#2563eb" }],
      loaded: [],
    });
    assert.ok(phases.error, "a member cannot save phases");
    const phase = await client
      .from("project_phases")
      .insert({
        company_id: seed.companyId,
        project_id: projectId,
        title: "X",
        icon: "qa",
        color: "#16a34a",
      });
    assert.ok(phase.error, "a member cannot add a phase");
    const stored = await must(
      seed.owner.client
        .from("projects")
        .select("name, ...project_budgets(budget)")
        .eq("id", projectId)
        .single(),
    );
    assert.deepEqual(
      [stored.name, Number(stored.budget)],
      ["Campaña verano", 12000],
    );
  });
});
