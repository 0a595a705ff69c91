// Opening files and browsing them in the real program, on fixture files made for the run: a plain
// shop, the demo GeoPackage, a file with markup and quotes in its names and values, and keys
// beyond the double's exact range.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { checkedBy, click, KEY, keys, makeHome, pageReaders, removeHome, screenshot, startProgram, waitFor } from './program.mjs';
import { FLAWS, makeDatabase, makeGeoPackage, makeWorkspace } from './fixtures.mjs';

const probe = process.env.TDB_PROBE;

// A layer and an index whose names are wider than the navigator.
const LONG_NAMES = `
  CREATE TABLE harbour_and_coastal_protection_zones_surveyed_2024 (fid INTEGER PRIMARY KEY, geom MULTIPOLYGON, name TEXT);
  INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id)
    VALUES ('harbour_and_coastal_protection_zones_surveyed_2024', 'features', 'harbour_and_coastal_protection_zones_surveyed_2024', 4326);
  INSERT INTO gpkg_geometry_columns VALUES ('harbour_and_coastal_protection_zones_surveyed_2024', 'geom', 'MULTIPOLYGON', 4326, 0, 0);
  CREATE INDEX zones_by_name ON harbour_and_coastal_protection_zones_surveyed_2024(name);
`;
let driver;
let home;
let files;
let dialogs;
const page = checkedBy(() => driver);

function seedRecent(entries) {
  const folder = join(home, 'state', 'tenosuite', 'recent');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'dorix.jsonl'), entries.map((entry) => JSON.stringify({ app: 'dorix', ...entry }) + '\n').join(''));
}

// The file chooser's answers, in the order the program shows its dialogs (counted from its start).
function answerDialogs(answers) {
  writeFileSync(dialogs, answers.map((answer) => JSON.stringify(answer) + '\n').join(''));
}

function start(workspace) {
  answerDialogs([]);
  return startProgram(home, [workspace], { TENODORIX_DIALOG_ANSWERS: dialogs });
}

before(async () => {
  home = makeHome('tenodorix-browse-');
  const data = join(home, 'files');
  mkdirSync(data);
  files = {
    shop: makeDatabase(probe, data, 'shop.sqlite'),
    evil: makeDatabase(probe, data, 'evil.sqlite'),
    parks: makeGeoPackage(probe, data),
    old: makeDatabase(probe, data, 'old.sqlite', 'CREATE TABLE t(x);'),
    flawed: makeGeoPackage(probe, data, 'flawed.gpkg', FLAWS),
    long: makeGeoPackage(probe, data, 'long.gpkg', LONG_NAMES),
  };
  dialogs = join(home, 'dialogs.jsonl');
  files.workspace = makeWorkspace(probe, data, 'survey.tdrx', [files.shop, files.evil], [{ title: 'Big orders', sql: 'SELECT * FROM orders WHERE total > 300' }]);
  files.parksWorkspace = makeWorkspace(probe, data, 'parks.tdrx', [files.parks]);
  files.evilWorkspace = makeWorkspace(probe, data, 'evil.tdrx', [files.evil]);
  files.longWorkspace = makeWorkspace(probe, data, 'long.tdrx', [files.long]);
  seedRecent([
    { path: files.evil, title: 'evil.sqlite', opened: '2026-01-02T09:30:00Z' },
    { path: files.old, title: 'old.sqlite', opened: '2025-11-30T18:05:00Z' },
  ]);
  driver = await start(files.workspace);
});

after(async () => {
  if (driver) await driver.stop();
  if (home) await removeHome(home);
});

const { text, texts, waitText, pickObject } = pageReaders(() => driver);

// Starts the program again on another workspace.
async function restartWith(workspace, name) {
  await driver.stop();
  driver = await start(workspace);
  await waitText('#db-name', name);
}

async function openRecent(name) {
  await click(driver, '.ribbon-tab[data-tab="file"]');
  await waitFor(driver, 'return [...document.querySelectorAll(".recent-name")].some((e) => e.textContent === arguments[0]);', 'the Recent list', [name]);
  await driver.execute(`[...document.querySelectorAll('.recent-item')].find((e) => e.querySelector('.recent-name').textContent === arguments[0]).click();`, [name]);
  await waitText('#db-name', name);
}

