// Starting the real program for page tests: a private home, the WebDriver session, and the checks
// every page test shares (no script error, rejection or policy violation recorded by the program).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from './webdriver.mjs';

export const PAGE = 'dorix://app/index.html';

export function makeHome(prefix = 'tenodorix-page-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

// Removes a test home; the web engine's processes may still be writing their caches as they end.
export async function removeHome(home) {
  for (let tries = 0; ; tries++) {
    try {
      rmSync(home, { recursive: true, force: true });
      return;
    } catch (error) {
      if (tries > 50) throw error;
      await sleep(200);
    }
  }
}

export function homeEnv(home) {
  return {
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_STATE_HOME: join(home, 'state'),
    LANG: 'en_US.UTF-8',
    TZ: 'UTC',
  };
}

// Starts the program with extra arguments (and environment) and waits until the page's controller has run.
export async function startProgram(home, args = [], env = {}) {
  const driver = await Driver.start({
    driver: process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver',
    binary: process.env.TENODORIX,
    args: ['--automation', ...args],
    env: { ...homeEnv(home), ...env },
  });
  await waitFor(driver, 'return !!window.TenoDorix && document.readyState === "complete";', 'the page to start');
  return driver;
}

// Polls a script until it returns something truthy; answers that value.
export async function waitFor(driver, script, what, args = [], timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await driver.execute(script, args);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// A script prefix that finds `cell`: the grid cell of the row whose key cell reads arguments[0], in
// the column named arguments[1], brought in sight (the grid draws only the cells in sight).
export const CELL = `const [key, column] = arguments;
  const row = [...document.querySelectorAll('#rows tbody tr:not(.draft):not(.pending)')].find((tr) => DorixBrowse.rowCells(tr)[0].textContent === key);
  const cell = row && DorixBrowse.cellOf(row, column);`;

// Spaces presses so that two never pair into a double click: the platform pairs a press with the
// one before only within its double-click time and a few pixels of it, so a press near the last
// one waits out the rest of that time and any other goes at once. `press` sends the actions.
export function pressSpacer({ time = 500, distance = 10 } = {}) {
  let last = null;
  return async (point, press) => {
    if (last && Math.abs(point[0] - last.point[0]) <= distance && Math.abs(point[1] - last.point[1]) <= distance) {
      const left = last.at + time - Date.now();
      if (left > 0) await sleep(left);
    }
    const answer = await press();
    last = { point, at: Date.now() };
    return answer;
  };
}

// From now on counts the images the page starts loading and those that loaded or failed, so a
// test waits on them (basemap tiles fail at once or slowly without a network) instead of on time.
export function watchImages(driver) {
  return driver.execute(`
    if (window.__images) return;
    const counts = window.__images = { asked: 0, settled: 0 };
    const NativeImage = window.Image;
    window.Image = function (...args) {
      const image = new NativeImage(...args);
      counts.asked++;
      let settled = false;
      const settle = () => { if (!settled) { settled = true; counts.settled++; } };
      image.addEventListener('load', settle);
      image.addEventListener('error', settle);
      return image;
    };`);
}

// Waits until some images were asked for and every one has loaded or failed.
export function imagesSettled(driver) {
  return waitFor(driver, 'const c = window.__images; return !!c && c.asked > 0 && c.settled === c.asked;',
    'the images asked for to load or fail');
}

// Reading the page of the driver `getDriver` answers: an element's text, every matching element's
// text, waiting until an element reads a text (or matches a pattern), choosing a table in the
// navigator until its rows show, and typing into a grid cell (editing on) with Enter.
export function pageReaders(getDriver) {
  const text = (selector) => getDriver().execute('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [selector]);
  const texts = (selector) => getDriver().execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);', [selector]);
  const waitText = (selector, expected, what) => waitFor(getDriver(),
    'const e = document.querySelector(arguments[0]); return !!e && (arguments[1] instanceof Object ? new RegExp(arguments[1].re).test(e.textContent) : e.textContent === arguments[1]);',
    what || `${selector} to read ${JSON.stringify(expected)}`, [selector, expected instanceof RegExp ? { re: expected.source } : expected]);
  // The title changes at the click while the last table's grid stays until the new rows come:
  // when switching, that grid is marked and only a grid drawn after it counts.
  const pickObject = async (name) => {
    await getDriver().execute(`const grid = document.querySelector('#rows table.grid');
      if (grid && document.getElementById('table-title').textContent !== arguments[0]) grid.dataset.before = '';
      [...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === arguments[0]).click();`, [name]);
    await waitFor(getDriver(), `const grid = document.querySelector('#rows table.grid');
      return document.getElementById('table-title').textContent === arguments[0] && !!grid && !('before' in grid.dataset)
      && /^(rows|empty)/.test(document.getElementById('status').textContent);`, `${name} to show`, [name]);
  };
  const editCell = async (key, column, typed) => {
    await getDriver().execute(`${CELL} cell.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`, [key, column]);
    await waitFor(getDriver(), 'return document.activeElement && document.activeElement.classList.contains("cell-edit");', 'the cell editor');
    await getDriver().execute('document.activeElement.value = arguments[0];', [typed]);
    await keys(getDriver(), KEY.Enter);
  };
  return { text, texts, waitText, pickObject, editCell };
}

export async function recordedErrors(driver) {
  return driver.execute('return (window.__tenoErrors || []).slice();');
}

// A page test: fails when the page recorded any error while it ran.
export function checkedBy(getDriver) {
  return (fn) => async (t) => {
    const first = getDriver();
    const before = (await recordedErrors(first)).length;
    await fn(t);
    const last = getDriver();
    const errors = (await recordedErrors(last)).slice(last === first ? before : 0);
    assert.deepEqual(errors, [], 'the page recorded no script error, rejection or policy violation');
  };
}

export async function screenshot(driver, name) {
  const folder = process.env.TENO_TEST_OUTPUT;
  if (!folder) return null;
  mkdirSync(folder, { recursive: true });
  // Two animation frames: the picture is taken of what the page drew last.
  await driver.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));');
  const png = await driver.command('GET', '/screenshot');
  const path = join(folder, `${name}.png`);
  writeFileSync(path, Buffer.from(png, 'base64'));
  return path;
}

// Resizes the window and waits for the frame that lays it out at that width.
export async function resizeWindow(driver, width, height = 860) {
  await driver.command('POST', '/window/rect', { width, height });
  await driver.executeAsync(`const [width, done] = arguments;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    (async () => {
      while (window.innerWidth !== width) await frame();
      await frame();
      await frame();
      done();
    })();`, [width]);
}

export async function click(driver, selector) {
  const element = await driver.command('POST', '/element', { using: 'css selector', value: selector });
  const id = Object.values(element)[0];
  await driver.command('POST', `/element/${id}/click`, {});
}

// Sends keys to the focused element through the WebDriver actions API.
export async function keys(driver, ...list) {
  const actions = [];
  for (const key of list) {
    const parts = Array.isArray(key) ? key : [key];
    for (const part of parts) actions.push({ type: 'keyDown', value: part });
    for (const part of [...parts].reverse()) actions.push({ type: 'keyUp', value: part });
  }
  await driver.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await driver.command('DELETE', '/actions');
}

export const KEY = {
  Escape: '\uE00C', Control: '\uE009', End: '\uE010', Home: '\uE011', Enter: '\uE007', Left: '\uE012', Right: '\uE014', Shift: '\uE008',
  Tab: '\uE004', Down: '\uE015', Up: '\uE013', F10: '\uE03A',
};
