// The map in the real program on bench/layer's GeoPackage of 200,000 features (2,000,000
// vertices), driven through WebDriver. Two ways in:
//   1. the Map tab as a user opens it: from the click to its first full frame (the tab reads what
//      the program reads by default), in MAP_ROUNDS fresh starts of the program (default 5: one
//      start varies by a few hundred milliseconds with the machine's memory), then panning frames
//      per second on it;
//   2. the whole layer: read_layer asked for every feature through the page's bridge (the
//      program's read, the transfer and the bridge's parse), then the renderer's build and first
//      frame in a map of its own, then panning on it.
// WebKit's automation gives up on a command that runs long, so every step starts in one command
// and is polled for from here.
// Usage: node map-bench.mjs WORKSPACE
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from '../../tenodorix/tests/gui/webdriver.mjs';

const [workspace] = process.argv.slice(2);
const rounds = Math.max(1, Number(process.env.MAP_ROUNDS) || 5);
let driver;

// One start of the program on the workspace, in a home of its own.
async function session(body) {
  const home = mkdtempSync(join(tmpdir(), 'tenodorix-map-bench-'));
  for (const dir of ['data', 'cache', 'config', 'state']) mkdirSync(join(home, dir));
  driver = await Driver.start({
    driver: process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver',
    binary: process.env.TENODORIX,
    args: ['--automation', workspace],
    env: {
      HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'), XDG_STATE_HOME: join(home, 'state'),
    },
  });
  try {
    return await body();
  } finally {
    await driver.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

async function until(script, what, timeout = 600000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await driver.execute(script);
    if (value) return value;
    if (Date.now() > end) throw new Error(`map bench: timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Frames per second while `step` runs every animation frame for two seconds, as a drag does.
async function panning(step) {
  await driver.execute(`
    const step = () => { ${step} };
    window.benchPan = null;
    let frames = 0;
    let worst = 0;
    let last = performance.now();
    const start = last;
    const tick = (now) => {
      frames++;
      worst = Math.max(worst, now - last);
      last = now;
      if (now - start < 2000) {
        step();
        requestAnimationFrame(tick);
      } else {
        window.benchPan = { fps: frames / ((now - start) / 1000), worst };
      }
    };
    step();
    requestAnimationFrame(tick);`);
  return until('return window.benchPan;', 'panning');
}

const ms = (v) => Math.round(v).toLocaleString('en-US');
const count = (v) => v.toLocaleString('en-US');

// 1. The Map tab in a fresh start: the click, the read, and the frame after the map's first full
// redraw with the layer (the scale bar shows only once a layer's system is known).
async function openTab() {
  await until('return !!window.TenoDorix && document.readyState === "complete" && [...document.querySelectorAll(".doc-tab")].some((t) => t.textContent.trim() === "Map");',
    'the GeoPackage to open');
  await sleep(500);

  await driver.execute(`
    window.benchTab = null;
    const t0 = performance.now();
    [...document.querySelectorAll('.doc-tab')].find((t) => t.textContent.trim() === 'Map').click();
    const poll = () => {
      if (document.getElementById('map-scale').hidden) return requestAnimationFrame(poll);
      requestAnimationFrame(() => { window.benchTab = { total: performance.now() - t0 }; });
    };
    requestAnimationFrame(poll);`);
  const tab = await until('return window.benchTab;', 'the Map tab');
  const tabFacts = await driver.execute(`
    const c = document.querySelector('#map-host canvas');
    return { note: document.getElementById('map-note').textContent, width: c.clientWidth, height: c.clientHeight };`);
  return { tab, tabFacts };
}

const totals = [];
for (let round = 1; round < rounds; round++) totals.push((await session(openTab)).tab.total);
const last = await session(async () => {
  const { tab, tabFacts } = await openTab();
  await sleep(300);
  // A drag across the tab's map by synthetic pointer events, 4 px a frame.
  await driver.execute(`
    const host = document.getElementById('map-host');
    const r = host.getBoundingClientRect();
    window.benchAt = [r.left + r.width / 2, r.top + r.height / 2];
    host.dispatchEvent(new PointerEvent('pointerdown', { button: 0, pointerId: 1, clientX: benchAt[0], clientY: benchAt[1], bubbles: true }));`);
  const tabPan = await panning(`
    benchAt[0] += 4;
    benchAt[1] += 1;
    document.getElementById('map-host').dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, clientX: benchAt[0], clientY: benchAt[1], bubbles: true }));`);
  await driver.execute(`document.getElementById('map-host').dispatchEvent(new PointerEvent('pointerup', { button: 0, pointerId: 1, clientX: benchAt[0], clientY: benchAt[1], bubbles: true }));`);
  await sleep(400);

  // 2. The whole layer through the bridge, into a map of its own over the page.
  await driver.execute(`
    window.benchWhole = null;
    (async () => {
      const w = await TenoBridge.core.invoke('launch_workspace');
      const listed = await TenoBridge.core.invoke('read_workspace', { id: w.id });
      const id = listed.databases[0].id;
      await TenoBridge.core.invoke('open_database', { id, editing: false });
      const t0 = performance.now();
      const geometry = await TenoBridge.core.invoke('read_layer', { id, layer: 'bench_shapes', limit: 200000, maxVertices: 2000000 });
      const read = performance.now();
      const stage = document.createElement('div');
      stage.style.cssText = 'position:fixed;left:0;top:0;width:1100px;height:700px;z-index:999;background:#fff';
      document.body.appendChild(stage);
      const map = TenoMap.create(stage);
      window.benchMap = map;
      const t1 = performance.now();
      map.setLayers([{ name: 'bench_shapes', geometry }]);
      const built = performance.now();
      map.fullExtent();
      map.redraw();
      const drawnAt = performance.now();
      requestAnimationFrame(() => {
        window.benchWhole = { read: read - t0, build: built - t1, draw: drawnAt - built, frame: performance.now() - t1,
          features: geometry.features.length, drawn: map.view().drawn };
      });
    })().catch((e) => { window.benchWhole = { error: String(e) }; });`);
  const whole = await until('return window.benchWhole;', 'the whole layer');
  if (whole.error) throw new Error(`map bench: ${whole.error}`);
  await sleep(300);
  const redraw = await driver.execute(`
    const times = [];
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      window.benchMap.redraw();
      times.push(performance.now() - t);
    }
    return Math.min(...times);`);
  const wholePan = await panning('window.benchMap.panBy(4, 1);');
  return { tab, tabFacts, tabPan, whole, redraw, wholePan };
});
totals.push(last.tab.total);
const { tabFacts, tabPan, whole, redraw, wholePan } = last;
const median = [...totals].sort((a, b) => a - b)[Math.floor(totals.length / 2)];

// The goal: the Map tab as a user opens it (it reads within the program's default limits), its
// first full frame within 1,500 ms and panning at 30 frames per second or more. The whole layer
// is read past those limits, for the same two figures at four times the data.
const verdict = (ok) => (ok ? 'met' : 'missed');
console.log(`map tab on a layer of 200,000 features: first full frame ${ms(median)} ms after the click, the median of ${totals.length} starts `
  + `(${totals.map(ms).join(', ')} ms; goal <= 1,500: ${verdict(median <= 1500)}; ${tabFacts.width}x${tabFacts.height} px; note: "${tabFacts.note}")`);
console.log(`map tab panning: ${tabPan.fps.toFixed(1)} frames per second (goal >= 30: ${verdict(tabPan.fps >= 30)}), `
  + `slowest frame ${ms(tabPan.worst)} ms`);
const first = whole.read + whole.frame;
console.log(`whole layer, ${count(whole.features)} features (${count(whole.drawn)} drawn): first full frame ${ms(first)} ms `
  + `(within 1,500: ${verdict(first <= 1500)}): read_layer through the bridge ${ms(whole.read)}, build ${ms(whole.build)}, `
  + `draw ${ms(whole.draw)}; a warm full redraw ${ms(redraw)} ms`);
console.log(`whole layer panning: ${wholePan.fps.toFixed(1)} frames per second (30 or more: ${verdict(wholePan.fps >= 30)}), `
  + `slowest frame ${ms(wholePan.worst)} ms`);
console.log(median <= 1500 && tabPan.fps >= 30 ? '  goal met' : '  goal missed (see above)');
