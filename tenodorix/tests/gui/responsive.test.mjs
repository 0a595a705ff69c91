// The window keeps answering while the program works: while a count that never ends runs, the
// ribbon, the File page and Escape answer and the status bar says what runs; choosing another
// table stops the count, so the next table's rows do not wait for it. Database
// commands keep the order the page sent them in. A large answer reaches the page whole and is
// drawn a slice at a time; its cells show the start of long texts, and every way of copying them
// gives them whole.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { join } from 'node:path';
import { CELL, checkedBy, click, KEY, keys, makeHome, pageReaders, removeHome, screenshot, startProgram, waitFor } from './program.mjs';
import { makeDatabase, makeWorkspace } from './fixtures.mjs';
import { processTable } from './webdriver.mjs';

const probe = process.env.TDB_PROBE;
let driver;
let home;
let files;
const page = checkedBy(() => driver);
const { waitText, pickObject, editCell } = pageReaders(() => driver);
const sqlite = (path, sql) => execFileSync('sqlite3', [path, sql], { encoding: 'utf8' }).trim();

before(async () => {
  home = makeHome('tenodorix-responsive-');
  const data = join(home, 'files');
  mkdirSync(data);
  files = {
    slow: makeDatabase(probe, data, 'slow.sqlite', `
      CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);
      INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bo');
      CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n;
      CREATE VIEW forever AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n;
      CREATE TABLE wide(id INTEGER PRIMARY KEY, body TEXT);
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
        INSERT INTO wide SELECT i, printf('%.10000c', 'x') FROM n;
      UPDATE wide SET body = printf('%.39c', 'x') || '\u{1F600}' || printf('%.1000c', 'y') WHERE id = 1;
      CREATE TABLE glyphs(id INTEGER PRIMARY KEY, "A rather long column name" TEXT, wide TEXT, other TEXT, n REAL);
      INSERT INTO glyphs VALUES (1, 'a b c d e f g h i j k l m n o p', 'WWWWWWWWWWMMMMMMMMMM', 'Ärger über Öl', 123456.75),
        (2, 'x', 'W M W M W M W M', '漢字とかなのテキスト', -0.5), (3, '', 'mmmmmmmmmmmmmmmmmmmmmmmmm', '😀 😀 😀 😀', NULL);
      CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT, tag TEXT);
      INSERT INTO notes VALUES (1, printf('%.50c', 'a') || char(10, 10, 32, 32) || printf('%.100c', 'a') || ' end', 'short'), (2, 'brief', printf('%.120c', 'b') || ' tail'), (3, 'plain', 'tag');
      CREATE TABLE letters(id INTEGER PRIMARY KEY, body TEXT);
      INSERT INTO letters VALUES (1, printf('%.65535c', 'a') || char(8364) || printf('%.100000c', 'b')), (2, 'short');
      CREATE TABLE broad(id INTEGER PRIMARY KEY, ${Array.from({ length: 130 }, (_, i) => `t${i} TEXT`).join(', ')});
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)
        INSERT INTO broad SELECT i, ${Array.from({ length: 130 }, (_, i) => `printf('%.800c', '${String.fromCharCode(97 + i % 26)}')`).join(', ')} FROM n;
      CREATE TABLE many(${Array.from({ length: 1200 }, (_, i) => `c${i}`).join(', ')});
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)
        INSERT INTO many SELECT ${Array.from({ length: 1200 }, (_, i) => `i * 10000 + ${i}`).join(', ')} FROM n;
      UPDATE many SET c1150 = printf('%.70000c', 'w') || 'end' WHERE c0 = 30000;
      CREATE TABLE six(id INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT, d TEXT, e TEXT, f TEXT);
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
        INSERT INTO six SELECT i, ${Array.from({ length: 6 }, () => "'x' || replace(hex(zeroblob(5000)), '00', char(8364))").join(', ')} FROM n;`),
  };
  files.workspace = makeWorkspace(probe, data, 'slow.tdrx', [files.slow]);
  const dialogs = join(home, 'dialogs.jsonl');
  writeFileSync(dialogs, '');
  driver = await startProgram(home, [files.workspace], { TENODORIX_DIALOG_ANSWERS: dialogs });
  await waitText('#db-name', 'slow.sqlite');
});

after(async () => {
  if (driver) await driver.stop();
  if (home) await removeHome(home);
});

