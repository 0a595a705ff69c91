// The window keeps answering while the program works: a count that never ends holds the file for
// its whole time budget, and meanwhile the ribbon, the File page and Escape answer, the status bar
// says what runs and what waits, and the next table's rows come once the count gives up. Database
// commands keep the order the page sent them in.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { checkedBy, click, KEY, keys, makeHome, pageReaders, removeHome, screenshot, startProgram, waitFor } from './program.mjs';
import { makeDatabase, makeWorkspace } from './fixtures.mjs';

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
      CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n;`),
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
const customersShown = 'return document.getElementById("table-title").textContent === "customers" && [...document.querySelectorAll("#rows thead th")].some((th) => th.textContent.startsWith("name"));';

test('while a count that never ends holds the file, the window answers and the next rows wait for it', page(async () => {
  await pickObject('endless');
  await waitText('#sb-state', 'Counting rows\u2026');
  assert.equal(await driver.execute('return document.body.classList.contains("working");'), true);

  await driver.execute(`[...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === 'customers').click();`);
  await waitText('#sb-state', /: waiting for counting rows to finish$/);
  await click(driver, '.ribbon-tab[data-tab="data"]');
  assert.equal(await activeTab(), 'data');
  await click(driver, '.ribbon-tab[data-tab="file"]');
  assert.equal(await filePageShown(), true);
  await keys(driver, KEY.Escape);
  assert.equal(await filePageShown(), false);
  assert.equal(await activeTab(), 'data');
  // All of that happened while the rows were still waiting for the count.
  assert.equal(await driver.execute(customersShown), false);
  await screenshot(driver, 'waiting-for-count');

  await waitFor(driver, customersShown, 'the customers once the count gave up', [], 90000);
  await waitText('#sb-state', 'Ready');
  assert.equal(await driver.execute('return document.body.classList.contains("working");'), false);
}));

test('two edits of one cell, made one right after the other, are applied in that order', page(async () => {
  await pickObject('customers');
  await driver.execute('document.getElementById("cmd-edit").click();');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft.empty");', 'editing');
  await editCell('1', 'name', 'first');
  await editCell('1', 'name', 'second');
  await waitFor(driver, 'return document.querySelectorAll("#preview-list li").length > 0 && !document.getElementById("cmd-apply").disabled;', 'the edits to be staged');
  await driver.execute('document.getElementById("cmd-apply").click();');
  await waitText('#banner-text', /statement/);
  assert.equal(sqlite(files.slow, 'SELECT name FROM customers WHERE id = 1'), 'second');
}));
