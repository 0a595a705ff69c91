// The Map view in the real program, on GeoPackages made for it: layers of points, lines and
// polygons with holes in degrees (with an empty layer and one keyed by text), a layer in metres,
// and the demo GeoPackage. Files open from a workspace named on the command line; the tile
// servers are never reached, and nothing here depends on a tile loading. Each group has a short
// session of its own: a long run of canvas work can stall the web process under Xvfb.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { geopackageSql } from './gpkg-fixture.mjs';
import { makeDatabase, makeGeoPackage, makeWorkspace } from './fixtures.mjs';
import { checkedBy, click, imagesSettled, KEY, keys, makeHome, pressSpacer, removeHome, resizeWindow, screenshot, startProgram, waitFor, watchImages } from './program.mjs';

const PALETTE = ['#2f8f5b', '#d9622b', '#2d6fd1', '#b8860b', '#8e44ad', '#c0392b', '#16a085'];
const square = (x0, y0, x1, y1) => [[x0, y0], [x1, y0], [x1, y1], [x0, y1], [x0, y0]];

// In degrees around 10.45 E, 60 N. The first parcel's hole lies at the centre of the full extent;
// the zones layer, keyed by text, is drawn on top.
const ATLAS = [
  { name: 'empty_layer', srs: 4326, type: 'POINT', columns: [['name', 'TEXT']], rows: [] },
  { name: 'parcels', srs: 4326, type: 'POLYGON', columns: [['name', 'TEXT'], ['use', 'TEXT'], ['photo', 'BLOB']], rows: [
    { fid: 1, geom: ['polygon', [square(9.0, 59.5, 11.9, 60.5), square(10.3, 59.9, 10.6, 60.1)]], name: 'Common', use: 'farm' },
    { fid: 2, geom: ['polygon', [square(9.2, 59.55, 9.6, 59.75)]], name: 'Orchard', use: 'farm' },
    { fid: 3, geom: ['polygon', [square(11.4, 59.55, 11.8, 59.75)]], name: 'Wood', use: 'forest' },
  ] },
  { name: 'paths', srs: 4326, type: 'LINESTRING', columns: [['name', 'TEXT']], rows: [
    { fid: 1, geom: ['line', [[9.0, 60.3], [11.9, 60.3]]], name: 'Ridge path' },
  ] },
  { name: 'sites', srs: 4326, type: 'POINT', columns: [['name', 'TEXT'], ['height', 'INTEGER']], rows: [
    { fid: 1, geom: ['point', [9.5, 59.85]], name: 'Signal hill', height: 412 },
    { fid: 2, geom: ['point', [11.7, 60.4]], name: 'Old mill', height: null },
  ] },
  { name: 'zones', srs: 4326, type: 'POLYGON', key: ['code'], columns: [['code', 'TEXT']], rows: [
    { geom: ['polygon', [square(10.0, 60.38, 10.2, 60.46)]], code: 'Z1' },
  ] },
];

const METRIC = [
  { name: 'fields', srs: 25832, type: 'POLYGON', columns: [['name', 'TEXT']], rows: [
    { fid: 1, geom: ['polygon', [square(597000, 6642000, 599000, 6643000)]], name: 'North field' },
  ] },
];

// One line along 35 N from 0 to 10 E, stored in Web Mercator metres, under the EPSG code or an
// ESRI one.
const R = 6378137;
const Y35 = R * Math.log(Math.tan(Math.PI / 4 + 35 * Math.PI / 360));
const X10 = 10 * Math.PI / 180 * R;
const mercatorLine = (srs) => [
  { name: 'parallel', srs, type: 'LINESTRING', columns: [['name', 'TEXT']], rows: [
    { fid: 1, geom: ['line', [[0, Y35], [X10, Y35]]], name: '35 N' },
  ] },
];

// Sites in degrees read first, fields in UTM metres, and an attribute table and a tile table listed
// in the contents.
const MIXED = [ATLAS[3], { ...METRIC[0], name: 'tracts' }];
const NOTES = `CREATE TABLE notes (id INTEGER PRIMARY KEY, note TEXT);
  INSERT INTO notes VALUES (1, 'a note');
  INSERT INTO gpkg_contents (table_name, data_type, identifier) VALUES ('notes', 'attributes', 'notes');
  CREATE TABLE relief (id INTEGER PRIMARY KEY, zoom_level INTEGER NOT NULL, tile_column INTEGER NOT NULL, tile_row INTEGER NOT NULL, tile_data BLOB NOT NULL);
  INSERT INTO relief VALUES (1, 0, 0, 0, x'89504e47');
  INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES ('relief', 'tiles', 'relief', 4326);`;

let home;
let paths;
let dialogs;
const probe = process.env.TDB_PROBE;

before(() => {
  home = makeHome('tenodorix-map-view-');
  const folder = join(home, 'files');
  mkdirSync(folder, { recursive: true });
  const atlas = makeDatabase(probe, folder, 'atlas.gpkg', geopackageSql(ATLAS));
  const metric = makeDatabase(probe, folder, 'metric.gpkg', geopackageSql(METRIC));
  const mercator = makeDatabase(probe, folder, 'mercator.gpkg', geopackageSql(mercatorLine(3857)));
  const mixed = makeDatabase(probe, folder, 'mixed.gpkg', geopackageSql(MIXED) + NOTES);
  const esri = makeDatabase(probe, folder, 'esri.gpkg', geopackageSql(mercatorLine(102100)));
  const shop = makeDatabase(probe, folder, 'plain.sqlite', 'CREATE TABLE t(id INTEGER PRIMARY KEY, x TEXT); INSERT INTO t VALUES (1, \'a\');');
  const demo = makeGeoPackage(probe, folder);
  dialogs = join(home, 'dialogs.jsonl');
  writeFileSync(dialogs, JSON.stringify(shop) + '\n');
  paths = {
    atlas: makeWorkspace(probe, folder, 'atlas.tdrx', [atlas]),
    metric: makeWorkspace(probe, folder, 'metric.tdrx', [metric]),
    mercator: makeWorkspace(probe, folder, 'mercator.tdrx', [mercator]),
    esri: makeWorkspace(probe, folder, 'esri.tdrx', [esri]),
    mixed: makeWorkspace(probe, folder, 'mixed.tdrx', [mixed]),
    demo: makeWorkspace(probe, folder, 'demo.tdrx', [demo]),
  };
});
after(async () => { if (home) await removeHome(home); });

