// Every window width from the smallest up, growing and shrinking, in the grid and in the map: the
// view keeps at least half of the window or 480 px, whichever is less, with the side panes giving
// way first; nothing of a pane reaches past its edge or the window's; the navigator's names keep
// their room while the kind words give way; the caption's title shows whole and a check box's
// words stay beside it. Widths a person chose by hand come back with the room.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { geopackageSql } from './gpkg-fixture.mjs';
import { makeDatabase, makeWorkspace } from './fixtures.mjs';
import { checkedBy, KEY, keys, makeHome, pageReaders, removeHome, resizeWindow, screenshot, startProgram, waitFor } from './program.mjs';

const square = (x0, y0, x1, y1) => [[x0, y0], [x1, y0], [x1, y1], [x0, y1], [x0, y0]];
const ISLES = [
  { name: 'islands', srs: 4326, type: 'MULTIPOLYGON', columns: [['name', 'TEXT']], rows: [
    { fid: 1, geom: ['polygon', [square(10.0, 59.0, 10.6, 59.4)]], name: 'Holm' },
    { fid: 2, geom: ['polygon', [square(10.8, 59.5, 11.2, 59.9)]], name: 'Skerry' },
  ] },
  { name: 'ferry_routes', srs: 4326, type: 'MULTILINESTRING', columns: [['name', 'TEXT']], rows: [
    { fid: 1, geom: ['line', [[10.3, 59.2], [11.0, 59.7]]], name: 'Crossing' },
  ] },
  { name: 'harbours', srs: 4326, type: 'POINT', columns: [['name', 'TEXT']], rows: [
    { fid: 1, geom: ['point', [10.5, 59.3]], name: 'Port' },
  ] },
];
const MORE = `
  CREATE TABLE skippers(id INTEGER PRIMARY KEY, name TEXT, licence TEXT);
  INSERT INTO skippers VALUES (1, 'Ann', 'A-1'), (2, 'Bo', 'B-2');
  CREATE VIEW island_names AS SELECT name FROM islands;`;

const WIDTHS = [];
for (let width = 700; width <= 1400; width += 20) WIDTHS.push(width);
const SHOTS = new Set([1360, 960, 700]);

let home;
let driver;
const page = checkedBy(() => driver);
const { pickObject } = pageReaders(() => driver);
const run = (script, args = []) => driver.execute(script, args);

before(async () => {
  home = makeHome('tenodorix-widths-');
  const folder = join(home, 'files');
  mkdirSync(folder, { recursive: true });
  const isles = makeDatabase(process.env.TDB_PROBE, folder, 'isles.gpkg', geopackageSql(ISLES) + MORE);
  driver = await startProgram(home, [makeWorkspace(process.env.TDB_PROBE, folder, 'isles.tdrx', [isles])]);
  await waitFor(driver, 'return document.getElementById("db-name").textContent === "isles.gpkg";', 'the file');
  await run('document.getElementById("banner-close").click();');
});

after(async () => {
  if (driver) await driver.stop();
  if (home) await removeHome(home);
});

const resize = (width) => resizeWindow(driver, width);

// What breaks the room rules at this width: the view is the table pane, or the map's stage.
function faults(view) {
  return run(`const view = arguments[0];
    const width = window.innerWidth;
    const box = (e) => e.getBoundingClientRect();
    const shown = (e) => !!e && e.getClientRects().length > 0;
    const out = [];
    const room = box(document.getElementById(view)).width;
    if (room < Math.min(width / 2, 480)) out.push(view + ' is ' + Math.round(room) + ' px');
    if (document.documentElement.scrollWidth > width) out.push('the window scrolls sideways');
    for (const id of ['objects', 'object-list', 'properties', 'map-layers', 'map-style']) {
      const pane = document.getElementById(id);
      if (!shown(pane)) continue;
      if (pane.scrollWidth > pane.clientWidth + 1) out.push(id + ' spills ' + (pane.scrollWidth - pane.clientWidth) + ' px');
      if (box(pane).right > width + 0.5 || box(pane).left < -0.5) out.push(id + ' leaves the window');
    }
    // The caption's title is whole wherever it shows: the search box gives way first.
    const title = document.querySelector('.tsw-titlebar-title');
    if (shown(title) && title.scrollWidth > title.clientWidth + 1) out.push('the title shows ' + title.clientWidth + ' of ' + title.scrollWidth + ' px');
    // A check box's words stay on one line beside it.
    for (const label of document.querySelectorAll('label')) {
      const boxed = label.querySelector('input[type="checkbox"]');
      if (!boxed || !shown(boxed)) continue;
      const words = document.createRange();
      words.setStartAfter(boxed);
      words.setEndAfter(label.lastChild);
      const lines = [...words.getClientRects()].filter((r) => r.width > 0);
      const [first] = lines;
      if (lines.length !== 1 || first.top >= box(boxed).bottom || first.bottom <= box(boxed).top) out.push(label.textContent.trim() + ' leaves its check box');
    }
    for (const item of document.querySelectorAll('#object-list .item')) {
      const name = item.querySelector('.name');
      const word = item.querySelector('.kind, .shape-word');
      if (box(item).right > box(document.getElementById('object-list')).right + 0.5) out.push(name.textContent + ' reaches past the navigator');
      // A kind word that gave way has wrapped below its row, where the row hides it.
      const shows = word && box(word).width >= 1 && box(word).top < box(item).bottom;
      if (shows && box(word).right > box(item).right + 0.5) out.push(word.textContent + ' spills');
      if (shows && word.scrollWidth > word.clientWidth + 1) out.push(word.textContent + ' is cut');
      if (shows && name.scrollWidth > name.clientWidth + 1) out.push(name.textContent + ' is cut while its kind word shows');
    }
    return out;`, [view]);
}

