// The map's pure mathematics, loaded from the classic script in a bare context (no DOM).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const source = readFileSync(fileURLToPath(new URL('../../web/map.js', import.meta.url)), 'utf8');
const context = vm.createContext({});
vm.runInContext(source, context);
const { TenoMap } = context;
const geo = TenoMap.geo;
const R = 6378137;
const r = 6371008.8;

function near(actual, expected, tolerance, what) {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);
}

// vm objects come from another realm; compare them as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));

test('world and screen transforms are inverse, with x narrowed by the aspect', () => {
  const view = { cx: 10, cy: 20, scale: 2, aspect: 0.5, width: 400, height: 300 };
  assert.deepEqual(plain(geo.toScreen(view, 14, 26)), [201, 147]);
  assert.deepEqual(plain(geo.toWorld(view, 201, 147)), [14, 26]);
  assert.deepEqual(plain(geo.toScreen(view, 10, 20)), [200, 150]);
  assert.deepEqual(plain(geo.visibleRect(view)), [-790, -280, 810, 320]);
});

test('fit centres the extent with a margin; one point fits at 1e-4', () => {
  const cases = [
    { extent: [0, 0, 100, 50], aspect: 1, size: [200, 100], want: { cx: 50, cy: 25, scale: 0.54 } },
    { extent: [0, 0, 100, 50], aspect: 0.5, size: [200, 100], want: { cx: 50, cy: 25, scale: 0.54 } },
    { extent: [0, 0, 400, 10], aspect: 1, size: [200, 100], want: { cx: 200, cy: 5, scale: 2.16 } },
    { extent: [0, 0, 10, 0], aspect: 1, size: [200, 100], want: { cx: 5, cy: 0, scale: 10 / 200 * 1.08 } },
    { extent: [7, 8, 7, 8], aspect: 1, size: [200, 100], want: { cx: 7, cy: 8, scale: 1e-4 } },
    { extent: [0, 0, 1, 1], aspect: 1, size: [0, 0], want: { cx: 0.5, cy: 0.5, scale: 1.08 } },
  ];
  for (const { extent, aspect, size, want } of cases) {
    const got = geo.fitView(extent, aspect, size[0], size[1]);
    near(got.cx, want.cx, 1e-12, `cx of ${extent}`);
    near(got.cy, want.cy, 1e-12, `cy of ${extent}`);
    near(got.scale, want.scale, 1e-12, `scale of ${extent} at aspect ${aspect}`);
  }
  assert.equal(geo.fitView(null, 1, 100, 100), null);
  assert.equal(geo.fitView([0, 0, NaN, 1], 1, 100, 100), null);
});

test('zoom keeps the world point under the pointer, pan follows it, and the moved picture lands where the new view draws', () => {
  const view = { cx: 10, cy: 20, scale: 2, aspect: 0.5, width: 400, height: 300 };
  // The picture drawn in `view`, moved by its CSS transform (about the top left corner).
  const moved = (next, s) => {
    const [, tx, ty, f] = geo.pictureTransform(view, next).match(/^translate\((.+)px, (.+)px\) scale\((.+)\)$/).map(Number);
    return [tx + f * s[0], ty + f * s[1]];
  };
  const cases = [
    { what: 'zoom in about a point', to: geo.zoomedView(view, 2, [100, 50]), fixed: [100, 50], scale: 1 },
    { what: 'zoom out about the centre', to: geo.zoomedView(view, 0.5, null), fixed: [200, 150], scale: 4 },
    { what: 'pan', to: geo.pannedView(view, 30, -20), fixed: null, scale: 2 },
  ];
  for (const { what, to, fixed, scale } of cases) {
    const next = { ...view, ...plain(to) };
    near(next.scale, scale, 1e-12, `${what}: scale`);
    for (const s of [[0, 0], [100, 50], [400, 300]]) {
      const now = geo.toScreen(next, ...plain(geo.toWorld(view, s[0], s[1])));
      const at = moved(next, s);
      near(at[0], now[0], 1e-9, `${what}: picture x of ${s}`);
      near(at[1], now[1], 1e-9, `${what}: picture y of ${s}`);
    }
    if (!fixed) continue;
    const stays = geo.toScreen(next, ...plain(geo.toWorld(view, fixed[0], fixed[1])));
    near(stays[0], fixed[0], 1e-9, `${what}: x of the point under the pointer`);
    near(stays[1], fixed[1], 1e-9, `${what}: y of the point under the pointer`);
  }
  const panned = plain(geo.pannedView(view, 30, -20));
  assert.deepEqual(plain(geo.toScreen({ ...view, ...panned }, ...plain(geo.toWorld(view, 0, 0)))), [30, -20]);
});