let driver;
const page = checkedBy(() => driver);

function session(which) {
  before(async () => { driver = await startProgram(home, [paths[which]], { TENODORIX_DIALOG_ANSWERS: dialogs }); });
  after(async () => {
    if (driver) await driver.stop();
    driver = null;
  });
}

function run(script, args = []) { return driver.execute(script, args); }

// The screen point of a place in degrees under the view the atlas was fitted to: its full extent
// at the aspect of its middle latitude, with the renderer's margin.
async function placeOf(lon, lat) {
  const [w, h, left, top] = await run(`const c = document.querySelector('#map-host canvas');
    const r = document.getElementById('map-host').getBoundingClientRect();
    return [c.clientWidth, c.clientHeight, r.left, r.top];`);
  const extent = [9.0, 59.5, 11.9, 60.5];
  const aspect = Math.cos((extent[1] + extent[3]) / 2 * Math.PI / 180);
  const scale = Math.max((extent[2] - extent[0]) * aspect / w, (extent[3] - extent[1]) / h) * 1.08;
  const cx = (extent[0] + extent[2]) / 2;
  const cy = (extent[1] + extent[3]) / 2;
  return [left + (lon - cx) * aspect / scale + w / 2, top + h / 2 - (lat - cy) / scale];
}

async function pixelAt([x, y]) {
  return run(`
    const [x, y] = arguments;
    const c = document.querySelector('#map-host canvas');
    const r = c.getBoundingClientRect();
    const k = c.width / r.width;
    return Array.from(c.getContext('2d').getImageData(Math.round((x - r.left) * k), Math.round((y - r.top) * k), 1, 1).data);`, [x, y]);
}

// Until the map has drawn what it was last asked to: two frames (a gesture's moving picture is up
// by then), then frames until the sharp redraw that ends a gesture has put the canvas back in
// place, then two more for the map's own redraw to come before them.
async function drawn() {
  await driver.executeAsync(`
    const done = arguments[0];
    const canvas = document.querySelector('#map-host canvas');
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const end = Date.now() + 15000;
    (async () => {
      await frame();
      await frame();
      while (canvas.style.transform && Date.now() < end) await frame();
      await frame();
      await frame();
      done();
    })();`);
}

// The pixels a few steps above and below a point: a thin line need not fall on one exact pixel.
async function columnAt([x, y]) {
  const out = [];
  for (let dy = -2; dy <= 2; dy++) out.push(await pixelAt([x, y + dy]));
  return out;
}

function hex(colour) { return [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16)); }

function near(rgba, colour) {
  const want = hex(colour);
  return rgba[3] > 200 && want.every((v, i) => Math.abs(rgba[i] - v) <= 14);
}

function actions(list) { return driver.command('POST', '/actions', { actions: list }); }
function mouse(steps) { return actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps }]); }
const at = ([x, y]) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y), duration: 0 });
const down = { type: 'pointerDown', button: 0 };
const up = { type: 'pointerUp', button: 0 };

// Presses on the map, spaced so that two never make a double click.
const spaced = pressSpacer();

async function clickAt(point) {
  await spaced(point, () => mouse([at(point), down, up]));
}

function escape() { return actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: KEY.Escape }, { type: 'keyUp', value: KEY.Escape }] }]); }

function text(id) { return run('const e = document.getElementById(arguments[0]); return e && !e.hidden ? e.textContent : null;', [id]); }
function disabled(id) { return run('return document.getElementById(arguments[0]).disabled;', [id]); }
function change(id, value, type = 'change') {
  return run('const e = document.getElementById(arguments[0]); e.value = arguments[1]; e.dispatchEvent(new Event(arguments[2]));', [id, value, type]);
}
const layerRows = () => run(`return [...document.querySelectorAll('#map-layer-list .map-layer')].map((r) => r.dataset.layer);`);
const chooseLayer = (name) => run(`[...document.querySelectorAll('#map-layer-list .map-layer')].find((r) => r.dataset.layer === arguments[0]).click();`, [name]);

function waitFact(name, test, what) {
  return waitFor(driver, `const dt = [...document.querySelectorAll('#prop-facts dt')].find((d) => d.textContent === arguments[0]);
    return !!dt && new RegExp(arguments[1]).test(dt.nextElementSibling.textContent);`, what || `the fact ${name}`, [name, test.source]);
}

function facts() {
  return run(`
    const out = {};
    document.querySelectorAll('#prop-facts dt').forEach((dt) => { out[dt.textContent] = dt.nextElementSibling ? dt.nextElementSibling.textContent : ''; });
    return out;`);
}

const MAP_TILES = ['map-pan', 'map-zoom-in', 'map-zoom-out', 'map-zoom-layer', 'map-full-extent', 'map-layers-toggle',
  'map-identify', 'map-select', 'map-symbology', 'map-measure'];

