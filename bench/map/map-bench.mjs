// The map in the real program's web view, on a layer of N features (argument; 200,000 by default,
// the most a layer read gives): the time from the layer's answer (JSON text, as read_layer
// sends it) to its first full frame, a full redraw once warm, and frames per second while the view
// pans. The layer is laid out as bench/layer's generated GeoPackage: a grid of features 50 m apart,
// 500 to a row, kinds rotating through a line, a polygon, a two-line multiline and a polygon with a
// hole, 10 vertices each.
//
// WebKit's automation gives up on a page that stays busy for long inside one command, so the
// layer is built in steps of 10,000 features and every figure is taken by its own command.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from '../../tenodorix/tests/gui/webdriver.mjs';

const count = Number(process.argv[2] || 200000);
const home = mkdtempSync(join(tmpdir(), 'tenodorix-map-bench-'));
for (const dir of ['data', 'cache', 'config', 'state']) mkdirSync(join(home, dir));
const driver = await Driver.start({
  driver: process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver',
  binary: process.env.TENODORIX,
  args: ['--automation'],
  env: {
    HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'), XDG_STATE_HOME: join(home, 'state'),
  },
});

try {
  await driver.navigate('dorix://app/index.html');
  await driver.executeAsync(`
    const done = arguments[0];
    const stage = document.createElement('div');
    stage.style.cssText = 'position:fixed;left:0;top:0;width:1100px;height:700px;background:#fff';
    document.body.replaceChildren(stage);
    window.benchPieces = [];
    if (typeof TenoMap !== 'undefined') return done(true);
    const script = document.createElement('script');
    script.src = 'map.js';
    script.onload = () => done(true);
    document.head.appendChild(script);`);
  for (let from = 0; from < count; from += 10000) {
    await driver.execute(`
      const [from, to] = arguments;
      const around = (cx, cy, r, n, closed) => {
        const distinct = closed ? n - 1 : n;
        const pts = [];
        for (let k = 0; k < distinct; k++) {
          const a = 2 * Math.PI * k / distinct;
          pts.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
        }
        if (closed) pts.push(pts[0]);
        return pts;
      };
      const features = [];
      for (let i = from; i < to; i++) {
        const cx = 400000 + (i % 500) * 50;
        const cy = 6500000 + Math.floor(i / 500) * 50;
        let shape;
        switch (i % 4) {
        case 0: shape = { kind: 'line', parts: [around(cx, cy, 20, 10, false)] }; break;
        case 1: shape = { kind: 'polygon', parts: [around(cx, cy, 20, 10, true)] }; break;
        case 2: shape = { kind: 'line', parts: [around(cx, cy, 20, 5, false), around(cx, cy, 10, 5, false)] }; break;
        default: shape = { kind: 'polygon', parts: [around(cx, cy, 20, 6, true), around(cx, cy, 8, 4, true)] };
        }
        features.push([i + 1, [shape]]);
      }
      window.benchPieces.push(JSON.stringify(features).slice(1, -1));`, [from, Math.min(from + 10000, count)]);
  }
  const rows = Math.ceil(count / 500);
  await driver.execute(`
    const [rows] = arguments;
    window.benchText = '{"table":"bench_shapes","geometry_column":"geom","srs_id":25832,'
      + '"srs_name":"ETRS89 / UTM zone 32N","srs_units":"metre","features":[' + window.benchPieces.join(',') + '],'
      + '"extent":[399980,6499980,424970,' + (6499980 + rows * 50) + '],"unreadable":0,"empty":0,"truncated":false}';
    window.benchPieces = null;
    window.benchMap = TenoMap.create(document.body.firstChild);`, [rows]);
  await sleep(500);
  // From the answer's text to the picture: parse, build the layer, fit, draw; the frame is on
  // screen at the next animation frame.
  const first = await driver.executeAsync(`
    const done = arguments[0];
    const map = window.benchMap;
    const t0 = performance.now();
    const geometry = JSON.parse(window.benchText);
    const parsed = performance.now();
    map.setLayers([{ name: 'bench_shapes', geometry }]);
    const built = performance.now();
    map.fullExtent();
    map.redraw();
    requestAnimationFrame(() => done({ total: performance.now() - t0, parse: parsed - t0, build: built - parsed,
      drawn: map.view().drawn, bytes: window.benchText.length }));`);
  await sleep(300);
  const redraws = await driver.execute(`
    const times = [];
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      window.benchMap.redraw();
      times.push(performance.now() - t);
    }
    return Math.min(...times);`);
  // Panning: a step every animation frame for two seconds, as a drag does.
  await driver.execute(`
    window.benchPan = null;
    let frames = 0;
    let worst = 0;
    let last = performance.now();
    const start = last;
    const step = (now) => {
      frames++;
      worst = Math.max(worst, now - last);
      last = now;
      if (now - start < 2000) {
        window.benchMap.panBy(4, 1);
        requestAnimationFrame(step);
      } else {
        window.benchPan = { fps: frames / ((now - start) / 1000), worst };
      }
    };
    window.benchMap.panBy(4, 1);
    requestAnimationFrame(step);`);
  await sleep(2600);
  const pan = await driver.execute('return window.benchPan;');
  const ms = (v) => Math.round(v).toLocaleString('en-US');
  console.log(`map of ${count.toLocaleString('en-US')} features (${first.drawn.toLocaleString('en-US')} drawn from `
    + `${(first.bytes / 1e6).toFixed(0)} MB of JSON): first full frame ${ms(first.total)} ms (goal <= 1,500: parse `
    + `${ms(first.parse)}, build ${ms(first.build)}), a warm full redraw ${ms(redraws)} ms`);
  console.log(`map panning: ${pan.fps.toFixed(1)} frames per second (goal >= 30), slowest frame ${ms(pan.worst)} ms`);
  console.log(first.total <= 1500 && pan.fps >= 30 ? '  goal met' : '  goal missed (see above)');
} finally {
  await driver.stop();
  rmSync(home, { recursive: true, force: true });
}