test('a workspace on the command line opens its first database, read-only for browsing', page(async () => {
  await waitText('#db-name', 'shop.sqlite');
  assert.equal(await text('#banner-text'), 'Read-only: opened for browsing.');
  assert.equal(await driver.execute('return document.getElementById("banner").classList.contains("problem");'), false);
  assert.equal(await text('#sb-connected'), 'Read-only: shop.sqlite');
  assert.equal(await driver.execute('return document.getElementById("sb-dot").className;'), 'sb-dot read-only');
  await waitFor(driver, 'return !document.getElementById("sb-sqlite").hidden;', 'the file facts');
  assert.match(await text('#sb-sqlite'), /^SQLite 3\.\d+\.\d+$/);
  assert.equal(await driver.execute('return document.getElementById("sb-gpkg").hidden;'), true);
  assert.match(await text('#sb-size'), /^\d+(\.\d)? KB$/);
  assert.deepEqual(await texts('#history-list li'), ['SELECT * FROM orders WHERE total > 300']);
  assert.deepEqual(await texts('.doc-tab .tab-name'), ['No table chosen']);
  assert.equal(await text('#table-title'), 'Choose a table');
  assert.deepEqual(await driver.execute(`return ['cmd-close', 'cmd-edit', 'find-anything', 'cmd-save-sqlite', 'cmd-checks', 'cmd-layers', 'cmd-prev']
    .map((id) => [id, document.getElementById(id).disabled]);`),
  [['cmd-close', false], ['cmd-edit', false], ['find-anything', false], ['cmd-save-sqlite', false], ['cmd-checks', true], ['cmd-layers', true], ['cmd-prev', true]]);
  assert.deepEqual(await texts('#prop-facts dt, #prop-facts dd'), ['Name', 'shop.sqlite', 'Type', 'SQLite database', 'Size', await text('#sb-size')]);
}));

test('the navigator lists sections with counts, folds, and narrows by names', page(async () => {
  const sections = () => texts('#object-list .section');
  assert.deepEqual(await sections(), ['▼Tables5', '▼Views1', '▶Indexes2', '▶Triggers1']);
  assert.deepEqual(await texts('#object-list .item .name'), ['big', 'big_ref', 'customers', 'orders', 'pairs', 'big_orders']);
  await driver.execute('document.querySelector("#object-list .section").focus();');
  await keys(driver, KEY.Enter);
  assert.deepEqual(await sections(), ['▶Tables5', '▼Views1', '▶Indexes2', '▶Triggers1']);
  await keys(driver, ' ');
  await click(driver, '#object-list .section-group[data-section="indexes"] .section');
  assert.deepEqual(await texts('#object-list .flat'), ['customers_by_nameunique  customers', 'orders_by_customerorders']);

  await driver.execute('const box = document.getElementById("find-anything"); box.value = "customer"; box.dispatchEvent(new Event("input"));');
  assert.deepEqual(await texts('#object-list .item:not(.flat) .name'), ['customers', 'orders', 'big_orders']);
  assert.deepEqual(await texts('#object-list .flat .name'), ['customers_by_name', 'orders_by_customer']);
  await driver.execute('const box = document.getElementById("find-anything"); box.value = "  "; box.dispatchEvent(new Event("input"));');
  assert.equal((await texts('#object-list .item:not(.flat)')).length, 6);
  await click(driver, '#object-list .section-group[data-section="indexes"] .section');
}));

