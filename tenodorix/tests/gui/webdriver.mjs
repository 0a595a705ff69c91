// A small WebDriver client for WebKitWebDriver: just the endpoints the GUI tests use.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class Driver {
  static async start({ driver, binary, args = [], env = {} }) {
    const port = await freePort();
    const child = spawn(driver, [`--port=${port}`], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    const self = new Driver(child, `http://127.0.0.1:${port}`);
    for (let tries = 0; ; tries++) {
      try {
        const status = await self.request('GET', '/status');
        if (status.ready) break;
      } catch (error) {
        if (tries > 100) throw error;
      }
      await sleep(100);
    }
    const session = await self.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    self.session = session.sessionId;
    return self;
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
    this.session = null;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  command(method, path, body) {
    return this.request(method, `/session/${this.session}${path}`, body);
  }

  navigate(url) { return this.command('POST', '/url', { url }); }
  url() { return this.command('GET', '/url'); }
  title() { return this.command('GET', '/title'); }
  windowRect() { return this.command('GET', '/window/rect'); }

  // Runs an async function body in the page; its last argument is the callback to call with the result.
  executeAsync(script, args = []) { return this.command('POST', '/execute/async', { script, args }); }
  execute(script, args = []) { return this.command('POST', '/execute/sync', { script, args }); }

  // Ends the session (which closes the program's window) and the driver.
  async stop() {
    try {
      if (this.session) await this.request('DELETE', `/session/${this.session}`).catch(() => {});
    } finally {
      this.child.kill('SIGTERM');
    }
  }
}