const activeTab = () => driver.execute('return document.querySelector(".ribbon-tab.active").dataset.tab;');
const filePageShown = () => driver.execute('return !document.getElementById("backstage").classList.contains("hidden");');
// The Rows fact of the properties: arguments[0] is its text, or {re} a pattern it matches.
const rowsFact = `const dt = [...document.querySelectorAll('#prop-facts dt')].find((d) => d.textContent === 'Rows');
  const text = dt ? dt.nextElementSibling.textContent : '';
  return arguments[0] instanceof Object ? new RegExp(arguments[0].re).test(text) : text === arguments[0];`;
const customersShown = 'return document.getElementById("table-title").textContent === "customers" && [...document.querySelectorAll("#rows thead th")].some((th) => th.textContent.startsWith("name"));';

// Opens the editor on a cell's text that came cut, checks it holds the whole text, types `typed`
// at its end and applies the edit.
const editWhole = async (key, column, whole, typed) => {
  await driver.execute(`${CELL} cell.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`, [key, column]);
  await waitFor(driver, 'return document.activeElement && document.activeElement.classList.contains("cell-edit");', 'the cell editor');
  assert.ok(await driver.execute('return document.activeElement.value === arguments[0];', [whole]), 'the editor holds the whole text');
  await driver.execute('document.activeElement.value += arguments[0];', [typed]);
  await keys(driver, KEY.Enter);
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length > 0 && !document.getElementById("cmd-apply").disabled;', 'the edit to be staged');
  await driver.execute('document.getElementById("cmd-apply").click();');
  await waitText('#banner-text', /statement/);
};

test('while a count that never ends runs, the window answers; choosing another table stops it and the rows come at once', page(async () => {
  await pickObject('endless');
  await waitText('#sb-state', 'Counting rows\u2026');
  assert.equal(await driver.execute('return document.body.classList.contains("working");'), true);
  await click(driver, '.ribbon-tab[data-tab="data"]');
  assert.equal(await activeTab(), 'data');
  await click(driver, '.ribbon-tab[data-tab="file"]');
  assert.equal(await filePageShown(), true);
  await keys(driver, KEY.Escape);
  assert.equal(await filePageShown(), false);
  assert.equal(await activeTab(), 'data');
  assert.equal(await driver.execute('return document.getElementById("sb-state").textContent;'), 'Counting rows\u2026');
  await screenshot(driver, 'counting');

  // The count would hold the file for its 15 second budget; leaving the view stops it, so the
  // customers (and their own count) come long before that could have run out.
  await driver.execute(`[...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === 'customers').click();`);
  await waitFor(driver, customersShown, 'the customers before the count could have given up', [], 5000);
  await waitFor(driver, rowsFact, 'the customers counted', ['2'], 5000);
  await waitText('#sb-state', 'Ready');
  assert.equal(await driver.execute('return document.body.classList.contains("working");'), false);
  await screenshot(driver, 'count-left');

  // Back on the view, it is counted anew, and once that count gives up its properties say why.
  await pickObject('endless');
  await waitText('#sb-state', 'Counting rows\u2026');
  await waitFor(driver, rowsFact, 'the stopped count', [{ re: '^not counted: this read was stopped after \\d+ seconds, ' }], 60000);
  await waitText('#sb-state', 'Ready');

  // Its tab closed and the view chosen again, it is counted anew and says so, not why the last
  // count stopped.
  await driver.execute(`document.querySelector('#doc-tabs .doc-tab[data-object="endless"] .doc-tab-close').click();`);
  await pickObject('endless');
  await waitText('#sb-state', 'Counting rows\u2026');
  assert.equal(await driver.execute(rowsFact, ['counting']), true);
}));

test('nothing done on the shown view waits for its count: the next page, Allow Editing and Apply answer while it runs, and a count stopped by Apply or Vacuum is counted again', page(async () => {
  const counting = async () => {
    await waitText('#sb-state', 'Counting rows\u2026');
    assert.equal(await driver.execute(rowsFact, ['counting']), true);
  };
  // Left first, so the view is counted afresh (not by the count the test before started).
  await pickObject('customers');
  await pickObject('endless');
  await counting();
  // Each would wait for the count's 15 second budget if the count held the file.
  await driver.execute('document.getElementById("cmd-next").click();');
  await waitFor(driver, 'return /^rows 101 to 200\\b/.test(document.getElementById("status").textContent);', 'the next page', [], 5000);
  await counting();
  await driver.execute('document.getElementById("cmd-edit").click();');
  await waitFor(driver, 'return /^Editing\\. /.test(document.getElementById("banner-text").textContent);', 'editing', [], 5000);
  await counting();
  await screenshot(driver, 'paged-and-editing-while-counting');

  await pickObject('customers');
  await editCell('1', 'name', 'applied while counting');
  await waitFor(driver, 'return !document.getElementById("cmd-apply").disabled;', 'the edit to be staged');
  await pickObject('endless');
  await counting();
  await driver.execute('document.getElementById("cmd-apply").click();');
  await waitFor(driver, 'return /^1 statement\\(s\\) applied/.test(document.getElementById("banner-text").textContent);', 'the apply', [], 5000);
  assert.equal(sqlite(files.slow, 'SELECT name FROM customers WHERE id = 1'), 'applied while counting');
  // The count Apply stopped says nothing of the file as it is now: the view is counting again,
  // never told as not counted.
  await counting();
  await screenshot(driver, 'counting-again-after-apply');

  // Vacuum stops the count as well, and the page counts again by itself: no write it reads back.
  await driver.execute('document.getElementById("cmd-vacuum").click();');
  await waitText('#banner-text', 'The file was rebuilt. Nothing in it changed; it takes less room.');
  await counting();
}));