test('a wheel step zooms 1.2 to each 100 px, lines of 33 px and pages of the height, at most twice either way', () => {
  const cases = [
    [100, 0, 300, 1 / 1.2],
    [-100, 0, 300, 1.2],
    [3, 1, 300, Math.pow(1.2, -0.99)],
    [1, 2, 300, Math.pow(1.2, -3)],
    [1, 2, 2000, 0.5],
    [-1000, 0, 300, 2],
    [0, 0, 300, 1],
  ];
  for (const [deltaY, deltaMode, height, k] of cases) near(geo.wheelZoom(deltaY, deltaMode, height), k, 1e-12, `${deltaY} in mode ${deltaMode}`);
});

test('a view moved to Web Mercator and back keeps its centre and ground scale', () => {
  const aspect = Math.cos(55.7 * Math.PI / 180);
  const degrees = { cx: 12.5, cy: 55.7, scale: 0.001, aspect, width: 400, height: 300 };
  const mercator = plain(geo.reprojectedView(degrees, 'none', 'mercator', aspect));
  const [x, y] = plain(TenoMap.toMercator([12.5, 55.7]));
  near(mercator.cx, x, 1e-6, 'centre x');
  near(mercator.cy, y, 1e-6, 'centre y');
  assert.equal(mercator.aspect, 1);
  near(mercator.scale * aspect, 0.001 * 111320, 1e-9, 'ground metres per pixel');
  const back = plain(geo.reprojectedView({ ...degrees, ...mercator }, 'mercator', 'none', aspect));
  near(back.cx, 12.5, 1e-9, 'longitude back');
  near(back.cy, 55.7, 1e-9, 'latitude back');
  near(back.scale, 0.001, 1e-12, 'scale back');
  assert.equal(back.aspect, aspect);
});

test('Web Mercator: known points, the latitude clamp, and the way back', () => {
  const edge = Math.PI * R;
  const [x, y] = TenoMap.toMercator([180, 0]);
  near(x, edge, 1e-6, 'x at 180');
  near(y, 0, 1e-9, 'y at the equator');
  near(TenoMap.toMercator([0, 85.05112878])[1], edge, 1, 'y at the latitude limit');
  assert.deepEqual(plain(TenoMap.toMercator([0, 90])), plain(TenoMap.toMercator([0, 85.05112878])));
  assert.deepEqual(plain(TenoMap.toMercator([0, -89])), plain(TenoMap.toMercator([0, -85.05112878])));
  for (const p of [[12.5, 55.7], [-70.25, -33.4], [0, 0]]) {
    const back = TenoMap.fromMercator(TenoMap.toMercator(p));
    near(back[0], p[0], 1e-9, 'longitude back');
    near(back[1], p[1], 1e-9, 'latitude back');
  }
});

test('tile zoom follows the scale and stays within 0 and the basemap maximum', () => {
  const world = 2 * Math.PI * R;
  const cases = [
    [world / 256, 19, 0],
    [world / (256 * 1024), 19, 10],
    [world / (256 * 1024) * 1.3, 19, 10],
    [world / (256 * 1024) * 1.5, 19, 9],
    [0.001, 17, 17],
    [world, 19, 0],
  ];
  for (const [scale, max, z] of cases) assert.equal(geo.tileZoom(scale, max), z, `scale ${scale}`);
});

test('tile range covers the view, clamped to the grid, and counts what it needs', () => {
  const edge = Math.PI * R;
  const all = geo.tileRange([-edge * 3, -edge * 3, edge * 3, edge * 3], 1);
  assert.deepEqual([all.x0, all.x1, all.y0, all.y1, all.count], [0, 1, 0, 1, 4]);
  const ne = geo.tileRange([1, 1, 2, 2], 1);
  assert.deepEqual([ne.x0, ne.x1, ne.y0, ne.y1, ne.count], [1, 1, 0, 0, 1]);
  // 32 columns by 16 rows at zoom 5: more than the 400 a view may ask for.
  const wide = geo.tileRange([-edge + 1, 0.5, edge - 1, edge - 1], 5);
  assert.equal(wide.count, 512);
  const osm = TenoMap.BASEMAPS[0];
  const esri = TenoMap.BASEMAPS[2];
  assert.equal(geo.tileUrl(osm, 3, 4, 5), 'https://tile.openstreetmap.org/3/4/5.png');
  assert.equal(geo.tileUrl(esri, 3, 4, 5),
    'https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/3/5/4');
  assert.deepEqual(plain(TenoMap.BASEMAPS.map((b) => [b.id, b.max])), [['osm', 19], ['opentopomap', 17], ['esri-imagery', 19]]);
});

