// Whether the window keeps answering during four slow cases, in the real program driven through
// WebDriver. While each case runs, the page records the longest gap between animation frames, and
// from here a ribbon tab is clicked every 200 ms (WebDriver's click goes through the program's
// window, as a user's does) and timed until its panel shows. Goal: no gap over 100 ms and every
// click answered within 100 ms, in every case; each case's own duration is printed beside, and
// first the same figures with nothing running (the machine's floor, not part of the goal).
// Then cases of what the user asks for next while a count could hold it up: a 3-row table chosen
// while a table's count of seconds runs, the console's "select 0" while a view's count that never
// ends runs, and on the table being counted itself its next page and an edited cell staged. Each
// is timed in the page, from the click to the answer on screen, five times, against the same
// with nothing running; goal: the median within 1.5 times.
// Last, a table of 1,200 columns chosen: its first rows on screen, five times, against the first
// page's goal of 1,000 ms; and as cases like the first four, its whole page drawn and then the
// table left for a 3-row table. Then pages that fill while the user works, each against the
// same clicks with a 3-row table shown (goal: within 1.5 times): 500 rows of those 1,200 columns,
// with their time to fill; and 100 rows of 40 texts of 150 KB, a tab clicked 1.2 s after the
// table is chosen, with the longest frame gap while it fills. And a page of 100 rows of 60
// columns shown whole against one of 40 columns of the same kind (goal: within 1.5 times, as
// its cells are).
// RESPONSIVE_CASES (a comma list of slow, count, apply, wide, texts) runs only those sessions.
// Usage: node responsive-bench.mjs BIG_WORKSPACE SMALL_WORKSPACE SMALL_DATABASE SCRATCH_FOLDER HUGE_WORKSPACE WIDE_WORKSPACE TEXTS_WORKSPACE
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from '../../tenodorix/tests/gui/webdriver.mjs';
import { KEY, keys } from '../../tenodorix/tests/gui/program.mjs';

const [bigWorkspace, smallWorkspace, smallDatabase, scratch, hugeWorkspace, wideWorkspace, textsWorkspace] = process.argv.slice(2);
const only = (process.env.RESPONSIVE_CASES || '').split(',').filter(Boolean);
const runs = (name) => !only.length || only.includes(name);
let driver;

async function session(workspace, env, body) {
  const home = mkdtempSync(join(tmpdir(), 'tenodorix-responsive-bench-'));
  for (const dir of ['data', 'cache', 'config', 'state']) mkdirSync(join(home, dir));
  driver = await Driver.start({
    driver: process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver',
    binary: process.env.TENODORIX,
    args: ['--automation', workspace],
    env: {
      HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'), XDG_STATE_HOME: join(home, 'state'), ...env,
    },
  });
  try {
    await until('return !!window.TenoDorix && document.readyState === "complete" && !!document.querySelector("#object-list .item");', 'the file to open');
    return await body();
  } finally {
    await driver.stop();
    // The engine's processes may still be writing their caches as they end.
    rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 200 });
  }
}

async function until(script, what, timeout = 600000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await driver.execute(script);
    if (value) return value;
    if (Date.now() > end) throw new Error(`responsive bench: timed out waiting for ${what}`);
    await sleep(20);
  }
}

async function clickElement(selector) {
  const element = await driver.command('POST', '/element', { using: 'css selector', value: selector });
  await driver.command('POST', `/element/${Object.values(element)[0]}/click`, {});
}

const pick = (name) => driver.execute(`[...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === arguments[0]).click();`, [name]);
const shows = (name, column) => `return document.getElementById('table-title').textContent === '${name}'
  && [...document.querySelectorAll('#rows thead th')].some((th) => th.textContent.startsWith('${column}'));`;
const ready = () => until('return document.getElementById("sb-state").textContent === "Ready";', 'the page to be idle');

// Clicks a ribbon tab and answers the milliseconds until its panel shows.
async function clickTab(tab) {
  const c0 = Date.now();
  await clickElement(`.ribbon-tab[data-tab="${tab}"]`);
  await until(`return [...document.querySelectorAll('.ribbon-panel.active')].some((p) => p.dataset.tab === '${tab}');`, 'the panel');
  return Date.now() - c0;
}

