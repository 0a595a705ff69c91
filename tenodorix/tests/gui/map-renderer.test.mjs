// The map renderer in the real program: map.js as the program serves it, under its policy, on a
// bare stage of its own (the page's body is replaced by one sized host), fed with layers shaped
// like read_layer's answer. Pointer, wheel and double clicks go through W3C actions.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { imagesSettled, makeHome, pressSpacer, recordedErrors, removeHome, startProgram, waitFor, watchImages } from './program.mjs';

const W = 800;
const H = 500;
const PALETTE = ['#2f8f5b', '#d9622b', '#2d6fd1', '#b8860b', '#8e44ad', '#c0392b', '#16a085'];

// Layers as read_layer answers them: [rowid, shapes] pairs, parts of [x, y] points.
const square = (x0, y0, x1, y1) => [[x0, y0], [x1, y0], [x1, y1], [x0, y1], [x0, y0]];
const LAYERS = [
  { name: 'areas', geometry: { table: 'areas', geometry_column: 'geom', srs_id: 3857, srs_name: null, srs_units: 'metre',
    features: [[1, [{ kind: 'polygon', parts: [square(0, 0, 100, 100), square(40, 40, 60, 60)] }]],
      [2, [{ kind: 'polygon', parts: [square(200, 0, 300, 100)] }]]],
    extent: [0, 0, 300, 100], unreadable: 0, empty: 0, truncated: false } },
  { name: 'paths', geometry: { table: 'paths', geometry_column: 'geom', srs_id: 3857, srs_name: null, srs_units: 'metre',
    features: [[7, [{ kind: 'line', parts: [[[0, 150], [300, 150]]] }]]],
    extent: [0, 150, 300, 150], unreadable: 0, empty: 0, truncated: false } },
  { name: 'sites', geometry: { table: 'sites', geometry_column: 'geom', srs_id: 3857, srs_name: null, srs_units: 'metre',
    features: [[3, [{ kind: 'point', parts: [[[250, 50]]] }]], [4, [{ kind: 'point', parts: [[[20, 20]]] }]],
      [5, [{ kind: 'point', parts: [[[null, 20]]] }]]],
    extent: [20, 20, 250, 50], unreadable: 0, empty: 0, truncated: false } },
  { name: 'nothing', geometry: { table: 'nothing', geometry_column: 'geom', srs_id: 3857, srs_name: null, srs_units: 'metre',
    features: [], extent: null, unreadable: 0, empty: 2, truncated: false } },
];

// One square degree at 59 to 60 N.
const DEGREES = { name: 'deg', geometry: { features: [[1, [{ kind: 'polygon', parts: [square(10, 59, 11, 60)] }]]], extent: [10, 59, 11, 60] } };

let driver;
let home;

// Starts the program and lays a bare stage over its page. Each group of tests below has a
// session of its own: a long run of canvas work can stall the web process under Xvfb.
async function start(env = {}) {
  home = makeHome('tenodorix-map-');
  const kept = {};
  for (const name of Object.keys(env)) {
    kept[name] = process.env[name];
    process.env[name] = env[name];
  }
  try {
    driver = await startProgram(home);
  } finally {
    for (const name of Object.keys(env)) {
      if (kept[name] === undefined) delete process.env[name];
      else process.env[name] = kept[name];
    }
  }
  const loaded = await driver.executeAsync(`
    const [w, h, done] = arguments;
    const stage = document.createElement('div');
    stage.id = 'stage';
    stage.style.cssText = 'position:fixed;left:0;top:0;width:' + w + 'px;height:' + h + 'px;background:#ffffff';
    document.body.replaceChildren(stage);
    // Reading pixels back from an accelerated canvas again and again brings the web process
    // down under Xvfb's software GL; a canvas meant for reading is drawn on the CPU instead.
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, options) {
      return getContext.call(this, type, Object.assign({ willReadFrequently: true }, options));
    };
    const start = () => done(typeof TenoMap);
    if (typeof TenoMap !== 'undefined') return start();
    const script = document.createElement('script');
    script.src = 'map.js';
    script.onload = start;
    script.onerror = () => done('map.js did not load');
    document.head.appendChild(script);`, [W, H]);
  assert.equal(loaded, 'object');
}

