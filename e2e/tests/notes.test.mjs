// The notes screen against a fresh local backend, in Chromium: today's daily page opens on
// entry; a page built and restructured by keyboard and by dragging is the same after a reload; text typed fast
// and left at once is all stored; a page link opens (and creates) its page, which lists the
// referring block; a reminder set from a block shows as its chip and in the reminders view.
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

const today = () => new Intl.DateTimeFormat("es-ES", { day: "numeric", month: "long", year: "numeric" }).format(new Date());

before(async () => {
  if (noBackend) return;
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  seed = await workspaceWithMember(backend, "Estudio Norte");
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`), fullPage: true });

// The main outliner as "depth:text" lines.
const outline = (page) =>
  page.locator("main [data-testid=outliner]").first().evaluate((root) =>
    [...root.querySelectorAll("[data-block]")].map((row) => {
      const depth = Math.round(parseFloat(row.style.paddingLeft || "0") / 24);
      const field = row.querySelector("textarea");
      const text = field ? field.value : row.querySelector(".cursor-text")?.textContent ?? "";
      return `${depth}:${text.trim()}`;
    }),
  );

// Every block of the page is stored (nothing waits in the queue or a timer).
async function storedBlocks(pageTitle) {
  const db = seed.owner.client;
  const page = await must(db.from("note_pages").select("id").eq("company_id", seed.companyId).eq("title", pageTitle).single());
  return must(db.from("note_blocks").select("content, parent_id, sort").eq("page_id", page.id).order("sort"));
}

// Waits for the stored state (writes are sent in the background), for at most ten seconds.
async function waitFor(check) {
  for (let i = 0; i < 100 && !(await check()); i += 1) await new Promise((r) => setTimeout(r, 100));
}

async function openNotes() {
  const page = await signInAt(browser, site, "/notas", seed.owner.email, today());
  await page.locator("main [data-testid=outliner]").waitFor();
  return page;
}

describe("notes screen", { skip: noBackend }, () => {
  test("a page built and restructured by keyboard is the same after a reload", async () => {
    const page = await openNotes();
    assert.deepEqual(await outline(page), ["0:"], "an empty daily page gets one empty block");
    await page.locator("main [data-block] .cursor-text").first().click();
    const k = page.keyboard;
    await k.type("Uno");
    await k.press("Enter");
    await k.type("Dos");
    await k.press("Tab");
    await k.press("Enter");
    await k.type("Tres");
    await k.press("Enter");
    await k.press("Enter"); // an empty child outdents
    await k.type("Cuatro");
    await k.press("Enter");
    await k.type("Cinco");
    for (let i = 0; i < 5; i += 1) await k.press("ArrowLeft");
    await k.press("Backspace"); // merges into "Cuatro"
    await k.press("Alt+ArrowUp"); // above "Uno"
    const expected = ["0:CuatroCinco", "0:Uno", "1:Dos", "1:Tres"];
    assert.deepEqual(await outline(page), expected);

    await checkA11y(page, "notas");
    await shot(page, "notes-daily");

    await page.locator("nav[aria-label=Notas] input[type=search]").click(); // leave the block
    await waitFor(async () => (await storedBlocks(today())).map((b) => b.content).sort().join() === "CuatroCinco,Dos,Tres,Uno");
    await page.reload();
    await page.getByRole("heading", { name: today() }).waitFor();
    await page.locator("main [data-testid=outliner]").waitFor();
    assert.deepEqual(await outline(page), expected, "the same outline after a reload");

    // Dragged by its bullet onto the lower part of "Tres": it follows "Tres" under "Uno".
    const row = (text) => page.locator("main [data-block]").filter({ hasText: new RegExp(`^${text}$`) });
    const target = row("Tres");
    const box = await target.boundingBox();
    await row("CuatroCinco").getByTitle("Acercar a este bloque").dragTo(target, {
      targetPosition: { x: box.width / 2, y: box.height * 0.9 },
    });
    const moved = ["0:Uno", "1:Dos", "1:Tres", "1:CuatroCinco"];
    assert.deepEqual(await outline(page), moved);
    await waitFor(async () => (await storedBlocks(today())).filter((b) => b.parent_id).length === 3);
    await page.reload();
    await page.locator("main [data-testid=outliner]").waitFor();
    assert.deepEqual(await outline(page), moved, "the move is stored");
    await page.close();
  });

  test("text typed fast and left at once is stored in full", async () => {
    const page = await openNotes();
    await page.locator("main [data-block] .cursor-text").last().click();
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    const text = "escribo deprisa sin pausa alguna 0123456789";
    await page.keyboard.type(text, { delay: 0 });
    // Leave the screen at once: the pending text is written on the way out.
    await page.getByRole("button", { name: "Nueva página" }).click();
    await page.getByLabel("Título de la página").waitFor();
    await waitFor(async () => (await storedBlocks(today())).some((b) => b.content === text));
    const blocks = await storedBlocks(today());
    assert.ok(blocks.some((b) => b.content === text), `stored: ${JSON.stringify(blocks.map((b) => b.content))}`);
    await page.close();
  });

  test("a page link opens its page, which lists the referring block; a reminder shows in its view", async () => {
    const page = await openNotes();
    await page.locator("main [data-block] .cursor-text").last().click();
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Ver [[Proyecto Web]] #idea");
    await page.getByRole("button", { name: "Añadir recordatorio" }).last().click();
    await page.getByTestId("reminder-editor").getByRole("button", { name: "Guardar" }).click();
    await page.getByTitle("Ir al día del recordatorio").waitFor();

    await page.getByRole("button", { name: "Recordatorios" }).click();
    await page.getByRole("heading", { name: "Recordatorios", level: 1 }).waitFor();
    const row = page.getByTestId("reminder-row").filter({ hasText: "Ver Proyecto Web #idea" });
    await row.waitFor();
    await checkA11y(page, "notas-recordatorios");
    await shot(page, "notes-reminders");

    await page.getByRole("button", { name: "Diarios" }).click();
    await page.getByRole("button", { name: "Proyecto Web" }).first().click();
    const title = page.getByLabel("Título de la página");
    await title.waitFor();
    assert.equal(await title.inputValue(), "Proyecto Web");
    const refs = page.getByRole("region", { name: "Referencias enlazadas" });
    await refs.getByRole("button", { name: today() }).waitFor();
    await refs.getByText("#idea").waitFor();
    await shot(page, "notes-linked");
    await page.close();
  });
});
