// The real program under Xvfb, driven through WebKit's WebDriver: the page is served from the
// program's own scheme with the content-security policy, and calls go through the bridge.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { click, waitFor } from './program.mjs';
import { Driver, processTable } from './webdriver.mjs';

const csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
  + "img-src 'self' data: blob: https://tile.openstreetmap.org https://tile.opentopomap.org https://server.arcgisonline.com; "
  + "font-src 'self' data:; "
  + "connect-src 'self'";

let driver;
let home;

function startDriver() {
  return Driver.start({
    driver: process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver',
    binary: process.env.TENODORIX,
    args: ['--automation'],
    env: {
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_STATE_HOME: join(home, 'state'),
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    },
  });
}

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'tenodorix-gui-'));
  driver = await startDriver();
  await driver.navigate('dorix://app/index.html');
});

after(async () => {
  if (driver) await driver.stop();
  if (home) rmSync(home, { recursive: true, force: true });
});

// Calls a command through the page's bridge; answers {ok} or {err}.
function invoke(name, args) {
  return driver.executeAsync(`
    const [name, args, done] = arguments;
    window.TenoBridge.core.invoke(name, args).then(
      (value) => done({ ok: value }),
      (reason) => done({ err: reason }));`, [name, args]);
}

test('the page is ours and its controller runs', async () => {
  assert.equal(await driver.url(), 'dorix://app/index.html');
  assert.equal(await driver.title(), 'Dorix');
  const ready = await driver.executeAsync(`
    const done = arguments[0];
    const check = () => window.TenoDorix ? done(typeof window.TenoDorix.toast) : setTimeout(check, 20);
    check();`);
  assert.equal(ready, 'function');
});

test('the engine hands number source text to a reviver, so answers keep big integers exact', async () => {
  const source = await driver.execute(`
    return JSON.parse('[9007199254740993, -9223372036854775808]', (key, value, context) =>
      typeof value === 'number' && context ? context.source : value);`);
  assert.deepEqual(source, ['9007199254740993', '-9223372036854775808']);
});

test('the worker that reads large answers runs under the policy and keeps their big integers exact', async () => {
  const read = await driver.executeAsync(`
    const done = arguments[0];
    const reader = new Worker('/_webhost/answer-reader.js');
    reader.onerror = () => done('the worker did not start');
    reader.onmessage = (event) => {
      const { id, value } = event.data;
      done([id, value.ok.text, typeof value.ok.key, String(value.ok.key), value.ok.real]);
    };
    reader.postMessage({ id: 5, piece: '{"ok":{"text":"\u20ac\u{1F600}","key":-9223' });
    reader.postMessage({ id: 5, piece: '372036854775808,"real":1.5e+20}}' });
    reader.postMessage({ id: 5, end: true });`);
  assert.deepEqual(read, [5, '\u20ac\u{1F600}', 'bigint', '-9223372036854775808', 1.5e20]);
});

test('one window titled Dorix of 1360 by 860', async () => {
  const windows = execFileSync('xdotool', ['search', '--name', '^Dorix$'], { encoding: 'utf8' }).trim().split('\n');
  assert.equal(windows.length, 1);
  const geometry = execFileSync('xdotool', ['getwindowgeometry', windows[0]], { encoding: 'utf8' });
  assert.match(geometry, /Geometry: 1360x860/);
});

test('a command answers through the bridge, and failures reject with the plain text', async () => {
  assert.deepEqual(await invoke('titlebar_default', {}), { ok: true });
  assert.deepEqual(await invoke('nope', {}), { err: 'Command nope not found' });
  assert.deepEqual(await invoke('Titlebar_default', {}), { err: 'Command Titlebar_default not found' });
  assert.deepEqual(await invoke('titlebar_set_max_button', { y: 1, width: 1, height: 1 }), {
    err: 'invalid args `x` for command `titlebar_set_max_button`: command titlebar_set_max_button missing required key x',
  });
});

