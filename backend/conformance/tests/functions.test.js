// The edge functions through the official client: upload signing and deletion, invitations,
// the security alert, and the page and video previews (against pages served by this test).
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createNetServer } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { client, key, lastMail, mailFor, signedIn, sql, url } from './helpers.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The answer of a function as the interface sees it: its status and JSON body.
async function call(sb, name, body) {
  const { data, error } = await sb.functions.invoke(name, { body });
  if (!error) return { status: 200, body: data };
  const res = error.context;
  return { status: res?.status ?? 0, body: res ? await res.json() : { error: error.message } };
}

async function workspace(tag) {
  const owner = await signedIn(tag, { full_name: `Dueña ${tag}` });
  const { data, error } = await owner.sb.from('companies').insert({ name: `Espacio ${tag}` }).select('id').single();
  if (error) throw error;
  return { owner, cid: data.id };
}

function roleId(cid, roleKey) {
  return sql(`select id from public.roles where company_id = :'c' and key = :'k'`, { c: cid, k: roleKey });
}

function addMember(cid, userId, roleKey) {
  sql(`insert into public.memberships (user_id, company_id, role_id)
       select :'u', :'c', id from public.roles where company_id = :'c' and key = :'k'`, { u: userId, c: cid, k: roleKey });
}

let alfa;
let beta;
let member; // role "member" in alfa
let viewer; // role "client" in alfa
let lead; // a custom rank-30 role in alfa that may invite

beforeAll(async () => {
  [alfa, beta, member, viewer, lead] = await Promise.all([
    workspace('fn-alfa'), workspace('fn-beta'), signedIn('fn-miembro'), signedIn('fn-cliente'), signedIn('fn-lider'),
  ]);
  addMember(alfa.cid, member.user.id, 'member');
  addMember(alfa.cid, viewer.user.id, 'client');
  sql(`insert into public.roles (company_id, key, name, rank, permissions)
       values (:'c', 'custom_invita', 'Coordinación', 30, '{"members.invite": true}')`, { c: alfa.cid });
  addMember(alfa.cid, lead.user.id, 'custom_invita');
});

describe('r2-sign-upload and r2-delete', () => {
  it('signs keys under the workspace or the user, and refuses what falls outside', async () => {
    const ok = await call(member.sb, 'r2-sign-upload', { companyId: alfa.cid, fileName: 'Brief Final.PDF', folder: `projects/${randomUUID()}/brief` });
    expect(ok.status).toBe(200);
    expect(ok.body.key).toMatch(new RegExp(`^${alfa.cid}/projects/[0-9a-f-]{36}/brief/[0-9a-f-]{36}\\.pdf$`));
    expect(ok.body.publicUrl.endsWith(`/${ok.body.key}`)).toBe(true);
    expect(ok.body.uploadUrl).toContain(ok.body.key);

    const mine = await call(member.sb, 'r2-sign-upload', { scope: 'user', fileName: 'yo.webp', folder: 'avatar' });
    expect(mine.body.key).toMatch(new RegExp(`^${member.user.id}/avatar/[0-9a-f-]{36}\\.webp$`));

    const refused = [
      [member, { companyId: beta.cid, fileName: 'a.png', folder: 'system' }, 403],
      [viewer, { companyId: alfa.cid, fileName: 'a.png', folder: 'system' }, 403],
      [member, { companyId: alfa.cid, fileName: 'a.png', folder: '../system' }, 400],
      [member, { companyId: alfa.cid, fileName: 'a.png', folder: 'system/../../etc' }, 400],
      [member, { companyId: alfa.cid, fileName: 'a.png', folder: '/system' }, 400],
      [member, { companyId: alfa.cid, fileName: 'a.png', folder: 'projects/x/brief' }, 400],
      [member, { companyId: alfa.cid, fileName: 'a.png', folder: 'avatar' }, 400],
      [member, { scope: 'user', fileName: 'a.png', folder: 'system' }, 400],
      [member, { companyId: 'no-es-un-id', fileName: 'a.png', folder: 'system' }, 400],
      [member, { companyId: alfa.cid, folder: 'system' }, 400],
    ];
    for (const [who, body, status] of refused) {
      const res = await call(who.sb, 'r2-sign-upload', body);
      expect(res.status, JSON.stringify(body)).toBe(status);
      expect(typeof res.body.error).toBe('string');
    }
    const anonymous = await call(client(), 'r2-sign-upload', { companyId: alfa.cid, fileName: 'a.png', folder: 'system' });
    expect(anonymous.status).toBe(401);
  });

  it('deletes an object and its row only for those allowed, in their own workspace', async () => {
    const signed = (await call(member.sb, 'r2-sign-upload', { companyId: alfa.cid, fileName: 'a.png', folder: 'system' })).body;
    await fetch(signed.uploadUrl, { method: 'PUT', headers: { 'Content-Type': 'image/png' }, body: 'png' });
    const { error } = await member.sb.from('files').insert({
      company_id: alfa.cid, kind: 'logo', r2_key: signed.key, public_url: signed.publicUrl, file_name: 'a.png', mime: 'image/png', size_bytes: 3,
    });
    expect(error).toBeNull();

    for (const [who, body, status] of [
      [beta.owner, { companyId: alfa.cid, key: signed.key }, 403],
      [beta.owner, { companyId: beta.cid, key: signed.key }, 403],
      [viewer, { companyId: alfa.cid, key: signed.key }, 403],
      [member, { key: signed.key }, 403],
      [member, { companyId: alfa.cid, key: `${alfa.cid}/../${beta.cid}/x.png` }, 400],
    ]) {
      const res = await call(who.sb, 'r2-delete', body);
      expect(res.status, JSON.stringify(body)).toBe(status);
      expect((await fetch(signed.publicUrl)).status).toBe(200);
    }
    expect(sql(`select count(*) from public.files where r2_key = :'k'`, { k: signed.key })).toBe('1');

    expect((await call(member.sb, 'r2-delete', { companyId: alfa.cid, key: signed.key })).status).toBe(200);
    expect((await fetch(signed.publicUrl)).status).toBe(404);
    expect(sql(`select count(*) from public.files where r2_key = :'k'`, { k: signed.key })).toBe('0');
  });

  it('a photo is deleted by its key alone, by its owner only', async () => {
    const signed = (await call(member.sb, 'r2-sign-upload', { scope: 'user', fileName: 'yo.webp', folder: 'avatar' })).body;
    await fetch(signed.uploadUrl, { method: 'PUT', body: 'webp' });
    expect((await call(viewer.sb, 'r2-delete', { key: signed.key })).status).toBe(403);
    expect((await call(viewer.sb, 'r2-delete', { companyId: member.user.id, key: signed.key })).status).toBe(403);
    expect((await fetch(signed.publicUrl)).status).toBe(200);
    expect((await call(member.sb, 'r2-delete', { key: signed.key })).status).toBe(200);
    expect((await fetch(signed.publicUrl)).status).toBe(404);
  });
});