// Runs one case: `start` sets it going, `done` (a page script) says it ended. Answers its
// figures; `reference` marks one that is no goal of its own.
async function measure(name, start, done, reference = false) {
  process.stderr.write(`responsive: ${name}\n`);
  await ready();
  await driver.execute(`
    const g = window.benchGaps = { worst: 0, last: performance.now(), on: true };
    const tick = (now) => { if (!g.on) return; g.worst = Math.max(g.worst, now - g.last); g.last = now; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);`);
  const t0 = Date.now();
  await start();
  const clicks = [];
  const tabs = ['data', 'home'];
  while (!(await driver.execute(done))) {
    if (Date.now() - t0 > 900000) throw new Error(`responsive bench: ${name} did not end in fifteen minutes`);
    clicks.push(await clickTab(tabs[clicks.length % 2]));
    await sleep(200);
  }
  const duration = Date.now() - t0;
  const gap = await driver.execute('window.benchGaps.on = false; return window.benchGaps.worst;');
  const slowest = clicks.length ? Math.max(...clicks) : 0;
  const r = { name, duration, gap, clicks: clicks.length, slowest, all: clicks, reference };
  report(r);
  return r;
}

const ms = (v) => Math.round(v).toLocaleString('en-US');
let met = true;
// Each case is printed as it ends: the export alone takes minutes in a build with the sanitizers.
function report(r) {
  const ok = r.gap <= 100 && r.slowest <= 100;
  const goal = !floor && !r.reference;
  if (goal) met = met && ok;
  console.log(`${r.name}: took ${ms(r.duration)} ms; longest frame gap ${ms(r.gap)} ms, slowest of ${r.clicks} tab clicks ${ms(r.slowest)} ms `
    + (!goal ? '(not a goal)' : `(goal <= 100 and <= 100: ${ok ? 'met' : 'missed'})`));
}

// Clicks while a page fills against the same clicks with a 3-row table shown: the median and
// the slowest, each within 1.5 times.
function reportClicks(name, loaded, idle) {
  const ratio = (a, b) => a / Math.max(b, 1);
  const medianRatio = ratio(median(loaded), median(idle));
  const slowestRatio = ratio(Math.max(...loaded), Math.max(...idle));
  const ok = medianRatio <= 1.5 && slowestRatio <= 1.5;
  met = met && ok;
  console.log(`${name}: tab clicks ${ms(median(loaded))} ms median, ${ms(Math.max(...loaded))} ms slowest (of ${loaded.map(ms).join(', ')}); `
    + `with a 3-row table shown ${ms(median(idle))} and ${ms(Math.max(...idle))} ms (of ${idle.map(ms).join(', ')}); `
    + `ratios ${medianRatio.toFixed(2)} and ${slowestRatio.toFixed(2)} (goal <= 1.5: ${ok ? 'met' : 'missed'})`);
}

// Milliseconds in the page from running `start` (a script) to the first moment `done` (an
// expression) holds, looked at on every change of the document and at every frame; with
// `painted`, to the end of the frame that draws it (a grid's rows laid out and drawn, not only
// put in the document).
async function timed(start, done, painted = false) {
  await driver.execute(`const t = window.benchTimed = { t0: 0, t1: null, counting: false, seen: false };
    const look = () => {
      if (t.seen || !(${done})) return;
      t.seen = true;
      t.counting = document.getElementById('sb-state').textContent === 'Counting rows\u2026';
      observer.disconnect();
      if (${painted}) requestAnimationFrame(() => setTimeout(() => { t.t1 = performance.now(); }, 0));
      else t.t1 = performance.now();
    };
    const observer = new MutationObserver(look);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    const frame = () => { look(); if (!t.seen) requestAnimationFrame(frame); };
    t.t0 = performance.now();
    ${start};
    requestAnimationFrame(frame);`);
  await until('return window.benchTimed.t1 !== null;', 'the answer');
  const [elapsed, counting] = await driver.execute('const t = window.benchTimed; return [t.t1 - t.t0, t.counting];');
  countingAtAnswers.push(counting);
  return elapsed;
}
// Whether the status bar still said "Counting rows…" as each timed answer came.
let countingAtAnswers = [];
// For a case timed while a count runs: how many of its answers came while it still ran.
function stillCounting() {
  const seen = countingAtAnswers;
  countingAtAnswers = [];
  return `${seen.filter(Boolean).length} of ${seen.length} answers came while the count still ran`;
}

const RUNS = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Runs `prepare` then times `start` to `done`, RUNS times; answers the times.
async function times(prepare, start, done, painted = false) {
  const all = [];
  for (let run = 0; run < RUNS; run++) {
    await prepare();
    all.push(await timed(start, done, painted));
  }
  return all;
}

function reportWait(name, loaded, idle, against = 'with nothing running') {
  const ratio = median(loaded) / median(idle);
  const ok = ratio <= 1.5;
  met = met && ok;
  console.log(`${name}: ${ms(median(loaded))} ms (median of ${loaded.map(ms).join(', ')}), ${against} `
    + `${ms(median(idle))} ms (of ${idle.map(ms).join(', ')}); ratio ${ratio.toFixed(2)} (goal <= 1.5: ${ok ? 'met' : 'missed'})`);
}

