// Answers that come long after their call, as when the user browses in a file chooser: meanwhile
// the engine, idle, lets go of the script context the call came in. The program still answers and
// lives on. An answer made in a context let go breaks the engine's own heap, which shows only in a
// build without the sanitizers: the file runs against one too (labelled "optimised" in ctest).
import { after, before, test } from 'node:test';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { checkedBy, makeHome, pageReaders, removeHome, startProgram, waitFor } from './program.mjs';
import { makeDatabase } from './fixtures.mjs';

// The engine keeps the context it reads messages in for ten idle seconds, then makes a new one
// for the next. No call goes while the chooser is open, so what the test waits for is that time
// itself: the page has nothing to show for it.
const ENGINE_IDLE_MS = 10000;

let driver;
let home;
let data;
let dialogs;
const answers = [];
const page = checkedBy(() => driver);
const { waitText, pickObject } = pageReaders(() => driver);

// The k-th line answers the k-th dialog since the program started.
function answerNext(path) {
  answers.push(JSON.stringify(path));
  writeFileSync(dialogs, answers.join('\n') + '\n');
}

const pressTile = (id) => driver.execute('document.getElementById(arguments[0]).click();', [id]);

before(async () => {
  home = makeHome('tenodorix-late-');
  data = join(home, 'files');
  mkdirSync(data);
  dialogs = join(home, 'dialogs.jsonl');
  writeFileSync(dialogs, '');
  const shop = makeDatabase(process.env.TDB_PROBE, data, 'shop.sqlite');
  driver = await startProgram(home, [], { TENODORIX_DIALOG_ANSWERS: dialogs });
  answerNext(shop);
  await pressTile('cmd-open');
  await waitText('#db-name', 'shop.sqlite');
});

after(async () => {
  if (driver) await driver.stop();
  if (home) await removeHome(home);
});

// Chooses `path` in the next CSV as New Table chooser, after the engine went idle when `late`, and
// waits for the banner to read `banner`.
async function importAsTable(path, banner, late) {
  await driver.execute('document.getElementById("banner-text").textContent = "";');
  if (!late) answerNext(path);
  await pressTile('cmd-import-new');
  if (late) {
    await sleep(ENGINE_IDLE_MS + 2000);
    answerNext(path);
  }
  await waitText('#banner-text', banner);
}

test('CSV as New Table answered after the engine went idle: the refusals and the plan come, and later calls are answered', page(async () => {
  await pickObject('customers');
  await pressTile('cmd-edit');
  await waitFor(driver, 'return !!document.querySelector("#rows tr.draft");', 'editing to be on');

  const latin1 = join(data, 'latin.csv');
  writeFileSync(latin1, Buffer.from('name\nCaf\xe9 cr\xe8me\n', 'latin1'));
  const valid = join(data, 'towns.csv');
  writeFileSync(valid, 'name,people\nPort Ilse,1200\n');
  // As the user did: the refused file chosen at leisure, then again at once. The program died
  // within a few such tries, the first answer made in a context the engine had let go.
  for (const late of [true, false, false, true, false, false])
    await importAsTable(latin1, 'latin.csv could not be read as text: it is not valid UTF-8', late);
  await importAsTable(valid, 'Nothing has been written. Apply to make the table, or Discard to drop it.', true);
  await pickObject('orders');
  await pickObject('customers');
}));
