// Sorting in the real program when the sort cannot be read in time: the tab keeps showing its rows
// as they were, says why, and does not keep the sort, so neither Refresh nor coming back to the
// tab asks for it again.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { checkedBy, click, makeHome, pageReaders, removeHome, screenshot, startProgram, waitFor } from './program.mjs';
import { makeDatabase, makeWorkspace } from './fixtures.mjs';

const probe = process.env.TDB_PROBE;
let driver;
let home;
const page = checkedBy(() => driver);
const { text, texts, waitText, pickObject } = pageReaders(() => driver);

// A view of 200,000 rows whose score takes about a millisecond a row: a page of it comes at once
// and it is counted at once, but sorting it would take minutes, far past a read's 15 seconds.
const SLOW_SORT = `
  CREATE TABLE n(i INTEGER PRIMARY KEY, label TEXT);
  WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 200000)
    INSERT INTO n SELECT i, 'row ' || i FROM c;
  CREATE VIEW scored AS SELECT i, label,
    (WITH RECURSIVE s(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM s WHERE j < 3000) SELECT sum(j % (n.i % 7 + 2)) FROM s) AS score
    FROM n;
  CREATE TABLE plain(id INTEGER PRIMARY KEY, name TEXT);
  INSERT INTO plain VALUES (1, 'one'), (2, 'two');`;

before(async () => {
  home = makeHome('tenodorix-sort-');
  const data = join(home, 'files');
  mkdirSync(data);
  const file = makeDatabase(probe, data, 'slow-sort.sqlite', SLOW_SORT);
  driver = await startProgram(home, [makeWorkspace(probe, data, 'slow-sort.tdrx', [file])]);
  await waitText('#db-name', 'slow-sort.sqlite');
});

after(async () => {
  if (driver) await driver.stop();
  if (home) await removeHome(home);
});

const headers = () => texts('#rows thead th');
const unsortedHeaders = ['i ⇅', 'label ⇅', 'score ⇅'];
// The ids 101 to 200: the second page, unsorted.
const secondPage = Array.from({ length: 100 }, (_, n) => String(101 + n));

// Marks the grid on screen, so that only one drawn after it counts.
const markGrid = () => driver.execute('document.querySelector("#rows table.grid").dataset.before = "";');
// A grid drawn after the mark, whole, holding the second page unsorted, within `ms` (a read's
// budget is 15 seconds: a sort asked for again would not have given up by then).
const secondPageDrawn = (what, ms) => waitFor(driver, `const grid = document.querySelector('#rows table.grid');
  return !!grid && !('before' in grid.dataset) && grid.getAttribute('aria-busy') !== 'true'
    && /^rows 101 to 200 /.test(document.getElementById('status').textContent)
    && [...grid.querySelectorAll('thead th')].every((th) => th.textContent.endsWith('⇅'))
    && [...grid.querySelectorAll('tbody tr')].map((tr) => DorixBrowse.rowCells(tr)[0].textContent).join() === arguments[0];`,
  what, [secondPage.join()], ms);

test('a sort that runs out of time leaves the rows as they were, says why, and is not asked for again', page(async () => {
  await pickObject('scored');
  await click(driver, '#cmd-next-bar');
  await waitText('#status', 'rows 101 to 200 of 200000');
  await secondPageDrawn('the second page', 15000);

  await driver.execute(`[...document.querySelectorAll('#rows th')].find((th) => th.textContent.startsWith('score')).click();`);
  await waitFor(driver, `return /^this read was stopped after \\d+ seconds, .*; sorting a very large table by a column without an index takes that long/
    .test(document.getElementById('banner-text').textContent);`, 'the sort to give up', [], 60000);
  assert.equal(await driver.execute('return document.getElementById("banner").classList.contains("problem");'), true);
  await secondPageDrawn('the rows as they were before the sort', 10000);
  assert.deepEqual(await headers(), unsortedHeaders);
  await screenshot(driver, 'sort-stopped');

  // Refresh reads the rows as they are shown, not the sort again.
  await markGrid();
  await click(driver, '#cmd-refresh');
  await secondPageDrawn('Refresh to read the rows unsorted', 10000);

  // So does coming back to the tab.
  await pickObject('plain');
  await markGrid();
  await driver.execute(`[...document.querySelectorAll('.doc-tab')].find((t) => t.dataset.object === 'scored').click();`);
  await secondPageDrawn('the tab to show its rows unsorted', 10000);
  assert.equal(await text('.doc-tab.active .tab-name'), 'scored');
  assert.deepEqual(await headers(), unsortedHeaders);
}));