test('a console query goes ahead of the shown view\'s count; one left for a table says in its own tab that it was stopped', page(async () => {
  await pickObject('forever');
  await waitText('#sb-state', 'Counting rows\u2026');
  await driver.execute('if (document.getElementById("console").hidden) document.getElementById("view-sql").click();');
  await waitFor(driver, 'return !document.getElementById("console").hidden;', 'the console');
  await driver.execute('const box = document.getElementById("sql"); box.value = "select 0"; box.focus();');
  await keys(driver, [KEY.Control, KEY.Enter]);
  // Behind the count it would answer only once the count's 15 second budget ran out.
  await waitFor(driver, 'return /^1 row\\(s\\) in \\d+ms$/.test(document.getElementById("sql-status").textContent);',
    'select 0 before the count could have given up', [], 5000);

  await driver.execute('const box = document.getElementById("sql"); box.value = "SELECT count(*) FROM forever"; box.focus();');
  await keys(driver, [KEY.Control, KEY.Enter]);
  await waitText('#sb-state', 'Running the query\u2026');
  await driver.execute(`[...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === 'customers').click();`);
  await waitFor(driver, customersShown, 'the customers before the query could have given up', [], 5000);
  assert.equal(await driver.execute('return document.getElementById("console").hidden;'), true);
  await driver.execute(`[...document.querySelectorAll('#doc-tabs .doc-tab')].find((tab) => tab.textContent.includes('Query')).click();`);
  await waitFor(driver, 'return !document.getElementById("console").hidden;', 'the Query tab');
  await waitText('#sql-status', 'stopped: something else was shown before the query ended; run it again for its result');
  assert.equal(await driver.execute('return document.getElementById("sql-status").classList.contains("problem");'), true);
  assert.deepEqual(await driver.execute('return [...document.querySelectorAll("#history-list li")].slice(0, 2).map((li) => [li.textContent, li.classList.contains("failed")]);'),
    [['SELECT count(*) FROM forever', true], ['select 0', false]]);
  await screenshot(driver, 'query-left');
  await driver.execute('document.getElementById("view-sql").click();');
  await waitFor(driver, 'return document.getElementById("console").hidden;', 'the console to close');
}));

test('two edits of one cell, made one right after the other, are applied in that order', page(async () => {
  await pickObject('customers');
  await driver.execute('document.getElementById("cmd-edit").click();');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft.empty");', 'editing');
  // A staging answer that comes while the cell's editor is open again leaves that editor open.
  await driver.execute(`${CELL} cell.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`, ['2', 'name']);
  await waitFor(driver, 'return document.activeElement && document.activeElement.classList.contains("cell-edit");', 'the cell editor');
  await driver.execute(`${CELL} window.DorixBrowse.markEdited(cell, 'marked');`, ['2', 'name']);
  assert.equal(await driver.execute('return document.activeElement.classList.contains("cell-edit");'), true);
  await keys(driver, KEY.Escape);
  assert.equal(await driver.execute(`${CELL} return cell.querySelector('.v').textContent;`, ['2', 'name']), 'marked');
  await editCell('1', 'name', 'first');
  await editCell('1', 'name', 'second');
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length > 0 && !document.getElementById("cmd-apply").disabled;', 'the edits to be staged');
  await driver.execute('document.getElementById("cmd-apply").click();');
  await waitText('#banner-text', /statement/);
  assert.equal(sqlite(files.slow, 'SELECT name FROM customers WHERE id = 1'), 'second');
}));