test('a table shows its rows, count, pages, sort, and keeps them per tab', page(async () => {
  await pickObject('orders');
  await waitText('#status', 'rows 1 to 100 of 250');
  assert.equal(await text('#row-badge'), '250 rows');
  assert.deepEqual(await texts('.doc-tab .tab-name'), ['orders']);
  assert.equal(await driver.execute('return document.querySelectorAll("#rows tbody tr").length;'), 100);
  assert.deepEqual(await texts('#page-numbers > *'), ['1', '2', '3']);
  assert.equal(await text('#sb-rows'), '250 rows');
  assert.deepEqual(await texts('#prop-facts dd'), ['orders', 'Table', '250', '5']);
  assert.deepEqual(await texts('#prop-body td:first-child'), ['id ⚿', 'customer_id', 'total', 'note', 'channel']);

  await click(driver, '#cmd-next-bar');
  await waitText('#status', 'rows 101 to 200 of 250');
  await driver.execute('const size = document.getElementById("page-size"); size.value = "50"; size.dispatchEvent(new Event("change"));');
  await waitText('#status', 'rows 1 to 50 of 250');
  assert.deepEqual(await texts('#page-numbers > *'), ['1', '2', '…', '5']);

  await driver.execute(`[...document.querySelectorAll('#rows th')].find((th) => th.textContent.startsWith('total')).click();`);
  await waitFor(driver, `return [...document.querySelectorAll('#rows th')].some((th) => th.textContent === 'total ▲');`, 'an ascending sort');
  await driver.execute(`[...document.querySelectorAll('#rows th')].find((th) => th.textContent.startsWith('total')).click();`);
  await waitFor(driver, `return [...document.querySelectorAll('#rows th')].some((th) => th.textContent === 'total ▼');`, 'a descending sort');
  assert.equal(await text('#rows tbody tr td:nth-child(3)'), '375.0');
  await driver.execute(`[...document.querySelectorAll('.page-num')].find((b) => b.textContent === '2').click();`);
  await waitText('#status', 'rows 51 to 100 of 250');
  assert.deepEqual(await texts('#page-numbers > *'), ['1', '2', '3', '…', '5']);

  await pickObject('customers');
  await waitText('#status', 'rows 1 to 12 of 12');
  assert.deepEqual(await texts('.doc-tab .tab-name'), ['orders', 'customers']);
  await driver.execute(`[...document.querySelectorAll('.doc-tab')].find((t) => t.dataset.object === 'orders').click();`);
  await waitText('#status', 'rows 51 to 100 of 250');
  assert.ok((await texts('#rows th')).includes('total ▼'));
  assert.equal(await text('.doc-tab.active .tab-name'), 'orders');
}));

test('filter and follow read the first rows that match, and say when there are more', page(async () => {
  await click(driver, '#cmd-filter-bar');
  await driver.execute(`document.getElementById('filter-column').value = 'customer_id'; document.getElementById('filter-value').value = 'abc';`);
  await click(driver, '#filter-apply');
  await waitText('#banner-text', 'that column holds whole numbers');
  await driver.execute(`document.getElementById('filter-column').value = 'customer_id'; document.getElementById('filter-value').value = ' 3 ';`);
  await click(driver, '#filter-apply');
  await waitText('#status', '21 row(s) where customer_id is  3 . This is a filtered view: choose the table again for all of it.');
  assert.equal(await text('#row-badge'), '21 rows (filtered)');
  await driver.execute(`document.getElementById('filter-column').value = 'channel'; document.getElementById('filter-value').value = 'web';`);
  await click(driver, '#filter-apply');
  await waitText('#status', 'the first 50 rows where channel is web. This is a filtered view: choose the table again for all of it.');
  assert.equal(await text('#row-badge'), 'first 50 rows (filtered)');
  assert.equal(await driver.execute('return document.querySelectorAll("#rows tbody tr").length;'), 50);
  await click(driver, '#filter-off');
  await waitText('#status', /^rows 1 to 50 of 250/);

  const mark = await driver.execute(`const fk = document.querySelector('#rows td.has-fk .fk'); return [fk.textContent, fk.title];`);
  assert.deepEqual(mark, ['→', 'go to customers']);
  await click(driver, '#rows td.has-fk .fk');
  await waitText('#status', /^1 row\(s\) where id is \d+\. This is a filtered view: choose the table again for all of it\.$/);
  assert.equal(await text('#table-title'), 'customers');
  assert.equal(await driver.execute('return document.getElementById("cmd-next").disabled && document.getElementById("cmd-prev").disabled;'), true);
  // The tab and the properties name the table followed into.
  assert.deepEqual(await driver.execute(`const facts = {};
    document.querySelectorAll('#prop-facts dt').forEach((dt) => { facts[dt.textContent] = dt.nextElementSibling.textContent; });
    return [document.querySelector('.doc-tab.active') && document.querySelector('.doc-tab.active').dataset.object, facts.Name, facts.Type];`),
  ['customers', 'customers', 'Table']);
  assert.equal(await driver.execute('return document.querySelectorAll("#rows .fk, #rows th.sortable").length;'), 0);
  assert.deepEqual(await texts('#object-list .item.active .name'), ['customers'], 'the navigator marks the table followed into');
}));

