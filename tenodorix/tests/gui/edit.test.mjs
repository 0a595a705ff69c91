// The SQL console, editing, the row menu and the close guard in the real program, on fixture files
// made for the run; file dialogs are answered by the test build's scripted chooser, and what Apply
// wrote is checked with the sqlite3 shell.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { CELL, checkedBy, click, KEY, keys, makeHome, pageReaders, removeHome, screenshot, startProgram, waitFor } from './program.mjs';
import { makeDatabase, makeWorkspace } from './fixtures.mjs';

const probe = process.env.TDB_PROBE;
let driver;
let home;
let data;
let dialogs;
let files;
const page = checkedBy(() => driver);

function answerDialogs(answers) {
  writeFileSync(dialogs, answers.map((answer) => JSON.stringify(answer) + '\n').join(''));
}

async function start(workspace) {
  answerDialogs([]);
  driver = await startProgram(home, [workspace], { TENODORIX_DIALOG_ANSWERS: dialogs });
}

// The dialogs the CSV test answers, in order: dialogs count from the program's start.
const CSV_DIALOGS = (csv, exported) => [csv, csv, exported, csv];
const sqlite = (path, sql) => execFileSync('sqlite3', [path, sql], { encoding: 'utf8' }).trim();

before(async () => {
  home = makeHome('tenodorix-edit-');
  data = join(home, 'files');
  mkdirSync(data);
  dialogs = join(home, 'dialogs.jsonl');
  files = { shop: makeDatabase(probe, data, 'shop.sqlite'), other: makeDatabase(probe, data, 'other.sqlite', 'CREATE TABLE t(x);') };
  files.workspace = makeWorkspace(probe, data, 'shop.tdrx', [files.shop]);
  await start(files.workspace);
  await waitText('#db-name', 'shop.sqlite');
});

after(async () => {
  if (driver) await driver.stop();
  if (home) await removeHome(home);
});

const { text, texts, waitText, pickObject, editCell } = pageReaders(() => driver);
const disabled = (id) => driver.execute('return document.getElementById(arguments[0]).disabled;', [id]);

const cellFacts = (key, column) => driver.execute(`${CELL} return { text: cell.textContent, staged: cell.classList.contains('staged'), title: cell.title,
  deleting: cell.parentNode.classList.contains('deleting') };`, [key, column]);

async function pressTile(id) {
  await driver.execute('document.getElementById(arguments[0]).click();', [id]);
}

// Leaves `path` as a writer killed mid-transaction leaves it: pages of the unfinished change
// spilled into the file (the cache is too small for it) and the hot journal beside it.
async function leaveHotJournal(path, change) {
  const shell = spawn('sqlite3', [path], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  const written = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the shell did not finish the change')), 15000);
    shell.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('written')) {
        clearTimeout(timer);
        resolve();
      }
    });
  });
  shell.stdin.write(`PRAGMA cache_size = 2;\nBEGIN;\n${change}\nSELECT 'written';\n`);
  await written;
  const gone = new Promise((resolve) => shell.on('exit', resolve));
  shell.kill('SIGKILL');
  await gone;
}

async function runSql(sql) {
  await driver.execute('const box = document.getElementById("sql"); box.value = arguments[0]; box.focus();', [sql]);
  await keys(driver, [KEY.Control, KEY.Enter]);
}

test('the console runs a statement, refuses one that writes, keeps a history and lays statements out', page(async () => {
  await click(driver, '#banner-close');
  await pressTile('view-sql');
  await waitFor(driver, 'return document.activeElement === document.getElementById("sql");', 'the statement box to take the focus');
  assert.equal(await text('.doc-tab.active .tab-name'), 'Query');
  assert.equal(await driver.execute('return document.getElementById("console").hidden;'), false);

  await runSql('select * from orders');
  await waitText('#sql-status', /^250 row\(s\) in \d+ms$/);
  assert.equal(await text('#table-title'), 'Query result');
  await waitFor(driver, 'return !!document.querySelector("#rows table.grid:not([aria-busy])");', 'the whole grid');
  assert.equal(await driver.execute('return document.querySelectorAll("#rows tbody tr").length;'), 250);
  assert.equal(await driver.execute('return document.getElementById("pager").hidden;'), true);
  await runSql('select * from orders');
  await waitText('#sql-status', /^250 row\(s\)/);
  assert.deepEqual(await texts('#history-list li'), ['select * from orders']);

  await runSql('WITH gone AS (SELECT 1) DELETE FROM orders');
  await waitFor(driver, 'return document.getElementById("sql-status").classList.contains("problem");', 'the refusal');
  assert.ok((await text('#sql-status')).length > 0);
  assert.equal(await driver.execute('return document.getElementById("banner").hidden;'), true);
  assert.deepEqual(await driver.execute('return [...document.querySelectorAll("#history-list li")].map((li) => [li.textContent, li.className]);'),
    [['WITH gone AS (SELECT 1) DELETE FROM orders', 'failed'], ['select * from orders', '']]);
  assert.equal(await text('#table-title'), 'Query result', 'the grid keeps what it showed');

  await runSql('WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) SELECT i FROM n');
  await waitText('#sql-status', /^500 row\(s\) in \d+ms, and there are more: this is the first 500$/);

  await driver.execute('document.getElementById("sql").value = "select a from t where b = \'x  from\' order by a";');
  await pressTile('cmd-format-bar');
  assert.equal(await driver.execute('return document.getElementById("sql").value;'), "SELECT a\nFROM t\nWHERE b = 'x  from'\nORDER BY a");
  await driver.execute('document.getElementById("sql").value = "  select 1";');
  await pressTile('cmd-explain-bar');
  assert.equal(await driver.execute('return document.getElementById("sql").value;'), 'EXPLAIN QUERY PLAN select 1');
  await waitFor(driver, 'return document.querySelector("#history-list li").textContent === "EXPLAIN QUERY PLAN select 1";', 'Explain to run');
  await pressTile('cmd-clear-bar');
  assert.equal(await driver.execute('return document.getElementById("sql").value;'), '');

  await driver.execute('[...document.querySelectorAll("#history-list li")].find((li) => li.textContent === "select * from orders").click();');
  assert.equal(await driver.execute('return document.getElementById("sql").value;'), 'select * from orders');
  await screenshot(driver, 'edit-console');
  await pressTile('view-sql');
  assert.equal(await driver.execute('return document.getElementById("console").hidden;'), true);
  assert.deepEqual(await texts('.doc-tab .tab-name'), ['No table chosen']);
}));