test('a large answer is drawn whole while the ribbon answers; its cells show the start of long texts and copy them whole', page(async () => {
  await driver.execute('document.getElementById("view-sql").click();');
  await waitFor(driver, 'return !document.getElementById("console").hidden;', 'the console');
  await driver.execute('const box = document.getElementById("sql"); box.value = "SELECT * FROM wide ORDER BY id"; box.focus();');
  await keys(driver, [KEY.Control, KEY.Enter]);
  await click(driver, '.ribbon-tab[data-tab="data"]');
  assert.equal(await activeTab(), 'data');
  await click(driver, '.ribbon-tab[data-tab="home"]');
  assert.equal(await activeTab(), 'home');
  await waitText('#sql-status', /^400 row\(s\) in \d+ms$/);
  await waitFor(driver, 'return !!document.querySelector("#rows table.grid:not([aria-busy])");', 'the whole grid', [], 60000);
  assert.equal(await driver.execute('return document.querySelectorAll("#rows tbody tr").length;'), 400);
  const [first, second] = await driver.execute(`return [...document.querySelectorAll('#rows tbody tr')].slice(0, 2).map((tr) => {
    const cell = tr.children[1];
    return { shown: cell.querySelector('.v').textContent, title: cell.title.length };
  });`);
  // Never half of the pair that makes the emoji.
  assert.deepEqual(first, { shown: 'x'.repeat(39) + '\u2026', title: 1041 });
  // 4 MB in all: as much as an answer holds with every text whole.
  assert.deepEqual(second, { shown: 'x'.repeat(40) + '\u2026', title: 10000 });
  // The start shown fits its cell: the engine's own ellipsis made laying out such rows slow.
  assert.equal(await driver.execute(`return [...document.querySelectorAll('#rows tbody td .v')]
    .filter((v) => v.scrollWidth > v.clientWidth).length;`), 0);
  await screenshot(driver, 'large-answer');

  await driver.execute(`window.__copied = null;
    navigator.clipboard.writeText = (text) => { window.__copied = text; return Promise.resolve(); };
    const cell = document.querySelector('#rows tbody tr:nth-child(2) td:nth-child(2)');
    const box = cell.getBoundingClientRect();
    cell.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 5, clientY: box.top + 5 }));`);
  await waitFor(driver, 'return !!document.querySelector(".context-menu");', 'the row menu');
  await driver.execute(`[...document.querySelectorAll('.context-menu > *')].find((e) => e.textContent.includes('Copy cell')).click();`);
  await waitText('#banner-text', 'Copied.');
  const copied = await driver.execute('delete navigator.clipboard.writeText; return window.__copied;');
  assert.ok(copied === 'x'.repeat(10000), `the whole text is copied, not ${copied.length} characters of it`);

  // Texts of 2.8 MB in all in characters of three and four bytes: they reach the page in pieces,
  // cut between characters, and arrive whole.
  await driver.execute(`const box = document.getElementById("sql");
    box.value = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) SELECT replace(hex(zeroblob(8000)), '00', '\u20ac\u{1F600}') AS mixed FROM n"; box.focus();`);
  await keys(driver, [KEY.Control, KEY.Enter]);
  await waitText('#sql-status', /^50 row\(s\) in \d+ms$/);
  await waitFor(driver, 'return !!document.querySelector("#rows table.grid:not([aria-busy])");', 'the whole grid');
  assert.equal(await driver.execute(`return [...document.querySelectorAll('#rows tbody tr')].flatMap((tr) => DorixBrowse.rowCells(tr))
    .filter((cell) => cell.title === '\u20ac\u{1F600}'.repeat(8000)).length;`), 50);
  await screenshot(driver, 'large-answer-in-pieces');
}));

test('the engine\'s copy of a selection gives the cells it holds whole their whole text', page(async () => {
  // The engine folds the white space of the first as it shows it.
  const first = 'a'.repeat(50) + '\n\n  ' + 'a'.repeat(100) + ' end';
  const second = 'b'.repeat(120) + ' tail';
  await pickObject('notes');
  // What each copy leaves on the clipboard, read after the page's own handler.
  await driver.execute(`window.__copies = [];
    window.addEventListener('copy', (event) => __copies.push({ text: event.clipboardData.getData('text/plain'), page: event.defaultPrevented }));
    document.activeElement.blur(); getSelection().removeAllRanges();`);
  const copy = async () => {
    const count = await driver.execute('return __copies.length;');
    await keys(driver, [KEY.Control, 'c']);
    await waitFor(driver, 'return __copies.length > arguments[0];', 'the copy', [count]);
    return driver.execute('return __copies[__copies.length - 1];');
  };

  await keys(driver, [KEY.Control, 'a']);
  await screenshot(driver, 'copy-shortened-cells');
  const all = await copy();
  assert.equal(all.page, true);
  assert.ok(all.text.includes(first) && all.text.includes(second), `both long texts are whole in ${JSON.stringify(all.text)}`);
  assert.ok(!all.text.includes('\u2026'), 'nothing is copied shortened');
  assert.match(all.text, /\bbrief\b[\s\S]*\bplain\b[\s\S]*\btag\b/);

  // From the middle of the first long cell to the end: that cell stays as shown, the other is whole.
  await driver.execute(`const shown = document.querySelector('#rows tbody tr td:nth-child(2) .v').firstChild;
    const range = document.createRange();
    range.setStart(shown, 20);
    range.setEndAfter(document.querySelector('#rows tbody'));
    getSelection().removeAllRanges(); getSelection().addRange(range);`);
  const part = await copy();
  assert.equal(part.page, true);
  assert.ok(part.text.startsWith('a'.repeat(20) + '\u2026') && part.text.includes(second) && !part.text.includes(first),
    `the partly selected cell stays as shown in ${JSON.stringify(part.text)}`);

  // Without a shortened cell the engine copies on its own.
  await driver.execute(`getSelection().selectAllChildren(document.querySelector('#rows tbody tr:last-child'));`);
  assert.deepEqual(await copy(), { text: '', page: false });
}));

