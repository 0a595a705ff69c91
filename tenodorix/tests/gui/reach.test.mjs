// What stays in reach in the real program's window: tiles that write say why they wait for editing,
// Select All keeps to the focused field or the grid, the active view tab stays on screen, notices
// keep clear of the bars, the blank entry row is a whole row, and the File page hides what is
// behind it; then the demo GeoPackage as `make run` opens it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { checkedBy, click, KEY, keys, makeHome, pageReaders, removeHome, screenshot, startProgram, waitFor } from './program.mjs';
import { makeDatabase, makeDemo, makeWorkspace, SQL } from './fixtures.mjs';

const probe = process.env.TDB_PROBE;
let home;
let paths;
let driver;
const page = checkedBy(() => driver);
const { text, waitText, pickObject, editCell } = pageReaders(() => driver);

// Nine tables with long names: more view tabs than the strip shows at once.
const MANY = Array.from({ length: 9 }, (_, i) => `monthly_figures_of_region_${i + 1}`);

before(() => {
  home = makeHome('tenodorix-reach-');
  const folder = join(home, 'files');
  mkdirSync(folder, { recursive: true });
  // And a view whose table is gone: reading it fails.
  const shop = makeDatabase(probe, folder, 'shop.sqlite',
    SQL['shop.sqlite'] + MANY.map((name) => `CREATE TABLE ${name}(id INTEGER PRIMARY KEY, v TEXT);`).join('\n')
    + 'CREATE TABLE gone(x); CREATE VIEW unreadable AS SELECT * FROM gone; DROP TABLE gone;');
  const demo = makeDemo(probe, folder);
  const dialogs = join(home, 'dialogs.jsonl');
  writeFileSync(dialogs, '');
  paths = {
    dialogs,
    shop: makeWorkspace(probe, folder, 'shop.tdrx', [shop]),
    demo: makeWorkspace(probe, folder, 'demo.tdrx', [demo]),
  };
});
after(async () => { if (home) await removeHome(home); });

function session(which, name) {
  before(async () => {
    driver = await startProgram(home, [paths[which]], { TENODORIX_DIALOG_ANSWERS: paths.dialogs });
    await waitText('#db-name', name);
  });
  after(async () => {
    if (driver) await driver.stop();
    driver = null;
  });
}

const run = (script, args = []) => driver.execute(script, args);
const pressTile = (id) => run('document.getElementById(arguments[0]).click();', [id]);

// The shown elements among `ids` that the notice overlaps.
const COVERED = `const b = document.getElementById('banner').getBoundingClientRect();
  return arguments[0].filter((id) => {
    const e = document.getElementById(id);
    if (!e || e.hidden || !e.getClientRects().length) return false;
    const r = e.getBoundingClientRect();
    return r.left < b.right && r.right > b.left && r.top < b.bottom && r.bottom > b.top;
  });`;

async function noticeClearOf(ids, what) {
  await waitFor(driver, 'return !document.getElementById("banner").hidden;', 'a notice');
  try {
    await waitFor(driver, `return (function () { ${COVERED} })().length === 0;`, what, [ids], 3000);
  } catch {
    assert.deepEqual(await run(COVERED, [ids]), [], `the notice covers nothing ${what}`);
  }
}

// The screen's colour at the centre of an element.
async function shownColour(id) {
  const shot = decodePng(Buffer.from(await driver.command('GET', '/screenshot'), 'base64'));
  const [x, y] = await run(`const r = document.getElementById(arguments[0]).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];`, [id]);
  const scale = shot.width / (await run('return window.innerWidth;'));
  return shot.pixel(Math.round(x * scale), Math.round(y * scale));
}
const dark = ([r, g, b]) => r + g + b < 240;