describe('invite-member', () => {
  const team = (cid) => JSON.parse(sql(`select coalesce(json_agg(json_build_object('email', u.email, 'active', m.is_active,
    'role', r.key, 'signed_in', u.last_sign_in_at is not null)), '[]') from public.memberships m join auth.users u on u.id = m.user_id
    left join public.roles r on r.id = m.role_id where m.company_id = :'c'`, { c: cid }));

  it('creates the account and an active membership, and mails the link', async () => {
    const email = `invitada-${randomUUID().slice(0, 8)}@pruebas.vemra.test`;
    const res = await call(alfa.owner.sb, 'invite-member', { email: ` ${email.toUpperCase()} `, company_id: alfa.cid, role_id: roleId(alfa.cid, 'admin') });
    expect(res).toMatchObject({ status: 200, body: { membership: 'created' } });
    expect(team(alfa.cid)).toContainEqual({ email, active: true, role: 'admin', signed_in: false });
    const mail = await lastMail(email);
    expect(mail.kind).toBe('invite_user');
    expect(mail.link).toContain('/auth/v1/verify');
    const meta = JSON.parse(sql(`select raw_user_meta_data from auth.users where email = :'e'`, { e: email }));
    expect(meta.invited_company_id).toBe(alfa.cid);

    // Sending it again (the team page's "Reenviar correo") keeps the membership and mails again.
    const again = await call(alfa.owner.sb, 'invite-member', { email, company_id: alfa.cid, role_id: null });
    expect(again).toMatchObject({ status: 200, body: { membership: 'already_member' } });
    expect(team(alfa.cid).filter((m) => m.email === email)).toEqual([{ email, active: true, role: 'admin', signed_in: false }]);
    expect((await mailFor(email)).length).toBe(2);
  });

  it('reactivates a revoked member instead of failing silently', async () => {
    const gone = await signedIn('fn-ido');
    addMember(alfa.cid, gone.user.id, 'member');
    sql(`update public.memberships set is_active = false where user_id = :'u'`, { u: gone.user.id });
    const res = await call(alfa.owner.sb, 'invite-member', { email: gone.email, company_id: alfa.cid, role_id: roleId(alfa.cid, 'client') });
    expect(res).toMatchObject({ status: 200, body: { membership: 'reactivated' } });
    expect(team(alfa.cid)).toContainEqual({ email: gone.email, active: true, role: 'client', signed_in: true });
  });

  it('refuses callers and roles that do not fit, creating nothing', async () => {
    const cases = [
      [member, alfa.cid, null, 'No tienes permiso para invitar miembros a este espacio.'],
      [beta.owner, alfa.cid, null, 'No tienes permiso para invitar miembros a este espacio.'],
      [alfa.owner, alfa.cid, () => roleId(alfa.cid, 'owner'), 'No se puede invitar a nadie como propietario del espacio.'],
      [alfa.owner, alfa.cid, () => roleId(beta.cid, 'member'), 'El rol elegido no pertenece a este espacio.'],
      [lead, alfa.cid, () => roleId(alfa.cid, 'member'), 'No puedes invitar con un rol superior al tuyo.'],
    ];
    const emails = [];
    for (const [who, cid, role, message] of cases) {
      const email = `nadie-${randomUUID().slice(0, 8)}@pruebas.vemra.test`;
      emails.push(email);
      const res = await call(who.sb, 'invite-member', { email, company_id: cid, role_id: role ? role() : null });
      expect(res.status, message).toBe(403);
      expect(res.body.error).toBe(message);
      expect(await mailFor(email)).toEqual([]);
    }
    expect(sql(`select count(*) from auth.users where email = any(:'e'::text[])`, { e: `{${emails.join(',')}}` })).toBe('0');
    const bad = await call(alfa.owner.sb, 'invite-member', { email: 'sin-arroba', company_id: alfa.cid, role_id: null });
    expect(bad).toEqual({ status: 400, body: { error: 'El correo electrónico no es válido.' } });

    // The custom role may invite into roles at or below its own rank.
    const ok = await call(lead.sb, 'invite-member', { email: `cliente-${randomUUID().slice(0, 8)}@pruebas.vemra.test`, company_id: alfa.cid, role_id: roleId(alfa.cid, 'client') });
    expect(ok.status).toBe(200);
  });
});