test('point in polygon by the even-odd rule: a hole is outside', () => {
  const outer = [0, 0, 10, 0, 10, 10, 0, 10, 0, 0];
  const hole = [3, 3, 7, 3, 7, 7, 3, 7, 3, 3];
  const cases = [
    [1, 1, true], [5, 5, false], [8, 5, true], [11, 5, false], [-1, -1, false], [6.9, 3.1, false],
  ];
  for (const [x, y, inside] of cases) assert.equal(geo.insideRings(x, y, [outer, hole]), inside, `(${x}, ${y})`);
  // The ring need not repeat its first point.
  assert.equal(geo.insideRings(1, 1, [[0, 0, 2, 0, 2, 2, 0, 2]]), true);
});

test('a label point lies inside the polygon: the box centre, else the middle of the widest run across', () => {
  const square = [0, 0, 10, 0, 10, 10, 0, 10, 0, 0];
  const cases = [
    { what: 'a plain square', rings: [square], want: [5, 5] },
    { what: 'a centre in the hole: the full width below it', rings: [square, [3, 3, 7, 3, 7, 7, 3, 7, 3, 3]], want: [5, 2.9] },
    { what: 'a centre in a narrow hole: beside it', rings: [square, [3, 0.5, 7, 0.5, 7, 9.5, 3, 9.5, 3, 0.5]], want: [1.5, 5] },
    { what: 'a centre in the notch of a U: under the notch', rings: [[0, 0, 10, 0, 10, 10, 6, 10, 6, 2, 2, 2, 2, 10, 0, 10, 0, 0]], want: [5, 1.3] },
    { what: 'too few points', rings: [[0, 0, 1, 1]], want: null },
    { what: 'no rings', rings: [], want: null },
  ];
  for (const { what, rings, want } of cases) {
    const got = plain(geo.interiorPoint(rings));
    if (want === null) {
      assert.equal(got, null, what);
      continue;
    }
    near(got[0], want[0], 1e-9, `${what}: x`);
    near(got[1], want[1], 1e-9, `${what}: y`);
    assert.ok(geo.insideRings(got[0], got[1], rings), `${what}: inside`);
  }
});

test('segment distance: perpendicular, past the ends, a zero-length segment, and the aspect', () => {
  const cases = [
    [[0, 1], [-1, 0, 1, 0], 1, 1],
    [[3, 4], [-1, 0, 0, 0], 1, 5],
    [[2, 0], [0, 0, 0, 0], 1, 2],
    [[2, 0], [0, 0, 0, 0], 0.5, 1],
    [[0, 3], [0, 0, 4, 0], 0.25, 3],
  ];
  for (const [[px, py], [ax, ay, bx, by], aspect, want] of cases) {
    near(geo.segmentDistance(px, py, ax, ay, bx, by, aspect), want, 1e-12, `(${px}, ${py}) at aspect ${aspect}`);
  }
});

test('label boxes: touching is not overlapping; a box past the edge does not fit', () => {
  const placed = [[10, 10, 50, 26]];
  const cases = [
    [[50, 10, 90, 26], true],
    [[49, 10, 90, 26], false],
    [[20, 20, 30, 40], false],
    [[10, 26, 50, 42], true],
    [[-1, 50, 20, 66], false],
    [[180, 50, 201, 66], false],
    [[180, 84, 200, 100], true],
  ];
  for (const [box, fits] of cases) assert.equal(geo.labelFits(box, placed, 200, 100), fits, `${box}`);
});

test('haversine and the spherical area on the mean radius', () => {
  near(geo.haversine([0, 0], [1, 0]), 2 * Math.PI * r / 360, 1e-6, 'one degree of longitude at the equator');
  near(geo.haversine([0, 0], [0, 90]), Math.PI * r / 2, 1e-6, 'equator to pole');
  near(geo.haversine([10, 50], [10, 50]), 0, 0, 'same point');
  near(geo.haversine([0, 0], [180, 0]), Math.PI * r, 1e-6, 'antipodes');
  // A cell between two meridians and two parallels: r² · Δλ · (sin φ2 − sin φ1).
  const cell = r * r * (Math.PI / 180) * (Math.sin(Math.PI / 180) - 0);
  const square = [[0, 0], [1, 0], [1, 1], [0, 1]];
  near(geo.sphericalArea(square), cell, cell * 1e-9, 'one-degree cell');
  near(geo.sphericalArea(square.slice().reverse()), cell, cell * 1e-9, 'either winding');
  assert.equal(geo.sphericalArea([[0, 0], [1, 1]]), 0);
});

