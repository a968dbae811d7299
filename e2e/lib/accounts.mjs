// Accounts and a workspace for a test file, made through the official client against the test
// backend: signed up, confirmed through the mail outbox and signed in.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import ws from 'ws';
import { verificationLink } from './backend.mjs';

export const PASSWORD = 'clave-segura-1';

/** The data of a backend answer; its error fails the test. */
export const must = async (promise) => {
  const { data, error } = await promise;
  assert.ifError(error);
  return data;
};

export const newEmail = (name) => `${name}.${Date.now()}.${randomUUID().slice(0, 6)}@example.test`;

export const apiClient = (backend) =>
  createClient(backend.url, backend.key, {
    auth: { persistSession: false, autoRefreshToken: false },
    // Node 20 has no WebSocket of its own.
    realtime: { transport: ws },
  });

/** A confirmed, signed-in account: { client, email, userId }. */
export async function account(backend, email, fullName) {
  const client = apiClient(backend);
  const { data, error } = await client.auth.signUp({
    email,
    password: PASSWORD,
    options: { data: { full_name: fullName } },
  });
  assert.ifError(error);
  if (!data.session) {
    const res = await fetch(verificationLink(await backend.waitForMessage(email)), { redirect: 'manual' });
    assert.ok(res.status < 400, `confirmation answered ${res.status}`);
  }
  const signedIn = await client.auth.signInWithPassword({ email, password: PASSWORD });
  assert.ifError(signedIn.error);
  return { client, email, userId: signedIn.data.user.id };
}

/** A workspace owned by a new account, with a second account invited as a plain member. */
export async function workspaceWithMember(backend, name = 'Estudio Norte') {
  const owner = await account(backend, newEmail('duena'), 'Olga Dueña');
  const member = await account(backend, newEmail('miembro'), 'Mario Miembro');
  const companyId = randomUUID();
  const created = await owner.client.from('companies').insert({ id: companyId, name, created_by: owner.userId });
  assert.ifError(created.error);
  const invite = await owner.client.functions.invoke('invite-member', {
    body: { email: member.email, company_id: companyId, role_id: null },
  });
  assert.ifError(invite.error);
  assert.ok(!invite.data?.error, invite.data?.error);
  return { owner, member, companyId };
}

/**
 * Signs in through the interface at `path` and waits for the page's heading. `prepare(page)`
 * runs before the first navigation (a fixed clock, say).
 */
export async function signInAt(browser, site, path, email, heading, prepare) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1400, height: 1000 });
  await prepare?.(page);
  await page.goto(new URL(path, site.url).toString());
  await page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  await page.reload();
  await page.getByLabel('Correo electrónico').fill(email, { timeout: 15_000 });
  await page.getByLabel('Contraseña', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
  await page.getByRole('heading', { name: heading, exact: true }).waitFor({ timeout: 20_000 });
  return page;
}
