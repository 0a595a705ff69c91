// The update offer's decisions, run on the page's own script in a vm context with a stand-in
// document, bridge and clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const source = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../web/updates.js'), 'utf8');

function element(hidden = false) {
  const listeners = {};
  return {
    hidden, disabled: false, textContent: '',
    addEventListener(type, fn) { (listeners[type] ||= []).push(fn); },
    click() { (listeners.click || []).forEach((fn) => fn()); },
  };
}

// Loads updates.js with `updater` (null: none) and the answer of can_update_in_place.
function page({ updater, inPlace = () => Promise.resolve(true) }) {
  const elements = {
    'update-bar': element(true), 'update-text': element(), 'update-later': element(),
    'update-site': element(true), 'update-install': element(),
  };
  const timers = [];
  const world = {
    elements, timers, notices: [], logs: [], opened: [], relaunched: 0, dialogOpen: false,
    now: 0,
    // Runs the timers due within ms, then lets promises settle.
    async advance(ms) {
      const end = world.now + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        if (!timers.length || timers[0].at > end) break;
        const timer = timers.shift();
        world.now = timer.at;
        timer.fn();
        await settle();
      }
      world.now = end;
      await settle();
    },
  };
  const context = vm.createContext({
    console: { info: (...args) => world.logs.push(args.join(' ')) },
    setTimeout: (fn, ms) => timers.push({ fn, at: world.now + ms }),
    getComputedStyle: () => ({ display: 'block' }),
    URL,
    document: {
      getElementById: (id) => elements[id] || null,
      querySelector: (selector) => (selector === 'dialog[open]' && world.dialogOpen ? {} : null),
      querySelectorAll: () => [],
    },
    TenoDorix: { toast: (message, kind) => world.notices.push([message, kind]) },
    TenoBridge: {
      core: {
        invoke: (name, args) => {
          if (name === 'can_update_in_place') return inPlace();
          if (name === 'open_in_browser') world.opened.push(args.url);
          return Promise.resolve(null);
        },
      },
      process: { relaunch: () => { world.relaunched++; return Promise.resolve(null); } },
      updater: updater === null ? undefined : { siteOrigin: 'https://tenosuite.invalid', ...updater },
    },
  });
  context.window = context;
  vm.runInContext(source, context, { filename: 'updates.js' });
  world.window = context;
  return world;
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

function offering(version, events = [], failure = null) {
  return {
    check: () => Promise.resolve({
      version,
      downloadAndInstall: (onEvent) => {
        events.forEach(onEvent);
        return failure ? Promise.reject(failure) : Promise.resolve(null);
      },
    }),
  };
}

test('the first check comes 45 seconds after start; a failed capability answer offers the download page', async () => {
  const world = page({ updater: offering('0.4.5'), inPlace: () => Promise.reject('no answer') });
  await world.advance(44999);
  assert.equal(world.elements['update-bar'].hidden, true);
  await world.advance(1);
  assert.equal(world.elements['update-bar'].hidden, false);
  assert.equal(world.elements['update-text'].textContent, 'Dorix 0.4.5 is available.');
  assert.equal(world.elements['update-install'].hidden, true);
  assert.equal(world.elements['update-site'].hidden, false);
  world.elements['update-site'].click();
  await settle();
  assert.deepEqual(world.opened, ['https://tenosuite.invalid/download/']);
  assert.equal(world.elements['update-bar'].hidden, true);
});

test('an open dialog holds the offer until a minute-long wait after it closes', async () => {
  const world = page({ updater: offering('0.4.5') });
  world.dialogOpen = true;
  await world.advance(45000);
  assert.equal(world.elements['update-bar'].hidden, true);
  assert.ok(world.logs.includes('[updates] a dialog is open; holding the offer'));
  world.dialogOpen = false;
  await world.advance(59999);
  assert.equal(world.elements['update-bar'].hidden, true, 'not before the retry');
  await world.advance(1);
  assert.equal(world.elements['update-bar'].hidden, false);
  assert.equal(world.elements['update-install'].hidden, false);
});

test('the install tells its progress, with a percentage only when the length is known', async () => {
  const cases = [
    { events: [{ event: 'Started', data: { contentLength: 200 } }, { event: 'Progress', data: { chunkLength: 50 } },
      { event: 'Progress', data: { chunkLength: 150 } }, { event: 'Finished' }],
    texts: ['Downloading...', 'Downloading... 25%', 'Downloading... 100%', 'Installing...', 'Restarting into the new version...'], relaunched: 1 },
    { events: [{ event: 'Started', data: { contentLength: null } }, { event: 'Progress', data: { chunkLength: 50 } }, { event: 'Finished' }],
      texts: ['Downloading...', 'Installing...', 'Restarting into the new version...'], relaunched: 1 },
    { events: [{ event: 'Started', data: { contentLength: 3 } }, { event: 'Progress', data: { chunkLength: 1 } }], failure: 'the download ended early',
      texts: ['Downloading...', 'Downloading... 33%', 'That update could not be installed.'], relaunched: 0,
      notices: [['Could not install the update: the download ended early', 'error']] },
  ];
  for (const c of cases) {
    const world = page({ updater: offering('0.4.5', c.events, c.failure) });
    await world.advance(45000);
    const texts = [];
    const text = world.elements['update-text'];
    let value = text.textContent;
    Object.defineProperty(text, 'textContent', { get: () => value, set: (v) => { value = v; texts.push(v); } });
    world.elements['update-install'].click();
    await settle();
    // Repeats of the same text are not seen.
    assert.deepEqual(texts.filter((t, i) => t !== texts[i - 1]), c.texts);
    assert.equal(world.relaunched, c.relaunched);
    assert.deepEqual(world.notices, c.notices || []);
    assert.equal(world.elements['update-install'].disabled, c.relaunched === 1);
  }
});

test('checks say nothing unless asked, and an unusable version is no offer', async () => {
  const cases = [
    { updater: null, interactive: [['This build cannot update itself.', 'info']] },
    { updater: { check: () => Promise.resolve(null) }, interactive: [['Dorix is up to date.', 'success']] },
    { updater: { check: () => Promise.reject('offline') }, interactive: [['Could not reach tenosuite.invalid to check for updates.', 'error']] },
    { updater: offering('0.4.5<img>'), interactive: [['Could not reach tenosuite.invalid to check for updates.', 'error']] },
  ];
  for (const c of cases) {
    const world = page({ updater: c.updater });
    await world.advance(45000);
    assert.deepEqual(world.notices, [], 'the automatic check is quiet');
    assert.equal(world.elements['update-bar'].hidden, true);
    assert.equal(await world.window.checkForUpdates({ interactive: true }), null);
    assert.deepEqual(world.notices, c.interactive);
  }
});
