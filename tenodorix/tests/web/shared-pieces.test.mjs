// The page's own scripts load and publish their globals without any shared piece of shell/, and
// each shared piece loads and works without the others, less what each adds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPageScripts, loadScriptsWith } from './load.mjs';

test('the page runs without the shared pieces, and with them', () => {
  const own = ['tenodorix/web/values.js', 'tenodorix/web/browse.js', 'tenodorix/web/map.js', 'tenodorix/web/updates.js', 'tenodorix/web/main.js'];
  const bare = loadPageScripts(...own);
  for (const name of ['DorixValues', 'DorixBrowse', 'TenoMap', 'TenoDorix']) assert.ok(bare[name], `${name} without shell/`);
  assert.equal(bare.ShellIcons, undefined);
  const whole = loadPageScripts('shell/icons.js', 'shell/context-menu.js', ...own);
  assert.deepEqual(Object.keys(whole.TenoDorix), ['toast', 'leaveStagedWork']);
});

// ribbon-fit.js is left out: it waits on the document's fonts, a promise no stand-in gives.
test('each shared piece loads alone and publishes its global', () => {
  const pieces = [['shell/icons.js', 'ShellIcons'], ['shell/context-menu.js', 'ContextMenu'], ['shell/close-guard.js', 'TenoCloseGuard'],
    ['shell/about.js', 'TenoAbout'], ['shell/panes.js', 'Panes'], ['shell/titlebar.js', 'TenoTitlebar']];
  for (const [path, name] of pieces) {
    let loaded;
    assert.doesNotThrow(() => { loaded = loadPageScripts(path); }, path);
    assert.ok(loaded[name], `${path} publishes ${name}`);
  }
});

// Just enough of a document for the pieces that make elements: nodes with classes, text,
// attributes, children and listeners; click() runs the click listeners.
class Node {
  constructor(tag) {
    Object.assign(this, { tagName: tag.toUpperCase(), className: '', attributes: {}, children: [], listeners: {}, parentNode: null, open: false, value: '' });
    this.text = '';
  }
  get textContent() { return this.text + this.children.map((child) => child.textContent).join(''); }
  set textContent(text) { this.text = String(text); this.children = []; }
  get firstChild() { return this.children[0] || null; }
  appendChild(child) { this.children.push(child); child.parentNode = this; return child; }
  remove() { if (this.parentNode) this.parentNode.children = this.parentNode.children.filter((c) => c !== this); }
  setAttribute(name, value) { this.attributes[name] = String(value); }
  addEventListener(type, listener) { (this.listeners[type] ||= []).push(listener); }
  click() { for (const listener of this.listeners.click || []) listener({ type: 'click', preventDefault() {} }); }
  showModal() { this.open = true; }
  close() { this.open = false; }
  focus() {}
  all(tag) { return [this, ...this.children.flatMap((child) => child.all(tag))].filter((node) => node.tagName === tag.toUpperCase()); }
}

function withDocument(...paths) {
  const body = new Node('body');
  const document = { readyState: 'complete', body, createElement: (tag) => new Node(tag), querySelectorAll: () => [] };
  const globals = { document, navigator: { userAgent: '' }, setTimeout: () => 0, clearTimeout: () => {} };
  return { body, window: loadScriptsWith(globals, ...paths) };
}

test('the close guard asks in its own elements without the icon set', async () => {
  const { body, window } = withDocument('shell/close-guard.js');
  const asked = window.TenoCloseGuard.ask('database');
  const dialog = body.children[0];
  assert.equal(dialog.className, 'tsw-close-guard');
  assert.equal(dialog.open, true);
  assert.equal(dialog.all('p')[0].textContent, 'This database has changes that are not saved. Save them before closing?');
  const buttons = dialog.all('button');
  assert.deepEqual(buttons.map((b) => [b.className, b.textContent]),
    [['tsw-close-guard-save', 'Save'], ['tsw-close-guard-discard', "Don't save"], ['tsw-close-guard-cancel', 'Cancel']]);
  buttons[2].click();
  assert.equal(await asked, 'cancel');
  assert.equal(body.children.length, 0);
});

test('About shows the facts without the context menu, and copies through it when it is there', async () => {
  const about = { app: 'Dorix', version: '1.2', suiteVersion: '3', build: '7', commit: 'abc', built: '', target: 'x86_64-linux', profile: 'release', framework: '4' };
  const bridge = { core: { invoke: (name) => (name === 'about_info' ? Promise.resolve(about) : Promise.reject(name)) } };
  const fill = async (menu) => {
    const { window } = withDocument('shell/about.js');
    window.TenoBridge = bridge;
    if (menu) window.ContextMenu = menu;
    const host = new Node('div');
    await window.TenoAbout.fill(host);
    return host;
  };
  const bare = await fill(null);
  assert.equal(bare.all('p')[0].textContent, 'Dorix 1.2');
  assert.deepEqual(bare.all('dt').map((dt) => dt.textContent).slice(0, 3), ['Suite', 'Release', 'Build']);
  assert.deepEqual(bare.all('button'), []);

  const copied = [];
  const host = await fill({ copyText: (text) => { copied.push(text); return new Promise(() => {}); } });
  const [copy] = host.all('button');
  assert.equal(copy.textContent, 'Copy details');
  copy.click();
  assert.equal(copied.length, 1);
  assert.match(copied[0], /^Dorix 1\.2\nTenoSuite 3, development build\n/);
});
