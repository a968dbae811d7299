import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { checkA11y } from '../lib/a11y.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir, serveInterface } from '../lib/interface.mjs';

let site;
let browser;
before(async () => {
  site = await serveInterface();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

test('entry page and its global error overlays', async () => {
  const page = await browser.context.newPage();
  await page.goto(site.url);
  assert.equal(await page.title(), 'Vemra');
  assert.equal(await page.locator('html').getAttribute('lang'), 'es');
  assert.equal(await page.locator('link[rel="icon"]').getAttribute('href'), '/isotipo-fo.svg?v=4');
  assert.equal(await page.locator('#root').count(), 1);

  await page.evaluate(() => {
    setTimeout(() => {
      throw new Error('<b>x</b>');
    });
    Promise.reject(new Error('<i>y</i>'));
  });
  const banners = page.getByRole('alert');
  await banners.nth(1).waitFor();
  const texts = await banners.allInnerTexts();
  const error = texts.find((t) => t.includes('Error de JS detectado:'));
  const rejection = texts.find((t) => t.includes('Promesa rechazada no controlada:'));
  assert.ok(error?.includes('<b>x</b>'), `markup shown as text: ${error}`);
  assert.match(error, /\nen .*:\d+:\d+$/);
  assert.ok(rejection?.includes('<i>y</i>'));
  assert.equal(await page.locator('[role="alert"] b, [role="alert"] i').count(), 0);

  const boxes = await banners.evaluateAll((els) =>
    els.map((e) => ({ top: getComputedStyle(e).top, bg: getComputedStyle(e).backgroundColor })),
  );
  assert.deepEqual(
    boxes.map((b) => b.top).sort(),
    ['0px', '50px'],
  );

  await checkA11y(page, 'entry page with its error overlays');
  await mkdir(screenshotDir, { recursive: true });
  await page.screenshot({ path: join(screenshotDir, 'error-overlays.png') });
});