// An 8-bit RGB or RGBA PNG as rows of pixels: enough for the program's own screenshots.
function decodePng(buffer) {
  const width = buffer.readUInt32BE(16);
  const height = buffer.readUInt32BE(20);
  const channels = buffer[25] === 6 ? 4 : 3;
  const parts = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    if (buffer.toString('latin1', at + 4, at + 8) === 'IDAT') parts.push(buffer.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(parts));
  const stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      out[y * stride + x] = (v + [0, a, b, (a + b) >> 1, paeth][filter]) & 255;
    }
  }
  return { width, pixel: (x, y) => [...out.subarray(y * stride + x * channels, y * stride + x * channels + 3)] };
}

describe('a shop with many tables', () => {
  session('shop', 'shop.sqlite');

  test('Save Query and Vacuum wait for editing and say so, with their twins; then they work as tiles', page(async () => {
    await pickObject('orders');
    await pressTile('cmd-console');
    await run('document.getElementById("sql").value = "SELECT * FROM orders";');
    const tiles = () => run(`return ['cmd-save-query', 'cmd-save-query-2', 'cmd-vacuum', 'cmd-vacuum-2'].map((id) => {
      const tile = document.getElementById(id);
      return [tile.disabled, tile.title];
    });`);
    const saving = 'Saving a query writes it into the file, so turn editing on first.';
    const vacuuming = 'Vacuum rewrites the file, so turn editing on first.';
    assert.deepEqual(await tiles(), [[true, saving], [true, saving], [true, vacuuming], [true, vacuuming]]);
    await pressTile('cmd-edit');
    await waitText('#sb-connected', 'Connected: shop.sqlite');
    await waitFor(driver, 'return !document.getElementById("cmd-vacuum-2").disabled;', 'Vacuum to be enabled');
    assert.deepEqual(await tiles(), [[false, 'Save Query'], [false, 'Save Query'], [false, 'Vacuum'], [false, 'Vacuum']]);
    await pressTile('cmd-console');
    // Not under staged changes; with none it rebuilds the file on its own connection.
    await editCell('1', 'note', 'a staged note');
    await waitFor(driver, 'return document.getElementById("cmd-vacuum").disabled;', 'Vacuum to wait for the change');
    const waiting = 'Vacuum rewrites the file, so apply or discard the waiting changes first.';
    assert.deepEqual((await tiles()).slice(2), [[true, waiting], [true, waiting]]);
    await pressTile('cmd-discard');
    await waitFor(driver, 'return !!document.querySelector("dialog.tsw-close-guard[open]");', 'the question');
    await click(driver, 'dialog.tsw-close-guard .tsw-close-guard-save');
    await waitFor(driver, 'return !document.getElementById("cmd-vacuum").disabled;', 'Vacuum to be enabled again');
    await pressTile('cmd-vacuum-2');
    await waitText('#banner-text', 'The file was rebuilt. Nothing in it changed; it takes less room.');
    assert.equal(await run('return document.getElementById("banner").classList.contains("problem");'), false);
    await waitText('#sb-state', 'Ready');
  }));

  test('Select All takes the grid, or the focused field; never the whole window', page(async () => {
    await pickObject('orders');
    await run('document.activeElement.blur(); window.getSelection().removeAllRanges();');
    await keys(driver, [KEY.Control, 'a']);
    const chosen = await run('return window.getSelection().toString();');
    assert.match(chosen, /order number 1 placed by post/);
    assert.doesNotMatch(chosen, /Database Navigator|Rows per page|Ready/);

    await click(driver, '#cmd-filter-bar');
    await run('const box = document.getElementById("filter-value"); box.value = "web"; box.focus(); box.setSelectionRange(1, 1);');
    await keys(driver, [KEY.Control, 'a']);
    assert.deepEqual(await run(`const box = document.getElementById('filter-value');
      return [box.selectionStart, box.selectionEnd, /Database Navigator/.test(window.getSelection().toString())];`), [0, 3, false]);
    await click(driver, '#filter-off');
  }));

  test('with more view tabs than fit, the active one is scrolled into the strip', page(async () => {
    await driver.command('POST', '/window/rect', { width: 1100, height: 800 });
    await waitFor(driver, 'return window.innerWidth === 1100;', 'a window 1100 pixels wide');
    const inStrip = () => run(`const strip = document.getElementById('doc-tabs').getBoundingClientRect();
      const tab = document.querySelector('.doc-tab.active').getBoundingClientRect();
      return [document.querySelector('.doc-tab.active').title, tab.left >= strip.left - 1 && tab.right <= strip.right + 1];`);
    for (const name of MANY) {
      await pickObject(name);
      assert.deepEqual(await inStrip(), [name, true], `${name}'s tab shows`);
    }
    assert.ok(await run('const s = document.getElementById("doc-tabs"); return s.scrollWidth > s.clientWidth;'), 'the tabs overflow the strip');
    await run(`[...document.querySelectorAll('.doc-tab')].find((t) => t.title === arguments[0]).click();`, [MANY[0]]);
    await waitText('#table-title', MANY[0]);
    assert.deepEqual(await inStrip(), [MANY[0], true], 'the first tab, chosen again, shows');
    await screenshot(driver, 'reach-tabs');
    await driver.command('POST', '/window/rect', { width: 1360, height: 860 });
  }));

  test('the blank entry row is as tall as a stored row', page(async () => {
    await pressTile('cmd-edit');
    await waitText('#sb-connected', 'Connected: shop.sqlite');
    await pickObject('customers');
    const heights = await run(`const rows = [...document.querySelectorAll('#rows tbody tr')];
      return [rows[0].getBoundingClientRect().height, rows.find((r) => r.classList.contains('draft')).getBoundingClientRect().height];`);
    assert.ok(heights[0] > 10 && Math.abs(heights[0] - heights[1]) <= 1, `a stored row and the blank entry row are as tall: ${heights}`);
  }));

  test('notices keep clear of the grid bar, the pager and the waiting changes', page(async () => {
    const bars = ['grid-bar', 'pager', 'preview', 'cmd-next-bar', 'page-size', 'cmd-refresh'];
    await pickObject('customers');
    await click(driver, '#cmd-filter-bar');
    await run(`document.getElementById('filter-column').value = 'id'; document.getElementById('filter-value').value = 'abc';`);
    await click(driver, '#filter-apply');
    await waitText('#banner-text', 'that column holds whole numbers');
    await noticeClearOf(bars, 'over a table');
    // Showing all reads the rows again; a cell editor opened before they come goes with the old grid.
    await run('window.__gridBefore = document.querySelector("#rows table");');
    await click(driver, '#filter-off');
    await waitFor(driver, 'return !!document.querySelector("#rows table") && document.querySelector("#rows table") !== window.__gridBefore;', 'the rows to come again');

    await run(`const row = [...document.querySelectorAll('#rows tbody tr:not(.draft)')].find((tr) => tr.children[0].textContent === '2');
      row.children[1].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`);
    await waitFor(driver, 'return document.activeElement && document.activeElement.classList.contains("cell-edit");', 'the cell editor');
    await run('document.activeElement.value = "Second customer";');
    await keys(driver, KEY.Enter);
    await waitFor(driver, 'return !document.getElementById("preview").hidden;', 'the waiting change');
    await run('window.TenoDorix.toast("A notice while a change waits.");');
    await noticeClearOf(bars, 'while changes wait');
    await screenshot(driver, 'reach-notice-waiting');
    await pressTile('cmd-discard');
    await waitFor(driver, 'return !!document.querySelector("dialog[open]");', 'the discard question');
    await run(`[...document.querySelectorAll('dialog[open] button')].find((b) => /^Discard/.test(b.textContent)).click();`);
    await waitFor(driver, 'return document.getElementById("preview").hidden;', 'the changes to go');

    // An empty grid leaves the pager high up: the notice stays at the bottom, clear of the tabs
    // and the grid bar above it.
    await pickObject(MANY[0]);
    await click(driver, '#cmd-filter-bar');
    await run(`document.getElementById('filter-column').value = 'id'; document.getElementById('filter-value').value = 'abc';`);
    await click(driver, '#filter-apply');
    await waitText('#banner-text', 'that column holds whole numbers');
    await noticeClearOf([...bars, 'doc-tabs', 'cmd-filter-bar', 'cmd-sort-bar', 'cmd-add-row-bar', 'filter-bar'], 'over an empty grid');
    await screenshot(driver, 'reach-notice-empty-grid');
    await click(driver, '#filter-off');

    // A view that cannot be read leaves no grid at all, and the pager right under the grid bar.
    for (const width of [1360, 700]) {
      await driver.command('POST', '/window/rect', { width, height: 860 });
      await run(`[...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === 'unreadable').click();`);
      await waitText('#banner-text', /no such table/);
      await noticeClearOf([...bars, 'doc-tabs', 'cmd-filter-bar', 'cmd-sort-bar'], `over an unreadable view at ${width} px`);
      await screenshot(driver, `reach-notice-unreadable-${width}`);
      await pickObject('customers');
    }
    await driver.command('POST', '/window/rect', { width: 1360, height: 860 });
  }));

  test('the File page hides the scroll bars of the grid behind it', page(async () => {
    await pickObject('orders');
    const [x, y] = await run(`const r = document.getElementById('rows').getBoundingClientRect();
      return [Math.round(r.right - 5), Math.round(r.top + r.height / 2)];`);
    // Scrolling shows the grid's scroll bars for a while; the File page opens while they show.
    await driver.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', origin: 'viewport', x, y, duration: 0 }] }] });
    await run('document.getElementById("rows").scrollTop = 400; document.querySelector(\'.ribbon-tab[data-tab="file"]\').click();');
    await waitFor(driver, 'return !document.getElementById("backstage").classList.contains("hidden");', 'the File page');
    const shot = decodePng(Buffer.from(await driver.command('GET', '/screenshot'), 'base64'));
    const k = shot.width / (await run('return window.innerWidth;'));
    assert.deepEqual(shot.pixel(Math.round(x * k), Math.round(y * k)), shot.pixel(Math.round((x - 40) * k), Math.round(y * k)),
      'where the grid\'s scroll bar was, the File page shows its own background');
    await screenshot(driver, 'reach-file-page');
    await keys(driver, KEY.Escape);
  }));
});

