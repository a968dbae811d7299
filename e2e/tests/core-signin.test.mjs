// Sign-in, account recovery, session and cache against a fresh local backend, in Chromium.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import ws from 'ws';
import { checkA11y } from '../lib/a11y.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { screenshotDir } from '../lib/interface.mjs';
import { oneTimeCode, startBackend, verificationLink } from '../lib/backend.mjs';
import { serveInterfaceFor } from '../lib/interface-build.mjs';

let backend;
let site;
let browser;

before(async () => {
  // The Google test goes through the local stand-in page, which is off unless asked for.
  backend = await startBackend({ googleStandIn: true });
  site = await serveInterfaceFor(backend);
  browser = await launchBrowser();
  await mkdir(screenshotDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await site?.close();
  await backend?.stop();
});

// ---- accounts prepared through the official client ----

const kind = (name) => (message) => message.kind === name;

const api = () =>
  createClient(backend.url, backend.key, {
    auth: { persistSession: false, autoRefreshToken: false },
    // Node 20 has no WebSocket of its own.
    realtime: { transport: ws },
  });

let serial = 0;
const newEmail = (name) => `${name}.${Date.now()}.${(serial += 1)}@example.test`;

/** A confirmed account; answers a client signed in as it. */
async function account(email, password = 'clave-segura-1', fullName = 'Ana Prueba') {
  const client = api();
  const { data, error } = await client.auth.signUp({
    email,
    password,
    options: { data: { full_name: fullName } },
  });
  assert.ifError(error);
  if (!data.session) {
    const message = await backend.waitForMessage(email, kind('confirm_signup'));
    const res = await fetch(verificationLink(message), { redirect: 'manual' });
    assert.ok(res.status < 400, `confirmation answered ${res.status}`);
  }
  const signedIn = await client.auth.signInWithPassword({ email, password });
  assert.ifError(signedIn.error);
  return client;
}

/** A confirmed account that owns one workspace. */
async function owner(email, password, workspace = 'Estudio Norte') {
  const client = await account(email, password);
  const { data } = await client.auth.getUser();
  const id = randomUUID();
  const { error } = await client.from('companies').insert({ id, name: workspace, created_by: data.user.id });
  assert.ifError(error);
  return { client, userId: data.user.id, companyId: id };
}

// ---- the page ----

async function freshPage({ clock = false } = {}) {
  const page = await browser.context.newPage();
  // A controllable clock lets a test fire the cache's throttled save instead of waiting it out.
  if (clock) await page.clock.install();
  await page.goto(site.url);
  await page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  await page.goto(site.url);
  return page;
}

const heading = (page, name) => page.getByRole('heading', { name, exact: true });

async function signInScreen(page) {
  await heading(page, 'Iniciar sesión').waitFor({ timeout: 15_000 });
}

async function submitSignIn(page, email, password) {
  await page.getByLabel('Correo electrónico').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
}

async function mainLayout(page) {
  await page.getByTestId('workspace-name').waitFor({ timeout: 15_000 });
}

const errorLine = (page) => page.locator('[data-line="error"]');
const infoLine = (page) => page.locator('[data-line="info"]');
const shot = (page, name) => page.screenshot({ path: join(screenshotDir, `${name}.png`) });
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

async function signOut(page) {
  // "Cerrar sesión" lives in the user menu at the foot of the side bar.
  await page.getByTestId('user-menu').click();
  await page.getByRole('menuitem', { name: 'Cerrar sesión' }).click();
  await signInScreen(page);
}

describe('sign-in screen against the local backend', () => {
  test('sign-up waits for the e-mail confirmation; the link signs in; a second sign-up offers recovery', async () => {
    const email = newEmail('alta');
    const page = await freshPage();
    await shot(page, 'core-startup');
    await signInScreen(page);
    await checkA11y(page, 'core-signin');
    await shot(page, 'core-signin');

    await page.getByRole('button', { name: '¿No tienes cuenta? Regístrate' }).click();
    await page.getByLabel('Nombre completo').fill('Diseño Ágil');
    await page.getByLabel('Correo electrónico').fill(email);
    await page.getByLabel('Contraseña', { exact: true }).fill('clave-segura-1');
    await checkA11y(page, 'core-signup');
    await shot(page, 'core-signup');
    await page.getByRole('button', { name: 'Crear cuenta', exact: true }).click();
    await heading(page, '¡Casi listo! Solo un paso más').waitFor();
    await page.getByText('Te enviamos un enlace de activación a tu correo electrónico.').waitFor();
    await checkA11y(page, 'core-signup-verify');
    await shot(page, 'core-signup-verify');
    assert.equal(
      await page.evaluate(() => Object.keys(localStorage).some((k) => k.endsWith('-auth-token'))),
      false,
    );

    await page.getByRole('button', { name: 'Entendido, ir a Iniciar sesión' }).click();
    await signInScreen(page);

    // The confirmation link lands on the interface itself, which picks the session up.
    const link = verificationLink(await backend.waitForMessage(email, kind('confirm_signup')));
    await page.goto(link);
    await page.getByTestId('no-workspace-screen').waitFor({ timeout: 15_000 });
    await checkA11y(page, 'no-workspace screen');
    await page.getByRole('button', { name: 'Salir' }).click();
    await signInScreen(page);

    await page.getByRole('button', { name: '¿No tienes cuenta? Regístrate' }).click();
    await page.getByLabel('Nombre completo').fill('Otra Vez');
    await page.getByLabel('Correo electrónico').fill(email);
    await page.getByLabel('Contraseña', { exact: true }).fill('otra-clave-2');
    await page.getByRole('button', { name: 'Crear cuenta', exact: true }).click();
    await heading(page, 'Iniciar sesión').waitFor();
    assert.equal(
      await infoLine(page).innerText(),
      'Este correo ya está registrado. Por favor, inicia sesión. Si no recuerdas tu contraseña, puedes restablecerla o ingresar con un enlace mágico.',
    );
    await checkA11y(page, 'core-signin-already-registered');
    await shot(page, 'core-signin-already-registered');
    await infoLine(page).getByRole('button', { name: 'restablecerla' }).click();
    await heading(page, 'Recuperar contraseña').waitFor();
    assert.equal(await page.getByLabel('Correo electrónico').inputValue(), email);
    assert.equal(await infoLine(page).count(), 0);
    await checkA11y(page, 'core-forgot');
    await shot(page, 'core-forgot');
    await page.close();
  });

  test('password sign-in: the backend’s message, the remember rule and a stale stored workspace', async () => {
    const email = newEmail('clave');
    const { companyId } = await owner(email, 'clave-segura-1');
    const expected = (await api().auth.signInWithPassword({ email, password: 'equivocada' })).error.message;

    const page = await freshPage();
    await page.evaluate(() =>
      localStorage.setItem('vemra-active-company', '00000000-0000-4000-8000-000000000000'),
    );
    await signInScreen(page);
    await submitSignIn(page, email, 'equivocada');
    await errorLine(page).waitFor();
    assert.equal(await errorLine(page).innerText(), expected);
    assert.equal(await stored(page, 'vemra-remember'), null, 'nothing remembered after a failure');

    await submitSignIn(page, email, 'clave-segura-1');
    await mainLayout(page);
    assert.equal(await page.getByTestId('workspace-name').innerText(), 'Estudio Norte');
    assert.equal(await stored(page, 'vemra-active-company'), companyId);
    assert.equal(await stored(page, 'vemra-remember'), '1');
    assert.equal(await stored(page, 'vemra-remember-email'), email);
    const everything = await page.evaluate(
      () => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }),
    );
    assert.ok(!everything.includes('clave-segura-1'), 'the password is stored nowhere in the browser');

    await signOut(page);
    assert.equal(await stored(page, 'vemra-active-company'), null);
    assert.equal(await page.getByLabel('Correo electrónico').inputValue(), email);
    assert.equal(await page.getByLabel('Contraseña', { exact: true }).inputValue(), '');
    await page.getByRole('checkbox', { name: 'Recordar contraseña en este equipo' }).uncheck();
    await submitSignIn(page, email, 'clave-segura-1');
    await mainLayout(page);
    assert.equal(await stored(page, 'vemra-remember'), '0');
    assert.equal(await stored(page, 'vemra-remember-email'), null);

    await signOut(page);
    assert.equal(await page.getByLabel('Correo electrónico').inputValue(), '');
    assert.equal(
      await page.getByRole('checkbox', { name: 'Recordar contraseña en este equipo' }).isChecked(),
      false,
    );
    await page.close();
  });

  test('second step: no session before the code, a wrong code stays, the right one signs in', async () => {
    const email = newEmail('dospasos');
    const { client } = await owner(email, 'clave-segura-1', 'Estudio Dos');
    assert.ifError((await client.auth.updateUser({ data: { require_2fa: true } })).error);

    const page = await freshPage();
    await signInScreen(page);
    await submitSignIn(page, email, 'clave-segura-1');
    await heading(page, 'Verificación de seguridad').waitFor();
    assert.equal(
      await infoLine(page).innerText(),
      'Se requiere verificación de dos pasos. Hemos enviado un código de acceso a tu correo electrónico.',
    );
    await checkA11y(page, 'core-signin-2fa');
    await shot(page, 'core-signin-2fa');
    const sessionKeys = () =>
      page.evaluate(() => Object.keys(localStorage).filter((k) => k.endsWith('-auth-token')));
    assert.deepEqual(await sessionKeys(), []);

    const code = oneTimeCode(await backend.waitForMessage(email, kind('magic_link')));
    const wrong = code === '000001' ? '000002' : '000001';
    await page.getByLabel('Código de seguridad (2FA)').fill(wrong);
    await page.getByRole('button', { name: 'Verificar código' }).click();
    await errorLine(page).waitFor();
    assert.ok((await errorLine(page).innerText()).length > 0);
    assert.equal(await heading(page, 'Verificación de seguridad').count(), 1);
    assert.deepEqual(await sessionKeys(), []);

    await page.getByLabel('Código de seguridad (2FA)').fill(code);
    await page.getByRole('button', { name: 'Verificar código' }).click();
    await mainLayout(page);
    assert.equal(await page.getByTestId('workspace-name').innerText(), 'Estudio Dos');
    assert.equal(await stored(page, 'vemra-remember-email'), email);
    await page.close();
  });

  test('magic link: an empty address shows the backend’s error; the link signs in', async () => {
    const email = newEmail('magia');
    await owner(email, 'clave-segura-1', 'Estudio Mágico');
    const page = await freshPage();
    await signInScreen(page);

    await page.getByRole('button', { name: 'Entrar con enlace mágico' }).click();
    await heading(page, 'Enlace mágico').waitFor();
    await page.getByRole('button', { name: 'Enviar enlace mágico' }).click();
    await errorLine(page).waitFor();
    assert.ok((await errorLine(page).innerText()).length > 0);

    await page.getByRole('button', { name: '← Volver a inicio de sesión' }).click();
    await page.getByLabel('Correo electrónico').fill(email);
    await page.getByRole('button', { name: 'Entrar con enlace mágico' }).click();
    await page.getByRole('button', { name: 'Enviar enlace mágico' }).click();
    await infoLine(page).waitFor();
    assert.equal(
      await infoLine(page).innerText(),
      'Enviamos un enlace mágico a tu correo. Haz clic en él para entrar.',
    );
    await checkA11y(page, 'core-magic');
    await shot(page, 'core-magic');

    await page.goto(verificationLink(await backend.waitForMessage(email, kind('magic_link'))));
    await mainLayout(page);
    assert.equal(await page.getByTestId('workspace-name').innerText(), 'Estudio Mágico');
    await page.close();
  });

  test('Google in a browser: the page goes to the sign-in page and comes back signed in', async () => {
    const page = await freshPage();
    await signInScreen(page);
    await page.getByRole('button', { name: 'Google', exact: true }).click();
    await page.waitForURL((url) => url.toString().startsWith(backend.url), { timeout: 15_000 });
    await page.getByLabel('Correo electrónico').fill(newEmail('google'));
    await page.getByLabel('Nombre').fill('Gabriela Google');
    await page.getByRole('button', { name: 'Continuar' }).click();
    await page.waitForURL((url) => url.toString().startsWith(site.url), { timeout: 15_000 });
    await page.getByTestId('no-workspace-screen').waitFor({ timeout: 15_000 });
    await page.close();
  });

  test('password recovery: the link opens the new-password form with its rules', async () => {
    const email = newEmail('recupera');
    await owner(email, 'clave-vieja-1', 'Estudio Recupera');
    const page = await freshPage();
    await signInScreen(page);
    await page.getByLabel('Correo electrónico').fill(email);
    await page.getByRole('button', { name: '¿Olvidaste la contraseña?' }).click();
    await page.getByRole('button', { name: 'Enviar enlace' }).click();
    await infoLine(page).waitFor();
    assert.equal(
      await infoLine(page).innerText(),
      'Te enviamos un enlace a tu correo para restablecer la contraseña.',
    );

    await page.goto(verificationLink(await backend.waitForMessage(email, kind('reset_password'))));
    await heading(page, 'Nueva contraseña').waitFor({ timeout: 15_000 });
    await checkA11y(page, 'core-new-password');
    await shot(page, 'core-new-password');
    const save = () => page.getByRole('button', { name: 'Guardar contraseña' }).click();
    const alert = page.getByRole('alert');
    await page.getByLabel('Nueva contraseña').fill('abc');
    await page.getByLabel('Confirmar contraseña').fill('abd');
    await save();
    assert.equal(await alert.innerText(), 'Las contraseñas no coinciden.');
    await page.getByLabel('Nueva contraseña').fill('abcde');
    await page.getByLabel('Confirmar contraseña').fill('abcde');
    await save();
    assert.equal(await alert.innerText(), 'La contraseña debe tener al menos 6 caracteres.');
    await page.getByLabel('Nueva contraseña').fill('clave-nueva-2');
    await page.getByLabel('Confirmar contraseña').fill('clave-nueva-2');
    await save();
    await page.getByText('Contraseña actualizada').waitFor();
    await page.getByText('Redirigiendo a tu cuenta…').waitFor();
    await mainLayout(page);

    await signOut(page);
    await submitSignIn(page, email, 'clave-nueva-2');
    await mainLayout(page);
    await page.close();
  });

  test('every redirect replaces the history entry and keeps the hash; an unknown path draws nothing', async () => {
    const email = newEmail('rutas');
    await owner(email, 'clave-segura-1');
    const page = await freshPage();
    await signInScreen(page);
    await submitSignIn(page, email, 'clave-segura-1');
    await mainLayout(page);

    // Navigates inside the app as a link would. Some redirects chain (/admin/equipo passes
    // through /configuracion/equipo), so wait for the expected address, else for 5 s.
    const go = (path, expected) =>
      page.evaluate(
        async ([p, want]) => {
          const before = history.length;
          history.pushState(null, '', p);
          dispatchEvent(new PopStateEvent('popstate'));
          const until = Date.now() + 5000;
          while (location.pathname + location.hash !== want && Date.now() < until) {
            await new Promise((ok) => setTimeout(ok, 20));
          }
          return { at: location.pathname + location.hash, added: history.length - before };
        },
        [path, expected],
      );

    const table = [
      ['/cotizaciones', '/presupuesto'],
      ['/configuracion', '/configuracion/cuenta'],
      ['/configuracion/perfil', '/configuracion/cuenta#perfil'],
      ['/configuracion/seguridad', '/configuracion/cuenta#seguridad'],
      ['/configuracion/equipos', '/configuracion/cuenta#equipos'],
      ['/configuracion/apariencia', '/configuracion/cuenta#apariencia'],
      ['/configuracion/equipo', '/configuracion/espacio#equipo'],
      ['/admin', '/configuracion/espacio'],
      ['/admin/empresa#logo', '/configuracion/espacio#logo'],
      ['/admin/equipo', '/configuracion/espacio#equipo'],
      ['/admin/roles', '/configuracion/roles'],
      ['/admin/almacenamiento', '/configuracion/almacenamiento'],
      ['/admin/reportes', '/reportes'],
      ['/root-admin', '/root-admin/overview'],
    ];
    for (const [from, to] of table) {
      assert.deepEqual(await go(from, to), { at: to, added: 1 }, from);
    }

    await page.evaluate(() => {
      history.pushState(null, '', '/presupuesto');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await heading(page, 'Módulo en construcción').waitFor();
    await page
      .getByText('Propuestas que definen alcance y presupuesto, con pagos y estado de cuenta del cliente.')
      .waitFor();
    await checkA11y(page, 'core-presupuesto');
    await shot(page, 'core-presupuesto');

    // A reload keeps the path; back goes to the page before.
    await page.reload();
    await heading(page, 'Módulo en construcción').waitFor({ timeout: 15_000 });
    await page.goBack();
    await page.waitForFunction(() => location.pathname === '/root-admin/overview');

    await page.evaluate(() => {
      history.pushState(null, '', '/foo');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await page.waitForFunction(() => !document.querySelector('header'));
    assert.equal((await page.locator('#root').innerText()).trim(), '');
    await page.close();
  });

  test('a second account on the same browser sees none of the first one’s cached data', async () => {
    const first = newEmail('primera');
    const second = newEmail('segunda');
    const a = await owner(first, 'clave-segura-1', 'Espacio A');
    const b = await owner(second, 'clave-segura-2', 'Espacio B');

    // What an account's screens leave in the persisted cache; a reload restores it.
    const leaveCache = async (company, secret) => {
      await page.clock.runFor(1500); // the app's own pending save goes first
      await page.evaluate(
        ([c, text]) => {
          const at = Date.now();
          localStorage.setItem(
            'vemra-rq-cache',
            JSON.stringify({
              buster: 'v1',
              timestamp: at,
              clientState: {
                mutations: [],
                queries: [
                  {
                    // A key no screen reads, so that no screen refetches it over the secret.
                    queryKey: ['e2e-probe', c],
                    queryHash: JSON.stringify(['e2e-probe', c]),
                    state: {
                      data: text,
                      dataUpdatedAt: at,
                      status: 'success',
                      fetchStatus: 'idle',
                      error: null,
                    },
                  },
                ],
              },
            }),
          );
        },
        [company, secret],
      );
    };
    const persisted = async () => {
      await page.clock.runFor(1500); // past the save throttle
      return (await stored(page, 'vemra-rq-cache')) ?? '';
    };

    const page = await freshPage({ clock: true });
    await signInScreen(page);
    await submitSignIn(page, first, 'clave-segura-1');
    await mainLayout(page);
    await leaveCache(a.companyId, 'secreto-de-A');
    await page.reload();
    await mainLayout(page);
    assert.match(await persisted(), /secreto-de-A/, 'kept for its own account');

    // Another account signs in over it (a magic link opened in this browser).
    await api().auth.signInWithOtp({
      email: second,
      options: { emailRedirectTo: new URL('/', site.url).toString() },
    });
    const link = verificationLink(await backend.waitForMessage(second, kind('magic_link')));
    await page.goto(link);
    await page.waitForFunction(
      () => document.querySelector('[data-testid="workspace-name"]')?.textContent === 'Espacio B',
      null,
      { timeout: 15_000 },
    );
    assert.doesNotMatch(await persisted(), /secreto-de-A/);

    // Signing out forgets the cache too.
    await leaveCache(b.companyId, 'secreto-de-B');
    await page.reload();
    await mainLayout(page);
    assert.match(await persisted(), /secreto-de-B/);
    await signOut(page);
    assert.doesNotMatch(await persisted(), /secreto-de-B/);
    await submitSignIn(page, first, 'clave-segura-1');
    await mainLayout(page);
    assert.doesNotMatch(await persisted(), /secreto-de-B/);
    await page.close();
  });
});