async function sweep(view, shots) {
  for (const widths of [[...WIDTHS].reverse(), WIDTHS]) {
    for (const width of widths) {
      await resize(width);
      assert.deepEqual(await faults(view), [], `at ${width} px`);
    }
  }
  for (const width of SHOTS) {
    await resize(width);
    await screenshot(driver, `${shots}-${width}-light`);
    await run('document.getElementById("view-theme").click();');
    await screenshot(driver, `${shots}-${width}-dark`);
    await run('document.getElementById("view-theme").click();');
  }
}

describe('every window width', () => {
  test('the grid keeps its room and the navigator its names', page(async () => {
    await pickObject('islands');
    await sweep('table', 'widths-grid');
    // With the room back, the panes are whole again.
    await resize(1400);
    assert.deepEqual(await run(`return ['objects', 'properties'].map((id) => Math.round(document.getElementById(id).getBoundingClientRect().width));`), [268, 280]);
  }));

  test('the map keeps its room, with the layer panel and the styling panel open', page(async () => {
    await run(`[...document.querySelectorAll('.doc-tab')].find((t) => t.textContent.trim() === 'Map').click();`);
    await waitFor(driver, `return document.querySelectorAll('#map-layer-list .map-layer').length === 3;`, 'the layers');
    await sweep('map-stage', 'widths-map');
    // At 700 px the layer panel is a strip that opens over the map under the pointer.
    const sizes = () => run(`return ['map-layers', 'map-stage'].map((id) => Math.round(document.getElementById(id).getBoundingClientRect().width));`);
    const [strip, stage] = await sizes();
    assert.ok(strip < 100, `the layer panel is ${strip} px`);
    const point = await run(`const r = document.querySelector('#map-layer-list .map-layer').getBoundingClientRect();
      return [Math.round(r.left + 10), Math.round(r.top + r.height / 2)];`);
    const pointer = (x, y) => driver.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', x, y, origin: 'viewport' }] }] });
    await pointer(...point);
    assert.deepEqual(await sizes(), [201, stage]);
    await screenshot(driver, 'widths-map-strip-open');
    await pointer(point[0] + 250, point[1]);
    await driver.command('DELETE', '/actions');
    assert.deepEqual(await sizes(), [strip, stage]);
    await run('document.getElementById("map-symbology").click();');
    await waitFor(driver, 'return !document.getElementById("map-style").hidden;', 'the styling panel');
    for (const width of [...WIDTHS].reverse()) {
      await resize(width);
      assert.deepEqual(await faults('map-stage'), [], `at ${width} px with the styling panel open`);
    }
    await screenshot(driver, 'widths-map-styling-700');
    await run('document.getElementById("map-symbology").click();');
    await resize(1400);
    assert.equal(await run('return document.getElementById("properties").hidden;'), false);
  }));

  test('a navigator widened by hand gives way to the view and comes back with the room', page(async () => {
    await resize(1400);
    await run('document.getElementById("objects-handle").focus();');
    for (let i = 0; i < 6; i++) await keys(driver, KEY.Right);
    const navigator = () => run('return Math.round(document.getElementById("objects").getBoundingClientRect().width);');
    assert.equal(await navigator(), 364);
    for (const width of [...WIDTHS].reverse()) {
      await resize(width);
      assert.deepEqual(await faults('map-stage'), [], `at ${width} px with the navigator widened`);
    }
    await resize(1400);
    assert.equal(await navigator(), 364);
  }));
});