const clickObject = (name) => `[...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === '${name}').click()`;
const shownNow = (name, column) => `document.getElementById('table-title').textContent === '${name}'
  && !document.querySelector('#rows table.grid[inert]')
  && [...document.querySelectorAll('#rows thead th')].some((th) => th.textContent.startsWith('${column}'))`;
// A table picked after its tab was closed is counted anew, whatever an earlier count left.
const pickAfresh = async (name, column) => {
  await driver.execute(`const close = document.querySelector('#doc-tabs .doc-tab[data-object="${name}"] .doc-tab-close'); if (close) close.click();`);
  await pick(name);
  await until(shows(name, column), name);
};
const counting = () => until('return document.getElementById("sb-state").textContent === "Counting rows\u2026";', 'the count to run');
const queryTab = async () => {
  await driver.execute(`[...document.querySelectorAll('#doc-tabs .doc-tab')].find((tab) => tab.textContent.includes('Query')).click();`);
  await until('return !document.getElementById("console").hidden;', 'the Query tab');
  await driver.execute('document.getElementById("sql").value = "select 0";');
};
const runSelect = 'document.getElementById("cmd-run").click()';
const answered = '/^1 row\\(s\\) in /.test(document.getElementById("sql-status").textContent)';

const dialogs = resolve(scratch, 'dialogs.jsonl');
const exported = resolve(scratch, 'big.csv');
writeFileSync(dialogs, JSON.stringify(exported) + '\n');

// The floor: the same measuring with nothing running. On a busy machine it shows how much of
// each case's figures is the machine's own load, not the program.
let floor = true;

if (runs('slow')) await session(bigWorkspace, { TENODORIX_DIALOG_ANSWERS: dialogs }, async () => {
  await measure('nothing running, for 10 seconds (the floor)', async () => {
    await driver.execute('window.benchIdleUntil = performance.now() + 10000;');
  }, 'return performance.now() > window.benchIdleUntil;');

  await measure('a count that never ends, then another table', async () => {
    await pick('endless');
    await until(shows('endless', 'i'), 'the endless view');
    await pick('customers');
  }, shows('customers', 'name'));

  await pick('big');
  await until(shows('big', 'label'), 'the big table');
  await measure('CSV export of 5,000,000 rows', async () => {
    await driver.execute('document.getElementById("cmd-export").click();');
  }, 'return /row\\(s\\) written to/.test(document.getElementById("banner-text").textContent);');
  rmSync(exported, { force: true });

  await driver.execute('document.getElementById("view-sql").click();');
  await until('return !document.getElementById("console").hidden;', 'the console');
  await measure('a console query answering 500 rows of 25 KB', async () => {
    await driver.execute(`const box = document.getElementById('sql'); box.value = 'SELECT * FROM wide'; box.focus();`);
    await keys(driver, [KEY.Control, KEY.Enter]);
  }, 'return /^500 row\\(s\\)/.test(document.getElementById("sql-status").textContent);');

  process.stderr.write('responsive: select 0 while a count that never ends runs\n');
  const idle = await times(async () => {
    await pick('customers');
    await until(shows('customers', 'name'), 'the customers');
    await ready();
    await queryTab();
  }, runSelect, answered);
  const loaded = await times(async () => {
    await pickAfresh('endless', 'i');
    await counting();
    await queryTab();
  }, runSelect, answered);
  reportWait('select 0 in the console while a count that never ends runs', loaded, idle);
});

floor = false;

