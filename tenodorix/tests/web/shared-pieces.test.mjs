// The page's own scripts load and publish their globals without any shared piece of shell/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPageScripts } from './load.mjs';

test('the page runs without the shared pieces, and with them', () => {
  const own = ['tenodorix/web/values.js', 'tenodorix/web/browse.js', 'tenodorix/web/map.js', 'tenodorix/web/updates.js', 'tenodorix/web/main.js'];
  const bare = loadPageScripts(...own);
  for (const name of ['DorixValues', 'DorixBrowse', 'TenoMap', 'TenoDorix']) assert.ok(bare[name], `${name} without shell/`);
  assert.equal(bare.ShellIcons, undefined);
  const whole = loadPageScripts('shell/icons.js', 'shell/context-menu.js', ...own);
  assert.deepEqual(Object.keys(whole.TenoDorix), ['toast', 'leaveStagedWork']);
});