test('shoelace area of closed paths in either winding', () => {
  assert.equal(geo.shoelace([[0, 0], [4, 0], [0, 3]]), 6);
  assert.equal(geo.shoelace([[0, 0], [0, 3], [4, 0]]), 6);
  assert.equal(geo.shoelace([[0, 0], [10, 0], [10, 10], [0, 10]]), 100);
  assert.equal(geo.shoelace([[0, 0], [5, 5]]), 0);
});

test('metres in a unit by its name', () => {
  const cases = [['metre', 1], ['degree', 111320], ['US survey foot', 1200 / 3937], ['foot', 0.3048],
    ['Foot', 0.3048], ['international foot', 0.3048], ['Meter', null], ['', null], [null, null], [undefined, null]];
  for (const [units, metres] of cases) assert.equal(geo.metresPerUnit(units), metres, String(units));
});

test('the measuring readout: distance, area and perimeter, and what stops it', () => {
  const cases = [
    [[[0, 0], [1, 0]], false, 'degree', 'Distance 111 km'],
    [[[0, 0], [0.5, 0]], false, 'degree', 'Distance 55.60 km'],
    [[[0, 0], [0.001, 0]], false, 'degree', 'Distance 111 m'],
    [[[0, 0], [100, 0], [100, 100], [0, 100]], true, 'metre', 'Area 10,000 m² · perimeter 400 m'],
    [[[0, 0], [2000, 0], [2000, 2000], [0, 2000]], true, 'metre', 'Area 4.00 km² · perimeter 8.00 km'],
    [[[0, 0], [20000, 0], [20000, 20000], [0, 20000]], true, 'metre', 'Area 400 km² · perimeter 80.00 km'],
    [[[0, 0], [1000, 0]], false, 'foot', 'Distance 305 m'],
    [[[0, 0], [300, 400]], false, 'metre', 'Distance 500 m'],
    [[[0, 0], [1, 0], [1, 1]], true, 'degree', 'Area 6,182 km² · perimeter 380 km'],
    [[[0, 0], [1, 0]], false, null, 'This file does not say what its units are, so nothing can be measured.'],
    [[[0, 0], [1, 0]], false, 'chain', 'This file does not say what its units are, so nothing can be measured.'],
    [[[5, 5]], false, 'metre', 'Click the next point.'],
    [[], false, 'metre', null],
  ];
  for (const [points, closed, units, want] of cases) assert.equal(geo.measureText(points, closed, units), want, JSON.stringify(points));
});

test('Web Mercator layers are measured on the ground; other projected systems keep their planar units', () => {
  const m = (lon, lat) => TenoMap.toMercator([lon, lat]);
  const mercator = { id: 3857, units: 'metre' };
  const utm = { id: 25832, units: 'metre' };
  const esri = { id: 102100, units: 'metre', mercator: true };
  // A 10 degree line along 35 N is some 911 km on the ground, not the 1,113 km of its Mercator metres.
  const cases = [
    [[m(0, 35), m(10, 35)], false, mercator, 'Distance 910 km'],
    [[m(0, 60), m(10, 60)], false, mercator, 'Distance 555 km'],
    [[m(0, 60), m(10, 60)], false, esri, 'Distance 555 km'],
    [[m(0, 0), m(1, 0), m(1, 1)], true, mercator, 'Area 6,182 km² · perimeter 380 km'],
    [[m(0, 35), m(10, 35)], false, utm, 'Distance 1,113 km'],
    [[[0, 0], [1, 0]], false, { id: 4326, units: 'degree' }, 'Distance 111 km'],
    [[[0, 0], [1, 0]], false, null, 'This file does not say what its units are, so nothing can be measured.'],
  ];
  for (const [points, closed, crs, want] of cases) assert.equal(geo.groundMeasureText(points, closed, crs), want, JSON.stringify(crs));
  // Ground metres per pixel: Mercator's scale shrinks by the cosine of the centre's latitude.
  const at60 = { cx: 0, cy: m(0, 60)[1], scale: 100 };
  near(geo.groundMetresPerPixel(at60, 'metre', true), 50, 1e-9, 'Mercator at 60 N');
  near(geo.groundMetresPerPixel({ cx: 0, cy: 0, scale: 100 }, 'metre', true), 100, 1e-9, 'Mercator at the equator');
  assert.equal(geo.groundMetresPerPixel(at60, 'metre', false), 100, 'planar metres');
  assert.equal(geo.groundMetresPerPixel(at60, 'foot', false), 30.48, 'planar feet');
  assert.equal(geo.groundMetresPerPixel(at60, 'chain', false), null);
  assert.equal(geo.groundMetresPerPixel({ cx: 0, cy: 0, scale: 0 }, 'metre', true), null);
  assert.equal(geo.scaleBar(geo.groundMetresPerPixel(at60, 'metre', true)).text, '5 km');
  assert.deepEqual([mercator, esri, utm, { id: 102100, units: 'metre', mercator: false }, null].map(geo.isWebMercator),
    [true, true, false, false, false]);
});

