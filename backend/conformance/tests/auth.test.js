// The auth calls of sign-in, account recovery and account settings, made by the official
// client exactly as the interface makes them.
import { describe, expect, it } from 'vitest';
import {
  client, demoUsers, fragmentOf, freshEmail, key, lastMail, mailFor, raw, signedIn, signToken, sql,
  url, urlAutoconfirm,
} from './helpers.js';

const returnTo = 'http://localhost:5173/';

describe('sign-up', () => {
  it('with confirmation: no session until the e-mail is confirmed', async () => {
    const email = freshEmail('alta');
    const sb = client();
    const { data, error } = await sb.auth.signUp({
      email, password: 'secreto1', options: { data: { full_name: 'Ana Alta' }, emailRedirectTo: returnTo },
    });
    expect(error).toBeNull();
    expect(data.session).toBeNull();
    expect(data.user.email).toBe(email);
    expect(data.user.user_metadata.full_name).toBe('Ana Alta');

    const early = await sb.auth.signInWithPassword({ email, password: 'secreto1' });
    expect(early.error.message).toBe('Email not confirmed');

    const mail = await lastMail(email);
    expect(mail.kind).toBe('confirm_signup');
    expect(mail.subject).toBe('Confirma tu cuenta de Vemra');
    expect(mail.html).toContain('/mail/assets/confirm_signup.png');
    expect(mail.code).toMatch(/^\d{6}$/);
    const verified = await sb.auth.verifyOtp({ email, token: mail.code, type: 'signup' });
    expect(verified.error).toBeNull();
    expect(verified.data.session.access_token).toBeTruthy();

    // The profile row exists with the name from the metadata.
    const { data: profile } = await sb.from('profiles').select('full_name').eq('id', data.user.id).single();
    expect(profile.full_name).toBe('Ana Alta');
    expect((await sb.auth.signInWithPassword({ email, password: 'secreto1' })).error).toBeNull();
  });

  it('without confirmation: a session at once; a duplicate says "already registered"', async () => {
    const email = freshEmail('directa');
    const sb = client(urlAutoconfirm);
    const { data, error } = await sb.auth.signUp({ email, password: 'secreto1', options: { data: { full_name: 'Dora' } } });
    expect(error).toBeNull();
    expect(data.session.user.email).toBe(email);
    expect(data.session.expires_in).toBe(3600);

    for (const base of [url, urlAutoconfirm]) {
      const again = await client(base).auth.signUp({ email: email.toUpperCase(), password: 'otra-clave' });
      expect(again.error.message.toLowerCase()).toContain('already registered');
      expect(again.error.status).toBe(422);
    }
  });

  it('refuses bad addresses and short passwords', async () => {
    const sb = client();
    const bad = await sb.auth.signUp({ email: 'sin-arroba', password: 'secreto1' });
    expect(bad.error.status).toBe(400);
    const weak = await sb.auth.signUp({ email: freshEmail(), password: '12345' });
    expect(weak.error.status).toBe(422);
    expect(weak.error.code).toBe('weak_password');
    expect(weak.error.message).toContain('at least 6 characters');
  });
});