test('keys beyond the double keep every digit and cannot be followed', page(async () => {
  await pickObject('big');
  await waitText('#status', 'rows 1 to 9 of 9');
  assert.deepEqual(await texts('#rows tbody td:first-child'), ['-9223372036854775808', '3', '4', '5', '6', '7', '8', '9', '9007199254740993']);
  // Reals show exactly, however large; integers beyond the double keep every digit.
  assert.deepEqual(await texts('#rows tbody td:nth-child(3)'), ['0.30000000000000004', '3.0', '10000000000000000.0', '9007199254740992.0',
    '150000000000000000000.0', '-200000000000000000.0', '1e+300', '-Infinity', 'Infinity']);
  await screenshot(driver, 'browse-reals');
  await pickObject('big_ref');
  await waitText('#rows tbody td:nth-child(2) .v', '9007199254740993');
  await click(driver, '#rows td.has-fk .fk');
  await waitText('#banner-text', 'This key is too large for the page to name exactly, so it cannot be followed here.');
  assert.equal(await text('#table-title'), 'big_ref');
  await click(driver, '#banner-close');
}));

test('closing tabs shows the neighbour, and the last returns to choosing a table', page(async () => {
  const tabs = () => texts('.doc-tab .tab-name');
  assert.deepEqual(await tabs(), ['orders', 'customers', 'big', 'big_ref']);
  await driver.execute(`[...document.querySelectorAll('.doc-tab')].find((t) => t.dataset.object === 'customers').querySelector('.doc-tab-close').click();`);
  assert.deepEqual(await tabs(), ['orders', 'big', 'big_ref']);
  assert.equal(await text('#table-title'), 'big_ref');
  for (const name of ['big_ref', 'big', 'orders']) {
    await driver.execute(`[...document.querySelectorAll('.doc-tab')].find((t) => t.dataset.object === arguments[0]).querySelector('.doc-tab-close').click();`, [name]);
    await waitFor(driver, 'return !document.querySelector(`.doc-tab[data-object="${arguments[0]}"]`);', `${name} to close`, [name]);
  }
  assert.deepEqual(await tabs(), ['No table chosen']);
  assert.equal(await text('#table-title'), 'Choose a table');
  assert.equal(await driver.execute('return document.getElementById("pager").hidden;'), true);
}));

test('the keyboard alone opens tables: Ctrl+K, a name and Enter; arrows through the navigator; a chosen tab keeps the focus', page(async () => {
  const focused = () => driver.execute(`const e = document.activeElement;
    return e === document.body ? 'body' : e.id || (e.classList.contains('doc-tab') ? 'tab ' + e.dataset.object : e.getAttribute('data-key'));`);
  await keys(driver, [KEY.Control, 'k']);
  assert.equal(await focused(), 'find-anything');
  await keys(driver, ...'custo');
  await keys(driver, KEY.Enter);
  await waitText('#table-title', 'customers');
  await waitFor(driver, 'return !!document.querySelector("#rows table.grid");', 'the rows of customers');
  // Down leaves the box for the list: the Tables heading, then its rows (those whose names or columns match).
  await keys(driver, KEY.Down);
  assert.equal(await focused(), 'tables');
  await keys(driver, KEY.Down, KEY.Down);
  assert.equal(await focused(), 'tables\norders');
  await keys(driver, KEY.Enter);
  await waitText('#table-title', 'orders');
  assert.equal(await focused(), 'tables\norders', 'the focus stays on the row');
  await keys(driver, KEY.Up, KEY.Up, KEY.Enter);
  assert.match((await texts('#object-list .section'))[0], /^▶Tables/, 'Enter folds a heading');
  assert.equal(await focused(), 'tables');
  await keys(driver, KEY.Enter, KEY.End);
  assert.equal(await focused(), await driver.execute('return [...document.querySelectorAll("#object-list .section-head, #object-list .item")].pop().getAttribute("data-key");'));
  await driver.execute('document.querySelector(".doc-tab[data-object=\'customers\']").focus();');
  await keys(driver, KEY.Enter);
  await waitText('#table-title', 'customers');
  await waitFor(driver, 'return !!document.querySelector("#rows table.grid");', 'the rows of customers');
  assert.equal(await focused(), 'tab customers', 'the chosen tab has the focus, not the page');
  await driver.execute('const box = document.getElementById("find-anything"); box.value = ""; box.dispatchEvent(new Event("input"));');
}));

