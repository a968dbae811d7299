// The real host window under Xvfb, driven through WebKitWebDriver: the page
// comes from the embedded table, the bridge answers and refuses, the services
// reach the keyring, the disk and a running instance. Run by scripts/test-host,
// which provides the display, the D-Bus session, the keyring and a private HOME.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { childProcesses, Driver } from './webdriver.mjs';

const binary = process.env.VEMRA_HOST_BIN;
const home = process.env.HOME;
const shots = process.env.VEMRA_SCREENSHOTS;
assert.ok(binary && existsSync(binary), 'VEMRA_HOST_BIN must point at the built host');

let driver;
let session;

async function openHost() {
  session = await driver.session(binary);
  await session.waitFor(`return document.readyState === 'complete' && document.getElementById('root')?.childElementCount > 0`);
  return session;
}

before(async () => {
  driver = await Driver.start();
  await openHost();
});

after(async () => {
  if (session) await session.close().catch(() => {});
  driver?.stop();
});

describe('the window and its page', () => {
  test('the interface loads from the embedded table under the app origin', async () => {
    assert.equal(await session.url(), 'vemra-app://localhost/');
    assert.equal(await session.title(), 'Vemra');
    assert.equal(session.capabilities.browserName, 'Vemra');
    const page = await session.executeAsync(`
      const done = arguments[0];
      (async () => {
        const entry = await (await fetch('/')).text();
        const route = await fetch('/proyectos/abc');
        // The first screen draws its logo inline, so load an embedded picture directly.
        const img = new Image();
        img.src = '/logo.png';
        await img.decode().catch(() => {});
        return {
          sameEntry: entry === (await route.text()),
          routeType: route.headers.get('content-type'),
          csp: (await fetch('/')).headers.get('content-security-policy'),
          lang: document.documentElement.lang,
          imageWidth: img ? img.naturalWidth : -1,
          host: typeof window.__VEMRA_HOST__,
          frozen: Object.isFrozen(window.__VEMRA_HOST__),
        };
      })().then(done, (e) => done({ error: String(e) }));`);
    assert.deepEqual(page, {
      sameEntry: true,
      routeType: 'text/html; charset=utf-8',
      csp: page.csp,
      lang: 'es',
      imageWidth: page.imageWidth,
      host: 'object',
      frozen: true,
    });
    assert.match(page.csp, /script-src 'self'/);
    assert.ok(page.imageWidth > 0, 'the logo image was served from the table');
  });

  test('scripts injected into the page do not run (script-src self)', async () => {
    const ran = await session.execute(`
      const s = document.createElement('script');
      s.textContent = 'window.__injected = true';
      document.head.appendChild(s);
      return window.__injected === true;`);
    assert.equal(ran, false);
  });

  test('confirm dialogs reach the user and answer the page', async () => {
    await session.execute(`setTimeout(() => { window.__answer = confirm('¿Deseas descargarla e instalarla ahora?'); }, 0);`);
    let text;
    for (let i = 0; i < 50 && text === undefined; i++) {
      text = await session.alertText().catch(() => undefined);
      if (text === undefined) await sleep(100);
    }
    assert.equal(text, '¿Deseas descargarla e instalarla ahora?');
    await session.acceptAlert();
    assert.equal(await session.waitFor(`return window.__answer === true`), true);
  });

  test('window.open gives the page a window of its own (print views), without host access', async () => {
    const opened = await session.executeAsync(`
      const done = arguments[0];
      const w = window.open('', '_blank');
      if (!w) return done(null);
      w.document.write('<p id="x">Vista de impresión</p>');
      const text = w.document.getElementById('x').textContent;
      const call = w.__VEMRA_HOST__ ? w.__VEMRA_HOST__.invoke('plugin:app|version') : Promise.reject('sin puente');
      call.then(
        (v) => done({ text, bridge: 'answered ' + v }),
        (e) => { w.close(); done({ text, bridge: String(e) }); });`);
    assert.equal(opened.text, 'Vista de impresión');
    assert.match(opened.bridge, /^(sin puente|mensaje del puente rechazado)$/);
  });

  test('a screenshot of the window shows the interface', async () => {
    const png = await session.screenshot();
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    if (shots) {
      mkdirSync(shots, { recursive: true });
      writeFileSync(join(shots, 'host-window.png'), png);
      execFileSync('import', ['-window', 'root', join(shots, 'host-screen.png')]);
    }
  });
});

