// The command bar against a fresh local backend, in Chromium: Control-K opens it; a manager
// creates a task (date, time, "@" member) in their own inbox, a project for a client and a client
// with e-mail and phone; a task for a project whose board has no column writes nothing; search
// rows navigate; the side bar opens it anchored; a member is offered no project or client
// creation and the backend refuses such inserts.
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

const pad = (n) => String(n).padStart(2, "0");
const day = (offset) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

before(async () => {
  if (noBackend) return;
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  seed = await workspaceWithMember(backend, "Estudio Norte");
  const db = seed.owner.client;
  ids.acme = (await must(db.from("clients").insert({ company_id: seed.companyId, name: "Acme", contact_email: "hola@acme.test", created_by: seed.owner.userId }).select("id").single())).id;
  ids.web = (await must(db.from("projects").insert({ company_id: seed.companyId, name: "Web Acme", client_id: ids.acme }).select("id").single())).id;
  ids.bare = (await must(db.from("projects").insert({ company_id: seed.companyId, name: "Tablero Vacío" }).select("id").single())).id;
  const board = await must(db.from("boards").select("id").eq("project_id", ids.bare).eq("is_project_board", true).single());
  await must(db.from("board_columns").delete().eq("board_id", board.id).select("id"));
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`) });
const bar = (page) => page.getByTestId("command-bar");
const rowLabels = (page) => bar(page).getByTestId("row-label").allInnerTexts();

async function openBar(page) {
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press("Control+k");
  await bar(page).waitFor();
  return bar(page).getByRole("combobox");
}

async function run(page, text, expected) {
  const field = await openBar(page);
  await field.fill(text);
  await page.keyboard.press("Enter");
  const notice = page.getByTestId("command-notice").filter({ hasText: expected });
  await notice.waitFor();
  return notice;
}

describe("command bar", { skip: noBackend }, () => {
  test("a manager creates a task, a project and a client", async () => {
    const page = await signInAt(browser, site, "/proyectos", seed.owner.email, "Proyectos");
    const field = await openBar(page);
    assert.deepEqual(await rowLabels(page), ["Nueva tarea", "Nuevo proyecto", "Nuevo cliente"]);
    await checkA11y(page, "command bar");
    await shot(page, "commandbar-quick");
    await field.fill("tarea Llamar a Marca mañana 10am @Mario");
    assert.deepEqual(await rowLabels(page), ["Crear tarea: Llamar a Marca"]);
    assert.match(await bar(page).getByRole("option").innerText(), /1 asignado\(s\)/);
    await shot(page, "commandbar-create");
    await page.keyboard.press("Enter");
    const notice = page.getByTestId("command-notice");
    assert.match(await notice.innerText(), /Tarea creada: Llamar a Marca/);

    const task = await must(
      seed.owner.client.from("tasks").select("id, due_date, board_id, boards(kind, owner_id), task_assignees(user_id)").eq("title", "Llamar a Marca").single(),
    );
    assert.equal(task.due_date, `${day(1)}T10:00`);
    assert.deepEqual([task.boards.kind, task.boards.owner_id], ["inbox", seed.owner.userId]);
    assert.deepEqual(task.task_assignees.map((a) => a.user_id), [seed.member.userId]);
    await notice.getByRole("button", { name: "Ver" }).click();
    await page.waitForURL(/\/tareas$/);

    await run(page, "proyecto Lanzamiento para Acme", "Proyecto creado: Lanzamiento");
    const project = await must(seed.owner.client.from("projects").select("client_id, status, type").eq("name", "Lanzamiento").single());
    assert.deepEqual(project, { client_id: ids.acme, status: "activo", type: "otro" });

    await run(page, "cliente Nueva SA ventas@nueva.test +52 55 1234 5678", "Cliente creado: Nueva SA");
    const client = await must(seed.owner.client.from("clients").select("contact_email, contact_phone").eq("name", "Nueva SA").single());
    assert.deepEqual(client, { contact_email: "ventas@nueva.test", contact_phone: "+52 55 1234 5678" });
  });

  test("a task for a project whose board has no column fails and writes nothing", async () => {
    const page = await signInAt(browser, site, "/proyectos", seed.owner.email, "Proyectos");
    const notice = await run(page, "/tarea Revisar textos en Tablero Vacío", "El tablero");
    assert.equal(await notice.innerText(), "El tablero no tiene columnas todavía.");
    const rows = await must(seed.owner.client.from("tasks").select("id").eq("title", "Revisar textos"));
    assert.equal(rows.length, 0);
  });

  test("search rows navigate, and the side bar opens the bar anchored", async () => {
    const page = await signInAt(browser, site, "/proyectos", seed.owner.email, "Proyectos");
    const field = await openBar(page);
    await field.fill("acme");
    await bar(page).getByRole("option", { name: /Web Acme/ }).waitFor();
    assert.deepEqual(await bar(page).getByRole("group").evaluateAll((gs) => gs.map((g) => g.getAttribute("aria-label"))), ["Proyectos", "Clientes"]);
    await shot(page, "commandbar-search");
    await bar(page).getByRole("option", { name: /Web Acme/ }).click();
    await page.waitForURL(new RegExp(`/proyectos/${ids.web}$`));
    assert.equal(await bar(page).count(), 0);

    await page.getByRole("button", { name: /Buscar o crear/ }).click();
    await bar(page).waitFor();
    assert.equal(await bar(page).getAttribute("data-anchored"), "");
    const button = await page.getByRole("button", { name: /Buscar o crear/ }).boundingBox();
    const box = await bar(page).boundingBox();
    assert.ok(box.width >= 460 && box.y > button.y, `anchored at ${JSON.stringify(box)}`);
    await shot(page, "commandbar-anchored");
    await page.mouse.click(1300, 900);
    await bar(page).waitFor({ state: "detached" });
  });

  test("a member is offered tasks only, and the backend refuses their projects and clients", async () => {
    const page = await signInAt(browser, site, "/proyectos", seed.member.email, "Proyectos");
    const field = await openBar(page);
    await field.fill("/");
    assert.deepEqual(await rowLabels(page), ["Nueva tarea", "Ir a…"]);
    await field.fill("proyecto Nuevo");
    assert.equal(await bar(page).getByText(/Crear proyecto/).count(), 0);

    const db = seed.member.client;
    const project = await db.from("projects").insert({ company_id: seed.companyId, name: "Intruso" });
    assert.ok(project.error, "a member may not create projects");
    const client = await db.from("clients").insert({ company_id: seed.companyId, name: "Intruso", created_by: seed.member.userId });
    assert.ok(client.error, "a member may not create clients");
    const ownerInbox = await must(seed.owner.client.from("boards").select("id, board_columns(id)").eq("kind", "inbox").eq("owner_id", seed.owner.userId).single());
    const foreign = await db.from("tasks").insert({
      company_id: seed.companyId,
      board_id: ownerInbox.id,
      column_id: ownerInbox.board_columns[0].id,
      title: "En bandeja ajena",
      created_by: seed.member.userId,
    });
    assert.ok(foreign.error, "a member may not write into another member's inbox");
  });
});