test('a GeoPackage shows its layers, its problems, its facts and its integrity list', page(async () => {
  await restartWith(files.parksWorkspace, 'parks.gpkg');
  const banner = await text('#banner-text');
  assert.match(banner, /^Read-only: opened for browsing\. GeoPackage, \d+ layers?\./);
  await waitFor(driver, 'return !document.getElementById("sb-gpkg").hidden;', 'the GeoPackage version');
  assert.match(await text('#sb-gpkg'), /^GeoPackage \d/);
  assert.ok((await texts('#object-list .section')).some((s) => s.startsWith('▼Spatial Layers')));
  assert.ok((await texts('#object-list .section')).some((s) => s.startsWith('▶GPKG info')));
  await click(driver, '#cmd-checks');
  await waitText('#table-title', 'Integrity');
  assert.equal(await text('#rows .rows-note'), 'Nothing to report: the file describes what it holds.');
  assert.equal(await driver.execute('return document.getElementById("banner").classList.contains("problem");'), false);
  await driver.execute(`[...document.querySelectorAll('#object-list .item.layer')][0].click();`);
  await waitFor(driver, 'return !document.getElementById("sb-srs").hidden;', 'the layer SRS');
  assert.match(await text('#sb-srs'), /^EPSG:\d+$/);
  assert.ok((await texts('#prop-body td:first-child')).some((name) => name.endsWith(' ◆')));
  await click(driver, '.prop-tab[data-prop="spatial"]');
  assert.deepEqual((await texts('#prop-body dt')).slice(0, 4), ['Geometry', 'Column', 'SRS', 'Identifier']);
  await screenshot(driver, 'browse-geopackage');
  await click(driver, '.prop-tab[data-prop="columns"]');
}));

test('markup, quotes and new lines in names and values stay text and run nothing', page(async () => {
  await restartWith(files.evilWorkspace, 'evil.sqlite');
  const table = '<img src=x onerror="window.__pwned=1">';
  assert.ok((await texts('#object-list .item .name')).includes(table));
  await pickObject(table);
  const seen = await driver.execute(`return {
    headers: [...document.querySelectorAll('#rows th')].map((th) => th.firstChild.textContent),
    cell: document.querySelector('#rows tbody td .v').textContent,
    tab: document.querySelector('.doc-tab.active').dataset.object,
    elements: document.querySelectorAll('#rows b, #rows script, #rows img, #object-list img, #doc-tabs img').length,
    pwned: window.__pwned === undefined };`);
  assert.deepEqual(seen.headers, ['<b>c</b>', 'it\'s "quoted"', 'new\nline']);
  assert.equal(seen.cell, '<script>window.__pwned=2</script>');
  assert.equal(seen.tab, table);
  assert.equal(seen.elements, 0);
  assert.equal(seen.pwned, true);
  await pickObject('a]b');
  assert.deepEqual(await texts('.doc-tab .tab-name'), [table, 'a]b']);
  await driver.execute(`[...document.querySelectorAll('.doc-tab')].find((t) => t.dataset.object === arguments[0]).click();`, [table]);
  await waitText('#table-title', table);
  assert.ok((await texts('#object-list .section')).some((s) => s.startsWith('▼Tables')));
  assert.ok((await texts('#object-list .item .name')).includes('gpkg_my_data'));
}));

test('browsing in a wide and a narrow window, light and dark: the caption buttons stay on screen', page(async () => {
  await restartWith(files.workspace, 'shop.sqlite');
  await click(driver, '#banner-close');
  await pickObject('orders');
  await waitText('#row-badge', '250 rows');
  const resize = async (width) => {
    await driver.command('POST', '/window/rect', { width, height: 860 });
    await waitFor(driver, 'return window.innerWidth === arguments[0];', `a window ${width} pixels wide`, [width]);
  };
  // Everything in the tab row ends inside the window, and the rows keep a usable width. The panes
  // are fitted on a frame after the width changes: wait for the fit, and at the end of the wait
  // tell what does not fit.
  const FIT = `const row = document.querySelector('.ribbon-tabs');
    const fit = { inside: [...row.querySelectorAll('.ribbon-tab, .tsw-caption-btn')].every((e) => e.getBoundingClientRect().right <= window.innerWidth),
      rows: document.getElementById('table').getBoundingClientRect().width >= 300 };`;
  const fits = (width) => waitFor(driver, `${FIT} return fit.inside && fit.rows && fit;`, `the panes fitted at ${width} pixels`)
    .catch(() => driver.execute(`${FIT} return fit;`));
  for (const [width, name] of [[1360, 'browse'], [800, 'browse-800'], [700, null]]) {
    await resize(width);
    assert.deepEqual(await fits(width), { inside: true, rows: true }, `at ${width} pixels`);
    if (!name) continue;
    await screenshot(driver, `${name}-light`);
    await driver.execute('document.getElementById("view-theme").click();');
    await screenshot(driver, `${name}-dark`);
    await driver.execute('document.getElementById("view-theme").click();');
  }
  await resize(1360);
}));