test('Allow Editing; a typed cell is staged, checked by its column and written by Apply', page(async () => {
  await pickObject('customers');
  assert.equal(await driver.execute('return !!document.querySelector("#rows tr.draft");'), false);
  await pressTile('cmd-edit');
  await waitText('#banner-text', 'Editing. Changes are held until you apply them. A copy of the file was made first: shop.sqlite.before-edit.');
  assert.equal(await text('#sb-connected'), 'Connected: shop.sqlite');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft.empty");', 'the blank entry row');
  assert.equal(await disabled('cmd-edit'), true);

  await editCell('1', 'name', 'Zed');
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length === 1;', 'the preview');
  assert.deepEqual(await cellFacts('1', 'name'), { text: 'Zed', staged: true, title: 'Changed from customer 1. Written when you apply.', deleting: false });
  assert.match(await text('#status'), /\| {2}1 change\(s\) waiting$/);
  assert.equal(await disabled('cmd-apply'), false);

  // The column decides what may be typed; a refusal stages nothing.
  await editCell('2', 'born', '02/01/1990');
  await waitText('#banner-text', 'that column holds dates, written like 2026-09-30');
  assert.equal(await driver.execute('return document.querySelectorAll("#preview-list li").length;'), 1);
  // Unchanged text and Escape stage nothing either.
  await editCell('2', 'name', 'customer 2');
  await driver.execute(`${CELL} cell.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`, ['3', 'name']);
  await driver.execute('document.activeElement.value = "never";');
  await keys(driver, KEY.Escape);
  assert.equal((await cellFacts('3', 'name')).text, 'customer 3');
  assert.equal(await driver.execute('return document.querySelectorAll("#preview-list li").length;'), 1);
  await screenshot(driver, 'edit-staged');

  await pressTile('cmd-apply');
  await waitText('#banner-text', /statement/);
  assert.equal(sqlite(files.shop, 'SELECT name FROM customers WHERE id = 1'), 'Zed');
  await waitFor(driver, 'return document.getElementById("preview").hidden && !document.querySelector("#rows td.staged");', 'the marks to go');
  assert.equal((await cellFacts('1', 'name')).text, 'Zed');
  assert.equal(await disabled('cmd-apply'), true);
}));

test('a failed Apply keeps the file as it was and everything staged', page(async () => {
  const before = readFileSync(files.shop);
  // customers_by_name is unique: the second update breaks it when applied.
  await editCell('2', 'name', 'Zed');
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length === 1;', 'the preview');
  await pressTile('cmd-apply');
  await waitFor(driver, 'return document.getElementById("banner").classList.contains("problem");', 'the failure');
  assert.match(await text('#banner-text'), /^Change 1 of 1 could not be applied \(Change name to “Zed” in customers, row id 2\): UNIQUE constraint failed: customers\.name; nothing was written$/);
  assert.ok(readFileSync(files.shop).equals(before), 'the file is byte for byte as it was');
  assert.equal((await cellFacts('2', 'name')).staged, true);
  assert.equal(await driver.execute('return document.querySelectorAll("#preview-list li").length;'), 1);
  assert.equal(await disabled('cmd-apply'), false);
}));

// Presses Discard and waits for its question.
async function askDiscard() {
  await pressTile('cmd-discard');
  await waitFor(driver, 'return !!document.querySelector("dialog.tsw-close-guard[open]");', 'the question');
}

test('Discard asks first; Escape keeps the changes, Discard drops them', page(async () => {
  // Its own two changes on customers with editing on, whatever the tests before it left.
  await pickObject('customers');
  if (!(await disabled('cmd-edit'))) await pressTile('cmd-edit');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft");', 'editing to be on');
  if (!(await disabled('cmd-discard'))) {
    await askDiscard();
    await click(driver, 'dialog.tsw-close-guard .tsw-close-guard-save');
    // Discarding reads the rows again: a cell edited before they come would go with the old grid.
    await waitFor(driver, 'return document.getElementById("cmd-discard").disabled && !document.querySelector("#rows .staged, #rows .deleting");',
      'the changes left before to go');
  }
  await editCell('3', 'name', 'Yan');
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length === 1;', 'the preview');
  await driver.execute(`${CELL} cell.parentNode.click();`, ['4', 'name']);
  await pressTile('cmd-delete-row-bar');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.deleting");', 'the row to be struck through');
  assert.equal(await driver.execute('return document.querySelector("#rows tr.deleting").title;'), 'Deleted when you apply');

  await askDiscard();
  assert.deepEqual(await driver.execute(`const d = document.querySelector('dialog.tsw-close-guard');
    return [d.querySelector('h2').textContent, d.querySelector('p').textContent, document.activeElement.textContent];`),
  ['Discard changes?', '2 changes are waiting to be applied. Throw them all away?', 'Keep them']);
  await screenshot(driver, 'edit-discard-question');
  await keys(driver, KEY.Escape);
  assert.equal(await driver.execute('return !!document.querySelector("dialog.tsw-close-guard");'), false);
  assert.equal(await driver.execute('return document.querySelectorAll("#rows .staged, #rows .deleting").length;'), 2);

  await askDiscard();
  await click(driver, 'dialog.tsw-close-guard .tsw-close-guard-save');
  await waitFor(driver, 'return document.getElementById("preview").hidden && !document.querySelector("#rows .staged, #rows .deleting");', 'the marks to go');
  assert.equal(await disabled('cmd-apply'), true);
}));