// A grid is laid out at widths reckoned from its names and texts, not from its cells as drawn:
// every text, spaces, wide letters and letters past ASCII among them, still shows whole.
test('a grid\'s columns are as wide as the names and texts they show', page(async () => {
  await pickObject('glyphs');
  await waitFor(driver, 'return document.querySelectorAll("#rows table.grid:not([aria-busy]) tbody tr:not(.draft)").length === 3;', 'the rows');
  assert.deepEqual(await driver.execute(`return [...document.querySelectorAll('#rows thead th, #rows tbody td .v')]
    .filter((node) => node.scrollWidth > node.clientWidth).map((node) => node.textContent);`), []);
  await screenshot(driver, 'grid-widths');
}));

test('a text longer than 64 KiB comes as its start; editing and copying it take the whole text', page(async () => {
  const whole = 'a'.repeat(65535) + '\u20ac' + 'b'.repeat(100000);
  await pickObject('letters');
  if (!(await driver.execute('return document.getElementById("cmd-edit").disabled;'))) {
    await driver.execute('document.getElementById("cmd-edit").click();');
  }
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft.empty");', 'editing');
  // The euro sign would be split by the 64 KiB line, so the start ends before it.
  assert.deepEqual(await driver.execute(`${CELL} return [cell.querySelector('.v').textContent, cell.title];`, ['1', 'body']),
    ['a'.repeat(40) + '\u2026', 'a'.repeat(65535) + '\u2026']);
  await screenshot(driver, 'long-value-cut');

  const copyCell = async (key, column) => {
    await driver.execute(`window.__copied = null;
      navigator.clipboard.writeText = (text) => { window.__copied = text; return Promise.resolve(); };
      ${CELL}
      const box = cell.getBoundingClientRect();
      cell.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 5, clientY: box.top + 5 }));`, [key, column]);
    await waitFor(driver, 'return !!document.querySelector(".context-menu");', 'the row menu');
    await driver.execute(`[...document.querySelectorAll('.context-menu > *')].find((e) => e.textContent.includes('Copy cell')).click();`);
    await waitFor(driver, 'return window.__copied !== null;', 'the copy');
    return driver.execute('delete navigator.clipboard.writeText; return window.__copied;');
  };
  assert.ok(await copyCell('1', 'body') === whole, 'Copy cell copies the whole text');
  await waitText('#banner-text', 'Copied.');

  // The editor opens on the whole text, and Apply writes it with what was typed.
  await editWhole('1', 'body', whole, 'c');
  assert.equal(sqlite(files.slow, `SELECT body = printf('%.65535c', 'a') || char(8364) || printf('%.100000c', 'b') || 'c' FROM letters WHERE id = 1`), '1');

  // A query result holds only the start, and its copy says so.
  await driver.execute('if (document.getElementById("console").hidden) document.getElementById("view-sql").click();');
  await waitFor(driver, 'return !document.getElementById("console").hidden;', 'the console');
  await driver.execute('const box = document.getElementById("sql"); box.value = "SELECT id, body FROM letters"; box.focus();');
  await keys(driver, [KEY.Control, KEY.Enter]);
  await waitText('#sql-status', /^2 row\(s\) in \d+ms$/);
  assert.ok(await copyCell('1', 'body') === 'a'.repeat(65535), 'the start is copied');
  await waitText('#banner-text', 'Copied, but a long text is only its start: a query result holds no more of it. Open its table to read it whole.');
}));