// The engine hands replies over outside the page's tasks. Were an answer handled in whatever
// script ran next, a size observer's callback among them, its changes to the page would fall
// between the engine's rounds of size deliveries, which it reports as a loop error.
test('each answer is handled in a task of its own, never inside the callback of another script', async () => {
  const caught = await driver.executeAsync(`
    const done = arguments[0];
    const win = window.TenoBridge.window.current();
    // Another script: a timer every millisecond, \`inside\` while its microtasks still run.
    let inside = false;
    let ticking = true;
    const tick = () => {
      inside = true;
      let hops = 64;
      const hop = () => { if (--hops) queueMicrotask(hop); else inside = false; };
      hop();
      if (ticking) setTimeout(tick, 1);
    };
    let answered = 0;
    let caught = 0;
    const ask = () => {
      if (answered >= 400) {
        if (ticking) { ticking = false; done(caught); }
        return;
      }
      win.isMaximized().then(() => {
        answered++;
        if (inside) caught++;
        ask();
      });
    };
    // From a task of the page's: what this script leaves for later waits for the next script to end.
    setTimeout(() => {
      tick();
      for (let i = 0; i < 4; i++) ask();
    }, 0);`);
  assert.equal(caught, 0, 'answers handled inside the timer\'s callback');
});

test('only the bridge of the top frame reaches the program: the handler itself, or a frame the page made, is refused', async () => {
  const answers = await driver.executeAsync(`
    const done = arguments[0];
    const call = JSON.stringify({ kind: 'cmd', name: 'about_info', args: {} });
    const post = (handlers) => handlers.tenoHost.postMessage(call).then((value) => ({ resolved: value }), (error) => JSON.parse(error.message));
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    Promise.all([post(window.webkit.messageHandlers), post(frame.contentWindow.webkit.messageHandlers),
      window.TenoBridge.core.invoke('about_info').then((about) => typeof about, (reason) => reason)])
      .then((answers) => { frame.remove(); done(answers); });`);
  const refused = { err: "calls are accepted only from the program's own page" };
  assert.deepEqual(answers, [refused, refused, 'object']);
});

test('a message over 4 MiB, or a setting over 64 KiB, is refused with its text and nothing is kept', async () => {
  assert.deepEqual(await invoke('count_rows', { id: 'x', object: 'a'.repeat(5 << 20) }),
    { err: 'the message is larger than 4 MiB (4,194,304 bytes), the most the program takes; nothing was done' });
  // Past the bound in UTF-8 only: each character is three bytes.
  assert.deepEqual(await invoke('count_rows', { id: 'x', object: '\u20ac'.repeat(1.5 * (1 << 20)) }),
    { err: 'the message is larger than 4 MiB (4,194,304 bytes), the most the program takes; nothing was done' });
  assert.deepEqual(await invoke('set_setting', { key: 'big', value: 'x'.repeat(100000) }),
    { err: 'This setting cannot be saved: its value is larger than 64 KiB (65,536 bytes as JSON)' });
  assert.deepEqual(await invoke('get_setting', { key: 'big' }), { ok: null });
  assert.deepEqual(await invoke('count_rows', { id: 'x', object: 'a'.repeat(1 << 20) }),
    { err: 'that database is not open, or was not chosen in a file dialog' }, 'a large message under the bound is read');
});

test('every response carries the policy, and unknown paths are 404', async () => {
  const answers = await driver.executeAsync(`
    const done = arguments[0];
    Promise.all(['/index.html', '/main.js', '/nope.js'].map((path) => fetch(path).then((response) => ({
      path, status: response.status, type: response.headers.get('content-type'),
      csp: response.headers.get('content-security-policy') }))))
      .then(done, (error) => done({ error: String(error) }));`);
  assert.deepEqual(answers, [
    { path: '/index.html', status: 200, type: 'text/html; charset=utf-8', csp },
    { path: '/main.js', status: 200, type: 'text/javascript; charset=utf-8', csp },
    { path: '/nope.js', status: 404, type: 'text/plain; charset=utf-8', csp },
  ]);
});

test('the policy is enforced: inline script does not run', async () => {
  const violation = await driver.executeAsync(`
    const done = arguments[0];
    document.addEventListener('securitypolicyviolation', (event) =>
      done({ directive: event.effectiveDirective, policy: event.originalPolicy, ran: window.inlineRan === true }), { once: true });
    const script = document.createElement('script');
    script.textContent = 'window.inlineRan = true;';
    document.body.appendChild(script);`);
  assert.deepEqual(violation, { directive: 'script-src-elem', policy: csp, ran: false });
});