describe('password sign-in and sessions', () => {
  it('signs the demo owner in and refuses a wrong password', async () => {
    const { owner } = demoUsers();
    const sb = client();
    const ok = await sb.auth.signInWithPassword(owner);
    expect(ok.error).toBeNull();
    expect(ok.data.user.email).toBe(owner.email);
    const wrong = await sb.auth.signInWithPassword({ email: owner.email, password: 'no-es' });
    expect(wrong.error.message).toBe('Invalid login credentials');
    expect(wrong.error.status).toBe(400);
    const unknown = await sb.auth.signInWithPassword({ email: freshEmail(), password: 'no-es' });
    expect(unknown.error.message).toBe('Invalid login credentials');
  });

  it('limits failed attempts per address', async () => {
    const { email } = await signedIn('intentos');
    const sb = client();
    let last;
    for (let i = 0; i < 11; i++) last = await sb.auth.signInWithPassword({ email, password: `mal-${i}` });
    expect(last.error.status).toBe(429);
  });

  it('rotates refresh tokens and ends a session whose used token comes back', async () => {
    const { session } = await signedIn('rotar');
    const sb = client();
    const first = await sb.auth.refreshSession({ refresh_token: session.refresh_token });
    expect(first.error).toBeNull();
    expect(first.data.session.refresh_token).not.toBe(session.refresh_token);
    // A second tab refreshing with the same token at the same moment gets the same session.
    const twin = await client().auth.refreshSession({ refresh_token: session.refresh_token });
    expect(twin.data.session.refresh_token).toBe(first.data.session.refresh_token);

    await new Promise((r) => setTimeout(r, 2200));
    const replay = await client().auth.refreshSession({ refresh_token: session.refresh_token });
    expect(replay.error.message).toContain('Already Used');
    // The whole session is gone: its newest token no longer works either.
    const after = await client().auth.refreshSession({ refresh_token: first.data.session.refresh_token });
    expect(after.error).not.toBeNull();
  });

  it('sets a session from tokens (deep links) and signs out', async () => {
    const { session } = await signedIn('enlace');
    const sb = client();
    const set = await sb.auth.setSession({ access_token: session.access_token, refresh_token: session.refresh_token });
    expect(set.error).toBeNull();
    expect(set.data.user.id).toBe(session.user.id);
    expect((await sb.auth.signOut()).error).toBeNull();
    const stale = await client().auth.refreshSession({ refresh_token: session.refresh_token });
    expect(stale.error).not.toBeNull();
    const user = await client().auth.getUser(session.access_token);
    expect(user.error).not.toBeNull();
  });
});