async function stop() {
  if (driver) {
    assert.deepEqual(await recordedErrors(driver), [], 'the page recorded no script error, rejection or policy violation');
    await driver.stop();
  }
  if (home) await removeHome(home);
  driver = null;
  home = null;
}

function group(name, body, env) {
  describe(name, () => {
    before(() => start(env));
    after(stop);
    body();
  });
}

// Runs a function body in the page with `map`, `layers` and `log` in scope.
function page(body, args = []) {
  return driver.execute(`
    const map = window.__map; const log = window.__log;
    return (function () { ${body} }).apply(null, arguments);`, args);
}

// Writes the map's canvas as a PNG to the tests' output folder, for looking at.
async function saveCanvas(name) {
  const folder = process.env.TENO_TEST_OUTPUT;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  const url = await page('return map.canvas.toDataURL("image/png");');
  writeFileSync(join(folder, `${name}.png`), Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

// A fresh map on the stage holding the fixture layers, fitted and drawn.
async function freshMap() {
  await driver.execute(`
    const [layers] = arguments;
    // One map for the page's life, as the page has it: each test starts it over.
    const map = window.__map || TenoMap.create(document.getElementById('stage'));
    map.setProjection('none');
    map.setBasemap(null);
    map.setAspect(1);
    map.setMode('pan');
    map.setSelection([]);
    map.setMeasure([]);
    const log = { picks: [], changes: 0, measures: [], hovers: 0 };
    map.onpick = (hit, how) => log.picks.push({ hit, shift: how.shift, mode: how.mode });
    map.onchange = () => { log.changes++; };
    map.onmeasure = (points, closed) => log.measures.push({ n: points.length, closed });
    map.onhover = () => { log.hovers++; };
    map.setLayers(layers.map((l) => ({ name: l.name, geometry: l.geometry })));
    map.fullExtent();
    map.redraw();
    window.__map = map;
    window.__log = log;`, [LAYERS]);
}

function pixel(x, y) {
  return page(`
    const [x, y] = arguments;
    const c = map.canvas;
    const r = window.devicePixelRatio || 1;
    return Array.from(c.getContext('2d').getImageData(Math.round(x * r), Math.round(y * r), 1, 1).data);`, [x, y]);
}

function screenOf(x, y) { return page('return map.toScreen(arguments[0], arguments[1]);', [x, y]); }

function hex(colour) { return [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16)); }

function assertColour(rgba, colour, what, minAlpha = 250) {
  const want = hex(colour);
  assert.ok(rgba[3] >= minAlpha, `${what}: alpha ${rgba[3]} in ${rgba}`);
  for (let i = 0; i < 3; i++) assert.ok(Math.abs(rgba[i] - want[i]) <= 12, `${what}: ${rgba} is not ${colour}`);
}

// Every press here ends with its release, so the input state is never released as a whole:
// WebKit would replay it backwards (a wheel scrolls back, a move moves back).
function actions(list) {
  return driver.command('POST', '/actions', { actions: list });
}

function wheel(x, y, deltaY) {
  return actions([{ type: 'wheel', id: 'wheel',
    actions: [{ type: 'scroll', origin: 'viewport', x: Math.round(x), y: Math.round(y), deltaX: 0, deltaY }] }]);
}

// Pointer actions. Presses are spaced from the ones before (by the place of the first press here),
// so a press never pairs with an earlier one, of this test or the one before, into a double click.
const spaced = pressSpacer();

function mouse(steps) {
  const send = () => actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps }]);
  let place = null;
  for (const step of steps) {
    if (step.type === 'pointerMove') place = [step.x, step.y];
    else if (step.type === 'pointerDown') return spaced(place, send);
  }
  return send();
}