test('a page too wide for one answer is read on until it holds its rows', page(async () => {
  // 100 rows of 130 texts of 800 bytes pass the 4 MiB of one answer even with each text cut short.
  await pickObject('broad');
  await waitFor(driver, 'return !!document.querySelector("#rows table.grid:not([aria-busy])");', 'the whole grid', [], 60000);
  // A wide grid draws only the rows near the view: the page's rows are read through rowCells.
  const ids = await driver.execute(`return [...document.querySelectorAll('#rows tbody tr:not(.draft)')]
    .map((tr) => DorixBrowse.rowCells(tr)[0].textContent);`);
  assert.deepEqual(ids, Array.from({ length: 100 }, (_, i) => String(i + 1)));
  await waitText('#status', 'rows 1 to 100 of 120');
  assert.equal(await driver.execute('return document.getElementById("cmd-next").disabled;'), false);
  // The texts of an answer past its bytes came cut shorter, those of another whole.
  const cut = await driver.execute(`return [...document.querySelectorAll('#rows tbody tr:not(.draft)')]
    .map((tr) => !!DorixBrowse.cutOf(DorixBrowse.rowCells(tr)[1]));`);
  assert.ok(cut.includes(true) && cut.includes(false), `cut: ${cut.join(' ')}`);
  await screenshot(driver, 'page-read-on');
}));

test('a first page of long texts comes in one answer, cut between characters; editing a cut text takes it whole', page(async () => {
  // 100 rows of six texts of 15 KB, each under what a cell keeps: 9 MB sent whole.
  const whole = 'x' + '\u20ac'.repeat(5000);
  await pickObject('six');
  await waitFor(driver, 'return !!document.querySelector("#rows table.grid:not([aria-busy])");', 'the whole grid', [], 60000);
  await waitText('#status', 'rows 1 to 100 of 100');
  // Every text is its start with the mark, an 'x' and whole euro signs, never a replacement.
  assert.deepEqual(await driver.execute(`const rows = [...document.querySelectorAll('#rows tbody tr:not(.draft)')];
    const cells = rows.flatMap((tr) => DorixBrowse.rowCells(tr).slice(1, 7));
    const start = (td) => /^x\u20ac+\u2026$/.test(td.title) && td.title.length < arguments[0].length;
    return [rows.length, cells.filter((td) => DorixBrowse.cutOf(td) && start(td)).length];`, [whole]), [100, 600]);
  await screenshot(driver, 'first-page-of-long-texts');

  // The editor opens on the whole text, and Apply writes it with what was typed.
  if (!(await driver.execute('return document.getElementById("cmd-edit").disabled;'))) {
    await driver.execute('document.getElementById("cmd-edit").click();');
  }
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft.empty");', 'editing');
  await editWhole('100', 'f', whole, 'y');
  assert.equal(sqlite(files.slow, `SELECT count(*) FROM six WHERE f = 'x' || replace(hex(zeroblob(5000)), '00', char(8364))`), '99');
  assert.equal(sqlite(files.slow, `SELECT f = 'x' || replace(hex(zeroblob(5000)), '00', char(8364)) || 'y' FROM six WHERE id = 100`), '1');
}));