describe('one-time codes and links', () => {
  it('sends a code only to existing accounts when asked not to create one', async () => {
    const sb = client();
    const none = await sb.auth.signInWithOtp({ email: freshEmail(), options: { shouldCreateUser: false, emailRedirectTo: returnTo } });
    expect(none.error.message).toBe('Signups not allowed for otp');

    const { email } = await signedIn('codigo');
    const sent = await sb.auth.signInWithOtp({ email, options: { shouldCreateUser: false, emailRedirectTo: returnTo } });
    expect(sent.error).toBeNull();
    const mail = await lastMail(email);
    expect(mail.kind).toBe('magic_link');

    const wrong = await sb.auth.verifyOtp({ email, token: mail.code === '000000' ? '111111' : '000000', type: 'email' });
    expect(wrong.error.message).toBe('Token has expired or is invalid');
    const ok = await sb.auth.verifyOtp({ email, token: ` ${mail.code} `.trim(), type: 'email' });
    expect(ok.error).toBeNull();
    expect(ok.data.session.user.email).toBe(email);
    // Single use.
    const reused = await client().auth.verifyOtp({ email, token: mail.code, type: 'email' });
    expect(reused.error).not.toBeNull();
    // And not another one straight away.
    const soon = await sb.auth.signInWithOtp({ email, options: { shouldCreateUser: false } });
    expect(soon.error.status).toBe(429);
  });

  it('creates the account when allowed, and the link signs in once', async () => {
    const email = freshEmail('magico');
    const sb = client();
    expect((await sb.auth.signInWithOtp({ email, options: { emailRedirectTo: returnTo } })).error).toBeNull();
    const mail = await lastMail(email);
    expect(mail.link).toContain('/auth/v1/verify?token=');
    const res = await fetch(mail.link, { redirect: 'manual' });
    expect(res.status).toBe(303);
    const location = res.headers.get('location');
    expect(location.startsWith(returnTo + '#')).toBe(true);
    const f = fragmentOf(location);
    expect(f.token_type).toBe('bearer');
    expect(f.type).toBe('signup');
    const user = await client().auth.getUser(f.access_token);
    expect(user.data.user.email_confirmed_at).toBeTruthy();

    const again = await fetch(mail.link, { redirect: 'manual' });
    expect(fragmentOf(again.headers.get('location')).error_code).toBe('otp_expired');
  });

  it('refuses an expired link or code read from the outbox', async () => {
    for (const use of ['link', 'code']) {
      const { email } = await signedIn(`caduca-${use}`);
      await client().auth.signInWithOtp({ email, options: { shouldCreateUser: false, emailRedirectTo: returnTo } });
      const mail = await lastMail(email);
      sql(`update auth.one_time_tokens set expires_at = now() - interval '1 second' where relates_to = :'e'`, { e: email });
      if (use === 'link') {
        const location = (await fetch(mail.link, { redirect: 'manual' })).headers.get('location');
        expect(fragmentOf(location).error_code).toBe('otp_expired');
      } else {
        const { error } = await client().auth.verifyOtp({ email, token: mail.code, type: 'email' });
        expect(error.code).toBe('otp_expired');
      }
    }
  });

  it('never sends tokens to a return address outside the allow-list', async () => {
    const { email } = await signedIn('desvio');
    await client().auth.signInWithOtp({ email, options: { shouldCreateUser: false, emailRedirectTo: 'https://evil.example/robar' } });
    const mail = await lastMail(email);
    const location = (await fetch(mail.link, { redirect: 'manual' })).headers.get('location');
    expect(location.startsWith('https://evil.example')).toBe(false);
    // Nor to one that hides another host behind credentials.
    const tricked = new URL(mail.link);
    tricked.searchParams.set('redirect_to', 'http://localhost:5173@evil.example/');
    const loc2 = (await fetch(tricked, { redirect: 'manual' })).headers.get('location');
    expect(loc2).not.toContain('evil.example');
  });

  it('sends tokens to the site address\'s port on loopback, and no other', async () => {
    for (const [asked, lands] of [
      ['http://127.0.0.1:5173/volver', 'http://127.0.0.1:5173/volver#'],
      ['http://localhost:5173/', 'http://localhost:5173/#'],
      ['http://localhost:6666/robar', `${returnTo}#`],
      ['http://127.0.0.1:9/', `${returnTo}#`],
    ]) {
      const { email } = await signedIn('puerto');
      await client().auth.signInWithOtp({ email, options: { shouldCreateUser: false, emailRedirectTo: asked } });
      const location = (await fetch((await lastMail(email)).link, { redirect: 'manual' })).headers.get('location');
      expect(location.startsWith(lands), asked).toBe(true);
    }
  });

  it('limits wrong codes per address', async () => {
    const { email } = await signedIn('fuerza');
    const sb = client();
    await sb.auth.signInWithOtp({ email, options: { shouldCreateUser: false } });
    const { code } = await lastMail(email);
    for (let i = 0; i < 5; i++) {
      const guess = String((Number(code) + i + 1) % 1000000).padStart(6, '0');
      await sb.auth.verifyOtp({ email, token: guess, type: 'email' });
    }
    const blocked = await sb.auth.verifyOtp({ email, token: code, type: 'email' });
    expect(blocked.error.status).toBe(429);
  });
});

describe('recovery', () => {
  it('resets the password through the recovery code', async () => {
    const { email } = await signedIn('olvido');
    const sb = client();
    expect((await sb.auth.resetPasswordForEmail(email, { redirectTo: returnTo })).error).toBeNull();
    const mail = await lastMail(email);
    expect(mail.kind).toBe('reset_password');
    expect(fragmentOf((await fetch(mail.link, { redirect: 'manual' })).headers.get('location')).type).toBe('recovery');

    // The link was used; ask again after the interval is not possible, so use a fresh account for the code path.
    const other = await signedIn('olvido2');
    await sb.auth.resetPasswordForEmail(other.email, { redirectTo: returnTo });
    const m2 = await lastMail(other.email);
    const rec = client();
    const v = await rec.auth.verifyOtp({ email: other.email, token: m2.code, type: 'recovery' });
    expect(v.error).toBeNull();
    expect((await rec.auth.updateUser({ password: 'nueva-clave' })).error).toBeNull();
    expect((await client().auth.signInWithPassword({ email: other.email, password: 'nueva-clave' })).error).toBeNull();
  });

  it('answers the same for an unknown address and sends nothing', async () => {
    const email = freshEmail('nadie');
    expect((await client().auth.resetPasswordForEmail(email, { redirectTo: returnTo })).error).toBeNull();
    expect(await mailFor(email)).toEqual([]);
  });
});