test('Close returns to no database open', page(async () => {
  await click(driver, '.ribbon-tab[data-tab="file"]');
  await click(driver, '#cmd-close');
  await waitText('#sb-connected', 'No database open');
  await keys(driver, KEY.Escape);
  const closed = await driver.execute(`return {
    shown: ['no-db', 'grid-bar', 'pager', 'preview', 'db-head'].map((id) => !document.getElementById(id).hidden),
    disabled: ['cmd-close', 'cmd-edit', 'cmd-apply', 'cmd-discard', 'cmd-checks', 'find-anything'].map((id) => document.getElementById(id).disabled),
    tabs: document.querySelectorAll('.doc-tab').length, objects: document.getElementById('object-list').childElementCount,
    title: document.getElementById('table-title').textContent, caption: document.querySelector('.tsw-titlebar-title').textContent };`);
  assert.deepEqual(closed, { shown: [true, false, false, false, false], disabled: [true, true, true, true, true, true],
    tabs: 0, objects: 0, title: 'Open a database to begin', caption: 'Dorix' });
}));

test('Recent lists the suite\'s files; a failed open keeps the file on screen', page(async () => {
  await restartWith(files.evilWorkspace, 'evil.sqlite');
  // What the console said belongs to the file it ran on.
  await driver.execute('document.getElementById("cmd-console").click(); const box = document.getElementById("sql"); box.value = "SELECT 1"; box.focus();');
  await keys(driver, [KEY.Control, KEY.Enter]);
  await waitText('#sql-status', /^1 row\(s\) in \d+ms/);
  await click(driver, '.ribbon-tab[data-tab="file"]');
  await waitFor(driver, 'return document.querySelectorAll(".recent-item").length > 0;', 'the Recent list');
  const names = await texts('.recent-name');
  assert.deepEqual([...names].sort(), ['evil.sqlite', 'old.sqlite', 'parks.gpkg', 'shop.sqlite']);
  assert.match((await texts('.recent-time'))[names.indexOf('old.sqlite')], /^Nov 30, 2025, 6:05\sPM$/);
  assert.ok((await texts('.recent-place')).every((place) => place.startsWith('~/')), 'folders under home read from ~');
  await keys(driver, KEY.Escape);
  await openRecent('old.sqlite');
  assert.equal(await text('#sql-status'), '');
  assert.equal(await driver.execute('return document.getElementById("backstage").classList.contains("hidden");'), true);
  assert.equal(await text('.ribbon-tab.active'), 'Home');
  await click(driver, '.ribbon-tab[data-tab="file"]');
  await waitFor(driver, 'return document.querySelectorAll(".recent-item").length > 0;', 'the Recent list');
  rmSync(files.shop);
  await driver.execute(`[...document.querySelectorAll('.recent-item')].find((e) => e.querySelector('.recent-name').textContent === 'shop.sqlite').click();`);
  await waitFor(driver, 'return document.getElementById("banner").classList.contains("problem");', 'the failure');
  assert.match(await text('#banner-text'), /shop\.sqlite/);
  assert.equal(await text('#db-name'), 'old.sqlite');
  assert.equal(await text('#sb-connected'), 'Read-only: old.sqlite');
}));