test('a caution stands under the change that earns it, not under the others of its table', page(async () => {
  // name cannot be empty: only the change that empties it will fail.
  await editCell('5', 'born', '1990-05-05');
  await editCell('6', 'name', '');
  await driver.execute(`${CELL} cell.parentNode.click();`, ['7', 'name']);
  await pressTile('cmd-delete-row-bar');
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length === 3;', 'three changes');
  assert.deepEqual(await driver.execute(`return [...document.querySelectorAll('#preview-list li')].map((li) => [li.firstChild.textContent,
    [...li.querySelectorAll('.caution')].map((c) => c.textContent)]);`), [
    ['Change born to “1990-05-05” in customers, row id 5', []],
    ['Change name to empty in customers, row id 6', ['customers.name: name in customers cannot be empty, so applying this change would fail. Give it a value.']],
    ['Delete the row id 7 from customers', []],
  ]);
  await screenshot(driver, 'edit-caution-under-its-change');
  await pressTile('cmd-discard');
  await waitFor(driver, 'return !!document.querySelector("dialog.tsw-close-guard[open]");', 'the question');
  await click(driver, 'dialog.tsw-close-guard .tsw-close-guard-save');
  await waitFor(driver, 'return document.getElementById("preview").hidden;', 'the list to go');
}));

test('Add Row: the blank row takes the typed values; only typed columns are sent', page(async () => {
  await pressTile('cmd-add-row-bar');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft .cell-edit");', 'the first cell to open');
  assert.equal(await text('#banner-text'), "Type the new row's values here, then press Add Row.");
  await keys(driver, KEY.Tab);
  await waitFor(driver, 'return document.activeElement.classList.contains("cell-edit") && document.activeElement.closest("td").cellIndex === 1;', 'the second cell');
  await driver.execute('document.activeElement.value = "Ann";');
  await keys(driver, KEY.Tab);
  await driver.execute('document.activeElement.value = "1991-02-03";');
  await keys(driver, KEY.Tab);
  assert.equal(await driver.execute('return !!document.querySelector("#rows .cell-edit");'), false, 'Tab in the last cell opens nothing more');
  await pressTile('cmd-add-row');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.pending");', 'the waiting row');
  assert.deepEqual(await texts('#rows tr.pending td'), ['default', 'Ann', '1991-02-03']);
  assert.match(await text('#preview-list li'), /Ann/);
  await pressTile('cmd-apply');
  await waitFor(driver, 'return document.getElementById("preview").hidden;', 'the apply');
  assert.equal(sqlite(files.shop, "SELECT id, born FROM customers WHERE name = 'Ann'"), '13|1991-02-03');
}));

test('a key beyond the double cannot be edited, and says so', page(async () => {
  await pickObject('big');
  await editCell('9007199254740993', 'label', 'changed');
  await waitText('#banner-text', "This row's key is too large for the page to name exactly, so the row cannot be changed here.");
  assert.equal(await driver.execute('return document.getElementById("preview").hidden;'), true);
  await click(driver, '#banner-close');
}));

test('New Table and Add Column dialogs note what they make and show refusals inside', page(async () => {
  await pressTile('cmd-new-table');
  await waitFor(driver, 'return document.getElementById("new-table-dialog").open;', 'the dialog');
  assert.deepEqual(await driver.execute(`return [...document.querySelectorAll('#new-table-rows tr')].map((tr) =>
    [tr.querySelector('.column-name').value, tr.querySelector('.column-type').value, tr.querySelector('.column-key').checked]);`),
  [['id', 'INTEGER', true], ['name', 'TEXT', false]]);
  // The fields' text is the size of the column heads over them.
  assert.deepEqual(await driver.execute(`const size = (e) => getComputedStyle(e).fontSize;
    const head = size(document.querySelector('#new-table-columns th'));
    return [...document.querySelectorAll('#new-table-rows .column-name, #new-table-rows .column-type')].filter((e) => size(e) !== head).length;`), 0);
  assert.equal(await text('#new-table-note'), 'Rows in this table can be added and edited here.');
  await driver.execute('const key = document.querySelector("#new-table-rows .column-key"); key.click();');
  assert.equal(await text('#new-table-note'), 'With no key, rows in this table cannot be edited here, only read.');
  await driver.execute('document.querySelector("#new-table-rows .column-key").click();');
  await driver.execute('document.getElementById("new-table-name").value = "orders";');
  await click(driver, '#new-table-go');
  await waitFor(driver, 'return !document.getElementById("new-table-error").hidden;', 'the refusal in the dialog');
  assert.equal(await driver.execute('return document.getElementById("new-table-dialog").open;'), true);
  await screenshot(driver, 'edit-new-table');
  await driver.execute('document.getElementById("new-table-name").value = "visits";');
  await click(driver, '#new-table-go');
  await waitText('#banner-text', 'The table is staged. It is not in the file until you apply.');
  assert.equal(await driver.execute('return document.getElementById("new-table-dialog").open;'), false);

  await pressTile('cmd-add-column');
  await waitFor(driver, 'return document.getElementById("add-column-dialog").open;', 'the dialog');
  assert.equal(await text('#add-column-to'), 'To big.');
  assert.equal(await text('#add-column-note'), 'Rows already there will be empty in this column.');
  await driver.execute('document.getElementById("add-column-required").click();');
  assert.equal(await text('#add-column-note'), 'Every row already in this table would have nothing in it, so this needs a default.');
  await driver.execute(`document.getElementById('add-column-name').value = 'score';
    document.getElementById('add-column-type').value = 'REAL';
    const given = document.getElementById('add-column-default'); given.value = 'lots'; given.dispatchEvent(new Event('input'));`);
  assert.equal(await text('#add-column-note'), 'Rows already there will hold lots.');
  await click(driver, '#add-column-go');
  await waitText('#add-column-error', 'that column holds numbers');
  await screenshot(driver, 'edit-add-column');
  await driver.execute('const given = document.getElementById("add-column-default"); given.value = "3"; given.dispatchEvent(new Event("input"));');
  await click(driver, '#add-column-go');
  await waitText('#banner-text', 'The column is staged. It is not in the file until you apply.');
  assert.equal(await driver.execute('return document.querySelectorAll("#preview-list li").length;'), 2);
  await screenshot(driver, 'edit-preview');
  await pressTile('cmd-apply');
  await waitFor(driver, 'return document.getElementById("preview").hidden;', 'the apply');
  assert.equal(sqlite(files.shop, "SELECT group_concat(name) FROM pragma_table_info('visits')"), 'id,name');
  assert.equal(sqlite(files.shop, "SELECT count(*) FROM big WHERE score = 3.0"), '9');
  await waitFor(driver, 'return [...document.querySelectorAll("#object-list .item .name")].some((e) => e.textContent === "visits");', 'the new table listed');
}));

