// A small WebDriver client for WebKitWebDriver: just the endpoints the GUI tests use.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

// The driver starts in a process group of its own, which the program it starts and the engine's
// processes join: stopping ends the whole group, so no program outlives its test (one left running
// keeps the test's output open and the runner waits for it until its time limit).
const groups = new Set();
process.on('exit', () => {
  for (const group of groups) {
    try { process.kill(-group, 'SIGKILL'); } catch { /* already gone */ }
  }
});

// Every process: its parent, its group, its name and whether it has ended (an ended one that no
// parent has reaped yet is still listed).
export function processTable() {
  const table = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${name}/stat`, 'utf8'); } catch { continue; }
    const [state, ppid, pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    table.set(Number(name), {
      ppid: Number(ppid), pgrp: Number(pgrp), comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
      ended: state === 'Z' || state === 'X',
    });
  }
  return table;
}

function liveMembers(group) {
  return [...processTable()].filter(([, p]) => p.pgrp === group && !p.ended).map(([pid]) => pid);
}

// Waits up to `ms` for every process of the group to end; says whether they all did.
async function groupEnds(group, ms, step) {
  const end = Date.now() + ms;
  while (liveMembers(group).length && Date.now() < end) await sleep(step);
  return liveMembers(group).length === 0;
}

const PROGRAM_END_MS = 15000;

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
      detached: true,
    });
    groups.add(child.pid);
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
    this.lost = false;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    // What the driver answers once the page's process is gone (the engine ends a page that stops
    // answering): an unknown error for the command under way, then an invalid session.
    const { error } = answer.value || {};
    if (error === 'invalid session id' || error === 'unknown error') this.lost = true;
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

  // Ends the session, which closes the program's window, and the driver, then waits for the program
  // to end. A program still running after PROGRAM_END_MS is killed, and that is an error (it hung on
  // the way out). After a lost page the window stays, so the program is killed at once.
  async stop() {
    const group = this.child.pid;
    let closed = false;
    try {
      if (this.session) closed = await this.request('DELETE', `/session/${this.session}`).then(() => !this.lost, () => false);
    } finally {
      this.child.kill('SIGTERM');
    }
    const ended = await groupEnds(group, this.lost ? 0 : PROGRAM_END_MS, 100);
    if (!ended) {
      try { process.kill(-group, 'SIGKILL'); } catch { /* ended meanwhile */ }
      // A killed process takes a moment to go (one with the sanitizers' huge mappings longer).
      await groupEnds(group, PROGRAM_END_MS, 50);
    }
    groups.delete(group);
    if (!ended && closed) throw new Error(`the program did not end within ${PROGRAM_END_MS} ms of its window closing`);
  }
}
