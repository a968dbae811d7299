// Sign-in inside the real host window: the remembered password comes from the system keyring,
// and deep links carrying sign-in tokens are honoured only for a sign-in this app started.
// Run by scripts/test-host (display, D-Bus session, unlocked keyring, private HOME).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from './webdriver.mjs';

const binary = process.env.VEMRA_HOST_BIN;
const shots = process.env.VEMRA_SCREENSHOTS;
assert.ok(binary && existsSync(binary), 'VEMRA_HOST_BIN must point at the built host');

let driver;
let session;

const signInShown = `return [...document.querySelectorAll('h1')].some((h) => h.textContent === 'Iniciar sesión')`;

before(async () => {
  driver = await Driver.start();
  session = await driver.session(binary);
  // A first start of the web view on a busy machine can take a while.
  await session.waitFor(signInShown, { timeout: 45_000 });
});

after(async () => {
  // The other host suites open the same profile: no sign-in may stay pending for them.
  await session?.execute(`localStorage.removeItem('vemra-auth-pending')`).catch(() => {});
  if (session) await session.close().catch(() => {});
  driver?.stop();
});

async function shot(name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, `${name}.png`), await session.screenshot());
}

/** Launches the app a second time with `url`, which the running window receives as an event. */
async function openLink(url) {
  const second = spawn(binary, [url], { stdio: 'ignore' });
  assert.equal(await new Promise((resolve) => second.on('exit', resolve)), 0);
}

/** Keeps the page's console lines where the test can read them. */
const recordConsole = `
  window.__logs = [];
  for (const level of ['info', 'warn', 'error']) {
    const original = console[level].bind(console);
    console[level] = (...args) => { window.__logs.push(args.map(String).join(' ')); original(...args); };
  }`;

/** A well-formed, unexpired access token the backend never issued. */
function foreignToken() {
  const part = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const now = Math.floor(Date.now() / 1000);
  return `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub: '00000000-0000-4000-8000-00000000abcd', exp: now + 3600, iat: now, role: 'authenticated' })}.${Buffer.from('firma').toString('base64url')}`;
}

describe('sign-in in the desktop host', () => {
  test('the remembered password comes back from the credential store, never from local storage', async () => {
    const email = `recordada.${Date.now()}@example.test`;
    assert.deepEqual(
      await session.invoke('plugin:credentials|save_password', { email, password: 'guardada-1' }),
      {
        ok: true,
        value: null,
      },
    );
    await session.execute(
      `localStorage.setItem('vemra-remember-email', arguments[0]); location.reload();`,
      email,
    );
    await sleep(1000);
    await shot('core-host-startup');
    await session.waitFor(signInShown, { timeout: 20_000 });
    await session.waitFor(`return document.getElementById('signin-password')?.value === 'guardada-1'`);
    assert.equal(await session.execute(`return document.getElementById('signin-email').value`), email);
    await sleep(300); // the window's picture lags the page by a frame
    await shot('core-host-signin');
    assert.equal(
      await session.execute(`return JSON.stringify({ ...localStorage }).includes('guardada-1')`),
      false,
    );
    await session.invoke('plugin:credentials|delete_password', { email });
  });

  test('a deep link is ignored unless a sign-in started here is pending', async () => {
    await session.execute(`localStorage.removeItem('vemra-auth-pending'); ${recordConsole}`);
    const link = `vemra://auth-callback#access_token=${foreignToken()}&refresh_token=r1&type=magiclink`;

    await openLink(link);
    await session.waitFor(
      `return window.__logs.some((l) => l.startsWith('Enlace de inicio de sesión ignorado'))`,
    );
    await sleep(500);
    const ignored = await session.execute(`return window.__logs`);
    assert.ok(!ignored.some((l) => l.startsWith('Error al establecer sesión')), ignored.join('\n'));
    assert.equal(await session.execute(signInShown), true);

    // Ask for a magic link from the screen: now the app expects a link to come back.
    await session.execute(`
      const email = document.getElementById('signin-email');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(email, 'pendiente@example.test');
      email.dispatchEvent(new Event('input', { bubbles: true }));
      [...document.querySelectorAll('button')].find((b) => b.textContent === 'Entrar con enlace mágico').click();`);
    await session.waitFor(
      `return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar enlace mágico')`,
    );
    await session.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent === 'Enviar enlace mágico').click()`,
    );
    await session.waitFor(`return (localStorage.getItem('vemra-auth-pending') ?? '').includes('magic')`);
    await session.execute(`window.__logs = []`);

    // The same kind of link is now taken to the backend (which does not know this token).
    await openLink(link);
    const attempted = await session.waitFor(
      `return window.__logs.find((l) => l.startsWith('Error al establecer sesión desde enlace profundo:') || l === 'Sesión establecida correctamente desde enlace profundo')`,
    );
    assert.match(attempted, /^Error al establecer sesión desde enlace profundo:/);
    const logs = await session.execute(`return window.__logs`);
    assert.ok(!logs.some((l) => l.startsWith('Enlace de inicio de sesión ignorado')), logs.join('\n'));
  });
});