test('CSV: import into a table and as a new table after showing the plan, and export', page(async () => {
  const csv = join(data, 'more.csv');
  writeFileSync(csv, 'id,name,born\n100,Bea,1980-05-06\n101,Cid,1981-06-07\n');
  const exported = join(data, 'customers out.csv');
  answerDialogs(CSV_DIALOGS(csv, exported));
  await pickObject('customers');
  await pressTile('cmd-import');
  await waitText('#banner-text', 'Nothing has been written. Apply to import, or Discard to drop it.');
  assert.equal(await driver.execute('return document.querySelectorAll("#preview-list li").length;'), 1);
  assert.equal(sqlite(files.shop, 'SELECT count(*) FROM customers'), '13');
  await pressTile('cmd-apply');
  await waitFor(driver, 'return document.getElementById("preview").hidden;', 'the import');
  assert.equal(sqlite(files.shop, 'SELECT count(*) FROM customers'), '15');

  await pressTile('cmd-import-new');
  await waitText('#banner-text', 'Nothing has been written. Apply to make the table, or Discard to drop it.');
  await pressTile('cmd-apply');
  await waitFor(driver, 'return [...document.querySelectorAll("#object-list .item .name")].some((e) => e.textContent === "more");', 'the new table');

  await pressTile('cmd-export');
  await waitText('#banner-text', /^15 row\(s\) written to .*customers out\.csv$/);
  assert.equal(readFileSync(exported, 'utf8').split('\n')[0].trim(), 'id,name,born');

  // An import whose table went meanwhile fails; its plan still waits, to be applied again or discarded.
  await pickObject('more');
  await pressTile('cmd-import');
  await waitText('#banner-text', 'Nothing has been written. Apply to import, or Discard to drop it.');
  sqlite(files.shop, 'DROP TABLE more');
  await pressTile('cmd-apply');
  await waitText('#banner-text', 'no such table: more');
  assert.deepEqual(await texts('#preview-list li'), ['2 row(s) into more, filling id, name, born']);
  assert.equal(await disabled('cmd-apply'), false);
  await pressTile('cmd-apply');
  await waitFor(driver, 'return document.getElementById("banner").classList.contains("problem") && !document.getElementById("banner").hidden;', 'the second failure');
  assert.equal(await text('#banner-text'), 'no such table: more');
  await askDiscard();
  assert.equal(await text('dialog.tsw-close-guard p'),
    'A planned import is waiting to be applied. The import: 2 row(s) into more, filling id, name, born. Throw it away?');
  await click(driver, 'dialog.tsw-close-guard .tsw-close-guard-save');
  await waitFor(driver, 'return document.getElementById("preview").hidden && document.getElementById("cmd-apply").disabled;', 'the plan to go');
}));

test('the row menu copies cells and rows and says why a row cannot be deleted; text fields get text items', page(async () => {
  // The engine's own right-click event, as a right button press sends it.
  const rightClick = (selector) => driver.execute(`const cell = document.querySelector(arguments[0]); const box = cell.getBoundingClientRect();
    return cell.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 5, clientY: box.top + 5 }));`, [selector]);
  await pickObject('pairs');
  assert.equal(await rightClick('#rows tbody tr:first-child td:nth-child(3)'), false, "the engine's menu is cancelled");
  await waitFor(driver, 'return !!document.querySelector(".context-menu");', 'the menu');
  assert.deepEqual(await driver.execute(`return [...document.querySelectorAll('.context-menu > *')].map((e) =>
    e.classList.contains('context-menu-separator') ? '-' : [e.querySelector('.context-menu-label').textContent, e.getAttribute('aria-disabled'), e.title]);`),
  [['Copy cell', null, ''], ['Copy row', null, ''], '-', ['Delete row', 'true', 'This table has no single-column key, so a row cannot be identified.']]);
  await screenshot(driver, 'edit-row-menu');
  await keys(driver, KEY.Down);
  await keys(driver, KEY.Enter);
  await waitText('#banner-text', 'Copied.');
  assert.equal(await driver.execute('return !!document.querySelector(".context-menu");'), false);

  // Ctrl+C with nothing selected copies the chosen row, not the empty selection.
  await driver.execute(`window.__copied = null;
    if (navigator.clipboard) navigator.clipboard.writeText = (text) => { window.__copied = text; return Promise.resolve(); };
    document.execCommand = (command) => {
      const area = document.querySelector('body > textarea[readonly]');
      if (command === 'copy' && area) window.__copied = area.value;
      return command === 'copy';
    };
    document.querySelector('#banner-close').click(); getSelection().removeAllRanges(); document.activeElement.blur();`);
  await keys(driver, [KEY.Control, 'c']);
  await waitText('#banner-text', 'Copied.');
  assert.equal(await driver.execute('delete document.execCommand; if (navigator.clipboard) delete navigator.clipboard.writeText; return window.__copied;'), '1\t1\tone');

  await pressTile('view-sql');
  await driver.execute('const box = document.getElementById("sql"); box.focus(); box.select();');
  await keys(driver, [KEY.Shift, KEY.F10]);
  await waitFor(driver, 'return !!document.querySelector(".context-menu");', 'the text menu');
  assert.deepEqual(await texts('.context-menu .context-menu-label'), ['Cut', 'Copy', 'Paste', 'Select All']);
  await keys(driver, KEY.Escape);
  assert.equal(await driver.execute('return !document.querySelector(".context-menu") && document.activeElement === document.getElementById("sql");'), true);
  await pressTile('view-sql');
}));