test('length and area texts at their boundaries', () => {
  const lengths = [[0.4, '0 m'], [999.4, '999 m'], [1000, '1.00 km'], [55597.5, '55.60 km'], [123456, '123 km'], [1234567, '1,235 km']];
  for (const [m, text] of lengths) assert.equal(geo.lengthText(m), text, String(m));
  const areas = [[12.4, '12 m²'], [999999, '999,999 m²'], [2.5e6, '2.50 km²'], [1.5e9, '1,500 km²']];
  for (const [m2, text] of areas) assert.equal(geo.areaText(m2), text, String(m2));
});

test('the scale bar takes 5, 2 or 1 times a power of ten under 100 px of ground', () => {
  const cases = [
    [3.7, 200, 54, '200 m'],
    [1, 100, 100, '100 m'],
    [12, 1000, 83, '1 km'],
    [60, 5000, 83, '5 km'],
    [250, 20000, 80, '20 km'],
    [150000, 10000000, 67, '10,000 km'],
    [0.001, 0.1, 100, '0.1 m'],
    [0.0037, 0.2, 54, '0.2 m'],
  ];
  for (const [mpp, metres, pixels, text] of cases) {
    const bar = geo.scaleBar(mpp);
    near(bar.metres, metres, metres * 1e-12, `distance at ${mpp} m/px`);
    assert.equal(bar.pixels, pixels, `pixels at ${mpp} m/px`);
    assert.equal(bar.text, text, `text at ${mpp} m/px`);
  }
  for (const bad of [0, -1, NaN, Infinity, null]) assert.equal(geo.scaleBar(bad), null, String(bad));
  assert.equal(geo.scaleDenominator(1), 3780);
  assert.equal(geo.scaleDenominator(0.0254 / 96 * 25000), 25000);
});

test('a received layer is packed into one array without missing coordinates, with each shape\'s parts and box', () => {
  const features = [
    [7, [{ kind: 'line', parts: [[[1, 2], [null, 5], [3, -4]], [[7, 0]]] }, { kind: 'point', parts: [[[null, null]]] }]],
    [8, null],
    [9, [{ kind: 'polygon', parts: [] }, { kind: 'point', parts: [null, [[5, 6]]] }]],
  ];
  const packed = geo.packLayer(features);
  assert.deepEqual(Array.from(packed.xy), [1, 2, 3, -4, 7, 0, 5, 6]);
  const parts = packed.shapes.map((s) => geo.partsOf(packed.xy, packed.ends, s).map((p) => Array.from(p)));
  assert.deepEqual(plain(parts), [[[1, 2, 3, -4], [7, 0]], [[]], [], [[], [5, 6]]]);
  assert.deepEqual(plain(packed.shapes.map((s) => [s.kind, s.fid, s.box])),
    [['line', 7, [1, -4, 7, 2]], ['point', 7, null], ['polygon', 9, null], ['point', 9, [5, 6, 5, 6]]]);
  const projected = geo.projectPoints(geo.packLayer([[1, [{ kind: 'point', parts: [[[180, 0]]] }]]]).xy, TenoMap.toMercator);
  near(projected[0], Math.PI * R, 1e-6, 'projected x');
  const shapes = [{ first: 0, last: 1, box: null }];
  geo.boxShapes(projected, new Uint32Array([2]), shapes);
  near(shapes[0].box[2], Math.PI * R, 1e-6, 'box of the projected point');
});

test('palette and the colour of features without a category', () => {
  assert.deepEqual(plain(TenoMap.PALETTE),
    ['#2f8f5b', '#d9622b', '#2d6fd1', '#b8860b', '#8e44ad', '#c0392b', '#16a085']);
  assert.equal(TenoMap.OTHER, '#9aa0a6');
});