describe('the demo GeoPackage', () => {
  session('demo', 'demo.gpkg');

  test('it opens with tables to follow, and layers in degrees that draw as one map and take the basemap', page(async () => {
    assert.equal(await text('#banner-text'), 'Read-only: opened for browsing. GeoPackage, 4 layers.');
    await pickObject('sailings');
    await run(`document.querySelector('#rows td.has-fk .fk').click();`);
    await waitText('#table-title', 'routes');
    await waitText('#status', /^1 row\(s\) where fid is 1\./);
    await screenshot(driver, 'reach-demo-followed');

    await run(`[...document.querySelectorAll('.doc-tab')].find((t) => t.textContent.trim() === 'Map').click();`);
    await click(driver, '.ribbon-tab[data-tab="map"]');
    await waitFor(driver, `return document.querySelectorAll('#map-layer-list .map-layer').length === 4 && !document.getElementById('map-scale').hidden;`, 'the layers');
    assert.deepEqual(await run(`return [document.getElementById('map-note').hidden, document.getElementById('basemap-on').disabled,
      document.getElementById('basemap-why').textContent];`), [true, false, ''], 'one system, in degrees: no note, and the basemap may be chosen');
    await run('window.TenoDorix.toast("A notice over the map.");');
    await noticeClearOf(['map-scale', 'map-coords', 'map-attribution'], 'on the map');
    await screenshot(driver, 'reach-demo-map-light');
    await click(driver, '.ribbon-tab[data-tab="view"]');
    await click(driver, '#view-theme');
    await waitFor(driver, 'return document.documentElement.dataset.theme === "dark";', 'the dark theme');
    const box = await shownColour('basemap-on');
    assert.ok(dark(box), `the Basemap check box in the dark theme: ${box}`);
    await screenshot(driver, 'reach-demo-map-dark');
    await click(driver, '#view-theme');
  }));
});
