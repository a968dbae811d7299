// Images in a project brief, end to end in Chromium against a fresh local backend: a pasted and a
// dropped picture go through the upload pipeline (stored object served with its bytes and type,
// one `files` row each with the brief's fields) and show after a reload; an oversized paste and a
// refused type show their messages and store nothing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir } from '../lib/interface.mjs';
import { startBackend } from '../lib/backend.mjs';
import { serveInterfaceFor } from '../lib/interface-build.mjs';
import { must, signInAt, workspaceWithMember } from '../lib/accounts.mjs';

let backend;
let site;
let browser;
let ws;
let projectId;

before(async () => {
  backend = await startBackend();
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
  ws = await workspaceWithMember(backend);
  [{ id: projectId }] = await must(
    ws.owner.client.from('projects').insert({ company_id: ws.companyId, name: 'Catálogo Sur' }).select('id'),
  );
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

const briefFiles = () =>
  must(
    ws.owner.client
      .from('files')
      .select('company_id, project_id, task_id, client_id, kind, r2_key, public_url, file_name, mime, size_bytes')
      .eq('project_id', projectId)
      .order('created_at'),
  );

/**
 * Hands the editor a file as the browser would: a paste event, or a drop at the editor's middle.
 * `make` runs in the page and answers {name, type, bytes} or draws on a canvas.
 */
async function give(page, how, file) {
  await page.evaluate(
    async ({ how, file }) => {
      let blob;
      if (file.draw) {
        const canvas = document.createElement('canvas');
        [canvas.width, canvas.height] = file.draw.size;
        const ctx = canvas.getContext('2d');
        const img = ctx.createImageData(canvas.width, canvas.height);
        for (let i = 0; i < img.data.length; i += 4) {
          const p = i / 4;
          const x = p % canvas.width;
          const noise = file.draw.noise ? Math.random() * 255 : 0;
          img.data[i] = (Math.floor(x / 12) + noise) % 256;
          img.data[i + 1] = Math.floor(p / canvas.width / 4) % 256;
          img.data[i + 2] = noise;
          img.data[i + 3] = 255;
        }
        ctx.putImageData(img, 0, 0);
        blob = await new Promise((ok) => canvas.toBlob(ok, file.type, 0.95));
      } else {
        blob = new Blob([new Uint8Array(file.bytes)]);
      }
      const data = new DataTransfer();
      data.items.add(new File([blob], file.name, { type: file.type }));
      const editor = document.querySelector('[data-testid="project-brief"] .ProseMirror');
      editor.focus();
      if (how === 'paste') {
        editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      } else {
        const box = editor.getBoundingClientRect();
        const at = { clientX: box.left + box.width / 2, clientY: box.top + Math.min(box.height / 2, 20) };
        editor.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true, ...at }));
      }
    },
    { how, file },
  );
}

describe('brief images', () => {
  test('pasted and dropped pictures are stored, recorded and shown after a reload', async () => {
    const page = await signInAt(browser, site, `/proyectos/${projectId}?tab=brief`, ws.owner.email, 'Catálogo Sur');
    const brief = page.getByTestId('project-brief');
    await brief.getByRole('button').first().click();
    await brief.locator('.ProseMirror').waitFor();

    await give(page, 'paste', { name: 'pegada.png', type: 'image/png', draw: { size: [400, 300], noise: true } });
    await brief.locator('.ProseMirror img').first().waitFor({ timeout: 20_000 });
    await give(page, 'drop', { name: 'soltada.jpg', type: 'image/jpeg', draw: { size: [3000, 1000] } });
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="project-brief"] .ProseMirror img').length === 2, null, {
      timeout: 20_000,
    });
    // Leaving the field saves the brief with both pictures.
    await page.getByRole('heading', { name: 'Catálogo Sur' }).click();
    const until = Date.now() + 10_000;
    let body = '';
    while (Date.now() < until && (body.match(/<img/g) ?? []).length < 2) {
      body = (await must(ws.owner.client.from('projects').select('brief').eq('id', projectId).single())).brief?.body ?? '';
      await new Promise((ok) => setTimeout(ok, 200));
    }

    const rows = await briefFiles();
    assert.equal(rows.length, 2);
    assert.deepEqual(
      rows.map((r) => r.file_name),
      ['pegada.png', 'soltada.jpg'],
    );
    for (const row of rows) {
      assert.equal(row.company_id, ws.companyId);
      assert.equal(row.project_id, projectId);
      assert.equal(row.task_id, null);
      assert.equal(row.client_id, null);
      assert.equal(row.kind, 'brief');
      assert.ok(row.r2_key.startsWith(`${ws.companyId}/projects/${projectId}/brief/`), row.r2_key);
      assert.ok(row.public_url.endsWith(`/${row.r2_key}`));
      assert.ok(body.includes(`src="${row.public_url}"`), 'the brief shows the stored address');
      // Stored as WebP when that was smaller; the row says what the object holds.
      assert.match(row.r2_key, row.mime === 'image/webp' ? /\.webp$/ : /\.(png|jpg)$/);
      const res = await fetch(row.public_url);
      assert.equal(res.status, 200);
      assert.equal(res.headers.get('content-type'), row.mime);
      assert.equal((await res.arrayBuffer()).byteLength, Number(row.size_bytes));
    }
    // The wide drop was brought down to the editor's longest side.
    const wide = await fetch(rows[1].public_url).then((r) => r.arrayBuffer());
    const size = await page.evaluate(async (bytes) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)]));
      return [bitmap.width, bitmap.height];
    }, [...new Uint8Array(wide)]);
    assert.deepEqual(size, [2048, 683]);

    // The page starts from its stored cache: wait until that holds the saved brief.
    await page.waitForFunction((key) => localStorage.getItem('vemra-rq-cache')?.includes(key), rows[1].r2_key);
    await page.reload();
    await brief.locator('img').nth(1).waitFor({ timeout: 20_000 });
    await page.waitForFunction(() =>
      [...document.querySelectorAll('[data-testid="project-brief"] img')].every((i) => i.complete && i.naturalWidth > 0),
    );
    await page.screenshot({ path: join(screenshotDir, 'brief-images.png'), fullPage: true });
    await page.close();
  });

  test('an oversized paste and a refused type show their messages and store nothing', async () => {
    const before = (await briefFiles()).length;
    const page = await signInAt(browser, site, `/proyectos/${projectId}?tab=brief`, ws.owner.email, 'Catálogo Sur');
    const brief = page.getByTestId('project-brief');
    await brief.getByRole('button').first().click();
    await brief.locator('.ProseMirror').waitFor();
    const images = await brief.locator('.ProseMirror img').count();

    await give(page, 'paste', { name: 'enorme.png', type: 'image/png', bytes: new Array(2 * 1024 * 1024 + 1).fill(0) });
    await brief.getByRole('alert').getByText('La imagen supera el límite de 2 MB.').waitFor();
    await give(page, 'drop', { name: 'mapa.bmp', type: 'image/bmp', bytes: [66, 77, 0, 0] });
    await brief.getByRole('alert').getByText('El tipo de archivo "image/bmp" no está permitido.').waitFor({ timeout: 10_000 });

    assert.equal(await brief.locator('.ProseMirror img').count(), images);
    assert.equal((await briefFiles()).length, before);
    await page.screenshot({ path: join(screenshotDir, 'brief-images-refused.png') });
    await page.close();
  });
});
