// What a program or page other than the interface can reach of the local backend: the Host
// header is checked on every route (DNS rebinding), and the outbox needs the install's key.
import { request } from 'node:http';
import { describe, expect, it } from 'vitest';
import { freshEmail, key, mailUrl, url } from './helpers.js';

const port = new URL(url).port;

// A raw HTTP/1.1 request with the Host header we choose (fetch always sends the URL's).
function send(path, host, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path, method, headers: { host, apikey: key, ...headers } });
    req.on('response', (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    // An upgrade the server accepts arrives here instead.
    req.on('upgrade', (res, socket) => {
      socket.destroy();
      resolve(res.statusCode);
    });
    req.on('error', reject);
    req.end();
  });
}

const mailPath = new URL(mailUrl).pathname;
const families = [
  ['GET', '/auth/v1/health'],
  ['GET', '/auth/v1/authorize?provider=google'],
  ['GET', '/auth/v1/verify?token=x&type=magiclink'],
  ['GET', '/rest/v1/profiles?select=id'],
  ['POST', '/functions/v1/link-preview'],
  ['GET', '/storage/v1/public/nada/x.png'],
  ['GET', mailPath],
  ['GET', `${mailPath}/api/messages`],
  ['OPTIONS', '/rest/v1/profiles'],
];
const upgrade = {
  connection: 'Upgrade', upgrade: 'websocket', 'sec-websocket-version': '13',
  'sec-websocket-key': 'dGhlIHNhbXBsZSBub25jZQ==',
};

describe('Host header', () => {
  it('refuses a foreign or mis-ported host on every route family, the WebSocket included', async () => {
    const other = String(Number(port) + 1);
    for (const host of ['rebind.example', `rebind.example:${port}`, `127.0.0.1.nip.io:${port}`, `localhost:${other}`]) {
      for (const [method, path] of families) {
        expect(await send(path, host, { method }), `${method} ${path} as ${host}`).toBe(421);
      }
      expect(await send('/realtime/v1/websocket?vsn=2.0.0', host, { headers: upgrade }), host).toBe(421);
    }
  });

  it('answers the loopback names with its own port', async () => {
    for (const host of [`127.0.0.1:${port}`, `localhost:${port}`, `LOCALHOST:${port}`, `[::1]:${port}`]) {
      expect(await send('/auth/v1/health', host), host).toBe(200);
      expect(await send(`${mailPath}/api/messages`, host), host).toBe(200);
      expect(await send(`/realtime/v1/websocket?apikey=${key}&vsn=2.0.0`, host, { headers: upgrade }), host).toBe(101);
    }
  });
});

describe('mail outbox', () => {
  it('opens only under the install key: pages, API and clearing', async () => {
    const wrong = `${url}/mail/${'a'.repeat(32)}`;
    for (const [method, target] of [
      ['GET', `${url}/mail`],
      ['GET', `${url}/mail/api/messages`],
      ['DELETE', `${url}/mail/api/messages`],
      ['GET', wrong],
      ['GET', `${wrong}/1`],
      ['GET', `${wrong}/api/messages?to=${freshEmail()}`],
      ['DELETE', `${wrong}/api/messages`],
    ]) {
      const res = await fetch(target, { method });
      // 405 where no route has that method for a path of that shape.
      expect([404, 405], `${method} ${target}`).toContain(res.status);
      expect(await res.text()).not.toContain('"subject"');
    }
    const page = await fetch(mailUrl);
    expect(page.status).toBe(200);
    expect(page.headers.get('referrer-policy')).toBe('no-referrer');
  });
});