// A count of seconds: choosing a small table must not wait for it.
if (runs('count')) await session(hugeWorkspace, {}, async () => {
  process.stderr.write('responsive: a 3-row table chosen while a count of 10,000,000 rows runs\n');
  const idle = await times(async () => {
    await pick('orders');
    await until(shows('orders', 'item'), 'the orders');
    await ready();
  }, clickObject('customers'), shownNow('customers', 'name'));
  const loaded = await times(async () => {
    await pickAfresh('huge', 'label');
    await counting();
  }, clickObject('customers'), shownNow('customers', 'name'));
  reportWait('a 3-row table chosen while a count of 10,000,000 rows runs', loaded, idle);

  // The table being counted itself: its next page, and an edited cell staged, while its count
  // runs, against the same once it is counted.
  // Either way the page is given a moment to draw what the count's answer or the rows changed.
  const showHuge = async (counted) => {
    await pickAfresh('huge', 'label');
    // "Ready" alone may come before the count is sent, or in its first moments.
    if (counted) await until('return document.getElementById("row-badge").textContent === "10,000,000 rows" && document.getElementById("sb-state").textContent === "Ready";', 'the count');
    else await counting();
    await driver.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));');
  };
  process.stderr.write('responsive: the next page of a table while its count of 10,000,000 rows runs\n');
  const nextPage = 'document.getElementById("cmd-next").click()';
  const nextShown = '/^rows 101 to 200\\b/.test(document.getElementById("status").textContent)';
  const nextIdle = await times(() => showHuge(true), nextPage, nextShown);
  countingAtAnswers = [];
  const nextLoaded = await times(() => showHuge(false), nextPage, nextShown);
  reportWait(`the next page of a table while its count of 10,000,000 rows runs (${stillCounting()})`, nextLoaded, nextIdle);

  process.stderr.write('responsive: a cell of a table staged while its count of 10,000,000 rows runs\n');
  await driver.execute('document.getElementById("cmd-edit").click();');
  await until('return /^Editing\\. /.test(document.getElementById("banner-text").textContent);', 'editing', 1800000);
  let staged = 0;
  // The cell of row `staged + 1` in its editor, a new text typed; the timed part is its Enter.
  const typeCell = async (counted) => {
    await showHuge(counted);
    await driver.execute(`const row = [...document.querySelectorAll('#rows tbody tr:not(.draft)')][arguments[0]];
      row.children[1].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`, [staged]);
    await until('return document.activeElement && document.activeElement.classList.contains("cell-edit");', 'the cell editor');
    await driver.execute('document.activeElement.value = "staged " + arguments[0];', [staged]);
    staged += 1;
  };
  const stage = `document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))`;
  const stagedAll = () => `document.querySelectorAll('#preview-list li').length === ${staged}`;
  const stageIdle = [];
  const stageLoaded = [];
  const loadedCounting = [];
  for (let run = 0; run < RUNS; run++) {
    await typeCell(true);
    stageIdle.push(await timed(stage, stagedAll()));
    await typeCell(false);
    countingAtAnswers = [];
    stageLoaded.push(await timed(stage, stagedAll()));
    loadedCounting.push(...countingAtAnswers);
  }
  countingAtAnswers = loadedCounting;
  reportWait(`a cell staged while its table's count of 10,000,000 rows runs (${stillCounting()})`, stageLoaded, stageIdle);
});

// Allowing edits copies the file first: this case has a small file of its own.
if (runs('apply')) await session(smallWorkspace, {}, async () => {
  await pick('customers');
  await until(shows('customers', 'name'), 'the customers');
  await driver.execute('document.getElementById("cmd-edit").click();');
  await until('return !!document.querySelector("#rows tr.draft.empty");', 'editing');
  await driver.execute(`const cell = document.querySelector('#rows tbody tr:not(.draft) td:nth-child(2)');
    cell.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`);
  await until('return document.activeElement && document.activeElement.classList.contains("cell-edit");', 'the cell editor');
  await driver.execute(`document.activeElement.value = 'changed';
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`);
  await until('return !document.getElementById("cmd-apply").disabled;', 'the staged edit');
  // Another program holds the write lock until the case ends.
  const holder = spawn('sqlite3', [smallDatabase], { stdio: ['pipe', 'ignore', 'ignore'] });
  holder.stdin.write('BEGIN IMMEDIATE;\nUPDATE customers SET name = name;\n.print locked\n');
  await sleep(500);
  try {
    await measure('Apply while another program holds the write lock', async () => {
      await driver.execute('document.getElementById("cmd-apply").click();');
    }, 'return document.getElementById("banner").classList.contains("problem");');
  } finally {
    holder.stdin.end('ROLLBACK;\n');
  }
});

