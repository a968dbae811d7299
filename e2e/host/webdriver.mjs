// A small W3C WebDriver client for WebKitWebDriver, enough to drive the real
// host window the way the browser suites drive Chromium.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {}

/** Process ids whose parent is `pid`. */
export function childProcesses(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

export class Driver {
  static async start() {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const driver = new Driver(proc, `http://127.0.0.1:${port}`);
    for (let i = 0; i < 100; i++) {
      try {
        const status = await driver.request('GET', '/status');
        if (status.ready !== false) return driver;
      } catch {
        // not listening yet
      }
      await sleep(100);
    }
    driver.stop();
    throw new Error('WebKitWebDriver did not start');
  }

  constructor(proc, base) {
    this.proc = proc;
    this.base = base;
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await res.json();
    if (!res.ok) {
      const v = answer.value || {};
      throw new WebDriverError(`${method} ${path}: ${v.error}: ${v.message}`);
    }
    return answer.value;
  }

  async session(binary, args = []) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    return new Session(this, value.sessionId, value.capabilities);
  }

  /** The browser process this driver launched (the host), if it runs. */
  browserPid() {
    return childProcesses(this.proc.pid)[0];
  }

  stop() {
    if (this.proc.exitCode === null) this.proc.kill('SIGTERM');
  }
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
  }

  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  url() {
    return this.cmd('GET', '/url');
  }
  navigate(url) {
    return this.cmd('POST', '/url', { url });
  }
  title() {
    return this.cmd('GET', '/title');
  }
  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }
  // `script` gets its arguments and, last, the callback that ends it.
  executeAsync(script, ...args) {
    return this.cmd('POST', '/execute/async', { script, args });
  }
  // Calls a host command from the page: {ok, value} or {ok: false, error}.
  invoke(command, args) {
    return this.executeAsync(
      `const [command, args, done] = arguments;
       window.__VEMRA_HOST__.invoke(command, args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: String(error) }));`,
      command,
      args ?? {},
    );
  }
  async screenshot() {
    return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64');
  }
  setWindowRect(rect) {
    return this.cmd('POST', '/window/rect', rect);
  }
  alertText() {
    return this.cmd('GET', '/alert/text');
  }
  acceptAlert() {
    return this.cmd('POST', '/alert/accept', {});
  }
  async waitFor(script, { timeout = 10000, args = [] } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await this.execute(script, ...args);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${script}`);
      await sleep(100);
    }
  }
  close() {
    return this.driver.request('DELETE', `/session/${this.id}`);
  }
}
