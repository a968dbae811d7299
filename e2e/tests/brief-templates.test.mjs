// Brief templates from the projects page against a fresh local backend, in Chromium: a manager
// writes a template in the real editor (toolbar, slash menu, bubble menu), sees its card with
// the question chips, edits and deletes it; a member sees the cards but can change nothing, and
// the backend refuses a member's writes too.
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

const NINE = Array.from(
  { length: 9 },
  (_, i) => `<h2>Pregunta ${i + 1}</h2><p>Comentario</p>`,
).join("");

before(async () => {
  if (noBackend) return;
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  seed = await workspaceWithMember(backend);
  await must(
    seed.owner.client.from("brief_templates").insert({
      company_id: seed.companyId,
      name: "Campaña de verano",
      content: { body: `<h1>Brief</h1>${NINE}` },
    }),
  );
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const shot = (page, name) =>
  page.screenshot({ path: join(screenshotDir, `${name}.png`) });
const cardOf = (scope, name) =>
  scope
    .getByTestId("template-card")
    .filter({ has: scope.page().getByRole("heading", { name, exact: true }) });
const chips = (card) => card.getByTestId("question-chip").allInnerTexts();

async function openTemplates(email) {
  const page = await signInAt(browser, site, "/proyectos", email, "Proyectos");
  await page.getByRole("button", { name: "Plantillas", exact: true }).click();
  const list = page.getByRole("dialog", { name: "Plantillas de brief" });
  await cardOf(list, "Campaña de verano").waitFor();
  return { page, list };
}

const stored = (name) =>
  must(
    seed.owner.client
      .from("brief_templates")
      .select("id, name, content")
      .eq("company_id", seed.companyId)
      .eq("name", name)
      .maybeSingle(),
  );

describe("brief templates", { skip: noBackend }, () => {
  test("a manager writes, edits and deletes a template", async () => {
    const { page, list } = await openTemplates(seed.owner.email);
    const campaign = cardOf(list, "Campaña de verano");
    assert.equal(
      await campaign.getByText("9 preguntas", { exact: true }).count(),
      1,
      "a level-1 heading is no question",
    );
    assert.deepEqual(
      await chips(campaign),
      Array.from({ length: 8 }, (_, i) => `Pregunta ${i + 1}`),
    );
    await campaign.getByText("+1 más", { exact: true }).waitFor();
    await checkA11y(page, "templates-list");
    await shot(page, "templates-list");

    // A new template, written in the editor.
    await list.getByRole("button", { name: "Nueva plantilla" }).click();
    const editor = page.getByRole("dialog", { name: "Nueva plantilla" });
    await editor.getByRole("button", { name: "Crear plantilla" }).click();
    await editor
      .getByText("Pon un nombre a la plantilla.", { exact: true })
      .waitFor();
    await editor
      .getByLabel("Nombre de la plantilla *")
      .fill("  Brief de branding ");

    const text = editor.locator('[contenteditable="true"]');
    await text.click();
    // The toolbar makes the first question.
    await editor.getByRole("button", { name: "Título 2", exact: true }).click();
    await page.keyboard.type("¿Quién eres?");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Cuéntanos sobre la empresa.");
    await page.keyboard.press("Enter");
    // The slash menu makes the next ones.
    await page.keyboard.type("/tít");
    const menu = page.getByRole("listbox", { name: "Comandos" });
    assert.deepEqual(await menu.getByRole("option").allInnerTexts(), [
      "Título 1",
      "Título 2",
      "Título 3",
    ]);
    await checkA11y(page, "templates-slash-menu");
    await shot(page, "templates-slash-menu");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await menu.waitFor({ state: "detached" });
    await page.keyboard.type("Objetivos del proyecto");
    await page.keyboard.press("Enter");
    // Escape closes the menu and leaves the dialog open.
    await page.keyboard.type("/");
    await menu.waitFor();
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    assert.equal(await editor.isVisible(), true);
    await page.keyboard.press("Backspace");
    await page.keyboard.type("/título");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Público");
    await page.keyboard.press("Enter");
    // A word made bold from the bubble menu over the selection.
    await page.keyboard.type("Sugerencia importante");
    await page.keyboard.down("Shift");
    for (let i = 0; i < "importante".length; i++)
      await page.keyboard.press("ArrowLeft");
    await page.keyboard.up("Shift");
    const bubble = page.getByRole("toolbar", { name: "Selección" });
    await bubble.waitFor();
    await checkA11y(page, "templates-bubble-menu");
    await shot(page, "templates-bubble-menu");
    await bubble.getByRole("button", { name: "Negrita ⌘B" }).click();
    await page.keyboard.press("End");
    await checkA11y(page, "templates-editor");
    await shot(page, "templates-editor");

    await editor.getByRole("button", { name: "Crear plantilla" }).click();
    const created = cardOf(list, "Brief de branding");
    await created.waitFor();
    assert.deepEqual(await chips(created), [
      "¿Quién eres?",
      "Objetivos del proyecto",
      "Público",
    ]);
    await created.getByText("3 preguntas", { exact: true }).waitFor();
    await created.scrollIntoViewIfNeeded();
    await checkA11y(page, "templates-card-chips");
    await shot(page, "templates-card-chips");
    const row = await stored("Brief de branding");
    assert.equal(
      row.content.body,
      "<h2>¿Quién eres?</h2><p>Cuéntanos sobre la empresa.</p><h2>Objetivos del proyecto</h2>" +
        // The empty paragraph that always follows a heading at the end stays behind.
        "<h3>Público</h3><p>Sugerencia <strong>importante</strong></p><p></p>",
    );

    // Edit: the name and the text come back; the change is stored.
    await created.click();
    const edit = page.getByRole("dialog", { name: "Editar plantilla" });
    assert.equal(
      await edit.getByLabel("Nombre de la plantilla *").inputValue(),
      "Brief de branding",
    );
    await edit.locator("h3", { hasText: "Público" }).waitFor();
    await edit.getByLabel("Nombre de la plantilla *").fill("Brief de marca");

    // A typed address becomes a link; the bubble menu turns it into a card and the card's bar
    // back into a link whose text is the address.
    const address = "https://referencia.invalid/moodboard";
    await edit.locator("h3", { hasText: "Público" }).click();
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type(`Ver ${address} `);
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.down("Shift");
    for (let i = 0; i < address.length; i++)
      await page.keyboard.press("ArrowLeft");
    await page.keyboard.up("Shift");
    const linkBar = page.getByRole("toolbar", { name: "Enlace" });
    await linkBar.getByText("Mostrar:", { exact: true }).waitFor();
    await linkBar.getByRole("button", { name: "Tarjeta" }).click();
    const block = edit.getByTestId("link-block");
    // No preview can be read for this address: the card shows the host and the address.
    await block.getByText("referencia.invalid", { exact: true }).waitFor();
    await block
      .getByText(address, { exact: true })
      .waitFor({ timeout: 20_000 });
    await block.hover();
    await checkA11y(page, "templates-link-card");
    await shot(page, "templates-link-card");
    await block.getByRole("button", { name: "Volver a link normal" }).click();
    await block.waitFor({ state: "detached" });
    // The link command (Mod+K) with a bare host name and no selection, outside a link, inserts
    // a link to it.
    await page.keyboard.press("End");
    await page.keyboard.type(" y ");
    page.once("dialog", (dialog) => {
      assert.equal(dialog.message(), "URL del enlace:");
      void dialog.accept("ejemplo.com");
    });
    await page.keyboard.press("Control+k");
    await edit.locator('a[href="https://ejemplo.com"]').waitFor();

    await edit.getByRole("button", { name: "Guardar cambios" }).click();
    await cardOf(list, "Brief de marca").waitFor();
    const edited = await stored("Brief de marca");
    assert.equal(edited.id, row.id);
    for (const link of [
      '<a target="_blank" rel="noreferrer" href="https://referencia.invalid/moodboard">https://referencia.invalid/moodboard</a>',
      '<a target="_blank" rel="noreferrer" href="https://ejemplo.com">https://ejemplo.com</a> ',
    ]) {
      assert.ok(
        edited.content.body.includes(link),
        `${link} in ${edited.content.body}`,
      );
    }

    // Delete, after the question.
    await cardOf(list, "Brief de marca")
      .getByRole("button", { name: "Eliminar plantilla" })
      .click();
    const question = page.getByRole("alertdialog", {
      name: '¿Eliminar la plantilla "Brief de marca"?',
    });
    await question
      .getByRole("button", { name: "Eliminar", exact: true })
      .click();
    await cardOf(list, "Brief de marca").waitFor({ state: "detached" });
    assert.equal(await stored("Brief de marca"), null);
    await page.close();
  });

  test("a member sees the cards but cannot change them, and the backend refuses them too", async () => {
    const { page, list } = await openTemplates(seed.member.email);
    const campaign = cardOf(list, "Campaña de verano");
    for (const name of [
      "Nueva plantilla",
      "Editar plantilla",
      "Eliminar plantilla",
    ]) {
      assert.equal(await list.getByRole("button", { name }).count(), 0, name);
    }
    await campaign.click();
    assert.equal(
      await page.getByRole("dialog", { name: "Editar plantilla" }).count(),
      0,
    );
    await checkA11y(page, "templates-member");
    await shot(page, "templates-member");
    await page.close();

    const { client } = seed.member;
    const { id } = await stored("Campaña de verano");
    const insert = await client.from("brief_templates").insert({
      company_id: seed.companyId,
      name: "Intrusa",
      content: { body: "<h2>x</h2>" },
    });
    assert.ok(insert.error, "a member cannot create a template");
    const update = await must(
      client
        .from("brief_templates")
        .update({ name: "Cambiada" })
        .eq("id", id)
        .select("id"),
    );
    assert.deepEqual(update, [], "a member changes no template");
    const removed = await must(
      client.from("brief_templates").delete().eq("id", id).select("id"),
    );
    assert.deepEqual(removed, [], "a member deletes no template");
    assert.equal((await stored("Campaña de verano"))?.id, id);
  });
});