describe('send-security-alert', () => {
  it('mails the signed-in user about the change', async () => {
    expect((await call(member.sb, 'send-security-alert', { status: 'enabled' })).status).toBe(200);
    const mail = await lastMail(member.email);
    expect(mail.subject).toBe('Activaste la verificación de dos pasos en Vemra');
    expect(mail.html).toContain(member.email);
    expect((await call(member.sb, 'send-security-alert', { status: 'disabled' })).status).toBe(200);
    expect((await lastMail(member.email)).subject).toBe('Desactivaste la verificación de dos pasos en Vemra');

    expect((await call(member.sb, 'send-security-alert', { status: '<b>x</b>' })).status).toBe(400);
    expect((await call(client(), 'send-security-alert', { status: 'enabled' })).status).toBe(401);
  });
});

describe('previews', () => {
  let pages;
  let pagesUrl;
  let gateway;
  let sb;

  beforeAll(async () => {
    // Pages on a loopback address that only this test's gateway is allowed to read.
    pages = createServer((req, res) => {
      const u = new URL(req.url, 'http://x');
      const html = (body) => { res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }); res.end(body); };
      const go = (to) => { res.writeHead(302, { Location: to }); res.end(); };
      switch (u.pathname) {
        case '/articulo': return html(`<html><head><title>Título plano</title>
          <meta property="og:title" content="Campaña de otoño &amp; más">
          <meta property="og:description" content="Todo sobre la campaña.">
          <meta property="og:image" content="/img/portada.jpg">
          <meta property="og:site_name" content="Estudio Norte">
          <link rel="icon" href="/favicon.png"></head><body></body></html>`);
        case '/r1': return go('/r2');
        case '/r2': return go('/r3');
        case '/r3': return go('/articulo');
        case '/r0': return go('/r1');
        case '/afuera': return go(`${url}/auth/v1/health`);
        case '/foto.png': res.writeHead(200, { 'Content-Type': 'image/png' }); return res.end('png');
        case '/enorme': return html(`<title>Grande</title>${'x'.repeat(3 * 1024 * 1024)}`);
        case '/watch': return html('<meta property="og:description" content="Un video de la agencia."><link rel="icon" href="/yt.ico">');
        case '/oembed': {
          res.writeHead(200, { 'Content-Type': 'application/json' });
          return res.end(JSON.stringify({
            title: u.searchParams.get('url').includes('v=abc') ? 'El video' : 'Otro', author_name: 'Canal Vemra',
            thumbnail_url: `${pagesUrl}/vi/abc/hqdefault.jpg`, provider_name: 'YouTube', format: u.searchParams.get('format'),
          }));
        }
        default: res.writeHead(404); return res.end();
      }
    });
    await new Promise((r) => pages.listen(0, '127.0.0.2', r));
    pagesUrl = `http://127.0.0.2:${pages.address().port}`;
    gateway = await ownGateway(['--fetch-allow', '127.0.0.2', '--video-oembed', `${pagesUrl}/oembed`]);
    sb = client(gateway.url);
    await sb.auth.setSession(member.session);
  });

  afterAll(async () => {
    await gateway?.stop();
    await new Promise((r) => pages?.close(r));
  });

  it('link-preview and og-meta read the page\'s own description of itself', async () => {
    const preview = await call(sb, 'link-preview', { url: `${pagesUrl}/r1` });
    expect(preview).toEqual({
      status: 200,
      body: {
        title: 'Campaña de otoño & más', description: 'Todo sobre la campaña.', image: `${pagesUrl}/img/portada.jpg`,
        favicon: `${pagesUrl}/favicon.png`, siteName: 'Estudio Norte',
      },
    });
    expect(await call(sb, 'og-meta', { url: `${pagesUrl}/articulo` })).toEqual({
      status: 200, body: { image: `${pagesUrl}/img/portada.jpg`, title: 'Campaña de otoño & más' },
    });
    expect((await call(sb, 'link-preview', { url: `${pagesUrl}/foto.png` })).body.image).toBe(`${pagesUrl}/foto.png`);
    expect((await call(sb, 'link-preview', { url: `${pagesUrl}/enorme` })).body.title).toBe('Grande');
  });

  it('youtube-meta combines the oEmbed answer with the page', async () => {
    const res = await call(sb, 'youtube-meta', { url: `${pagesUrl}/watch?v=abc`, videoId: 'abc' });
    expect(res).toEqual({
      status: 200,
      body: {
        title: 'El video', description: 'Un video de la agencia.', image: `${pagesUrl}/vi/abc/hqdefault.jpg`,
        siteName: 'YouTube', favicon: `${pagesUrl}/yt.ico`,
      },
    });
  });

  it('refuses other schemes, inner addresses and long redirect chains', async () => {
    const cases = [
      ['link-preview', 'file:///etc/passwd', 400],
      ['link-preview', 'ftp://example.com/', 400],
      ['og-meta', 'javascript:alert(1)', 400],
      ['link-preview', `${url}/auth/v1/health`, 400], // the gateway itself, on loopback
      ['link-preview', 'http://169.254.169.254/latest/meta-data/', 400],
      ['link-preview', `${pagesUrl}/afuera`, 400], // a redirect to loopback is checked again
      ['youtube-meta', `${url}/mail`, 400],
      ['link-preview', `${pagesUrl}/r0`, 502], // four redirects
      ['link-preview', `${pagesUrl}/no-existe`, 502],
    ];
    for (const [name, target, status] of cases) {
      const res = await call(sb, name, { url: target });
      expect(res.status, `${name} ${target}`).toBe(status);
      expect(typeof res.body.error).toBe('string');
    }
    // The suite's own gateway has no allow-list: the test pages are out of its reach too.
    const closed = await call(member.sb, 'link-preview', { url: `${pagesUrl}/articulo` });
    expect(closed.status).toBe(400);
  });
});

// A gateway of this test's own on the suite's database, with extra options.
async function ownGateway(options) {
  const data = process.env.VEMRA_DATA_DIR;
  const port = await new Promise((resolve) => {
    const s = createNetServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
  const pgPort = readFileSync(`${process.env.VEMRA_PG_CLUSTER}/port`, 'utf8').trim();
  const proc = spawn(process.env.VEMRA_GATEWAY_BIN_PATH, ['--listen', '127.0.0.1', '--port', String(port),
    '--db', `host=127.0.0.1 port=${pgPort} dbname=vemra user=vemra_gateway`,
    '--db-password-file', `${data}/secrets/gateway_db_password`, '--secrets-dir', `${data}/secrets`, ...options],
  { stdio: 'ignore' });
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/auth/v1/health`, { headers: { apikey: key } })).ok) break;
    } catch { /* not up yet */ }
    await sleep(50);
  }
  return {
    url: `http://127.0.0.1:${port}`,
    stop: async () => {
      if (proc.exitCode !== null) return;
      const ended = new Promise((r) => proc.once('exit', r));
      proc.kill('SIGTERM');
      await ended;
    },
  };
}