async function openMapTab() {
  await waitFor(driver, `return [...document.querySelectorAll('.doc-tab')].some((t) => t.textContent.trim() === 'Map');`, 'the Map tab');
  await run(`[...document.querySelectorAll('.doc-tab')].find((t) => t.textContent.trim() === 'Map').click();`);
  await waitFor(driver, `return document.querySelectorAll('#map-layer-list .map-layer').length > 0 && document.getElementById('map-note').textContent !== 'Reading the layers...';`, 'the layers');
  await click(driver, '.ribbon-tab[data-tab="map"]');
  await waitFact('Visible layers', /\//);
  await drawn();
}

describe('a GeoPackage in degrees: drawing, picking and measuring', () => {
  session('atlas');
  before(async () => { await openMapTab(); });

  test('the Map tab reads every layer, lists them top first and draws them fitted', page(async () => {
    assert.deepEqual(await run(`return [...document.querySelectorAll('#map-layer-list .map-layer')].map((row) => [row.dataset.layer,
      row.querySelector('input').checked, row.querySelector('input').getAttribute('aria-label'), row.querySelector('.map-layer-name').title]);`), [
      ['zones', true, 'Show zones', 'zones, 1 shape'],
      ['sites', true, 'Show sites', 'sites, 2 shapes'],
      ['paths', true, 'Show paths', 'paths, 1 shape'],
      ['parcels', true, 'Show parcels', 'parcels, 3 shapes'],
      ['empty_layer', true, 'Show empty_layer', 'empty_layer, 0 shapes'],
    ]);
    assert.equal(await text('map-note'), null);
    // A notice floats over the bottom of the window; the map's bottom items rise above it.
    await run(`TenoDorix.toast('A notice of the page, long enough to reach across the bottom of the map, as a file\\'s first notice does.', 'info', 60000);`);
    const covered = () => run(`const b = document.getElementById('banner').getBoundingClientRect();
      return ['map-scale', 'map-coords'].filter((id) => {
        const e = document.getElementById(id);
        const was = e.hidden;
        e.hidden = false;
        const r = e.getBoundingClientRect();
        e.hidden = was;
        return r.left < b.right && b.left < r.right && r.top < b.bottom && b.top < r.bottom;
      });`);
    // The notice's new size reaches the lift at the page's next rendering update.
    const lifted = () => run(`return getComputedStyle(document.getElementById('map-stage')).getPropertyValue('--map-lift') !== '0px';`);
    const end = Date.now() + 5000;
    while (!(await lifted()) || (await covered()).length) {
      if (Date.now() > end) break;
      await sleep(50);
    }
    assert.ok(await lifted(), 'the map\'s bottom items are lifted');
    assert.deepEqual(await covered(), [], 'the notice covers none of the map\'s bottom items');
    await click(driver, '#banner-close');
    await waitFor(driver, `return getComputedStyle(document.getElementById('map-stage')).getPropertyValue('--map-lift') === '0px';`, 'the items back down');
    assert.deepEqual(await run(`return [document.getElementById('table').classList.contains('showing-map'),
      getComputedStyle(document.getElementById('grid-bar')).display, document.getElementById('prop-title').textContent];`),
    [true, 'none', 'Map Properties']);
    for (const id of MAP_TILES) assert.equal(await disabled(id), false, `${id} is enabled on the map`);
    assert.deepEqual(await run(`return ['map-layer-up', 'map-layer-down', 'map-clear-selection'].map((id) => document.getElementById(id).disabled);`),
      [true, true, true], 'nothing chosen or selected yet');
    await drawn();
    assert.ok(near(await pixelAt(await placeOf(9.5, 59.85)), PALETTE[3]), 'a site in its palette colour');
    assert.ok((await columnAt(await placeOf(10.45, 60.3))).some((p) => near(p, PALETTE[2])), 'the path in its palette colour');
    assert.equal((await pixelAt(await placeOf(10.45, 60.0)))[3], 0, 'the hole is empty');
    const f = await facts();
    assert.deepEqual([f.CRS, f['Visible layers'], f.Centre, f.Basemap], ['WGS 84 geodetic (4326)', '5 / 5', '10.4500, 60.0000', 'none']);
    assert.match(f.Scale, /^1:[\d,]+$/);
    assert.match(await text('map-scale-text'), /^[\d,.]+ (m|km)$/);
    await mouse([at(await placeOf(9.5, 59.85))]);
    await waitFor(driver, `return /^9\\.5\\d{4}, 59\\.8\\d{4}  \\(WGS 84 geodetic\\)$/.test(document.getElementById('map-coords').textContent);`, 'the pointer coordinates');
  }));

  test('identify a shape and not its hole; a text key is not looked up; the card shows the row and goes to it', page(async () => {
    await click(driver, '#map-identify');
    assert.deepEqual(await run(`return ['map-pan', 'map-identify', 'map-select', 'map-measure'].map((id) => document.getElementById(id).getAttribute('aria-pressed'));`),
      ['false', 'true', 'false', 'false']);
    await clickAt(await placeOf(9.1, 60.0));
    await waitFor(driver, `return document.getElementById('map-identify-title').textContent === 'parcels · 1' && document.querySelectorAll('#map-identify-body dt').length > 0;`, 'the card');
    const rows = await run(`return [...document.querySelectorAll('#map-identify-body dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]);`);
    assert.deepEqual(rows.slice(0, 2), [['name', 'Common'], ['use', 'farm']]);
    assert.deepEqual(rows.slice(2).map((r) => r[0]), ['fid', 'geom', 'Empty'], 'then the key and the geometry, and the empty columns last');
    assert.equal(rows[rows.length - 1][1], 'photo');
    assert.equal(await disabled('map-identify-show'), false);
    assert.equal(await text('map-selected'), null, 'the outline is not counted as a selection');

    await clickAt(await placeOf(10.45, 60.0));
    await waitFor(driver, `return document.getElementById('map-identify-card').hidden;`, 'a click in the hole to find nothing');

    await clickAt(await placeOf(10.1, 60.42));
    await waitFor(driver, `return document.getElementById('map-identify-title').textContent === 'zones · 1';`, 'the zone');
    assert.equal(await text('map-identify-body'), 'This layer has no single key column, so its row cannot be looked up.');
    assert.equal(await disabled('map-identify-show'), true);

    await clickAt(await placeOf(9.4, 59.65));
    await waitFor(driver, `return document.getElementById('map-identify-title').textContent === 'parcels · 2' && !document.getElementById('map-identify-show').disabled;`, 'the second parcel');
    await click(driver, '#map-identify-show');
    await waitFor(driver, `return document.getElementById('table-title').textContent === 'parcels' && document.querySelectorAll('#rows table.grid tbody tr').length === 1;`, 'the row in the grid');
    assert.deepEqual(await run(`return [document.getElementById('map-view').hidden, document.getElementById('filter-bar').hidden,
      document.getElementById('filter-column').value, document.getElementById('filter-value').value, document.getElementById('map-pan').disabled];`),
    [true, false, 'fid', '2', true]);
    // The properties pane counts the table beside its filtered row.
    await waitFact('Rows', /^[\d,]+$/, 'the count of parcels');
  }));

  test('select with Shift builds a selection and Clear Selection empties it', page(async () => {
    await openMapTab();
    await click(driver, '#map-select');
    await clickAt(await placeOf(9.5, 59.85));
    await waitFor(driver, `return document.getElementById('map-selected').textContent === '1 feature selected.';`, 'one selected');
    const shiftClick = (point) => spaced(point, () => actions([
      { type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: KEY.Shift }, { type: 'pause' }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: KEY.Shift }] },
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pause' }, at(point), down, up] }]));
    await shiftClick(await placeOf(11.7, 60.4));
    await waitFor(driver, `return document.getElementById('map-selected').textContent === '2 features selected.';`, 'two selected');
    await shiftClick(await placeOf(9.5, 59.85));
    await waitFor(driver, `return document.getElementById('map-selected').textContent === '1 feature selected.';`, 'Shift on a selected one takes it away');
    assert.equal(await disabled('map-clear-selection'), false);
    await click(driver, '#map-clear-selection');
    assert.equal(await text('map-selected'), null);
    assert.equal(await disabled('map-clear-selection'), true);
  }));

  test('pan by dragging, zoom with the wheel; the centre and the scale follow', page(async () => {
    await click(driver, '#map-pan');
    const first = await facts();
    const start = await placeOf(10.45, 60.0);
    await spaced(start, () => mouse([at(start), down, at([start[0] + 50, start[1]]), at([start[0] + 100, start[1]]), up]));
    await waitFor(driver, `return [...document.querySelectorAll('#prop-facts dt')].some((dt) => dt.textContent === 'Centre' && dt.nextElementSibling.textContent !== arguments[0]);`, 'a new centre', [first.Centre]);
    const moved = await facts();
    assert.equal(moved.Centre.split(', ')[1], first.Centre.split(', ')[1], 'a sideways drag keeps the latitude');
    assert.ok(Number(moved.Centre.split(', ')[0]) < 10.45, 'dragging right shows what lies west');
    await actions([{ type: 'wheel', id: 'wheel', actions: [{ type: 'scroll', origin: 'viewport', x: Math.round(start[0]), y: Math.round(start[1]), deltaX: 0, deltaY: -200 }] }]);
    await waitFor(driver, `return [...document.querySelectorAll('#prop-facts dt')].some((dt) => dt.textContent === 'Scale' && dt.nextElementSibling.textContent !== arguments[0]);`, 'a new scale', [moved.Scale]);
    const denominator = (f) => Number(f.Scale.slice(2).replace(/,/g, ''));
    const zoomed = denominator(await facts());
    assert.ok(zoomed < denominator(moved), 'the wheel forward zooms in');
    await click(driver, '#map-zoom-out');
    await waitFor(driver, `return [...document.querySelectorAll('#prop-facts dt')].some((dt) => dt.textContent === 'Scale' && dt.nextElementSibling.textContent !== arguments[0]);`, 'Zoom Out', [(await facts()).Scale]);
    assert.ok(Math.abs(denominator(await facts()) - zoomed * 2) <= 1, 'Zoom Out halves the scale');
    await click(driver, '#map-full-extent');
    await waitFact('Centre', /^10\.4500, 60\.0000$/, 'the full extent again');
    assert.equal((await facts()).Scale, first.Scale);
  }));

  test('measure a distance and an area; Escape clears it, and so does another tool', page(async () => {
    await click(driver, '#map-measure');
    await clickAt(await placeOf(9.5, 60.0));
    assert.equal(await text('map-measure-box'), 'Click the next point.');
    await clickAt(await placeOf(10.0, 60.0));
    assert.match(await text('map-measure-box'), /^Distance 27\.\d\d km$/);
    await clickAt(await placeOf(10.0, 60.2));
    const first = await placeOf(9.5, 60.0);
    await clickAt([first[0] + 3, first[1]]);
    assert.match(await text('map-measure-box'), /^Area [\d.,]+ km² · perimeter [\d.,]+ km$/);
    await escape();
    assert.equal(await text('map-measure-box'), null);
    await clickAt(await placeOf(9.5, 60.0));
    assert.equal(await text('map-measure-box'), 'Click the next point.');
    await click(driver, '#map-pan');
    assert.equal(await text('map-measure-box'), null);
  }));
});

describe('a GeoPackage in degrees: styling, order and the basemap', () => {
  session('atlas');
  before(async () => { await openMapTab(); });

  test('styling: colours, width and opacity change live; labels by their values; categories with their legend', page(async () => {
    await chooseLayer('parcels');
    await click(driver, '#map-symbology');
    assert.deepEqual(await run(`return [document.getElementById('map-style').hidden, document.getElementById('properties').hidden];`), [false, true],
      'the properties pane makes way');
    assert.equal(await text('map-style-layer'), 'parcels');
    await waitFor(driver, `return [...document.getElementById('map-style-labels').options].map((o) => o.textContent).join('|') === 'None|name|use|fid';`,
      'label columns, text first and without the blob');
    assert.deepEqual(await run(`return [...document.getElementById('map-style-classes').options].map((o) => o.textContent);`),
      ['Single symbol', 'Categories: fid', 'Categories: name', 'Categories: use', 'Categories: photo']);
    await change('map-style-fill', '#ff0000', 'input');
    await change('map-style-opacity', '100', 'input');
    await drawn();
    assert.equal(await text('map-style-opacity-value'), '100%');
    assert.ok(near(await pixelAt(await placeOf(9.1, 60.0)), '#ff0000'), 'the new fill at full opacity');
    assert.equal(await run(`return document.querySelector('.map-layer[data-layer="parcels"] rect').getAttribute('fill');`), '#ff0000ff', 'the swatch follows');
    await change('map-style-width', '', 'input');
    await drawn();
    assert.ok(near(await pixelAt(await placeOf(9.1, 60.0)), '#ff0000'), 'an empty width breaks nothing');
    // The field shows what the map draws: at most 12 and at least 0.
    for (const [typed, shown] of [['20', '12'], ['-3', '0'], ['2.5', '2.5']]) {
      await change('map-style-width', typed, 'input');
      assert.equal(await run(`return document.getElementById('map-style-width').value;`), shown, `${typed} typed`);
    }

    await change('map-style-classes', 'use');
    await waitFor(driver, `return document.querySelectorAll('#map-legend .legend-category').length === 2;`, 'the categories');
    assert.deepEqual(await run(`return [...document.querySelectorAll('#map-legend .legend-category')].map((r) => r.textContent);`), ['farm (2)', 'forest (1)']);
    await drawn();
    assert.ok(near(await pixelAt(await placeOf(9.1, 60.0)), PALETTE[0]), 'the first category in the first colour');
    assert.ok(near(await pixelAt(await placeOf(11.6, 59.65)), PALETTE[1]), 'the second category in the second colour');
    const colours = `return ['fill', 'stroke'].map((w) => [document.getElementById('map-style-' + w).hidden,
      document.getElementById('map-style-' + w + '-by').hidden, document.getElementById('map-style-' + w + '-by').textContent]);`;
    assert.deepEqual(await run(colours), [[true, false, 'by category'], [true, false, 'by category']],
      'the panel shows no colour that the categories do not draw');
    await change('map-style-labels', 'name');
    await click(driver, '#map-symbology');
    assert.equal(await run(`return document.getElementById('properties').hidden;`), false, 'the pane comes back');
    await drawn();
    await screenshot(driver, 'map-atlas-styled');
    await change('map-style-classes', '');
    await click(driver, '#map-symbology');
    assert.deepEqual(await run(colours), [[false, true, 'by category'], [false, true, 'by category']], 'a single symbol shows its colours again');
    await click(driver, '#map-symbology');
  }));

  test('reordering follows the list: Bring Forward and Send Backward; a hidden layer leaves the legend', page(async () => {
    await chooseLayer('zones');
    assert.deepEqual([await disabled('map-layer-up'), await disabled('map-layer-down')], [true, false]);
    await click(driver, '#map-layer-down');
    assert.deepEqual(await layerRows(), ['sites', 'zones', 'paths', 'parcels', 'empty_layer']);
    await click(driver, '#map-layer-up');
    assert.deepEqual(await layerRows(), ['zones', 'sites', 'paths', 'parcels', 'empty_layer']);
    await chooseLayer('empty_layer');
    assert.deepEqual([await disabled('map-layer-up'), await disabled('map-layer-down')], [false, true]);
    // The blue path over the red parcel: somewhere on it blue outweighs green.
    const path = await placeOf(10.45, 60.3);
    const blue = (pixels) => pixels.some((p) => p[2] > p[1] + 20);
    assert.ok(blue(await columnAt(path)));
    await run(`document.querySelector('#map-layer-list .map-layer[data-layer="paths"] input').click();`);
    await drawn();
    assert.equal((await facts())['Visible layers'], '4 / 5');
    assert.ok(!blue(await columnAt(path)), 'the path is no longer drawn');
    assert.deepEqual(await run(`return [...document.querySelectorAll('#map-legend .map-legend-row')].map((r) => r.textContent);`),
      ['zones', 'sites', 'parcels', 'empty_layer']);
  }));

  test('a basemap with no network: its credit shows, a measurement goes, nothing breaks and the shapes stay', page(async () => {
    await watchImages(driver);
    await click(driver, '#map-measure');
    await clickAt(await placeOf(9.5, 60.0));
    assert.equal(await text('map-measure-box'), 'Click the next point.');
    assert.equal(await disabled('basemap-on'), false);
    assert.deepEqual(await run(`return [...document.getElementById('basemap-pick').options].map((o) => o.textContent);`),
      ['OpenStreetMap', 'OpenTopoMap', 'Esri World Imagery']);
    await click(driver, '#basemap-on');
    assert.equal(await text('map-attribution'), '© OpenStreetMap contributors');
    assert.equal(await text('map-measure-box'), null);
    assert.equal((await facts()).Basemap, 'OpenStreetMap');
    await change('basemap-pick', 'opentopomap');
    assert.equal((await facts()).Basemap, 'OpenTopoMap');
    await imagesSettled(driver);
    await click(driver, '#map-full-extent');
    await drawn();
    const centre = await run(`const r = document.getElementById('map-host').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 4];`);
    assert.ok((await pixelAt(centre))[3] > 0, 'the parcel is still drawn');
    assert.match((await facts()).Centre, /^10\.4500, 60\.00\d\d$/, 'the same place, fitted in Web Mercator');
    await click(driver, '#basemap-on');
    assert.equal(await text('map-attribution'), null);
    assert.equal((await facts()).Basemap, 'none');
    await click(driver, '#map-pan');
  }));

  test('layer rows by the keyboard: one Tab stop, arrows move, Enter chooses, Space shows or hides', page(async () => {
    const focused = () => run(`const e = document.activeElement; return e && e.classList.contains('map-layer') ? e.dataset.layer : null;`);
    await run(`document.querySelector('#map-layer-list .map-layer[tabindex="0"]').focus();`);
    assert.equal(await focused(), 'empty_layer', 'the chosen row is the Tab stop');
    await keys(driver, KEY.Home);
    assert.equal(await focused(), 'zones');
    await keys(driver, KEY.Down, KEY.Down);
    assert.equal(await focused(), 'paths');
    await keys(driver, KEY.Up);
    assert.equal(await focused(), 'sites');
    await keys(driver, KEY.Enter);
    assert.equal(await run(`return document.querySelector('#map-layer-list .map-layer.chosen').dataset.layer;`), 'sites');
    assert.equal(await focused(), 'sites', 'the focus stays on the chosen row');
    const shown = () => run(`return document.querySelector('.map-layer[data-layer="sites"] input').checked;`);
    await keys(driver, ' ');
    assert.equal(await shown(), false);
    await keys(driver, ' ');
    assert.equal(await shown(), true);
    await keys(driver, KEY.End);
    assert.equal(await focused(), 'empty_layer');
  }));

  test('a window 700 pixels wide keeps most of its width for the map, and no value breaks inside a number', page(async () => {
    const resize = async (width) => {
      await driver.command('POST', '/window/rect', { width, height: 860 });
      await waitFor(driver, 'return window.innerWidth === arguments[0];', `a window ${width} pixels wide`, [width]);
    };
    const stageWidth = () => run(`return document.getElementById('map-stage').getBoundingClientRect().width;`);
    await resize(700);
    await waitFor(driver, `return document.getElementById('properties').hidden;`, 'the properties pane to fold');
    assert.ok(await stageWidth() >= 350, `the map is ${await stageWidth()} px wide`);
    await drawn();
    await screenshot(driver, 'map-700-light');
    await run(`document.getElementById('view-theme').click();`);
    await drawn();
    await screenshot(driver, 'map-700-dark');
    await run(`document.getElementById('view-theme').click();`);
    // Shown by hand, the pane stays, and a value with no space in it keeps to one line.
    await run(`document.getElementById('view-properties').click();`);
    await waitFact('Scale', /^1:\d{1,3}(,\d{3})+$/);
    const broken = await run(`return [...document.querySelectorAll('#prop-facts dd')].filter((dd) => !/\s/.test(dd.textContent)).filter((dd) => {
      const range = document.createRange();
      range.selectNodeContents(dd);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
    }).map((dd) => dd.textContent);`);
    assert.deepEqual(broken, []);
    await screenshot(driver, 'map-700-properties');
    await resize(1360);
    assert.equal(await run(`return document.getElementById('properties').hidden;`), false);
    assert.ok(await stageWidth() >= 500, `the map is ${await stageWidth()} px wide at 1360 px`);
  }));
});

describe('a GeoPackage in metres, then a plain database', () => {
  session('metric');
  before(async () => { await openMapTab(); });

  test('no basemap for metres, with the reason; the scale bar and the facts in metres', page(async () => {
    assert.deepEqual([await disabled('basemap-on'), await disabled('basemap-pick')], [true, true]);
    assert.equal(await text('basemap-why'), 'A basemap needs layers in degrees. These are in ETRS89 / UTM zone 32N, and reprojecting them is not built yet.');
    const f = await facts();
    assert.deepEqual([f.CRS, f.Centre], ['ETRS89 / UTM zone 32N (25832)', '598000, 6642500']);
    assert.match(await text('map-scale-text'), /^[\d,]+ m$/);
    await click(driver, '#map-measure');
    const r = await run(`const r = document.getElementById('map-host').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
    await clickAt(r);
    await clickAt([r[0] + 100, r[1]]);
    assert.match(await text('map-measure-box'), /^Distance [\d,.]+ (m|km)$/);
    await click(driver, '#map-pan');
  }));

  test('opening a plain database takes the Map tab and the map away', page(async () => {
    await click(driver, '.ribbon-tab[data-tab="file"]');
    await click(driver, '#cmd-open');
    await waitFor(driver, `return document.getElementById('db-name').textContent === 'plain.sqlite';`, 'the plain database');
    assert.deepEqual(await run(`return [[...document.querySelectorAll('.doc-tab')].map((t) => t.textContent.trim()),
      document.getElementById('map-view').hidden, document.getElementById('table').classList.contains('showing-map'),
      document.getElementById('map-pan').disabled, document.getElementById('prop-title').textContent];`),
    [['No table chosen'], true, false, true, 'Table Properties']);
  }));
});

for (const [which, crs] of [['mercator', 'WGS 84 / Pseudo-Mercator (3857)'], ['esri', 'WGS_1984_Web_Mercator_Auxiliary_Sphere (102100)']]) describe(`a GeoPackage in Web Mercator as ${crs}`, () => {
  session(which);
  before(async () => { await openMapTab(); });

  test('distances, the scale and the scale bar are on the ground, not in Mercator metres', page(async () => {
    const f = await facts();
    assert.deepEqual([f.CRS, f.Centre], [crs, `${Math.round(X10 / 2)}, ${Math.round(Y35)}`]);
    // Fitted to the line's length; a pixel at 35 N covers cos(35°) of its Mercator metres.
    const [w, h, left, top] = await run(`const r = document.getElementById('map-host').getBoundingClientRect();
      return [document.getElementById('map-host').clientWidth, document.getElementById('map-host').clientHeight, r.left, r.top];`);
    const ground = X10 / w * 1.08 * Math.cos(35 * Math.PI / 180);
    const denominator = Number(f.Scale.slice(2).replace(/,/g, ''));
    assert.ok(Math.abs(denominator / (ground / (0.0254 / 96)) - 1) < 1e-3, `the scale ${f.Scale} is the ground's`);
    const bar = await run(`const bar = document.getElementById('map-scale-bar');
      return [document.getElementById('map-scale-text').textContent, parseFloat(bar.style.width), bar.getBoundingClientRect().width];`);
    const metres = Number(bar[0].replace(/[^\d]/g, '')) * (bar[0].endsWith(' km') ? 1000 : 1);
    assert.ok(Math.abs(bar[1] - metres / ground) <= 1, `the scale bar ${bar[0]} of ${bar[1]} px`);
    assert.equal(bar[2], bar[1], 'the bar is drawn as long as it was worked out, borders and all');
    // The line's two ends, measured: some 911 km on the ground, not the 1,113 km of its metres.
    await click(driver, '#map-measure');
    await clickAt([left + w / 2 - w / 2.16, top + h / 2]);
    await clickAt([left + w / 2 + w / 2.16, top + h / 2]);
    assert.match(await text('map-measure-box'), /^Distance 9(0\d|1\d) km$/);
    // The readouts let clicks through to the map: a point put under the measurement's box counts.
    const readouts = ['map-measure-box', 'map-scale', 'map-note', 'map-coords'];
    const through = await run(`return arguments[0].map((id) => document.getElementById(id)).filter((e) => !e.hidden).map((e) => {
      const r = e.getBoundingClientRect();
      const under = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return [e.id, !!under && under.classList.contains('map-canvas')];
    });`, [readouts]);
    assert.deepEqual(through.filter(([, canvas]) => !canvas), [], 'readouts under which the map is not reached');
    assert.ok(through.length >= 2, `the measurement and the scale bar show: ${through}`);
    const two = await text('map-measure-box');
    const box = await run(`const r = document.getElementById('map-measure-box').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
    await clickAt(box);
    await waitFor(driver, `return document.getElementById('map-measure-box').textContent !== arguments[0];`, 'a third point', [two]);
    await click(driver, '#map-pan');
  }));

  test('the pointer\'s coordinates stay in their box: the numbers whole, the system name cut in a narrow window', page(async () => {
    const { width, height } = await driver.windowRect();
    for (const [size, cut] of [[700, true], [1900, false]]) {
      await resizeWindow(driver, size, height);
      const middle = await run(`const r = document.getElementById('map-host').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
      await mouse([at(middle), at([middle[0] + 5, middle[1]])]);
      await waitFor(driver, `return !document.getElementById('map-coords').hidden;`, 'the pointer coordinates');
      const seen = await run(`const box = document.getElementById('map-coords');
        const [at, name] = ['.map-coords-at', '.map-coords-system'].map((s) => box.querySelector(s));
        const [outer, stage] = [box, document.getElementById('map-stage')].map((e) => e.getBoundingClientRect());
        return { text: box.textContent, spills: box.scrollWidth > box.clientWidth, inside: outer.left >= stage.left && outer.right <= stage.right,
          numbers: !!at && at.getBoundingClientRect().right <= outer.right && at.scrollWidth <= at.clientWidth,
          name: !!name && name.clientWidth > 30, cut: !!name && name.scrollWidth > name.clientWidth };`);
      assert.match(seen.text, /^-?\d+\.\d, -?\d+\.\d {2}\(/);
      assert.ok(seen.text.endsWith(`(${crs.replace(/ \(\d+\)$/, '')})`), seen.text);
      assert.deepEqual([seen.spills, seen.inside, seen.numbers, seen.name, seen.cut], [false, true, true, true, cut], `${JSON.stringify(seen)} at ${size} px`);
      await screenshot(driver, `map-coords-${size}-${which}`);
    }
    await resizeWindow(driver, width, height);
  }));

  test('the layer\'s table names its system as the file does, in the status bar and the properties', page(async () => {
    const code = which === 'esri' ? 'ESRI:102100' : 'EPSG:3857';
    await run(`[...document.querySelectorAll('#object-list .item.layer')][0].click();`);
    await waitFor(driver, 'return document.getElementById("sb-srs").textContent === arguments[0];', `the system ${code}`, [code]);
    await click(driver, '.prop-tab[data-prop="spatial"]');
    const srs = await run(`return [...document.querySelectorAll('#prop-facts dt, #prop-body dt')].filter((dt) => dt.textContent === 'SRS')
      .map((dt) => dt.nextElementSibling.textContent);`);
    assert.deepEqual(srs, [code, code]);
    await screenshot(driver, `map-layer-system-${which}`);
  }));
});

describe('a GeoPackage of layers in degrees and metres, with an attribute table and a tile table', () => {
  session('mixed');
  before(async () => { await openMapTab(); });

  test('no basemap under layers of two systems; the attribute and tile tables are tables, not layers', page(async () => {
    assert.deepEqual([await disabled('basemap-on'), await disabled('basemap-pick')], [true, true]);
    assert.equal(await text('basemap-why'), 'These layers do not share a coordinate system, so no basemap can go under them.');
    assert.deepEqual(await run(`return [[...document.querySelectorAll('#object-list .item.layer .name')].map((n) => n.textContent),
      [...document.querySelectorAll('#object-list .item:not(.layer)')].filter((r) => ['notes', 'relief'].includes(r.querySelector('.name').textContent))
        .map((r) => r.querySelector('.kind') && r.querySelector('.kind').textContent)];`), [['sites', 'tracts'], ['table', 'table']]);
    assert.match(await text('banner-text'), /GeoPackage, 2 layers\./);
    assert.deepEqual((await layerRows()).slice().sort(), ['sites', 'tracts']);
  }));
});

describe('the demo GeoPackage', () => {
  session('demo');
  before(async () => { await openMapTab(); });

  test('two coordinate systems are noted; a layer styled, labelled and identified, in light and dark', page(async () => {
    assert.equal(await text('map-note'), 'These layers use 2 coordinate systems. Each is drawn in its own coordinates, so they will not line up.');
    assert.equal((await facts()).CRS, 'ETRS89 / UTM zone 32N (25832)', 'the first layer read gives the system');
    // No one scale, centre or pointer position is true for both systems: none is shown.
    assert.deepEqual(Object.keys(await facts()).sort(), ['Basemap', 'CRS', 'Visible layers']);
    assert.equal(await run(`return document.getElementById('map-scale').hidden;`), true, 'no scale bar');
    const middle = await run(`const r = document.getElementById('map-host').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
    await mouse([at(middle), at([middle[0] + 5, middle[1]])]);
    await drawn();
    assert.equal(await text('map-coords'), null, 'no pointer coordinates');
    await click(driver, '#map-measure');
    await clickAt(middle);
    await clickAt([middle[0] + 80, middle[1]]);
    assert.equal(await text('map-measure-box'), 'These layers do not share a coordinate system, so nothing can be measured.');
    await click(driver, '#map-pan');
    await chooseLayer('areas');
    await click(driver, '#map-zoom-layer');
    await click(driver, '#map-symbology');
    await waitFor(driver, `return [...document.getElementById('map-style-labels').options].map((o) => o.value).join('|') === '|name|kind|fid';`, 'label columns');
    await change('map-style-labels', 'name');
    await change('map-style-classes', 'kind');
    await waitFor(driver, `return document.querySelectorAll('#map-legend .legend-category').length === 3;`, 'the categories');
    await click(driver, '#map-identify');
    // The park lies in the south-west of the layer's extent (597,000 to 599,900 E, 6,642,000 to
    // 6,643,900 N).
    await drawn();
    const host = await run(`const r = document.getElementById('map-host').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];`);
    const scale = Math.max(2900 / host[2], 1900 / host[3]) * 1.08;
    await clickAt([host[0] + host[2] / 2 + (597550 - 598450) / scale, host[1] + host[3] / 2 - (6642300 - 6642950) / scale]);
    await waitFor(driver, `return document.getElementById('map-identify-title').textContent === 'areas · 2' && document.querySelectorAll('#map-identify-body dt').length > 0;`, 'the park');
    assert.deepEqual(await run(`return [...document.querySelectorAll('#map-identify-body dt')].slice(0, 2).map((dt) => [dt.textContent, dt.nextElementSibling.textContent]);`),
      [['name', 'Town park'], ['kind', 'park']]);
    await drawn();
    await screenshot(driver, 'map-demo-light');
    await click(driver, '.ribbon-tab[data-tab="view"]');
    await drawn();
    // The labels' halo is the theme's surface: Dark draws the map again at once.
    const halo = () => run(`return getComputedStyle(document.getElementById('map-host')).getPropertyValue('--tsw-ui-surface').trim();`);
    const light = await halo();
    const picture = () => run(`const c = document.querySelector('#map-host canvas');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let sum = 0;
      for (let i = 0; i < d.length; i += 4) sum = (sum * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2] + 17 * d[i + 3]) % 1000000007;
      return sum;`);
    const before = await picture();
    // The dark theme draws its own check boxes in the room of the light ones: nothing moves.
    const boxes = () => run(`return [...document.querySelectorAll('#map-layer-list .map-layer, #map-layer-list input, #basemap-on')].map((e) => {
      const r = e.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height].map(Math.round).join(' ');
    });`);
    const placed = await boxes();
    await click(driver, '#view-theme');
    assert.notEqual(await halo(), light, 'the theme changed');
    assert.deepEqual(await boxes(), placed, 'the layer rows and their check boxes stay where they were');
    await drawn();
    assert.notEqual(await picture(), before, 'the map is drawn again in the dark theme');
    await screenshot(driver, 'map-demo-dark');
    await click(driver, '#view-theme');
    await click(driver, '.ribbon-tab[data-tab="map"]');
    await click(driver, '#map-identify-close');
    await chooseLayer('places');
    assert.equal(await text('map-style-layer'), 'places');
    await click(driver, '#map-zoom-layer');
    await drawn();
    // The labels' texts come from the program: the map is drawn again once they are in.
    const unlabelled = await picture();
    await change('map-style-labels', 'name');
    for (const end = Date.now() + 15000; await picture() === unlabelled && Date.now() < end;) await sleep(50);
    await drawn();
    assert.notEqual(await picture(), unlabelled, 'the places are labelled');
    await screenshot(driver, 'map-demo-places');
    await click(driver, '#map-symbology');
    await click(driver, '#map-pan');
  }));
});
