// The context menu's placement, stepping and shortcut text, run on the shared script in a vm context.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadScripts } from './load.mjs';

const { ContextMenu: M } = loadScripts('shell/icons.js', 'shell/context-menu.js');
const plain = (value) => JSON.parse(JSON.stringify(value));

test('menus open at the pointer and flip or clamp to stay 4 pixels inside the window', () => {
  const cases = [
    // x, y, w, h, vw, vh, parent rectangle -> left, top
    [[100, 100, 200, 150, 800, 600], { left: 100, top: 100 }],
    [[700, 100, 200, 150, 800, 600], { left: 500, top: 100 }],
    [[100, 500, 200, 150, 800, 600], { left: 100, top: 350 }],
    [[10.6, 20.4, 200, 900, 800, 600], { left: 11, top: 4 }],
    [[50, 50, 200, 100, 150, 600], { left: 4, top: 50 }],
    [[0, 0, 200, 100, 800, 600, { left: 300, right: 500, top: 40 }], { left: 498, top: 36 }],
    [[0, 0, 200, 100, 800, 600, { left: 550, right: 750, top: 40 }], { left: 352, top: 36 }],
  ];
  for (const [args, at] of cases) assert.deepEqual(plain(M.place(...args)), at, JSON.stringify(args));
});

test('stepping wraps round and passes over separators', () => {
  const items = [{ label: 'a' }, { separator: true }, { label: 'b' }, { label: 'c' }];
  const cases = [[-1, 1, 0], [0, 1, 2], [3, 1, 0], [4, -1, 3], [2, -1, 0], [0, -1, 3]];
  for (const [start, direction, index] of cases) assert.equal(M.step(items, start, direction), index, `${start} ${direction}`);
  assert.equal(M.step([], -1, 1), -1);
  assert.equal(M.step([{ separator: true }], -1, 1), -1);
});

test('shortcuts read as the platform writes them', () => {
  const cases = [
    ['Mod+C', false, 'Ctrl+C'], ['Mod+Shift+Delete', false, 'Ctrl+Shift+Delete'],
    ['Mod+C', true, '⌘C'], ['Mod+Shift+Delete', true, '⌘⇧⌫'], ['Alt+Ctrl+X', true, '⌥⌃X'], ['', false, ''],
  ];
  for (const [keys, mac, text] of cases) assert.equal(M.shortcut(keys, mac), text, `${keys} ${mac}`);
});