test('a page of 1,200 columns draws those in sight and the rest as it is scrolled; a row copies whole', page(async () => {
  // 100 rows of 1,200 columns were 120,000 cells, laid out in one frame of many seconds and
  // taken away in another.
  await pickObject('many');
  await waitFor(driver, 'return !!document.querySelector("#rows table.grid:not([aria-busy])");', 'the whole grid', [], 60000);
  await waitFor(driver, 'return document.getElementById("status").textContent.startsWith("rows 1 to 100 of 120");', 'the rows counted', [], 60000);
  const drawn = () => driver.execute(`const names = [...document.querySelectorAll('#rows thead th')].map((th) => th.firstChild.textContent);
    return { cells: document.querySelectorAll('#rows tbody td').length, rows: document.querySelectorAll('#rows tbody tr').length,
      first: names[0], last: names[names.length - 1] };`);
  const start = await drawn();
  assert.equal(start.rows, 100);
  assert.ok(start.cells < 10000, `${start.cells} cells drawn`);
  assert.equal(start.first, 'c0');
  // Later answers held longer numbers than the first, which sized the columns: each shows whole.
  assert.deepEqual(await driver.execute(`return [...document.querySelectorAll('#rows tbody td.num .v')]
    .filter((v) => v.scrollWidth > v.clientWidth).map((v) => v.textContent).slice(0, 5);`), []);
  // The properties list 1,200 columns in a box of their own: the pane's title stays whole above it.
  assert.deepEqual(await driver.execute(`const title = document.getElementById('prop-title');
    return [title.scrollHeight <= title.clientHeight, document.getElementById('properties').scrollTop];`), [true, 0]);
  await screenshot(driver, 'many-columns');

  // Copy row gives all 1,200 values, a text cut for the page read whole by its row (the table has
  // no key of one column).
  await driver.execute(`window.__copied = null;
    navigator.clipboard.writeText = (text) => { window.__copied = text; return Promise.resolve(); };
    const cell = [...document.querySelectorAll('#rows tbody tr')].find((tr) => tr.children[0].textContent === '30000').children[1];
    const box = cell.getBoundingClientRect();
    cell.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 5, clientY: box.top + 5 }));`);
  await waitFor(driver, 'return !!document.querySelector(".context-menu");', 'the row menu');
  await driver.execute(`[...document.querySelectorAll('.context-menu > *')].find((e) => e.textContent.includes('Copy row')).click();`);
  await waitFor(driver, 'return window.__copied !== null;', 'the copy');
  const row = (await driver.execute('delete navigator.clipboard.writeText; return window.__copied;')).split('\t');
  assert.equal(row.length, 1200);
  assert.deepEqual([row[0], row[1], row[1199]], ['30000', '30001', '31199']);
  assert.ok(row[1150] === 'w'.repeat(70000) + 'end', `the cut text is copied whole, not ${row[1150].length} characters of it`);
  await waitText('#banner-text', 'Copied.');

  // Scrolled to its end, the grid shows the last columns, and no more cells than before.
  await driver.execute('const host = document.getElementById("rows"); host.scrollLeft = host.scrollWidth;');
  await waitFor(driver, `const names = [...document.querySelectorAll('#rows thead th')].map((th) => th.firstChild.textContent);
    return names.includes('c1199') && !names.includes('c0');`, 'the last columns');
  const end = await drawn();
  assert.ok(end.cells < 10000, `${end.cells} cells drawn at the end`);
  assert.equal(await driver.execute(`const names = [...document.querySelectorAll('#rows thead th')].map((th) => th.firstChild.textContent);
    const tr = document.querySelectorAll('#rows tbody tr')[4];
    return tr.children[names.indexOf('c1199')].textContent;`), '51199');
  await screenshot(driver, 'many-columns-end');

  // Nor are rows far below the view drawn until they are scrolled to.
  const lastRow = `const names = [...document.querySelectorAll('#rows thead th')].map((th) => th.firstChild.textContent);
    const rows = document.querySelectorAll('#rows tbody tr');
    const cell = rows[rows.length - 1].children[names.indexOf('c1199')];
    return cell ? cell.textContent : null;`;
  assert.equal(await driver.execute(lastRow), null);
  await driver.execute('const host = document.getElementById("rows"); host.scrollTop = host.scrollHeight;');
  await waitFor(driver, `${lastRow.replace('return cell ? cell.textContent : null;', 'return !!cell;')}`, 'the last row');
  assert.equal(await driver.execute(lastRow), '1001199');
  assert.ok((await drawn()).cells < 10000, 'rows scrolled past are no longer drawn');
}));

// The two grid tests below draw into a host of their own: a late answer of an earlier test,
// drawn into the page's grid, would otherwise take their grid's place and stop it.
const OWN_HOST = `const host = window.__gridHost = document.body.appendChild(document.createElement('div'));`;

test('a grid being drawn in slices stops once another takes its place', page(async () => {
  const [busy, drawn] = await driver.execute(`${OWN_HOST}
    const columns = Array.from({ length: 10 }, (_, i) => ({ name: 'c' + i, declared_type: '' }));
    const rows = Array.from({ length: 3000 }, (_, r) => columns.map((_, i) => ({ type: 'Integer', value: r * 10 + i })));
    window.__first = DorixBrowse.showRows(host, { columns, rows, offset: 0, keys: {} });
    const drawn = __first.tBodies[0].rows.length;
    window.__second = DorixBrowse.showRows(host, { columns, rows: rows.slice(0, 2000), offset: 0, keys: {} });
    return [__first.getAttribute('aria-busy'), drawn];`);
  assert.equal(busy, 'true');
  assert.ok(drawn < 3000, `the grid was drawn whole at once (${drawn} rows)`);
  await waitFor(driver, 'return !__second.hasAttribute("aria-busy");', 'the second grid to be whole');
  assert.deepEqual(await driver.execute('return [__second.tBodies[0].rows.length, __first.tBodies[0].rows.length, __first.isConnected];'),
    [2000, drawn, false]);
  await driver.execute('window.__gridHost.remove();');
}));

