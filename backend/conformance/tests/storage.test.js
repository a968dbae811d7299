// Object storage: signed single-use PUT addresses from r2-sign-upload, public GET by key, and
// the refusals around them.
import { createHmac, randomBytes, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { request } from 'node:http';
import { beforeAll, describe, expect, it } from 'vitest';
import { signedIn, url } from './helpers.js';

let owner;
let cid;

beforeAll(async () => {
  owner = await signedIn('almacen');
  const { data, error } = await owner.sb.from('companies').insert({ name: 'Almacén' }).select('id').single();
  if (error) throw error;
  cid = data.id;
});

async function sign(body = {}) {
  const { data, error } = await owner.sb.functions.invoke('r2-sign-upload', {
    body: { companyId: cid, fileName: 'foto.png', folder: 'system', ...body },
  });
  if (error) throw error;
  return data;
}

// A raw HTTP exchange, for requests fetch() will not send as they are.
function rawRequest(method, path, headers, body) {
  return new Promise((resolve, reject) => {
    const req = request(`${url}${path}`, { method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    if (typeof body === 'function') body(req);
    else req.end(body);
  });
}

describe('upload and download', () => {
  it('a signed PUT then a public GET give back the same bytes and type', async () => {
    const signed = await sign();
    expect(signed.key).toMatch(new RegExp(`^${cid}/system/[0-9a-f-]{36}\\.png$`));
    expect(signed.publicUrl.endsWith(`/${signed.key}`)).toBe(true);
    const bytes = randomBytes(300_000);
    const put = await fetch(signed.uploadUrl, { method: 'PUT', headers: { 'Content-Type': 'image/png' }, body: bytes });
    expect(put.status).toBe(200);

    const got = await fetch(signed.publicUrl);
    expect(got.status).toBe(200);
    expect(got.headers.get('content-type')).toBe('image/png');
    expect(got.headers.get('x-content-type-options')).toBe('nosniff');
    expect(Buffer.from(await got.arrayBuffer()).equals(bytes)).toBe(true);
  });

  it('every object is sandboxed; pictures keep their type, pages and feeds only download', async () => {
    const cases = [
      ['dibujo.svg', 'image/svg+xml', '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>', 'image/svg+xml'],
      ['foto.png', 'image/png', 'png', 'image/png'],
      ['noticias.atom', 'application/atom+xml', '<feed xmlns="http://www.w3.org/2005/Atom"/>', null],
      ['pagina.html', 'text/html', '<script>alert(1)</script>', null],
      ['flujo.txt', 'multipart/x-mixed-replace; boundary=x', '--x\r\nContent-Type: text/html\r\n\r\n<b>', null],
    ];
    for (const [fileName, type, body, sent] of cases) {
      const signed = await sign({ fileName });
      expect((await fetch(signed.uploadUrl, { method: 'PUT', headers: { 'Content-Type': type }, body })).status).toBe(200);
      const got = await fetch(signed.publicUrl);
      expect(got.headers.get('content-security-policy'), fileName).toBe("sandbox; default-src 'none'");
      expect(got.headers.get('x-content-type-options')).toBe('nosniff');
      expect(got.headers.get('content-type'), fileName).toBe(sent ?? 'application/octet-stream');
      const disposition = got.headers.get('content-disposition');
      if (sent) expect(disposition, fileName).toBeNull();
      else expect(disposition, fileName).toBe(`attachment; filename="${signed.key.split('/').pop()}"`);
      expect(await got.text()).toBe(body);
    }
  });

  it('the app may PUT from its own origin', async () => {
    const signed = await sign();
    const pre = await fetch(signed.uploadUrl, {
      method: 'OPTIONS',
      headers: { Origin: 'http://localhost:5173', 'Access-Control-Request-Method': 'PUT', 'Access-Control-Request-Headers': 'content-type' },
    });
    expect(pre.status).toBeLessThan(300);
    expect(pre.headers.get('access-control-allow-methods')).toContain('PUT');
    expect(['*', 'http://localhost:5173']).toContain(pre.headers.get('access-control-allow-origin'));
  });
});

describe('refusals', () => {
  it('an address works once, for its own key, and not after it expired', async () => {
    const signed = await sign();
    expect((await fetch(signed.uploadUrl, { method: 'PUT', body: 'uno' })).status).toBe(200);
    expect((await fetch(signed.uploadUrl, { method: 'PUT', body: 'dos' })).status).toBe(409);
    expect(await (await fetch(signed.publicUrl)).text()).toBe('uno');

    const other = await sign();
    const moved = other.uploadUrl.replace(other.key, `${cid}/system/${randomUUID()}.png`);
    expect((await fetch(moved, { method: 'PUT', body: 'x' })).status).toBe(403);
    const longer = other.uploadUrl.replace(/expires=\d+/, (m) => `expires=${Number(m.slice(8)) + 3600}`);
    expect((await fetch(longer, { method: 'PUT', body: 'x' })).status).toBe(403);

    // A correctly signed address whose time has passed (signed here with the backend's key).
    const secret = readFileSync(`${process.env.VEMRA_DATA_DIR}/secrets/storage_signing_key`, 'utf8').trim();
    const k = `${cid}/system/${randomUUID()}.png`;
    const expires = Math.floor(Date.now() / 1000) - 5;
    const nonce = randomBytes(18).toString('base64url');
    const max = 104857600;
    const signature = createHmac('sha256', secret).update(`vemra-upload-v1\n${k}\n${expires}\n${max}\n${nonce}`).digest('base64url');
    const expired = await fetch(`${url}/storage/v1/upload/${k}?expires=${expires}&max=${max}&nonce=${nonce}&signature=${signature}`, { method: 'PUT', body: 'x' });
    expect(expired.status).toBe(403);
    expect((await expired.json()).error).toBe('expired');
  });

  it('bodies declared over 100 MB are refused before they are read', async () => {
    const signed = await sign();
    const res = await rawRequest('PUT', signed.uploadUrl.slice(url.length),
      { 'Content-Length': String(100 * 1024 * 1024 + 1) }, (req) => { req.on('error', () => {}); req.write('x'); });
    expect(res.status).toBe(413);
    expect((await fetch(signed.publicUrl)).status).toBe(404);
  });

  it('no key reaches outside the store', async () => {
    for (const path of ['/storage/v1/public/%2e%2e/%2e%2e/secrets/jwt_secret', '/storage/v1/public/..%2f..%2fsecrets%2fjwt_secret',
      '/storage/v1/public/.hidden', `/storage/v1/public/${cid}/system/none.png`]) {
      const res = await rawRequest('GET', path, {});
      expect(res.status, path).toBe(404);
      expect(res.body.toString()).not.toContain(readFileSync(`${process.env.VEMRA_DATA_DIR}/secrets/jwt_secret`, 'utf8').trim());
    }
    const signed = await sign();
    const bad = signed.uploadUrl.replace(signed.key, `${cid}/../../secrets/x.png`);
    const res = await rawRequest('PUT', bad.slice(url.length), {}, 'x');
    expect(res.status).toBeGreaterThanOrEqual(400);
  });
});

describe('a deleted workspace', () => {
  it('takes its stored objects with it, and only its own', async () => {
    const gone = await owner.sb.from('companies').insert({ name: 'Efímero' }).select('id').single();
    if (gone.error) throw gone.error;
    const put = async (companyId) => {
      const signed = await sign({ companyId });
      expect((await fetch(signed.uploadUrl, { method: 'PUT', body: randomBytes(100) })).status).toBe(200);
      return signed.publicUrl;
    };
    const theirs = [await put(gone.data.id), await put(gone.data.id)];
    const kept = await put(cid);

    const deleted = await owner.sb.from('companies').delete().eq('id', gone.data.id).select('id');
    expect(deleted.data).toEqual([{ id: gone.data.id }]);
    // The backend removes the objects after the transaction, within a few seconds.
    let statuses = [];
    for (let i = 0; i < 50; i++) {
      statuses = await Promise.all(theirs.map(async (u) => (await fetch(u)).status));
      if (statuses.every((s) => s === 404)) break;
      await new Promise((ok) => setTimeout(ok, 200));
    }
    expect(statuses).toEqual([404, 404]);
    expect((await fetch(kept)).status).toBe(200);
  });
});