describe('the account', () => {
  it('merges metadata (null removes a key)', async () => {
    const { sb } = await signedIn('meta', { full_name: 'Meta', invited_company_id: 'c1' });
    const { data, error } = await sb.auth.updateUser({ data: { require_2fa: true, invited_company_id: null } });
    expect(error).toBeNull();
    expect(data.user.user_metadata).toEqual({ full_name: 'Meta', require_2fa: true });
    const again = await sb.auth.getUser();
    expect(again.data.user.user_metadata.require_2fa).toBe(true);
  });

  it('changes the e-mail once both the new and the old address confirm it', async () => {
    const { sb, email, password } = await signedIn('cambio');
    const fresh = freshEmail('nuevo');
    const { data, error } = await sb.auth.updateUser({ email: fresh });
    expect(error).toBeNull();
    expect(data.user.new_email).toBe(fresh);
    expect(data.user.email).toBe(email);
    const mail = await lastMail(fresh);
    expect(mail.kind).toBe('change_email');
    // The old address must confirm too, with the address asked for in its mail.
    const old = await lastMail(email);
    expect(old.kind).toBe('email_change_current');
    expect(old.text).toContain(fresh);

    // Someone holding only the new address (or a stolen session) cannot move the account.
    const first = await sb.auth.verifyOtp({ email: fresh, token: mail.code, type: 'email_change' });
    expect(first.error).toBeNull();
    expect(first.data).toEqual({ user: null, session: null });
    expect((await client().auth.signInWithPassword({ email: fresh, password })).error).not.toBeNull();
    expect(sql(`select email from auth.users where email = :'e'`, { e: email })).toBe(email);

    // The old address's link completes it and lands on the return address with a session.
    const done = await fetch(old.link, { redirect: 'manual' });
    expect(done.headers.get('location')).toContain('#access_token=');
    expect((await client().auth.signInWithPassword({ email: fresh, password })).error).toBeNull();
    expect((await client().auth.signInWithPassword({ email, password })).error).not.toBeNull();

    const taken = await sb.auth.updateUser({ email: demoUsers().owner.email });
    expect(taken.error.status).toBe(422);
  });

  it('asks for re-authentication when the sign-in is old, with a code sent by e-mail', async () => {
    const { sb, email, session } = await signedIn('reauth');
    sql(`update auth.sessions set authenticated_at = now() - interval '2 days' where id = (:'sid')::uuid`,
      { sid: JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url')).session_id });

    const refused = await sb.auth.updateUser({ password: 'otra-clave-1' });
    expect(refused.error.message).toContain('reauthentication');
    const mail = await lastMail(email);
    expect(mail.kind).toBe('reauthentication');
    expect(mail.link).toBeNull();

    const wrong = await sb.auth.verifyOtp({ email, token: mail.code === '123456' ? '654321' : '123456', type: 'reauthentication' });
    expect(wrong.error).not.toBeNull();
    expect((await sb.auth.verifyOtp({ email, token: mail.code, type: 'reauthentication' })).error).toBeNull();
    expect((await sb.auth.updateUser({ password: 'otra-clave-1' })).error).toBeNull();
    // The confirmation is spent by that change.
    const next = await sb.auth.updateUser({ email: freshEmail() });
    expect(next.error.message).toContain('reauthentication');
    const same = await client().auth.signInWithPassword({ email, password: 'otra-clave-1' });
    expect(same.error).toBeNull();
  });

  it('switches the sign-in code off only after a recent password check; on needs none', async () => {
    const { sb, email, password, user } = await signedIn('dos-pasos');
    const on = await sb.auth.updateUser({ data: { require_2fa: true } });
    expect(on.error).toBeNull();
    for (const data of [{ require_2fa: false }, { require_2fa: null }]) {
      const refused = await sb.auth.updateUser({ data });
      expect(refused.error.status).toBe(403);
      expect(refused.error.message).not.toContain('reauthentication');
    }
    // A wrong password checks nothing.
    const check = client();
    expect((await check.auth.signInWithPassword({ email, password: 'no-es-la-clave' })).error).not.toBeNull();
    expect((await sb.auth.updateUser({ data: { require_2fa: false } })).error.status).toBe(403);

    expect((await check.auth.signInWithPassword({ email, password })).error).toBeNull();
    const off = await sb.auth.updateUser({ data: { require_2fa: false } });
    expect(off.error).toBeNull();
    expect(off.data.user.user_metadata.require_2fa).toBe(false);

    // A check from long ago no longer counts.
    expect((await sb.auth.updateUser({ data: { require_2fa: true } })).error).toBeNull();
    sql(`update auth.users set password_checked_at = now() - interval '10 minutes' where id = (:'uid')::uuid`,
      { uid: user.id });
    expect((await sb.auth.updateUser({ data: { require_2fa: false } })).error.status).toBe(403);
    const { data: after } = await sb.auth.getUser();
    expect(after.user.user_metadata.require_2fa).toBe(true);
  });

  it('refuses a new password equal to the old one', async () => {
    const { sb, password } = await signedIn('igual');
    const { error } = await sb.auth.updateUser({ password });
    expect(error.status).toBe(422);
  });
});

describe('ended sessions and takeovers', () => {
  const claimsOf = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url'));
  const asUser = (token, path, init = {}) => raw(path, { ...init, headers: { authorization: `Bearer ${token}`, ...(init.headers ?? {}) } });

  it('refuses every /user call of a signed-out session, whichever way it ended', async () => {
    for (const scope of ['global', 'local', 'others']) {
      const first = await signedIn(`fin-${scope}`, { require_2fa: true });
      // "others" is ended from a second session of the same account.
      const ender = scope === 'others' ? client() : first.sb;
      if (scope === 'others') await ender.auth.signInWithPassword({ email: first.email, password: first.password });
      expect((await ender.auth.signOut({ scope })).error).toBeNull();
      const token = first.session.access_token;
      expect((await asUser(token, '/auth/v1/user')).status, scope).toBe(403);
      const put = await asUser(token, '/auth/v1/user', { method: 'PUT', body: JSON.stringify({ data: { require_2fa: false } }) });
      expect(put.status, scope).toBe(403);
      expect((await put.json()).code).toBe('session_not_found');
      expect((await asUser(token, '/auth/v1/reauthenticate')).status, scope).toBe(403);
      expect(sql(`select raw_user_meta_data->>'require_2fa' from auth.users where email = :'e'`, { e: first.email })).toBe('true');
    }
  });

  it('ends a session unused for longer than sessions live', async () => {
    const { session } = await signedIn('inactiva');
    sql(`update auth.sessions set created_at = now() - interval '31 days', refreshed_at = now() - interval '31 days'
         where id = (:'sid')::uuid`, { sid: claimsOf(session.access_token).session_id });
    expect((await asUser(session.access_token, '/auth/v1/user')).status).toBe(403);
    const refreshed = await client().auth.refreshSession({ refresh_token: session.refresh_token });
    expect(refreshed.error.code).toBe('session_expired');
    expect(sql(`select count(*) from auth.sessions where id = (:'sid')::uuid`, { sid: claimsOf(session.access_token).session_id })).toBe('0');
  });

  it('a password change ends the other sessions and keeps its own', async () => {
    const { sb, email, password, session } = await signedIn('otras');
    const other = client();
    const second = await other.auth.signInWithPassword({ email, password });
    expect(second.error).toBeNull();
    expect((await sb.auth.updateUser({ password: 'clave-cambiada-1' })).error).toBeNull();
    expect((await other.auth.refreshSession()).error).not.toBeNull();
    expect((await asUser(second.data.session.access_token, '/auth/v1/user')).status).toBe(403);
    expect((await asUser(session.access_token, '/auth/v1/user')).status).toBe(200);
  });

  it('a password from an unconfirmed sign-up dies when another route confirms the address', async () => {
    const routes = [
      ['magic link', (sb, email) => sb.auth.signInWithOtp({ email, options: { emailRedirectTo: returnTo } }), 'magic_link'],
      ['recovery', (sb, email) => sb.auth.resetPasswordForEmail(email, { redirectTo: returnTo }), 'reset_password'],
      ['its own confirmation', null, 'confirm_signup'],
    ];
    for (const [name, ask, kind] of routes) {
      const email = freshEmail('previa');
      const squatter = 'clave-del-intruso';
      expect((await client().auth.signUp({ email, password: squatter })).error).toBeNull();
      if (ask) {
        // The sign-up mail went out moments ago; the next mail of that account may follow.
        expect((await ask(client(), email)).error, name).toBeNull();
      }
      const mail = await lastMail(email);
      expect(mail.kind, name).toBe(kind);
      const res = await fetch(mail.link, { redirect: 'manual' });
      expect(fragmentOf(res.headers.get('location')).access_token, name).toBeTruthy();
      const login = await client().auth.signInWithPassword({ email, password: squatter });
      if (ask) expect(login.error?.message, name).toBe('Invalid login credentials');
      else expect(login.error, name).toBeNull();
    }
  });

  it('limits attempts at the re-authentication code given with a change', async () => {
    const { sb, email, session } = await signedIn('nonce');
    sql(`update auth.sessions set authenticated_at = now() - interval '2 days' where id = (:'sid')::uuid`,
      { sid: claimsOf(session.access_token).session_id });
    expect((await sb.auth.updateUser({ password: 'otra-clave-1' })).error.message).toContain('reauthentication');
    const { code } = await lastMail(email);
    const wrong = code === '000000' ? '111111' : '000000';
    const put = (nonce) => asUser(session.access_token, '/auth/v1/user', {
      method: 'PUT', body: JSON.stringify({ password: 'otra-clave-1', nonce }),
    });
    for (let i = 0; i < 5; i++) expect((await put(wrong)).status).toBe(400);
    expect((await put(code)).status).toBe(429);
    expect((await client().auth.signInWithPassword({ email, password: 'otra-clave-1' })).error).not.toBeNull();
  });

  it('an e-mail link returns to the address it was sent with, whatever the link is edited to say', async () => {
    const { email } = await signedIn('vuelta');
    expect((await client().auth.signInWithOtp({ email, options: { emailRedirectTo: returnTo } })).error).toBeNull();
    const edited = (await lastMail(email)).link.replace(/redirect_to=[^&]*/, `redirect_to=${encodeURIComponent('http://127.0.0.1:9/')}`);
    const location = (await fetch(edited, { redirect: 'manual' })).headers.get('location');
    expect(location.startsWith(`${returnTo}#access_token=`)).toBe(true);
  });
});

describe('two-step sign-in', () => {
  it('gives the password step a session the data routes refuse, and the code a full one', async () => {
    const { sb: setup, email, password } = await signedIn('dospasos');
    await setup.auth.updateUser({ data: { require_2fa: true } });

    const check = client();
    const step1 = await check.auth.signInWithPassword({ email, password });
    expect(step1.error).toBeNull();
    expect(step1.data.user.user_metadata.require_2fa).toBe(true);
    const blocked = await check.from('profiles').select('id');
    expect(blocked.error.code).toBe('42501');
    expect(blocked.status).toBe(403);
    const noChange = await check.auth.updateUser({ data: { require_2fa: false } });
    expect(noChange.error.status).toBe(403);
    // Refreshing keeps the restriction.
    const refreshed = await check.auth.refreshSession();
    const after = client();
    await after.auth.setSession(refreshed.data.session);
    expect((await after.from('profiles').select('id')).status).toBe(403);

    const main = client();
    expect((await main.auth.signInWithOtp({ email, options: { shouldCreateUser: false, emailRedirectTo: returnTo } })).error).toBeNull();
    const { code } = await lastMail(email);
    const step2 = await main.auth.verifyOtp({ email, token: code, type: 'email' });
    expect(step2.error).toBeNull();
    const ok = await main.from('profiles').select('id').eq('id', step2.data.user.id);
    expect(ok.error).toBeNull();
    expect(ok.data).toHaveLength(1);
  });
});

describe('Google sign-in stand-in', () => {
  // Opens the page for a return address; its nonce and the cookie that goes with it.
  async function googlePage(base = url) {
    const sb = client(base);
    const { data, error } = await sb.auth.signInWithOAuth({
      provider: 'google', options: { redirectTo: 'vemra://auth-callback', skipBrowserRedirect: true },
    });
    expect(error).toBeNull();
    const page = await fetch(data.url);
    const html = await page.text();
    const nonce = html.match(/name="nonce" value="([^"]+)"/)?.[1];
    const cookie = page.headers.get('set-cookie')?.split(';')[0];
    return { page, html, nonce, cookie };
  }

  function post(form, cookie) {
    return fetch(`${url}/auth/v1/authorize/google`, {
      method: 'POST', body: new URLSearchParams(form), redirect: 'manual', headers: cookie ? { cookie } : {},
    });
  }

  it('is off unless the gateway is started with it: the page says so and nothing signs in', async () => {
    const { page, html, nonce } = await googlePage(urlAutoconfirm);
    expect(page.status).toBe(400);
    expect(html).toContain('Google no está disponible');
    expect(nonce).toBeUndefined();
    const settings = await (await fetch(`${urlAutoconfirm}/auth/v1/settings`, { headers: { apikey: key } })).json();
    expect(settings.external.google).toBe(false);
    const res = await fetch(`${urlAutoconfirm}/auth/v1/authorize/google`, {
      method: 'POST', body: new URLSearchParams({ email: freshEmail('google') }), redirect: 'manual',
    });
    expect(res.status).toBe(404);
  });

  it('refuses a post without its own live nonce: none, unknown, another page\'s, or spent', async () => {
    const email = freshEmail('google');
    const a = await googlePage();
    const b = await googlePage();
    for (const [form, cookie] of [
      [{ email, nonce: a.nonce }, undefined],
      [{ email, nonce: 'x'.repeat(32) }, 'vemra_google_nonce=' + 'x'.repeat(32)],
      [{ email, nonce: a.nonce }, b.cookie],
    ]) {
      expect((await post(form, cookie)).status).toBe(403);
    }
    expect((await post({ email, nonce: a.nonce }, a.cookie)).status).toBe(303);
    expect((await post({ email, nonce: a.nonce }, a.cookie)).status).toBe(403);
  });

  it('never enters an account made otherwise, nor confirms one', async () => {
    const withPassword = await signedIn('google-pw');
    const unconfirmed = freshEmail('google-unconfirmed');
    expect((await client().auth.signUp({ email: unconfirmed, password: 'clave-segura-1' })).error).toBeNull();
    for (const email of [withPassword.email, unconfirmed]) {
      const { nonce, cookie } = await googlePage();
      const res = await post({ email, nonce, name: 'Intrusa' }, cookie);
      expect(res.status).toBe(422);
      expect(res.headers.get('location')).toBeNull();
      expect(await res.text()).toContain('no se creó con Google');
    }
    expect(sql(`select email_confirmed_at is null from auth.users where email = :'e'`, { e: unconfirmed })).toBe('t');
  });

  it('gives the desktop host a URL, and the local page creates its own account and signs into it again', async () => {
    const email = freshEmail('google');
    for (const round of [1, 2]) {
      const { page, html, nonce, cookie } = await googlePage();
      expect(page.status).toBe(200);
      expect(html).toContain('Inicia sesión con Google');
      const res = await post({ nonce, email, name: 'Gina Google' }, cookie);
      expect(res.status).toBe(303);
      const location = res.headers.get('location');
      expect(location.startsWith('vemra://auth-callback#')).toBe(true);
      const tokens = fragmentOf(location);
      const signed = client();
      const set = await signed.auth.setSession({ access_token: tokens.access_token, refresh_token: tokens.refresh_token });
      expect(set.error, `round ${round}`).toBeNull();
      expect(set.data.user.email).toBe(email);
      expect(set.data.user.app_metadata.provider).toBe('google');
      expect(set.data.user.user_metadata.full_name).toBe('Gina Google');
    }
  });
});

describe('bad input', () => {
  it('answers malformed bodies, wrong keys and forged tokens with clear errors and writes nothing', async () => {
    const json = { 'content-type': 'application/json' };
    const malformed = await raw('/auth/v1/token?grant_type=password', { method: 'POST', headers: json, body: '{"email":' });
    expect(malformed.status).toBe(400);
    expect((await malformed.json()).code).toBe('bad_json');

    const email = freshEmail('llave');
    const wrongKey = await fetch(`${url}/auth/v1/signup`, {
      method: 'POST', headers: { ...json, apikey: 'sb_publishable_wrong' }, body: JSON.stringify({ email, password: 'secreto1' }),
    });
    expect(wrongKey.status).toBe(401);
    expect((await wrongKey.json()).message).toBe('Invalid API key');
    const noKey = await fetch(`${url}/rest/v1/profiles`);
    expect(noKey.status).toBe(401);
    expect(sql(`select count(*) from auth.users where email = :'e'`, { e: email })).toBe('0');

    const forged = await raw('/rest/v1/profiles', { headers: { Authorization: 'Bearer eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoic2VydmljZV9yb2xlIn0.c2ln' } });
    expect(forged.status).toBe(401);
    const none = await raw('/rest/v1/profiles', { headers: { Authorization: 'Bearer eyJhbGciOiJub25lIn0.eyJyb2xlIjoic2VydmljZV9yb2xlIn0.' } });
    expect(none.status).toBe(401);
    const user = await client().auth.getUser('not-a-token');
    expect(user.error).not.toBeNull();

    const huge = await raw('/rest/v1/conf_notes', { method: 'POST', headers: json, body: `{"body":"${'x'.repeat(2 * 1024 * 1024)}"}` });
    expect(huge.status).toBe(413);
  });

  it('refuses expired tokens and roles it does not serve, even when correctly signed', async () => {
    const { user } = await signedIn('caduca');
    const now = Math.floor(Date.now() / 1000);
    const expired = await raw('/rest/v1/profiles', { headers: { Authorization: `Bearer ${signToken({ sub: user.id, role: 'authenticated', exp: now - 5 })}` } });
    expect(expired.status).toBe(401);
    expect((await expired.json()).message).toBe('JWT expired');
    const superuser = await raw('/rest/v1/profiles', { headers: { Authorization: `Bearer ${signToken({ sub: user.id, role: 'postgres', exp: now + 60 })}` } });
    expect(superuser.status).toBe(401);
  });

  it('lets the browser preflight every header the client sends', async () => {
    const res = await fetch(`${url}/rest/v1/profiles`, {
      method: 'OPTIONS',
      headers: { Origin: 'vemra-app://localhost', 'Access-Control-Request-Method': 'PATCH', 'Access-Control-Request-Headers': 'apikey,authorization,x-client-info,prefer,content-profile' },
    });
    expect(res.status).toBe(204);
    expect(res.headers.get('access-control-allow-origin')).toBe('*');
    expect(res.headers.get('access-control-allow-headers')).toContain('x-client-info');
    expect(key).toHaveLength(46);
  });
});