test('a large grid shows its first rows in a frame of their own before the rest is built', page(async () => {
  await driver.execute(`${OWN_HOST}
    const columns = [{ name: 'id', declared_type: 'INTEGER' }, { name: 'body', declared_type: 'TEXT' }];
    const rows = Array.from({ length: 500 }, (_, r) => [{ type: 'Integer', value: r }, { type: 'Text', value: 'x'.repeat(25000) }]);
    const table = DorixBrowse.showRows(host, { columns, rows, offset: 0, keys: {} });
    const seen = window.__framesSaw = [];
    const tick = () => {
      seen.push(table.tBodies[0].rows.length);
      if (table.hasAttribute('aria-busy')) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);`);
  await waitFor(driver, 'const s = window.__framesSaw; return s.length > 0 && s[s.length - 1] === 500;', 'the whole grid', [], 60000);
  const seen = await driver.execute('return window.__framesSaw;');
  assert.ok(seen.some((n) => n > 0 && n < 500), `a frame showed the first rows alone (rows per frame: ${seen.join(' ')})`);
  await driver.execute('window.__gridHost.remove();');
}));

// While a query holds the file, the next table's rows wait for it and the last table's grid stays
// in sight: a row chosen there must not be staged against the table named above it.
test('the grid left for a table whose rows still wait takes no row choice for that table', page(async () => {
  await pickObject('customers');
  if (!(await driver.execute('return document.getElementById("cmd-edit").disabled;'))) {
    await driver.execute('document.getElementById("cmd-edit").click();');
  }
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft.empty");', 'editing');
  await click(driver, '#rows tbody tr:first-child td:nth-child(2)');
  await waitFor(driver, 'return !document.getElementById("cmd-delete-row").disabled;', 'a chosen row');

  // A query on the file opened again, for no view of the page, holds the program's database work:
  // leaving the table does not stop it.
  await driver.execute(`window.__held = false;
    const invoke = (name, args) => TenoBridge.core.invoke(name, args);
    invoke('recent_databases').then((recent) => {
      const id = recent.find((r) => r.name === 'slow.sqlite').id;
      invoke('open_database', { id, editing: false }).catch(() => {});
      const query = invoke('run_query', { id, sql: 'SELECT count(*) FROM endless', limit: 1 });
      window.__held = true;
      return query;
    }).catch(() => {});`);
  await waitFor(driver, 'return window.__held;', 'the query to be sent');
  await driver.execute(`[...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === 'notes').click();`);
  await waitText('#sb-state', /^Reading (the keys|rows)\u2026$/);
  const left = await driver.execute(`const grid = document.querySelector('#rows table.grid');
    return [document.getElementById('table-title').textContent, grid.tHead.textContent.includes('name'), grid.hasAttribute('inert'),
      document.getElementById('cmd-delete-row').disabled, document.getElementById('cmd-add-row').disabled];`);
  assert.deepEqual(left, ['notes', true, true, true, true]);
  await waitFor(driver, 'return getComputedStyle(document.querySelector("#rows table.grid")).opacity < 0.5;', 'the grid left to be dimmed');
  await screenshot(driver, 'grid-left-waiting');

  await waitFor(driver, 'return [...document.querySelectorAll("#rows thead th")].some((th) => th.textContent.startsWith("tag"));', 'the notes once the query gave up', [], 90000);
  assert.deepEqual(await driver.execute(`const grid = document.querySelector('#rows table.grid');
    return [grid.hasAttribute('inert'), getComputedStyle(grid).opacity, document.getElementById('cmd-delete-row').disabled];`), [false, '1', true]);
}));

// Last: it ends the program (so the page's own error check cannot run after it).
test('closing the window while a query never ends ends the program without waiting for the query', async () => {
  const [program] = [...processTable()].find(([, p]) => p.ppid === driver.child.pid && p.comm === 'tenodorix') || [];
  assert.ok(program, 'the program is the driver\'s child');
  const running = () => { const p = processTable().get(program); return !!p && !p.ended; };
  await driver.execute('if (document.getElementById("console").hidden) document.getElementById("view-sql").click();');
  await waitFor(driver, 'return !document.getElementById("console").hidden;', 'the console');
  await driver.execute('const box = document.getElementById("sql"); box.value = "SELECT count(*) FROM endless"; box.focus();');
  await keys(driver, [KEY.Control, KEY.Enter]);
  await waitText('#sb-state', 'Running the query\u2026');
  // The query alone would hold the program for its 15 second budget. (The driver may answer the
  // call that closes the window only once the program has ended.)
  const end = Date.now() + 10000;
  await driver.execute('TenoBridge.window.current().destroy();').catch(() => {});
  while (running() && Date.now() < end) await sleep(50);
  assert.ok(!running() && Date.now() <= end, 'the program ended well within the query\'s budget');
});
