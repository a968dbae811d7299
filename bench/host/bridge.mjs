// Round trip of compress_to_webp through the real host's bridge for one input
// file, timed inside the page from the Uint8Array sent to the Uint8Array received.
//   node bridge.mjs <host binary> <image file> <runs>
// prints the median round trip in ms, then the median of the same call refused
// by the bridge's argument check (the payload's way in and out, without the work)
import { readFileSync } from 'node:fs';
import { Driver } from '../../e2e/host/webdriver.mjs';

const [binary, file, runs = '5'] = process.argv.slice(2);
const input = readFileSync(file).toString('base64');
const driver = await Driver.start();
let session;
try {
  session = await driver.session(binary);
  await session.waitFor(`return document.readyState === 'complete'`);
  await session.executeAsync(
    `const [text, done] = arguments;
     const bin = atob(text);
     window.__input = Uint8Array.from(bin, (c) => c.charCodeAt(0));
     done(window.__input.length);`,
    input,
  );
  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const full = [];
  const refused = [];
  for (let i = 0; i < Number(runs); i++) {
    const result = await session.executeAsync(`
      const done = arguments[0];
      const host = window.__VEMRA_HOST__;
      const t0 = performance.now();
      host.invoke('compress_to_webp', { bytes: window.__input, quality: 0.7, maxDim: 2048 }).then((webp) => {
        const t1 = performance.now();
        host.invoke('compress_to_webp', { bytes: window.__input, quality: 0.7, maxDim: -1 }).then(
          () => done({ error: 'maxDim -1 was accepted' }),
          () => done({ full: t1 - t0, refused: performance.now() - t1, size: webp.length }));
      }, (error) => done({ error: String(error) }));`);
    if (result.error) throw new Error(result.error);
    full.push(result.full);
    refused.push(result.refused);
  }
  console.log(median(full).toFixed(1), median(refused).toFixed(1));
} finally {
  if (session) await session.close().catch(() => {});
  driver.stop();
}