test('navigation away from the page is refused', async () => {
  // The engine asks the program before it goes. A call sent after the navigation was asked for is
  // answered after the program decided, and a navigation let through has begun by then.
  await driver.executeAsync(`const done = arguments[0];
    window.location.href = 'https://example.invalid/';
    setTimeout(() => window.TenoBridge.core.invoke('about_info').then(() => done(), () => done()), 0);`);
  assert.equal(await driver.url(), 'dorix://app/index.html');
  assert.equal(await driver.execute('return typeof window.TenoBridge.core.invoke;'), 'function');
});

test('a link out or a preconnect hint opens no connection before the navigation is refused', async () => {
  const connections = [];
  const listener = createServer((socket) => { connections.push(socket.remoteAddress); socket.destroy(); });
  await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
  const outside = `https://127.0.0.1:${listener.address().port}`;
  try {
    await driver.execute(`
      for (const rel of ['preconnect', 'dns-prefetch', 'prefetch']) {
        const hint = document.createElement('link');
        hint.rel = rel;
        hint.href = arguments[0] + '/' + rel;
        document.head.appendChild(hint);
      }
      const link = document.createElement('a');
      link.id = 'outside-link';
      link.href = arguments[0] + '/page';
      link.textContent = 'outside';
      link.style.cssText = 'position: fixed; left: 300px; top: 300px; z-index: 100000; padding: 10px; background: white;';
      document.body.appendChild(link);`, [outside]);
    await click(driver, '#outside-link');
    // A connection, if one is made, comes as soon as the click or the hints are handled.
    for (const end = Date.now() + 1500; Date.now() < end && connections.length === 0;) await sleep(50);
    assert.equal(await driver.url(), 'dorix://app/index.html');
    assert.deepEqual(connections, [], 'nothing connected to the address outside');
  } finally {
    await driver.execute(`document.getElementById('outside-link')?.remove();
      document.querySelectorAll('link[rel="preconnect"], link[rel="dns-prefetch"], link[rel="prefetch"]').forEach((l) => l.remove());`);
    listener.close();
  }
});

test('the page hears when the window is resized', async () => {
  // The listener is in place when this call returns; the resize comes after it.
  await driver.execute(`
    window.heardSize = null;
    window.TenoBridge.window.current().onResized((size) => {
      if (size.width === 1200 && size.height === 800) window.heardSize = size;
    });`);
  await driver.command('POST', '/window/rect', { width: 1200, height: 800 });
  assert.deepEqual(await waitFor(driver, 'return window.heardSize;', 'the page to hear the resize'), { width: 1200, height: 800 });
});

test('a close request goes to the page, which may keep the window', async () => {
  const kept = await driver.executeAsync(`
    const done = arguments[0];
    const current = window.TenoBridge.window.current();
    let heard;
    const asked = new Promise((resolve) => { heard = resolve; });
    current.onCloseRequested((event) => { event.preventDefault(); heard(); }).then((unlisten) => {
      window.closeUnlisten = unlisten;
      return current.close();
    })
      // A window let go goes as the page answers the request, before a later call is answered.
      .then(() => asked).then(() => current.isMaximized())
      .then(() => done('kept'), (reason) => done(String(reason)));`);
  assert.equal(kept, 'kept');
  assert.equal(await driver.url(), 'dorix://app/index.html');
  await driver.execute('window.closeUnlisten();');
});

// The processes started below `root`, however deep.
function descendants(root) {
  const table = processTable();
  const found = [];
  const walk = (pid) => table.forEach((p, child) => { if (p.ppid === pid) { found.push({ pid: child, ...p }); walk(child); } });
  walk(root);
  return found;
}

// The engine ends a page whose process crashed or stopped answering, and its session with it; the
// program must still end with its test, or it keeps the test's output open until the time limit.
test('when the page\'s process dies, the session is lost and stopping still ends the program', async () => {
  const lost = await startDriver();
  let program;
  try {
    await lost.navigate('dorix://app/index.html');
    const family = descendants(lost.child.pid);
    program = family.find((p) => p.comm === 'tenodorix');
    const page = family.find((p) => p.comm.startsWith('WebKitWebProces'));
    assert.ok(program && page, `the program and its page's process run (${family.map((p) => p.comm).join(', ')})`);
    process.kill(page.pid, 'SIGKILL');
    await waitFor({ execute: () => lost.execute('return 1;').then(() => false, () => true) }, null, 'the page to be gone');
    assert.equal(lost.lost, true);
  } finally {
    await lost.stop();
  }
  const left = processTable().get(program.pid);
  assert.ok(!left || left.ended, 'the program has ended');
});