test('Open Database, New Project and Save as SQLite go through the file chooser', page(async () => {
  await restartWith(files.evilWorkspace, 'evil.sqlite');
  const project = join(home, 'files', 'fresh.tdrx');
  const copy = join(home, 'files', 'fresh copy.sqlite');
  answerDialogs([null, files.flawed, project, null, copy]);
  const fileButton = async (id) => {
    await click(driver, '.ribbon-tab[data-tab="file"]');
    await click(driver, `#${id}`);
  };

  await fileButton('cmd-open');
  await fileButton('cmd-open');
  await waitText('#db-name', 'flawed.gpkg');
  assert.match(await text('#banner-text'), /^Read-only: opened for browsing\. GeoPackage, \d+ layers\. 2 thing\(s\) to look at in Data, Integrity\.$/);
  assert.equal(await driver.execute('return document.getElementById("banner").classList.contains("problem");'), true);
  await click(driver, '#cmd-checks');
  await waitText('#table-title', 'Integrity');
  assert.deepEqual(await texts('#rows .findings li'), [
    'gone: listed in gpkg_contents but the table itself is gone', 'lost: listed in gpkg_contents but the table itself is gone']);

  await fileButton('cmd-new');
  await waitText('#db-name', 'fresh.tdrx');
  assert.equal(await text('#banner-text'), 'New project. It is an ordinary SQLite database, and every other tool can read it.');
  assert.equal(await text('.ribbon-tab.active'), 'Home');
  assert.ok(existsSync(project));

  await click(driver, '.ribbon-tab[data-tab="file"]');
  await click(driver, '.backstage-item[data-page="save"]');
  await click(driver, '#cmd-save-sqlite');
  await click(driver, '#cmd-save-sqlite');
  await waitText('#banner-text', /^Written to .*fresh copy\.sqlite: the data, without the Dorix marks or the saved queries\.$/);
  assert.ok(existsSync(copy));
  // The answer shows on the File page, where it was asked for.
  assert.deepEqual(await driver.execute(`const r = document.getElementById('banner').getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return [!document.getElementById('backstage').classList.contains('hidden'), !!top && !!top.closest('#banner')];`), [true, true]);
  await screenshot(driver, 'browse-file-page-answer');
  await keys(driver, KEY.Escape);
}));

test('beside a long name the navigator\'s kind words show whole or not at all, and the name is cut', page(async () => {
  await restartWith(files.longWorkspace, 'long.gpkg');
  await waitFor(driver, 'return !!document.querySelector(\'#object-list [data-section="indexes"]\');', 'the indexes section');
  await driver.execute(`document.querySelector('#object-list [data-section="indexes"] .section-head').click();`);
  await waitFor(driver, 'return document.querySelectorAll("#object-list .item.flat").length > 0;', 'the indexes');
  // Each row's name and kind word, and how each shows: whole, cut, or gone below the row.
  const rows = () => driver.execute(`return [...document.querySelectorAll('#object-list .item')].map((row) => {
    const box = row.getBoundingClientRect();
    const shows = (node, after) => {
      const at = node.getBoundingClientRect();
      if (at.top >= box.bottom) return 'gone';
      const whole = at.bottom <= box.bottom && node.scrollWidth <= node.clientWidth && at.right <= box.right && at.left >= after;
      return whole ? 'whole' : 'cut';
    };
    const name = row.querySelector('.name');
    const word = row.querySelector('.kind, .shape-word');
    return [name.textContent, word.textContent, shows(name, box.left), shows(word, name.getBoundingClientRect().right)];
  });`);
  const resize = async (width) => {
    await driver.command('POST', '/window/rect', { width, height: 860 });
    await waitFor(driver, 'return window.innerWidth === arguments[0];', `a window ${width} pixels wide`, [width]);
  };
  const long = 'harbour_and_coastal_protection_zones_surveyed_2024';
  for (const width of [1360, 700]) {
    await resize(width);
    const seen = await rows();
    assert.deepEqual(seen.filter(([name, , shows, word]) => word === 'cut' || (shows !== 'whole' && name !== long)), [],
      `at ${width} pixels no kind word is cut and only the long name`);
    assert.deepEqual(seen.filter(([name]) => name === long), [[long, 'multipolygon', 'cut', 'gone'], [long, 'multipolygon', 'cut', 'gone']],
      `the long layer's rows at ${width} pixels`);
    assert.deepEqual(seen.find(([name]) => name === 'places'), ['places', 'point', 'whole', 'whole']);
    await screenshot(driver, `browse-long-names-${width}`);
  }
  await resize(1360);
}));