const at = (x, y) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y), duration: 0 });
const down = { type: 'pointerDown', button: 0 };
const up = { type: 'pointerUp', button: 0 };

group('drawing, picking and dragging', () => {
  test('the canvas fills its host, names itself, and the layers fit and draw in palette colours', async () => {
    await freshMap();
    const facts = await page(`
      const c = map.canvas;
      return { cls: c.className, role: c.getAttribute('role'), name: c.getAttribute('aria-label'), mode: c.dataset.mode,
        w: c.width, h: c.height, view: map.view(), layers: map.layers() };`);
    assert.deepEqual([facts.cls, facts.role, facts.name, facts.mode], ['map-canvas', 'img', 'Map', 'pan']);
    assert.deepEqual([facts.w, facts.h, facts.view.width, facts.view.height], [W, H, W, H]);
    // Top first; the empty layer has no extent and no kind; the point with a missing x is kept out of the box.
    assert.deepEqual(facts.layers.map((l) => [l.name, l.colour, l.shapes, l.kind]), [
      ['nothing', PALETTE[3], 0, null], ['sites', PALETTE[2], 3, 'point'],
      ['paths', PALETTE[1], 1, 'line'], ['areas', PALETTE[0], 2, 'polygon']]);
    assert.equal(facts.layers[0].extent, null);
    assert.deepEqual(facts.layers[0].style, { fill: PALETTE[3], stroke: PALETTE[3], width: 1.2, opacity: 0.35 });
    // Fitted to the union [0, 0, 300, 150] with the margin: the height decides here.
    assert.equal(facts.view.cx, 150);
    assert.equal(facts.view.cy, 75);
    assert.ok(Math.abs(facts.view.scale - Math.max(300 / W, 150 / H) * 1.08) < 1e-12);
    assert.equal(facts.view.drawn, 5);

    const [px, py] = await screenOf(250, 50);
    assertColour(await pixel(px, py), PALETTE[2], 'a point, drawn on top');
    const [lx, ly] = await screenOf(150, 150);
    assertColour(await pixel(lx, ly), PALETTE[1], 'the line', 100);
    const [fx, fy] = await screenOf(20, 80);
    const fill = await pixel(fx, fy);
    assert.ok(fill[3] > 60 && fill[3] < 120, `a polygon is filled at its opacity: ${fill}`);
    const [hx, hy] = await screenOf(50, 50);
    assert.equal((await pixel(hx, hy))[3], 0, 'the hole is not filled');
    const [ox, oy] = await screenOf(150, 50);
    assert.equal((await pixel(ox, oy))[3], 0, 'between the polygons nothing is drawn');
  });

  test('shapes under 3 px draw as solid squares of the outline colour, in layer order, cut at the canvas edge', async () => {
    await freshMap();
    const facts = await page(`
      const poly = (x, y, d) => ({ kind: 'polygon', parts: [[[x, y], [x + d, y], [x + d, y + d], [x, y + d], [x, y]]] });
      const ground = { name: 'ground', geometry: { features: [[1, [poly(0, 0, 1000)]]], extent: [0, 0, 1000, 1000] } };
      const specks = (extra) => ({ name: 'specks', geometry: { features: [
        [1, [poly(300, 500, 1)]], [2, [{ kind: 'line', parts: [[[600, 500], [601, 501]]] }]], [3, [poly(700, 500, 1)]],
        ...extra], extent: [300, 500, 701, 501] } });
      const top = { name: 'top', geometry: { features: [[1, [{ kind: 'point', parts: [[[700.5, 500.5]]] }]]], extent: [700, 500, 701, 501] } };
      map.setLayers([ground, specks([]), top]);
      map.fit([0, 0, 1000, 1000]);
      map.redraw();
      // One more speck across the left edge, at the view just fitted.
      const edge = map.toWorld(0, ${H / 2});
      map.setLayers([ground, specks([[4, [poly(edge[0] - 0.5, edge[1], 1)]]]), top]);
      map.redraw();
      // The pixel under each place (a speck's square covers the pixel its centre lies in).
      const under = (x, y) => map.toScreen(x, y).map(Math.floor);
      return { drawn: map.view().drawn, scale: map.view().scale,
        at: [[300.5, 500.5], [600.5, 500.5], [700.5, 500.5], [450, 500]].map((p) => under(p[0], p[1])) };`);
    assert.ok(facts.scale > 1, `a speck of 1 unit is under a pixel at this scale: ${facts.scale}`);
    assert.equal(facts.drawn, 6, 'the ground, four specks and the point');
    assertColour(await pixel(...facts.at[0]), PALETTE[1], 'a tiny polygon');
    assertColour(await pixel(...facts.at[1]), PALETTE[1], 'a tiny line');
    assertColour(await pixel(...facts.at[2]), PALETTE[2], 'the point of the layer above, over a speck');
    const between = await pixel(...facts.at[3]);
    assert.ok(between[3] > 60 && between[3] < 120, `between the specks the ground shows at its opacity: ${between}`);
    assertColour(await pixel(0, H / 2), PALETTE[1], 'the speck across the left edge');
    const rightEdge = await page(`
      const c = map.canvas;
      return Array.from(c.getContext('2d').getImageData(c.width - 1, ${H / 2} - 4, 1, 8).data).filter((v, i) => i % 4 === 3);`);
    assert.deepEqual(rightEdge, [0, 0, 0, 0, 0, 0, 0, 0], 'the speck does not wrap round to the right edge');
    // The next picture, moved: no square of the last one is left behind.
    await page('map.panBy(60, 0); map.redraw();');
    const left = await pixel(...facts.at[0]);
    assert.ok(left[3] > 60 && left[3] < 120, `where a speck was, the ground shows: ${left}`);
  });

  test('hit test: top layer first, a hole misses, points have slack, hidden layers are passed over', async () => {
    await freshMap();
    const cases = await page(`
      const probe = (x, y, dx = 0) => { const s = map.toScreen(x, y); return map.hitTest(s[0] + dx, s[1]); };
      const out = {
        inside: probe(20, 80), hole: probe(50, 50), edgeOfHole: probe(40, 50, -3), other: probe(250, 80),
        line: probe(150, 150), nearLine: probe(150, 150, 3), point: probe(250, 50), pointSlack: probe(250, 50, 6),
        pointMiss: probe(250, 50, 8), pointInPolygon: probe(20, 20), empty: probe(150, 60),
      };
      map.setVisible('sites', false);
      out.hiddenPoint = probe(20, 20);
      return out;`);
    assert.deepEqual(cases, {
      inside: { layer: 'areas', fid: 1 }, hole: null, edgeOfHole: { layer: 'areas', fid: 1 }, other: { layer: 'areas', fid: 2 },
      line: { layer: 'paths', fid: 7 }, nearLine: { layer: 'paths', fid: 7 }, point: { layer: 'sites', fid: 3 },
      pointSlack: { layer: 'sites', fid: 3 }, pointMiss: { layer: 'areas', fid: 2 }, pointInPolygon: { layer: 'sites', fid: 4 },
      empty: null, hiddenPoint: { layer: 'areas', fid: 1 },
    });
  });

  test('a press released within 3 px picks in identify mode; 5 px is a drag that pans', async () => {
    await freshMap();
    await page(`map.setMode('identify');`);
    const [x, y] = await screenOf(20, 80);
    await mouse([at(x, y), down, at(x + 3, y), up]);
    let log = await page('return { picks: log.picks, cx: map.view().cx, mode: map.canvas.dataset.mode };');
    assert.deepEqual(log.picks, [{ hit: { layer: 'areas', fid: 1 }, shift: false, mode: 'identify' }]);
    assert.equal(log.cx, 150, 'a click does not move the map');
    assert.equal(log.mode, 'identify');

    const [hx, hy] = await screenOf(50, 50);
    await actions([
      { type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE008' }, { type: 'pause' }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: '\uE008' }] },
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pause' }, at(hx, hy), down, up] },
    ]);
    await mouse([at(x, y), down, at(x + 5, y), up]);
    log = await page('return { picks: log.picks, view: map.view() };');
    assert.deepEqual(log.picks.slice(1), [{ hit: null, shift: true, mode: 'identify' }], 'a click in the hole picks nothing, with Shift');
    assert.ok(Math.abs(log.view.cx - (150 - 5 * log.view.scale)) < 1e-9, `a 5 px drag pans the view: ${log.view.cx}`);
  });

  test('dragging in pan mode moves the picture at once and redraws sharply only after it settles', async () => {
    await freshMap();
    const before = await page('return { changes: log.changes, view: map.view() };');
    const [x, y] = await screenOf(20, 80);
    // What the map has done when the release arrives, noted then: the settling redraw may well have
    // come by the time this test could ask.
    await page(`log.atRelease = null;
      window.addEventListener('pointerup', () => { log.atRelease = { changes: log.changes, view: map.view() }; }, { once: true, capture: true });`);
    await mouse([at(x, y), down, at(x + 40, y + 10), at(x + 80, y + 20), up]);
    const during = await waitFor(driver, 'return window.__log.atRelease;', 'the release');
    assert.equal(during.changes, before.changes, 'no full redraw during the gesture');
    assert.ok(Math.abs(during.view.cx - (before.view.cx - 80 * before.view.scale)) < 1e-9);
    assert.ok(Math.abs(during.view.cy - (before.view.cy + 20 * before.view.scale)) < 1e-9);
    const settled = await waitFor(driver, 'const n = window.__log.changes; return n > arguments[0] && n;', 'the redraw after the gesture', [before.changes]);
    assert.equal(settled, before.changes + 1, 'one full redraw after the gesture');
    const ended = await page('return { picks: log.picks.length, dragging: map.canvas.classList.contains("dragging") };');
    assert.equal(ended.picks, 0, 'pan mode never picks');
    assert.equal(ended.dragging, false);
    // The polygon moved with the pointer.
    const fill = await pixel(x + 80, y + 20);
    assert.ok(fill[3] > 60 && fill[3] < 120, `the fill is under the pointer again: ${fill}`);
  });
});

group('zooming and measuring', () => {
  test('the wheel zooms about the pointer and a double click zooms in by 2', async () => {
    await freshMap();
    const v0 = await page('return map.view();');
    const [x, y] = (await screenOf(250, 50)).map(Math.round);
    const under = await page('return map.toWorld(arguments[0], arguments[1]);', [x, y]);
    await mouse([at(x, y)]);
    await wheel(x, y, -100);
    const v1 = await waitFor(driver, 'const v = window.__map.view(); return v.scale !== arguments[0] && v;', 'the wheel to zoom', [v0.scale]);
    // How far one notch goes depends on how the platform scales wheel deltas: in, at most by 2.
    assert.ok(v1.scale < v0.scale && v1.scale >= v0.scale / 2, `the wheel zooms in: ${v0.scale} -> ${v1.scale}`);
    const still = await page('return map.toScreen(arguments[0], arguments[1]);', under);
    assert.ok(Math.abs(still[0] - x) < 1e-6 && Math.abs(still[1] - y) < 1e-6, `the point under the pointer stays: ${still}`);

    // The double click itself: a loaded machine may not pair two real clicks in time.
    await page(`map.canvas.dispatchEvent(new MouseEvent('dblclick', { clientX: arguments[0], clientY: arguments[1], bubbles: true }));`, [x, y]);
    const v2 = await page('return map.view();');
    assert.ok(Math.abs(v2.scale - v1.scale / 2) < v1.scale * 1e-9, `a double click zooms by 2: ${v1.scale} -> ${v2.scale}`);
  });

  test('measuring: clicks add points, a click near the first of three closes, a double click finishes', async () => {
    await freshMap();
    await page(`map.setMode('measure');`);
    const p = [[100, 100], [300, 100], [300, 300]];
    for (const [x, y] of p) await mouse([at(x, y), down, up]);
    // 7 px from the first point with three points: closes.
    await mouse([at(107, 100), down, up]);
    let m = await page('return { m: map.measure(), log: log.measures };');
    assert.equal(m.m.points.length, 3);
    assert.equal(m.m.closed, true);
    assert.equal(m.m.finished, true);
    assert.deepEqual(m.log.map((e) => [e.n, e.closed]), [[1, false], [2, false], [3, false], [3, true]]);
    // The next click starts again; with two points the same click near the first adds a third.
    for (const [x, y] of [[100, 100], [300, 100]]) await mouse([at(x, y), down, up]);
    await mouse([at(107, 100), down, up]);
    m = await page('return map.measure();');
    assert.equal(m.points.length, 3);
    assert.equal(m.closed, false);
    // A double click adds two clicks' points and drops the doubled one, then finishes.
    const before = await page('return map.view().scale;');
    await mouse([at(200, 200), down, up, down, up]);
    m = await page('return map.measure();');
    assert.deepEqual([m.points.length, m.closed, m.finished], [4, false, true]);
    assert.equal(await page('return map.view().scale;'), before, 'no zoom on a double click while measuring');
  });
});

group('styles, labels and projections', () => {
  test('styles are checked and clamped, colours wrap after seven layers, and order and visibility follow', async () => {
    await freshMap();
    const styled = await page(`
      map.setStyle('areas', { fill: 'red', stroke: '#AABBCC', width: 20, opacity: -1 });
      const a = map.layers().find((l) => l.name === 'areas').style;
      map.setStyle('areas', { width: 'wide', opacity: 2 });
      const b = map.layers().find((l) => l.name === 'areas').style;
      return [a, b];`);
    assert.deepEqual(styled, [
      { fill: PALETTE[0], stroke: '#aabbcc', width: 12, opacity: 0 },
      { fill: PALETTE[0], stroke: '#aabbcc', width: 0, opacity: 1 }]);

    const eight = await page(`
      const [layers] = arguments;
      const list = [];
      for (let i = 0; i < 8; i++) list.push({ name: 'l' + i, geometry: layers[0].geometry });
      map.setLayers(list);
      const colours = map.layers().map((l) => l.colour).reverse();
      map.setOrder(['l2', 'l5']);
      const order = map.layers().map((l) => l.name);
      return { colours, order };`, [LAYERS]);
    assert.deepEqual(eight.colours, [...PALETTE, PALETTE[0]]);
    assert.deepEqual(eight.order, ['l2', 'l5', 'l7', 'l6', 'l4', 'l3', 'l1', 'l0']);

    await freshMap();
    const [x, y] = await screenOf(250, 50);
    await page(`map.setOrder(['areas']); map.redraw();`);
    const under = await pixel(x, y);
    assert.equal(under[3], 255, `the point shows through the translucent fill laid over it: ${under}`);
    assert.ok(under[2] > under[1], `and it is still blue: ${under}`);
    await page(`map.setVisible('sites', false); map.redraw();`);
    const hidden = await pixel(x, y);
    assert.ok(hidden[3] > 60 && hidden[3] < 120, `with the points hidden only the fill is there: ${hidden}`);
  });

  test('labels never overlap and are never cut at the edge', async () => {
    await freshMap();
    const counts = await page(`
      const poly = (x0, y0, x1, y1) => [{ kind: 'polygon', parts: [[[x0, y0], [x1, y0], [x1, y1], [x0, y1], [x0, y0]]] }];
      const towns = { name: 'towns', geometry: { features: [
        [1, [{ kind: 'point', parts: [[[100, 100]]] }]], [2, [{ kind: 'point', parts: [[[100, 100]]] }]],
        [3, [{ kind: 'point', parts: [[[100, 100]]] }]], [4, [{ kind: 'point', parts: [[[200, 50]]] }]]], extent: [0, 0, 300, 200] } };
      const fields = { name: 'fields', geometry: { features: [
        [1, poly(-10, 90, 10, 110)], [2, poly(140, 140, 160, 160)], [3, poly(130, 130, 170, 170)]], extent: [-10, 90, 170, 170] } };
      map.setLayers([fields, towns]);
      map.fit([0, 0, 300, 200]);
      const count = (towns, fields) => {
        map.setLabels('towns', towns);
        map.setLabels('fields', fields);
        map.redraw();
        return map.labelled();
      };
      return {
        // Right of the point, then left of it; a third at the same place has no room.
        sameSpot: count({ 1: 'Alpha', 2: 'Beta', 3: 'Gamma', 4: '' }, null),
        // Centred on a shape whose centre lies at the left edge: it would be cut, so it is not drawn.
        edge: count(null, { 1: 'A field with a long name' }),
        // Two polygons with one centre: only the first placed is drawn.
        overlap: count(null, { 2: 'North', 3: 'South' }),
        none: count(null, null),
      };`);
    assert.deepEqual(counts, { sameSpot: 2, edge: 0, overlap: 1, none: 0 });
  });

  test('labels keep clear of the buttons floating over the map, while they show', async () => {
    await freshMap();
    const counts = await page(`
      const towns = { name: 'towns', geometry: { features: [[1, [{ kind: 'point', parts: [[[20, 170]]] }]]], extent: [0, 0, 300, 200] } };
      map.setLayers([towns]);
      map.fit([0, 0, 300, 200]);
      map.setLabels('towns', { 1: 'Alpha' });
      const buttons = document.createElement('div');
      buttons.style.cssText = 'position:absolute;left:0;top:0;width:50%;height:50%';
      document.getElementById('stage').appendChild(buttons);
      const count = () => { map.redraw(); return map.labelled(); };
      const free = count();
      map.keepLabelsClearOf([buttons]);
      const covered = count();
      buttons.hidden = true;
      const shown = count();
      buttons.remove();
      map.keepLabelsClearOf([]);
      return { free, covered, shown };`);
    assert.deepEqual(counts, { free: 1, covered: 0, shown: 1 });
  });

  test('switching to Web Mercator and back keeps the centre and the ground scale', async () => {
    await freshMap();
    const trip = await page(`
      const [deg] = arguments;
      map.setLayers([deg]);
      map.setAspect(Math.cos(59.5 * Math.PI / 180));
      map.fullExtent();
      map.redraw();
      const before = map.view();
      map.setMeasure([[10.2, 59.2], [10.4, 59.4]]);
      map.setProjection('mercator');
      const merc = map.view();
      const centre = map.toLonLat([merc.cx, merc.cy]);
      const measured = map.measure().points.length;
      map.setProjection('none');
      return { before, merc, centre, measured, after: map.view(), extent: map.layers()[0].extent, projection: map.projection() };`, [DEGREES]);
    assert.equal(trip.merc.aspect, 1);
    assert.ok(Math.abs(trip.centre[0] - trip.before.cx) < 1e-9 && Math.abs(trip.centre[1] - trip.before.cy) < 1e-9);
    assert.ok(Math.abs(trip.merc.scale * Math.cos(trip.centre[1] * Math.PI / 180) - trip.before.scale * 111320) < 1e-6,
      'the same metres per pixel under Mercator');
    assert.equal(trip.measured, 0, 'a new projection clears the measurement');
    assert.ok(Math.abs(trip.after.cx - trip.before.cx) < 1e-9 && Math.abs(trip.after.cy - trip.before.cy) < 1e-9);
    assert.ok(Math.abs(trip.after.scale - trip.before.scale) < 1e-12);
    assert.equal(trip.after.aspect, trip.before.aspect);
    assert.deepEqual(trip.extent, [10, 59, 11, 60]);
    assert.equal(trip.projection, 'none');
  });
});

group('basemap and size', () => {
  test('a basemap with no network asks for tiles once each, breaks nothing, and the shapes stay', async () => {
    await freshMap();
    await watchImages(driver);
    const asked = await page(`
      const [deg] = arguments;
      map.setLayers([deg]);
      map.fullExtent();
      map.setBasemap(TenoMap.BASEMAPS[0]);
      map.redraw();
      const none = map.tilesAsked();
      map.setProjection('mercator');
      map.fullExtent();
      map.redraw();
      return [none, map.tilesAsked()];`, [DEGREES]);
    assert.equal(asked[0], 0, 'no tiles without Web Mercator');
    assert.ok(asked[1] > 0 && asked[1] <= 400, `tiles asked: ${asked[1]}`);
    await imagesSettled(driver);
    const after = await page(`map.redraw(); return { n: map.tilesAsked() };`);
    assert.equal(after.n, asked[1], 'a failed tile is not asked for again');
    assert.deepEqual(await recordedErrors(driver), []);
    const centre = await pixel(W / 2, H / 2);
    assert.ok(centre[3] > 60, `the polygon still draws over the missing tiles: ${centre}`);
  });

  test('the canvas follows its host when it is resized', async () => {
    await freshMap();
    // The size as soon as the canvas has one of its host's (or after 15 s), then the stage back.
    const sizes = await driver.executeAsync(`
      const done = arguments[0];
      const stage = document.getElementById('stage');
      const c = window.__map.canvas;
      const r = window.devicePixelRatio || 1;
      stage.style.width = '640px';
      stage.style.height = '320px';
      const end = Date.now() + 15000;
      const check = () => {
        if ((c.width !== 640 * r || c.height !== 320 * r) && Date.now() < end) return requestAnimationFrame(check);
        done({ w: c.width, h: c.height, r, view: window.__map.view() });
        stage.style.width = '${W}px';
        stage.style.height = '${H}px';
      };
      requestAnimationFrame(check);`);
    assert.equal(sizes.w, 640 * sizes.r);
    assert.equal(sizes.h, 320 * sizes.r);
    assert.equal(sizes.view.width, 640);
    await waitFor(driver, `const c = window.__map.canvas; const r = window.devicePixelRatio || 1;
      return c.width === arguments[0] * r && c.height === arguments[1] * r;`, 'the canvas back at the stage size', [W, H]);
    await page(`
      map.setLabels('sites', { 3: 'Signal hill', 4: 'Old mill' });
      map.setLabels('areas', { 1: 'Common with a pond', 2: 'Orchard' });
      map.setSelection([{ layer: 'areas', fid: 2 }]);
      map.setMeasure([[10, 130], [120, 130], [120, 60]]);
      map.redraw();`);
    await saveCanvas('map-renderer');
  });
});

group('device pixel ratio 2', () => {
  test('the canvas has two device pixels to each CSS pixel and draws sharp at them', async () => {
    await freshMap();
    const facts = await page(`
      const c = map.canvas;
      return { ratio: window.devicePixelRatio, w: c.width, h: c.height, cw: c.clientWidth, ch: c.clientHeight };`);
    assert.equal(facts.ratio, 2);
    assert.deepEqual([facts.w, facts.h], [facts.cw * 2, facts.ch * 2]);
    // A point's disc of radius 3.5 CSS px covers about 7 device pixels across at its centre row.
    const [x, y] = await screenOf(250, 50);
    const row = await page(`
      const [x, y] = arguments;
      const data = map.canvas.getContext('2d').getImageData(Math.round(x * 2) - 12, Math.round(y * 2), 24, 1).data;
      let solid = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 200) solid++;
      return solid;`, [x, y]);
    assert.ok(row >= 12 && row <= 16, `solid device pixels across a point: ${row}`);
  });
}, { GDK_SCALE: '2' });