// A table of 1,200 columns: 100 rows of it were 120,000 cells, laid out in one frame of seconds.
if (runs('wide')) await session(wideWorkspace, {}, async () => {
  process.stderr.write('responsive: the first rows of a table of 1,200 columns\n');
  const firstRows = `document.getElementById('table-title').textContent === 'wide'
    && !!document.querySelector('#rows table.grid:not([inert]) tbody tr')`;
  const first = await times(async () => {
    await pick('customers');
    await until(shows('customers', 'name'), 'the customers');
    await ready();
  }, clickObject('wide'), firstRows);
  const ok = median(first) <= 1000;
  met = met && ok;
  console.log(`the first rows of a table of 1,200 columns on screen: ${ms(median(first))} ms (median of ${first.map(ms).join(', ')}) `
    + `(goal <= 1,000: ${ok ? 'met' : 'missed'})`);
  await pick('customers');
  await until(shows('customers', 'name'), 'the customers');
  await measure('a table of 1,200 columns chosen, until its page of 100 rows is drawn', async () => {
    await pick('wide');
  }, `return document.getElementById('table-title').textContent === 'wide'
    && document.querySelectorAll('#rows table.grid:not([inert]):not([aria-busy]) tbody tr').length === 100;`);
  await measure('that table left for a 3-row table', async () => {
    await pick('customers');
  }, shows('customers', 'name'));

  // 500 rows a page: the clicks while it fills against the same with the 3-row table shown.
  await ready();
  const idle = await measure('a 3-row table shown, for 5 seconds (the reference for the clicks below)', async () => {
    await driver.execute('window.benchIdleUntil = performance.now() + 5000;');
  }, 'return performance.now() > window.benchIdleUntil;', true);
  await driver.execute(`const size = document.getElementById('page-size'); size.value = '500'; size.dispatchEvent(new Event('change'));`);
  await until(shows('customers', 'name'), 'the customers');
  const filled = await measure('a table of 1,200 columns chosen, 500 rows a page, until they are drawn', async () => {
    await pick('wide');
  }, `return document.getElementById('table-title').textContent === 'wide'
    && document.querySelectorAll('#rows table.grid:not([inert]):not([aria-busy]) tbody tr').length === 500;`, true);
  reportClicks(`while 500 rows of 1,200 columns fill (in ${ms(filled.duration)} ms)`, filled.all, idle.all);
  await pick('customers');
  await until(shows('customers', 'name'), 'the customers');
  await driver.execute(`const size = document.getElementById('page-size'); size.value = '100'; size.dispatchEvent(new Event('change'));`);

  // 60 columns against 40 of the same kind, from the click to the page shown whole.
  const whole = (name) => `document.getElementById('table-title').textContent === '${name}'
    && document.querySelectorAll('#rows table.grid:not([inert]):not([aria-busy]) tbody tr').length === 100`;
  const fromCustomers = async () => {
    await pick('customers');
    await until(shows('customers', 'name'), 'the customers');
    await ready();
  };
  process.stderr.write('responsive: pages of 100 rows of 40 and of 60 columns\n');
  const forty = await times(fromCustomers, clickObject('forty'), whole('forty'), true);
  const sixty = await times(fromCustomers, clickObject('sixty'), whole('sixty'), true);
  reportWait('a page of 100 rows of 60 columns shown whole', sixty, forty, 'one of 40 columns');
});

// 100 rows of 40 texts of 150 KB: a tab clicked 1.2 s after the table is chosen, and the longest
// frame gap until the page is drawn, against the same click with a 3-row table shown.
if (runs('texts')) await session(textsWorkspace, {}, async () => {
  process.stderr.write('responsive: 100 rows of 40 texts of 150 KB\n');
  const fromCustomers = async () => {
    await pick('customers');
    await until(shows('customers', 'name'), 'the customers');
    await ready();
  };
  const idle = [];
  const loaded = [];
  const gaps = [];
  const fills = [];
  for (let run = 0; run < RUNS; run++) {
    await fromCustomers();
    await sleep(1200);
    idle.push(await clickTab(run % 2 ? 'home' : 'data'));
    await fromCustomers();
    await driver.execute(`
      const g = window.benchGaps = { worst: 0, last: performance.now(), on: true, t0: performance.now() };
      const tick = (now) => { if (!g.on) return; g.worst = Math.max(g.worst, now - g.last); g.last = now; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);`);
    const t0 = Date.now();
    await pick('forty');
    await sleep(Math.max(0, 1200 - (Date.now() - t0)));
    loaded.push(await clickTab(run % 2 ? 'home' : 'data'));
    await until(`return document.getElementById('table-title').textContent === 'forty'
      && document.querySelectorAll('#rows table.grid:not([inert]):not([aria-busy]) tbody tr').length === 100;`, 'the long texts');
    fills.push(Date.now() - t0);
    gaps.push(await driver.execute('window.benchGaps.on = false; return window.benchGaps.worst;'));
  }
  const gapOk = Math.max(...gaps) <= 100;
  met = met && gapOk;
  console.log(`100 rows of 40 texts of 150 KB drawn in ${ms(median(fills))} ms (median of ${fills.map(ms).join(', ')}); `
    + `longest frame gap ${ms(Math.max(...gaps))} ms (of ${gaps.map(ms).join(', ')}) (goal <= 100: ${gapOk ? 'met' : 'missed'})`);
  reportClicks('a tab clicked 1.2 s after 100 rows of 40 texts of 150 KB are asked for', loaded, idle);
});

console.log(met ? '  goal met' : '  goal missed (see above)');
