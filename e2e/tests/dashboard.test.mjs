// The home dashboard against a fresh local backend, in Chromium: figures, agenda and panels follow
// the stored rows, a completion persists across a reload, the buttons open the command bar with
// their texts, and a member without budget rights sees three figures. The pages' clock stands at
// the start of the current hour in a zone away from UTC, and the rows are dated around it, so a
// run that crosses midnight or an hour of the greeting reads the same.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { checkA11y } from "../lib/a11y.mjs";
import { launchBrowser } from "../lib/browser.mjs";
import { repoRoot, screenshotDir } from "../lib/interface.mjs";
import { startBackend } from "../lib/backend.mjs";
import { serveInterfaceFor } from "../lib/interface-build.mjs";
import { must, signInAt, workspaceWithMember } from "../lib/accounts.mjs";

const noBackend =
  !existsSync(join(repoRoot, "scripts", "backend")) &&
  "the local backend is not in the repository yet";

let backend;
let site;
let browser;
let seed;
const ids = {};

process.env.TZ = "America/Mexico_City";
const NOW = new Date(Math.floor(Date.now() / 3_600_000) * 3_600_000);
const fixedClock = (page) => page.clock.setFixedTime(NOW);
const signIn = (email, heading) => signInAt(browser, site, "/", email, heading, fixedClock);