describe('the script bridge', () => {
  test('granted commands answer, refused ones fail and the host keeps running', async () => {
    assert.deepEqual(await session.invoke('plugin:app|version'), { ok: true, value: '0.1.0' });
    assert.deepEqual(await session.invoke('plugin:window-state|filename'), { ok: true, value: '.window-state.json' });
    for (const command of ['plugin:process|exit', 'plugin:opener|open_path', 'plugin:fs|read_text_file']) {
      assert.deepEqual(await session.invoke(command, { path: '/etc/passwd' }), {
        ok: false,
        error: `comando no permitido: ${command}`,
      });
    }
    const missing = await session.invoke('plugin:opener|open_url', {});
    assert.equal(missing.ok, false);
    assert.match(missing.error, /falta `url`/);
    const local = await session.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' });
    assert.equal(local.ok, false);
    assert.deepEqual(await session.invoke('plugin:window|title'), { ok: true, value: 'Vemra' });
    const size = await session.invoke('plugin:window|inner_size');
    assert.deepEqual(size.value, { width: 1400, height: 900 });
  });

  test('the native commands answer through the bridge, bytes included', async (t) => {
    const space = await session.invoke('get_disk_space');
    if (!space.ok && /no disponible/.test(space.error)) return t.skip('host built without the native commands');
    assert.equal(space.ok, true, space.error);
    const [total, free] = space.value;
    assert.ok(Number.isInteger(total) && total > 0 && free >= 0 && free <= total);

    const png = readFileSync(new URL('../../client/public/logo.png', import.meta.url)).toString('base64');
    const webp = await session.executeAsync(
      `const [text, done] = arguments;
       const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
       window.__VEMRA_HOST__.invoke('compress_to_webp', { bytes, quality: 0.85, maxDim: 64 }).then(
         (out) => done({ isBytes: out instanceof Uint8Array, head: String.fromCharCode(...out.subarray(0, 4), ...out.subarray(8, 12)) }),
         (error) => done({ error: String(error) }));`,
      png,
    );
    assert.deepEqual(webp, { isBytes: true, head: 'RIFFWEBP' });
    const pdf = await session.executeAsync(
      `const done = arguments[0];
       window.__VEMRA_HOST__.invoke('compress_to_webp', { bytes: new TextEncoder().encode('%PDF-1.7'), quality: 0.7, maxDim: 2048 })
         .then(() => done('accepted'), (error) => done(String(error)));`,
    );
    assert.match(pdf, /^Error al cargar imagen: /);
  });

  test('passwords go to the keyring and come back', async () => {
    const email = 'ana@example.com';
    assert.deepEqual(await session.invoke('plugin:credentials|get_password', { email }), { ok: true, value: null });
    assert.deepEqual(await session.invoke('plugin:credentials|save_password', { email, password: 'pässw0rd' }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await session.invoke('plugin:credentials|get_password', { email }), { ok: true, value: 'pässw0rd' });
    // Nothing readable lands in the host's own folders.
    const plain = execFileSync('sh', ['-c', `grep -rl 'pässw0rd' "${home}/.config" "${home}/.local/share" 2>/dev/null | grep -v keyrings || true`]);
    assert.equal(plain.toString(), '');
    await session.invoke('plugin:credentials|delete_password', { email });
    assert.deepEqual(await session.invoke('plugin:credentials|get_password', { email }), { ok: true, value: null });
  });

  test('local copies are written under Documents/Vemra and shown through their URL', async () => {
    const docs = await session.invoke('plugin:local-files|documents_dir');
    assert.equal(docs.value, join(home, 'Documents'));
    assert.equal((await session.invoke('plugin:local-files|create_dir', { path: 'c1/tasks/t1' })).ok, true);
    const png = readFileSync(new URL('../../client/public/logo.png', import.meta.url));
    const write = await session.executeAsync(
      `const [text, done] = arguments;
       const data = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
       window.__VEMRA_HOST__.invoke('plugin:local-files|write_file', { path: 'c1/tasks/t1/k.png', data }).then(
         () => done({ ok: true }), (error) => done({ ok: false, error: String(error) }));`,
      png.toString('base64'),
    );
    assert.equal(write.ok, true, write.error);
    assert.deepEqual(readFileSync(join(home, 'Documents/Vemra/c1/tasks/t1/k.png')), png);
    assert.deepEqual(await session.invoke('plugin:local-files|exists', { path: 'c1/tasks/t1/k.png' }), { ok: true, value: true });
    const url = (await session.invoke('plugin:local-files|file_url', { path: 'c1/tasks/t1/k.png' })).value;
    const shown = await session.executeAsync(
      `const [url, done] = arguments;
       const img = new Image();
       img.onload = () => done(img.naturalWidth);
       img.onerror = () => done(-1);
       img.src = url;`,
      url,
    );
    assert.ok(shown > 0, `image at ${url} did not load`);
    const escape = await session.invoke('plugin:local-files|write_file', { path: '../escape.txt', data: 'eA==' });
    assert.equal(escape.ok, false);
    assert.equal(existsSync(join(home, 'Documents/escape.txt')), false);
  });

  test('a file the page downloads lands in Downloads under a safe name', async () => {
    await session.execute(`
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(['hola'], { type: 'application/octet-stream' }));
      a.download = '../informe final.txt';
      document.body.appendChild(a);
      a.click();
      a.remove();`);
    const target = join(home, 'Downloads', 'informe final.txt');
    // The file appears before its bytes are in: wait for the whole download.
    const written = () => existsSync(target) && readFileSync(target, 'utf8') !== '';
    for (let i = 0; i < 100 && !written(); i++) await sleep(100);
    assert.equal(readFileSync(target, 'utf8'), 'hola');
  });
});

describe('deep links and restarts', () => {
  test('a second launch hands its vemra:// URL to the running window as an event', async () => {
    assert.deepEqual(await session.invoke('plugin:deep-link|get_current'), { ok: true, value: null });
    await session.executeAsync(`
      const done = arguments[0];
      window.__links = [];
      window.__VEMRA_HOST__.listen('deep-link://new-url', (e) => window.__links.push(e.payload)).then(() => done(true));`);
    const url = 'vemra://auth-callback#access_token=a.b.c&refresh_token=r1';
    const second = spawn(binary, [url], { stdio: 'ignore' });
    const code = await new Promise((resolve) => second.on('exit', resolve));
    assert.equal(code, 0);
    const links = await session.waitFor(`return window.__links.length ? window.__links : null`);
    assert.deepEqual(links, [[url]]);
  });

  test('local storage and the window state survive closing and reopening', async () => {
    await session.execute(`localStorage.setItem('vemra-theme', 'dark')`);
    await session.setWindowRect({ width: 1100, height: 700 });
    await session.close();
    session = undefined;
    // The file lives in the application's own configuration folder (named after its identifier).
    const config = join(home, '.config');
    const findState = () =>
      readdirSync(config).map((d) => join(config, d, '.window-state.json')).find((f) => existsSync(f));
    for (let i = 0; i < 50 && !findState(); i++) await sleep(100);
    const stateFile = findState();
    assert.ok(stateFile, 'the window state was saved on close');
    const state = JSON.parse(readFileSync(stateFile, 'utf8'));
    assert.deepEqual([state.main.width, state.main.height, state.main.visible], [1100, 700, true]);
    await openHost();
    assert.equal(await session.execute(`return localStorage.getItem('vemra-theme')`), 'dark');
    assert.deepEqual((await session.invoke('plugin:window|inner_size')).value, { width: 1100, height: 700 });
  });

  test('a restart starts the app again in the same process', async () => {
    const pid = driver.browserPid();
    const webProcesses = childProcesses(pid);
    assert.ok(webProcesses.length > 0);
    // The page goes away with the process image, so its call is never answered.
    await session
      .execute(`setTimeout(() => window.__VEMRA_HOST__.invoke('plugin:process|restart'), 0); return true;`)
      .catch(() => {});
    session = undefined;
    try {
      let fresh = [];
      for (let i = 0; i < 200 && fresh.length === 0; i++) {
        await sleep(100);
        fresh = childProcesses(pid).filter((p) => !webProcesses.includes(p));
      }
      assert.ok(existsSync(`/proc/${pid}`), 'the process is still there');
      assert.ok(fresh.length > 0, 'it started new web processes for its new window');
      assert.ok(webProcesses.every((p) => !existsSync(`/proc/${p}`)), 'the old web processes are gone');
    } finally {
      // Not driven by the session any more: end it ourselves.
      process.kill(pid, 'SIGTERM');
      for (let i = 0; i < 100 && existsSync(`/proc/${pid}`); i++) await sleep(100);
    }
  });
});