test('staged work is asked about before another file opens and before the window closes', page(async () => {
  await pickObject('customers');
  await editCell('1', 'name', 'Ygg');
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length === 1;', 'the preview');
  const before = readFileSync(files.shop);
  answerDialogs([...CSV_DIALOGS(join(data, 'more.csv'), join(data, 'customers out.csv')), files.other]);
  await driver.execute('document.getElementById("cmd-open").click();');
  await waitFor(driver, 'return !!document.querySelector(".tsw-close-guard[open]");', 'the question');
  assert.equal(await text('#tsw-close-guard-title'), 'Unsaved changes');
  await click(driver, '.tsw-close-guard-cancel');
  assert.equal(await text('#db-name'), 'shop.sqlite');
  assert.equal(await driver.execute('return document.querySelectorAll("#preview-list li").length;'), 1);

  await driver.execute('window.TenoBridge.window.current().close();');
  await waitFor(driver, 'return !!document.querySelector(".tsw-close-guard[open]");', 'the close question');
  assert.equal(await driver.execute('return document.querySelector(".tsw-close-guard p").textContent;'),
    'This database has changes that are not saved. Save them before closing?');
  await screenshot(driver, 'edit-close-guard');
  await click(driver, '.tsw-close-guard-cancel');
  assert.equal(await text('#db-name'), 'shop.sqlite', 'Cancel keeps the window');

  await driver.execute('window.TenoBridge.window.current().close();');
  await waitFor(driver, 'return !!document.querySelector(".tsw-close-guard[open]");', 'the close question');
  await click(driver, '.tsw-close-guard-discard').catch(() => {});
  // The window goes; the file keeps what it had.
  for (let tries = 0; tries < 100; tries++) {
    const gone = await driver.execute('return 1;').then(() => false, () => true);
    if (gone) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.ok(readFileSync(files.shop).equals(before));
  assert.equal(sqlite(files.shop, 'SELECT name FROM customers WHERE id = 1'), 'Zed');
  await driver.stop();
  driver = null;
  await start(files.workspace);
}));

test('Save Query keeps a statement in the file, listed under Saved queries after it opens again', page(async () => {
  await waitText('#db-name', 'shop.sqlite');
  await pressTile('cmd-edit');
  await waitText('#sb-connected', 'Connected: shop.sqlite');
  await pressTile('cmd-console');
  await driver.execute('document.getElementById("sql").value = arguments[0];', ['SELECT name FROM customers WHERE born > \'1990-01-06\'\nORDER BY name']);
  await pressTile('cmd-save-query-2');
  await waitFor(driver, 'return document.getElementById("save-query-dialog").open;', 'the dialog');
  assert.equal(await driver.execute('return document.getElementById("save-query-name").value;'), "SELECT name FROM customers WHERE born > '1990-01-06'");
  await screenshot(driver, 'edit-save-query');
  await driver.execute('document.getElementById("save-query-name").value = "Young customers";');
  await click(driver, '#save-query-ok');
  await waitText('#banner-text', 'Saved as Young customers. It is listed under Saved queries.');
  assert.deepEqual(await texts('#saved-query-list li'), ['Young customers']);

  await driver.stop();
  await start(files.workspace);
  await waitText('#db-name', 'shop.sqlite');
  await pressTile('cmd-console');
  await waitFor(driver, 'return !document.getElementById("saved-queries").hidden;', 'the saved queries');
  await driver.execute('document.querySelector("#saved-query-list li").click();');
  assert.equal(await driver.execute('return document.getElementById("sql").value;'), "SELECT name FROM customers WHERE born > '1990-01-06'\nORDER BY name");
}));

test('a file left mid-write by a crash opens for browsing, says so, and Allow Editing recovers it', page(async () => {
  const hot = makeDatabase(probe, data, 'hot.sqlite', `CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO notes SELECT i, printf('%0800d', i) FROM n;`);
  await leaveHotJournal(hot, "UPDATE notes SET body = 'lost'; DELETE FROM notes WHERE id > 10;");
  assert.ok(existsSync(hot + '-journal'));
  await driver.stop();
  await start(makeWorkspace(probe, data, 'hot.tdrx', [hot]));
  await waitText('#db-name', 'hot.sqlite');
  await waitText('#banner-text', 'Read-only: a program stopped while writing this file and left its unfinished write beside it (the -journal);'
    + ' opening it for editing finishes recovering the file, and nothing is changed until then.');
  assert.equal(await disabled('cmd-edit'), false);
  assert.ok(existsSync(hot + '-journal'), 'browsing changes nothing');
  await screenshot(driver, 'edit-unfinished-write');

  await pressTile('cmd-edit');
  await waitText('#banner-text', /^The unfinished write was rolled back, so the file is as it was before it\. Editing\./);
  assert.equal(await text('#sb-connected'), 'Connected: hot.sqlite');
  await pickObject('notes');
  await waitText('#status', /^rows 1 to 100 of 300/);
  assert.equal(existsSync(hot + '-journal'), false);
  assert.equal(sqlite(hot, "SELECT count(*) FROM notes WHERE body <> 'lost'"), '300');
  await screenshot(driver, 'edit-recovered');
}));

// Texts a one-line input could not hold: one of 1 MB, and line breaks of each kind.
const TEXTS = `CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);
  INSERT INTO notes VALUES (1, replace(hex(zeroblob(524288)), '00', 'ab')), (2, 'first line' || char(10) || 'second line'),
    (3, 'one' || char(13, 10) || 'two' || char(13, 10)), (4, 'old' || char(13) || 'mac'), (5, 'mixed' || char(13, 10) || 'breaks' || char(10) || 'here');`;

async function openEditor(key, column) {
  await driver.execute(`${CELL} cell.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`, [key, column]);
  await waitFor(driver, 'return document.activeElement && document.activeElement.classList.contains("cell-edit");', 'the cell editor', [], 30000);
}

test('a cell editor holds the whole text it opens on: leaving it stages nothing, and what is typed at its end is written after all of it', page(async () => {
  const texts = makeDatabase(probe, data, 'texts.sqlite', TEXTS);
  await driver.stop();
  await start(makeWorkspace(probe, data, 'texts.tdrx', [texts]));
  await waitText('#db-name', 'texts.sqlite');
  await pressTile('cmd-edit');
  await waitText('#sb-connected', 'Connected: texts.sqlite');
  await pickObject('notes');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft");', 'editing to be on');

  const leave = { blur: 'document.activeElement.blur();', Enter: null };
  for (const [key, expected, how] of [['1', 'ab'.repeat(524288), 'Enter'], ['1', 'ab'.repeat(524288), 'blur'],
    ['2', 'first line\nsecond line', 'blur'], ['3', 'one\ntwo\n', 'Enter'], ['4', 'old\nmac', 'blur']]) {
    await openEditor(key, 'body');
    assert.ok(await driver.execute('return document.activeElement.value === arguments[0];', [expected]), `row ${key} opens whole`);
    if (key === '2') await screenshot(driver, 'edit-lines-in-cell');
    if (leave[how]) await driver.execute(leave[how]);
    else await keys(driver, KEY.Enter);
    await waitFor(driver, 'return !document.querySelector("#rows .cell-edit");', 'the editor to close');
  }
  // A staging call made after those answers after anything they sent.
  await editCell('2', 'body', 'marker');
  await waitFor(driver, 'return [...document.querySelectorAll("#preview-list li")].some((li) => li.textContent.includes("marker"));', 'the marker edit');
  assert.equal(await driver.execute('return document.querySelectorAll("#preview-list li").length;'), 1, 'only the marker edit is staged');

  // Line breaks of two kinds cannot be kept apart, so that text opens no editor.
  await driver.execute(`${CELL} cell.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`, ['5', 'body']);
  await waitText('#banner-text', /^This text breaks its lines in more than one way/);
  assert.equal(await driver.execute('return !!document.querySelector("#rows .cell-edit");'), false);

  // Typed at the end: the whole text with what was typed, and the breaks the text had. Shift+Enter
  // types a line break, as the console's Enter does, and the editor stays open for what follows.
  for (const [key, typed] of [['1', ['xyz']], ['3', ['three', [KEY.Shift, KEY.Enter], 'four']], ['4', [[KEY.Shift, KEY.Enter], 'x']]]) {
    await openEditor(key, 'body');
    await driver.execute('const box = document.activeElement; box.setSelectionRange(box.value.length, box.value.length);');
    for (const part of typed) await keys(driver, ...(Array.isArray(part) ? [part] : part));
    if (key === '3') {
      assert.equal(await driver.execute('return document.activeElement.rows;'), 4, 'the editor grows by the line typed');
      await screenshot(driver, 'edit-line-break-typed');
    }
    await keys(driver, KEY.Enter);
  }
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length === 4;', 'the typed edits');
  await pressTile('cmd-apply');
  await waitFor(driver, 'return document.getElementById("preview").hidden;', 'the apply');
  assert.equal(sqlite(texts, "SELECT length(body), body = replace(hex(zeroblob(524288)), '00', 'ab') || 'xyz' FROM notes WHERE id = 1"), '1048579|1');
  assert.equal(sqlite(texts, "SELECT body = 'one' || char(13, 10) || 'two' || char(13, 10) || 'three' || char(13, 10) || 'four' FROM notes WHERE id = 3"), '1');
  assert.equal(sqlite(texts, "SELECT body = 'old' || char(13) || 'mac' || char(13) || 'x' FROM notes WHERE id = 4"), '1');
}));

test('text pasted past what a one-line field holds is kept out whole and told, in the page or in its dialog', page(async () => {
  const limit = 524288;
  await click(driver, '#cmd-filter-bar');
  await waitFor(driver, 'return !document.getElementById("filter-bar").hidden;', 'the filter bar');
  // Through the clipboard: the engine's own paste.
  for (const length of [limit + 1, limit]) {
    assert.ok(await driver.executeAsync(`const [length, done] = arguments;
      ContextMenu.copyText('q'.repeat(length)).then(() => done(true), () => done(false));`, [length]), 'the text is on the clipboard');
    await driver.execute('document.getElementById("banner-close").click(); const box = document.getElementById("filter-value"); box.value = ""; box.focus();');
    await keys(driver, [KEY.Control, 'v']);
    if (length > limit) {
      await waitText('#banner-text', 'This field holds at most 524,288 characters, and with that text it would hold 524,289, so the text was not put in.');
      assert.equal(await driver.execute('return document.getElementById("filter-value").value;'), '');
    } else {
      await waitFor(driver, 'return document.getElementById("filter-value").value.length === arguments[0];', 'the text that fits', [limit]);
    }
  }
  await click(driver, '#filter-off');

  // Through the menu's Paste, in a dialog: its own error line tells.
  await pressTile('cmd-add-column');
  await waitFor(driver, 'return document.getElementById("add-column-dialog").open;', 'the dialog');
  await driver.execute(`navigator.clipboard.readText = () => Promise.resolve('d'.repeat(arguments[0]));
    const box = document.getElementById('add-column-default'); box.value = 'kept'; box.select();
    const place = box.getBoundingClientRect();
    box.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: place.left + 5, clientY: place.top + 5 }));`, [limit + 1]);
  await waitFor(driver, 'return !!document.querySelector(".context-menu");', 'the text menu');
  await driver.execute(`[...document.querySelectorAll('.context-menu > *')].find((e) => e.textContent.includes('Paste')).click();`);
  await waitText('#add-column-error', /^This field holds at most 524,288 characters/);
  assert.equal(await driver.execute('delete navigator.clipboard.readText; return document.getElementById("add-column-default").value;'), 'kept');
  await screenshot(driver, 'edit-field-too-short');
  await click(driver, '#add-column-cancel');
}));

test('the status bar counts only the shown table: nothing while its rows wait, and no count anywhere when they could not be read', page(async () => {
  const cold = makeDatabase(probe, data, 'cold.sqlite', `CREATE TABLE one(id INTEGER PRIMARY KEY); INSERT INTO one VALUES (1);
    CREATE TABLE three(id INTEGER PRIMARY KEY); INSERT INTO three VALUES (1), (2), (3);
    CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO notes SELECT i, printf('%0800d', i) FROM n;`);
  await driver.stop();
  await start(makeWorkspace(probe, data, 'cold.tdrx', [cold]));
  await waitText('#db-name', 'cold.sqlite');
  const choose = (name) => driver.execute(`[...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === arguments[0]).click();
    const rows = document.getElementById('sb-rows');
    return [document.getElementById('table-title').textContent, rows.hidden ? null : rows.textContent];`, [name]);
  await pickObject('notes');
  await waitText('#sb-rows', '300 rows');
  await pickObject('three');
  await waitText('#sb-rows', '3 rows');
  assert.deepEqual(await choose('one'), ['one', null], 'nothing is counted while the rows of one are still to come');
  await waitText('#sb-rows', '1 row');

  // The file goes hot under the open window: neither a table counted before nor a new one can be
  // read, and the counts from before are not shown beside that (the badge, the properties, the pager).
  await leaveHotJournal(cold, "UPDATE notes SET body = 'lost'; DELETE FROM notes WHERE id > 10;");
  await driver.execute('document.getElementById("cmd-refresh").click();');
  await waitText('#status', 'the rows could not be read');
  for (const name of ['one', 'notes', 'three']) {
    if (name !== 'one') {
      await driver.execute('document.getElementById("banner-close").click();');
      await choose(name);
    }
    await waitFor(driver, 'return document.getElementById("banner").classList.contains("problem") && !document.getElementById("banner").hidden;', `the failed read of ${name}`);
    assert.deepEqual(await driver.execute(`const facts = [...document.querySelectorAll('#prop-facts dt')];
      const rows = facts.find((dt) => dt.textContent === 'Rows');
      return [document.getElementById('table-title').textContent, document.getElementById('sb-rows').textContent,
        document.getElementById('status').textContent, !!document.querySelector('#rows table.grid'),
        document.getElementById('row-badge').textContent, rows ? rows.nextElementSibling.textContent : null,
        [...document.querySelectorAll('#page-numbers .page-num')].map((b) => b.textContent)];`),
    [name, 'rows not read', 'the rows could not be read', false, '', 'not read', ['1']], name);
  }
  await screenshot(driver, 'edit-rows-not-read');
}));

test('a statement put in the console runs with its own line breaks, also once edited', page(async () => {
  // The length of a text that spans two lines tells which line breaks the statement had.
  await driver.stop();
  await start(makeWorkspace(probe, data, 'breaks.tdrx', [files.other], [{ title: 'two lines', sql: "SELECT length('one\r\ntwo')" }]));
  await waitText('#db-name', 'other.sqlite');
  await pressTile('cmd-console');
  for (const [typed, expected] of [['', '8'], [' + 1', '9']]) {
    await driver.execute('document.querySelector("#history-list li").click();');
    await driver.execute('const box = document.getElementById("sql"); box.setSelectionRange(box.value.length, box.value.length);');
    if (typed) await keys(driver, ...typed);
    await keys(driver, [KEY.Control, KEY.Enter]);
    await waitFor(driver, 'return /^1 row/.test(document.getElementById("sql-status").textContent) && document.querySelector("#rows tbody td").textContent === arguments[0];',
      `the length ${expected}`, [expected]);
  }
}));

// A second program on the same file: the sqlite3 shell, fed statements one at a time; `said`
// waits for a word it prints.
function otherProgram(path) {
  const shell = spawn('sqlite3', [path], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  shell.stdout.on('data', (chunk) => { out += chunk; });
  const said = async (word) => {
    const end = Date.now() + 15000;
    while (!out.includes(word)) {
      if (Date.now() > end) throw new Error(`the shell did not say ${word}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  const run = async (sql, word) => {
    shell.stdin.write(`${sql}\nSELECT '${word}';\n`);
    await said(word);
  };
  const end = () => new Promise((resolve) => {
    shell.on('exit', resolve);
    shell.stdin.end();
  });
  return { run, end };
}

// What the status line, the badge, the status bar, the properties' Rows and the pager's last page say.
const countShown = () => driver.execute(`const facts = [...document.querySelectorAll('#prop-facts dt')];
  const rows = facts.find((dt) => dt.textContent === 'Rows');
  const pages = [...document.querySelectorAll('#page-numbers .page-num')].map((b) => b.textContent);
  return [document.getElementById('status').textContent, document.getElementById('row-badge').textContent,
    document.getElementById('sb-rows').textContent, rows ? rows.nextElementSibling.textContent : null, pages[pages.length - 1]];`);

test('Refresh counts anew what another program wrote, also after its lock failed a read, whose notice goes with the fresh rows; a write made here is counted anew', page(async () => {
  const path = makeDatabase(probe, data, 'counted.sqlite', `CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO t SELECT i, 'row ' || i FROM n;`);
  const csv = join(data, 'three.csv');
  writeFileSync(csv, 'v\nx\ny\nz\n');
  await driver.stop();
  answerDialogs([csv]);
  driver = await startProgram(home, [makeWorkspace(probe, data, 'counted.tdrx', [path])], { TENODORIX_DIALOG_ANSWERS: dialogs });
  await waitText('#db-name', 'counted.sqlite');
  await pickObject('t');
  await waitText('#sb-rows', '2,000 rows');

  // The other program writes 500 rows, spilling them into the file, so a read waits on its lock and fails.
  const other = otherProgram(path);
  await other.run(`PRAGMA cache_size = 2;
BEGIN IMMEDIATE;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) INSERT INTO t(v) SELECT printf('%0900d', i) FROM n;`, 'written');
  await driver.execute('document.getElementById("cmd-refresh").click();');
  await waitText('#status', 'the rows could not be read');
  const notice = await text('#banner-text');
  assert.ok(notice && await driver.execute('return !document.getElementById("banner").hidden;'), 'the failed read is told');
  await other.run('COMMIT;', 'committed');
  await other.end();
  await driver.execute('document.getElementById("cmd-refresh").click();');
  await waitFor(driver, 'return document.querySelectorAll("#rows tbody tr").length === 100;', 'the rows read again');
  assert.equal(await driver.execute('return document.getElementById("banner").hidden;'), true, `the notice "${notice}" is still shown beside the rows`);
  await waitText('#sb-rows', '2,500 rows');
  assert.deepEqual(await countShown(), ['rows 1 to 100 of 2500', '2,500 rows', '2,500 rows', '2,500', '25']);
  // The file's size is read again too.
  await waitText('#sb-size', await driver.execute('return DorixValues.fileSize(arguments[0]);', [statSync(path).size]));
  await screenshot(driver, 'edit-refresh-counts-anew');

  // From the import's answer on, no count from before it is shown.
  await pressTile('cmd-edit');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft");', 'editing to be on');
  await pressTile('cmd-import');
  await waitText('#banner-text', 'Nothing has been written. Apply to import, or Discard to drop it.');
  await driver.execute(`const seen = window.__afterImport = [];
    const look = () => {
      if (/imported/.test(document.getElementById('banner-text').textContent)) {
        seen.push(document.getElementById('status').textContent + ' / ' + document.getElementById('sb-rows').textContent);
      }
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  await pressTile('cmd-apply');
  await waitText('#sb-rows', '2,503 rows');
  assert.deepEqual(await countShown(), ['rows 1 to 100 of 2503', '2,503 rows', '2,503 rows', '2,503', '26']);
  const seen = await driver.execute('return window.__afterImport;');
  assert.deepEqual(seen.filter((line) => /2500|2,500/.test(line)), [], 'the count from before the import is not shown after it');
}));

test('a change staged beside a planned import: both wait in the list, Discard names and drops both, Apply writes both', page(async () => {
  const path = makeDatabase(probe, data, 'waiting.sqlite', `CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);
    INSERT INTO t(v) VALUES ('one'), ('two'), ('three'), ('four'), ('five');`);
  const csv = join(data, 'three.csv');
  writeFileSync(csv, 'v\nx\ny\nz\n');
  await driver.stop();
  answerDialogs([csv, csv]);
  driver = await startProgram(home, [makeWorkspace(probe, data, 'waiting.tdrx', [path])], { TENODORIX_DIALOG_ANSWERS: dialogs });
  await waitText('#db-name', 'waiting.sqlite');
  await pickObject('t');
  await pressTile('cmd-edit');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft");', 'editing to be on');
  const listed = () => texts('#preview-list li');
  const stageAndPlan = async () => {
    await editCell('1', 'v', 'edited');
    await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length === 1;', 'the change');
    await pressTile('cmd-import');
    await waitText('#banner-text', 'Nothing has been written. Apply to import, or Discard to drop it.');
    assert.deepEqual(await listed(), ['Change v to “edited” in t, row id 1', '3 row(s) into t, filling v. id left to the database']);
  };
  const before = sqlite(path, 'SELECT count(*), (SELECT v FROM t WHERE id = 1) FROM t');

  await stageAndPlan();
  // A change staged after the plan goes before it in the list; the plan stays listed.
  await editCell('2', 'v', 'also');
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length === 3;', 'the second change');
  assert.deepEqual(await listed(), ['Change v to “edited” in t, row id 1', 'Change v to “also” in t, row id 2',
    '3 row(s) into t, filling v. id left to the database']);
  assert.match(await text('#status'), /\| {2}3 change\(s\) waiting$/);
  await screenshot(driver, 'edit-changes-and-import-waiting');
  await askDiscard();
  assert.equal(await text('dialog.tsw-close-guard p'), '2 changes and a planned import are waiting to be applied. '
    + 'The import: 3 row(s) into t, filling v. id left to the database. Throw them all away?');
  await screenshot(driver, 'edit-discard-names-the-import');
  await keys(driver, KEY.Escape);
  assert.equal((await listed()).length, 3, 'Keep them keeps all three');
  await askDiscard();
  await click(driver, 'dialog.tsw-close-guard .tsw-close-guard-save');
  await waitFor(driver, 'return document.getElementById("preview").hidden && document.getElementById("cmd-apply").disabled && !document.querySelector("#rows .staged");',
    'all of it to go');
  assert.equal(sqlite(path, 'SELECT count(*), (SELECT v FROM t WHERE id = 1) FROM t'), before, 'nothing was written');

  // Apply writes the changes, then the import.
  await stageAndPlan();
  await pressTile('cmd-apply');
  await waitText('#banner-text', '1 statement(s) applied, 1 row(s) changed. 3 row(s) imported into t');
  assert.equal(sqlite(path, 'SELECT count(*), (SELECT v FROM t WHERE id = 1) FROM t'), '8|edited');
  await waitFor(driver, 'return document.getElementById("preview").hidden && document.getElementById("cmd-apply").disabled && !document.querySelector("#rows .staged");',
    'nothing left waiting');
  await waitText('#sb-rows', '8 rows');
}));
