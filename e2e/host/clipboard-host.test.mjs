// Copying in the real host window: the page's clipboard write (what the interface's copy helper
// does first) lands on the system clipboard and reads back.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { Driver } from './webdriver.mjs';

const binary = process.env.VEMRA_HOST_BIN;
assert.ok(binary && existsSync(binary), 'VEMRA_HOST_BIN must point at the built host');

let driver;
let session;

before(async () => {
  driver = await Driver.start();
  session = await driver.session(binary);
  await session.waitFor(`return document.readyState === 'complete' && document.getElementById('root')?.childElementCount > 0`);
});

after(async () => {
  if (session) await session.close().catch(() => {});
  driver?.stop();
});

test('a page write to the clipboard reads back', async () => {
  const text = `copiado ${Date.now()}`;
  const answer = await session.executeAsync(
    `const [text, done] = arguments;
     (async () => {
       await navigator.clipboard.writeText(text);
       return { read: await navigator.clipboard.readText() };
     })().then(done, (e) => done({ error: String(e) }));`,
    text,
  );
  assert.deepEqual(answer, { read: text });
});