const pad = (n) => String(n).padStart(2, "0");
const day = (offset) => {
  const d = new Date(NOW);
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const greeting = () => {
  const h = NOW.getHours();
  const base = h < 6 ? "Buenas noches" : h < 13 ? "Buenos días" : h < 20 ? "Buenas tardes" : "Buenas noches";
  return `${base}, Olga`;
};

before(async () => {
  if (noBackend) return;
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser({ timezoneId: process.env.TZ });
  await mkdir(screenshotDir, { recursive: true });
  seed = await workspaceWithMember(backend, "Estudio Norte");
  const db = seed.owner.client;
  const [acme, fresh] = await must(
    db
      .from("clients")
      .insert([
        { company_id: seed.companyId, name: "Acme", contact_email: "hola@acme.test", renewal_date: day(5), created_by: seed.owner.userId },
        { company_id: seed.companyId, name: "Nuevo Estudio", created_by: seed.owner.userId },
      ])
      .select("id, name"),
  );
  ids.acme = acme.id;
  ids.fresh = fresh.id;
  const project = await must(
    db.from("projects").insert({ company_id: seed.companyId, name: "Web Acme", client_id: acme.id }).select("id").single(),
  );
  ids.project = project.id;
  await must(db.from("project_budgets").update({ budget: 12000 }).eq("project_id", project.id).select("project_id"));
  const inbox = await must(
    db.from("boards").select("id, board_columns(id, position)").eq("kind", "inbox").eq("owner_id", seed.owner.userId).single(),
  );
  const column = inbox.board_columns.sort((a, b) => a.position - b.position)[0].id;
  const task = (title, over) => ({
    company_id: seed.companyId,
    board_id: inbox.id,
    column_id: column,
    title,
    created_by: seed.owner.userId,
    completed: false,
    completed_at: null,
    project_id: null,
    client_id: null,
    ...over,
  });
  const rows = await must(
    db
      .from("tasks")
      .insert([
        task("Entregar logo", { due_date: day(-2), project_id: project.id, client_id: acme.id }),
        task("Llamar a Acme", { due_date: `${day(0)}T16:30` }),
        task("Preparar propuesta", { due_date: day(1) }),
        task("Cerrar factura", { due_date: day(-1), completed: true, completed_at: new Date(NOW.getTime() - 2 * 86400000).toISOString() }),
      ])
      .select("id, title"),
  );
  for (const r of rows) ids[r.title] = r.id;
  await must(
    db.from("task_assignees").insert({ company_id: seed.companyId, task_id: ids["Llamar a Acme"], user_id: seed.member.userId }),
  );
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`), fullPage: true });
const card = (page, label) => page.getByText(label, { exact: true }).locator("..");
const barField = (page) => page.getByTestId("command-bar").getByRole("combobox");

describe("home dashboard", { skip: noBackend }, () => {
  test("a manager sees the figures, agenda and panels of the stored rows", async () => {
    const page = await signIn(seed.owner.email, greeting());
    await page.getByTestId("dashboard-task").first().waitFor();
    assert.match(await page.getByText(/^Esto es lo que pasa en Estudio Norte, /).innerText(), /\.$/);

    assert.match(await card(page, "Completadas (7d)").innerText(), /Completadas \(7d\)\s+1/);
    assert.match(await card(page, "Tasa completitud").innerText(), /25%/);
    assert.match(await card(page, "Entregas a tiempo").innerText(), /100%/);
    assert.match(await card(page, "Presup. en riesgo").innerText(), /\$12k/);

    assert.equal(await page.getByTestId("attention-Atrasadas").innerText(), "1");
    assert.equal(await page.getByTestId("attention-Sin asignar").innerText(), "2");
    assert.equal(await page.getByTestId("attention-Pendientes").innerText(), "3");
    assert.equal(await page.getByTestId("attention-Próximos 7 días").innerText(), "2");

    const overdue = page.getByTestId("overdue-block");
    assert.match(await overdue.innerText(), /Atrasadas · 1[\s\S]*Entregar logo/);
    const today = page.getByTestId("dashboard-task").filter({ hasText: "Llamar a Acme" });
    assert.match(await today.getByTestId("task-date").innerText(), /, 16:30$/);

    const renewal = page.getByTestId("renewal");
    assert.match(await renewal.innerText(), /Acme\s+Renovación · en 5 d/);
    assert.match(await page.getByTestId("new-client").innerText(), /Nuevo Estudio/);
    assert.equal(await page.getByTestId("project-total").innerText(), "1");

    await checkA11y(page, "dashboard");
    await shot(page, "dashboard-light");
    await page.emulateMedia({ colorScheme: "dark" });
    await shot(page, "dashboard-dark");
    await page.emulateMedia({ colorScheme: "light" });

    // The buttons open the command bar with their texts.
    await renewal.getByRole("button", { name: "Crear recordatorio" }).click();
    const reminderDay = new Date(`${day(5)}T00:00`);
    const months = ["enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"];
    assert.equal(
      await barField(page).inputValue(),
      `/tarea Llamar a Acme sobre renovación #Acme el ${reminderDay.getDate()} de ${months[reminderDay.getMonth()]}`,
    );
    await page.keyboard.press("Escape");
    await page.getByTestId("new-client").getByRole("button", { name: "Proyecto" }).click();
    assert.equal(await barField(page).inputValue(), "/proyecto  para Nuevo Estudio");
    await page.keyboard.press("Escape");
  });

  test("a completion persists, and another day hides the overdue block", async () => {
    const page = await signIn(seed.owner.email, greeting());
    const row = page.getByTestId("dashboard-task").filter({ hasText: "Llamar a Acme" });
    await row.getByRole("button", { name: "Completar" }).click();
    // Done, it leaves the day's pending list, and stays done after a reload.
    await row.waitFor({ state: "detached" });
    let stored;
    for (let i = 0; i < 50 && !stored?.completed; i++) {
      await new Promise((ok) => setTimeout(ok, 100));
      stored = await must(seed.owner.client.from("tasks").select("completed").eq("id", ids["Llamar a Acme"]).single());
    }
    assert.equal(stored.completed, true);
    // What the page shows after a reload comes from the backend: the cached record goes as the
    // next document starts (a throttled save of it may still be pending).
    await page.addInitScript(() => {
      if (sessionStorage.getItem("drop-cache-once") !== "1") return;
      sessionStorage.removeItem("drop-cache-once");
      localStorage.removeItem("vemra-rq-cache");
    });
    await page.evaluate(() => sessionStorage.setItem("drop-cache-once", "1"));
    await page.reload();
    await page.getByTestId("dashboard-task").filter({ hasText: "Entregar logo" }).waitFor();
    await page.getByTestId("dashboard-task").filter({ hasText: "Llamar a Acme" }).waitFor({ state: "detached" });
    assert.match(await page.getByText("Completadas (7d)").locator("..").innerText(), /Completadas \(7d\)\s+2/);

    // Opening a row shows the task in its editor; the toggle did not.
    await page.getByTestId("dashboard-task").filter({ hasText: "Entregar logo" }).click();
    const title = page.getByRole("dialog").getByLabel("Título de la tarea");
    await title.waitFor();
    assert.equal(await title.inputValue(), "Entregar logo");
    await page.getByRole("dialog").getByRole("button", { name: "Cancelar" }).click();
    await title.waitFor({ state: "detached" });

    await page.locator(`[data-day="${day(1)}"]`).click();
    assert.equal(await page.getByTestId("overdue-block").count(), 0);
    assert.match(await page.getByTestId("dashboard-task").first().innerText(), /Preparar propuesta/);
    await page.getByRole("button", { name: "Semana siguiente" }).click();
    await page.getByRole("button", { name: "Semana anterior" }).click();
    assert.equal(await page.locator(`[data-day="${day(1)}"]`).getAttribute("aria-pressed"), "true");

    // A day a week ahead has nothing: the empty state offers to create a task.
    await page.getByRole("button", { name: "Semana siguiente" }).click();
    await page.locator(`[data-day="${day(7)}"]`).click();
    await page.getByText("Día despejado").waitFor();
    await shot(page, "dashboard-empty-day");
    await page.getByRole("button", { name: "Crear tarea" }).click();
    assert.equal(await barField(page).inputValue(), "/tarea ");
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Hoy", exact: true }).click();
    await page.getByTestId("overdue-block").waitFor();
  });

  test("a member without budget rights sees three figures", async () => {
    const page = await signIn(seed.member.email, greeting().replace(", Olga", ", Mario"));
    await page.getByText("Completadas (7d)").waitFor();
    assert.equal(await page.getByText("Presup. en riesgo").count(), 0);
    assert.equal(await page.getByText("Tasa completitud").count(), 1);
  });
});
