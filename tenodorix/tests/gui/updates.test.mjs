// The update offer in the real program: releases served over https on 127.0.0.1 with a test
// certificate, signed with a key made here, the first check a second after start (test builds).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { click, makeHome, recordedErrors, removeHome, screenshot, startProgram, waitFor } from './program.mjs';

const source = join(dirname(fileURLToPath(import.meta.url)), '../../..');
const release = 'updates/dorix/linux/x86_64/0.4.4';

let home;
let site;
let server;
let origin;
let keyLine;
let signRelease;

// A minisign key of the test's own: the key line and prehashed ("ED") signatures.
function makeKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const id = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  keyLine = Buffer.concat([Buffer.from('Ed'), id, raw]).toString('base64');
  signRelease = (data, comment = 'tenodorix 0.4.5') => {
    const digest = createHash('blake2b512').update(data).digest();
    const signature = sign(null, digest, privateKey);
    const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
    return `untrusted comment: test key\n${Buffer.concat([Buffer.from('ED'), id, signature]).toString('base64')}\n`
      + `trusted comment: ${comment}\n${global.toString('base64')}\n`;
  };
}

function publish(version, file, signature) {
  writeFileSync(join(site, 'files/tenodorix'), file);
  writeFileSync(join(site, release), JSON.stringify({ version, url: `${origin}/files/tenodorix`, signature, notes: '' }));
  rmSync(join(site, `${release}.status`), { force: true });
}

function requestsOf(path) {
  const log = join(home, 'requests.log');
  return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((line) => line === `/${path}`).length : 0;
}

before(async () => {
  home = makeHome('tenodorix-updates-');
  site = join(home, 'site');
  mkdirSync(join(site, 'updates/dorix/linux/x86_64'), { recursive: true });
  mkdirSync(join(site, 'files'));
  mkdirSync(join(home, 'bin'));
  makeKey();
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', join(home, 'key.pem'), '-out', join(home, 'cert.pem')],
  { stdio: 'ignore' });
  server = spawn('python3', [join(source, 'tools/testing/https-folder-server'), site, join(home, 'cert.pem'), join(home, 'key.pem'),
    join(home, 'requests.log')], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    server.stdout.once('data', (data) => resolve(String(data).trim()));
    server.once('exit', () => reject(new Error('the release server did not start')));
  });
  origin = `https://127.0.0.1:${port}`;
  // The desktop's browser opener, recording what it was asked to open.
  const opened = join(home, 'opened');
  writeFileSync(join(home, 'bin/xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" > '${opened}.part' && mv '${opened}.part' '${opened}'\n`);
  chmodSync(join(home, 'bin/xdg-open'), 0o755);
});

after(async () => {
  if (server) server.kill();
  if (home) await removeHome(home);
});

// Starts the program whose own file (for the capability question, the install and the relaunch)
// is `target`, and records the notices it shows.
async function start(target) {
  const driver = await startProgram(home, [], {
    PATH: `${join(home, 'bin')}:${process.env.PATH}`,
    TENODORIX_UPDATE_ORIGIN: origin,
    TENODORIX_UPDATE_KEY: keyLine,
    TENODORIX_UPDATE_CA: join(home, 'cert.pem'),
    TENODORIX_UPDATE_FIRST_CHECK_MS: '1000',
    TENODORIX_UPDATE_TARGET: target,
  });
  await driver.execute(`
    window.__notices = [];
    const toast = TenoDorix.toast;
    TenoDorix.toast = (message, kind) => { window.__notices.push([message, kind]); return toast(message, kind); };
    window.__barTexts = [];
    const text = document.getElementById('update-text');
    new MutationObserver(() => window.__barTexts.push(text.textContent)).observe(text, { childList: true, characterData: true, subtree: true });`);
  return driver;
}

const barShown = 'const bar = document.getElementById("update-bar"); return !bar.hidden && bar.getBoundingClientRect().height > 0;';

function bar(driver) {
  return driver.execute(`
    const shown = (id) => !document.getElementById(id).hidden;
    return { shown: !document.getElementById('update-bar').hidden, text: document.getElementById('update-text').textContent,
      install: shown('update-install'), site: shown('update-site'), installEnabled: !document.getElementById('update-install').disabled };`);
}

async function noErrors(driver) {
  assert.deepEqual(await recordedErrors(driver), [], 'the page recorded no script error, rejection or policy violation');
}

test('a newer release is offered; a tampered one is refused with progress shown, and staged work is asked about first', async () => {
  const target = join(home, 'app/tenodorix');
  mkdirSync(dirname(target), { recursive: true });
  writeFileSync(target, 'the installed program');
  chmodSync(target, 0o755);
  // Records its arguments whole: written beside, then renamed.
  const record = join(home, 'relaunched');
  const newProgram = `#!/bin/sh\nprintf '%s\\n' "$@" > '${record}.part' && mv '${record}.part' '${record}'\n`;
  publish('0.4.5', Buffer.from(newProgram), signRelease(Buffer.from(newProgram + 'tampered')));

  const driver = await start(target);
  try {
    await waitFor(driver, barShown, 'the offer');
    assert.deepEqual(await bar(driver), { shown: true, text: 'Dorix 0.4.5 is available.', install: true, site: false, installEnabled: true });
    await screenshot(driver, 'update-offer');

    // Staged work: the page is asked first, and "Cancel" leaves everything as it was.
    await driver.execute('window.__asked = 0; TenoDorix.leaveStagedWork = () => { window.__asked++; return Promise.resolve(false); };');
    await click(driver, '#update-install');
    await waitFor(driver, 'return window.__asked === 1 && !document.getElementById("update-install").disabled;', 'the question');
    assert.equal((await bar(driver)).text, 'Dorix 0.4.5 is available.');
    assert.equal(requestsOf('files/tenodorix'), 0, 'nothing was downloaded');

    await driver.execute('TenoDorix.leaveStagedWork = () => Promise.resolve(true); window.__barTexts = [];');
    await click(driver, '#update-install');
    await waitFor(driver, 'return document.getElementById("update-text").textContent === "That update could not be installed.";', 'the failure');
    const texts = await driver.execute('return window.__barTexts;');
    assert.deepEqual(texts.filter((t, i) => t !== texts[i - 1]),
      ['Downloading...', 'Downloading... 100%', 'Installing...', 'That update could not be installed.']);
    const notices = await driver.execute('return window.__notices;');
    assert.equal(notices.length, 1);
    assert.match(notices[0][0], /^Could not install the update: the release's signature does not match/);
    assert.equal(notices[0][1], 'error');
    assert.equal((await bar(driver)).installEnabled, true);
    assert.equal(readFileSync(target, 'utf8'), 'the installed program');
    await screenshot(driver, 'update-failed');
    await noErrors(driver);

    // Signed right: installed in place of the program, which is started again with its arguments.
    publish('0.4.5', Buffer.from(newProgram), signRelease(Buffer.from(newProgram)));
    await driver.execute('return checkForUpdates({}).then(() => true);');
    await driver.execute('document.getElementById("update-install").click();');
    for (let i = 0; i < 1200 && !existsSync(record); i++) await sleep(50);
    assert.equal(readFileSync(target, 'utf8'), newProgram);
    assert.equal(readFileSync(record, 'utf8'), '--automation\n');
  } finally {
    await driver.stop().catch(() => {});
  }
});

test('where the program cannot replace itself the bar offers the download page; interactive checks say what they found', async () => {
  publish('0.4.4', Buffer.from('same'), signRelease(Buffer.from('same')));
  const before = requestsOf(release);
  const driver = await start('/usr/lib/tenodorix/tenodorix');
  try {
    for (let i = 0; i < 300 && requestsOf(release) <= before; i++) await sleep(50);
    assert.ok(requestsOf(release) > before, 'the first check asked the release server');
    // A second check, asked once the server has the first one's request, goes the same way after
    // it: what the first would show is shown by the time the second ends.
    await driver.executeAsync('const done = arguments[0]; checkForUpdates({}).then(() => done());');
    assert.equal((await bar(driver)).shown, false, 'no newer version: the automatic check shows nothing');
    assert.deepEqual(await driver.execute('return window.__notices;'), []);

    const notices = async (script) => {
      await driver.executeAsync(`const done = arguments[0]; window.__notices = []; ${script}.then(() => done());`);
      return driver.execute('return window.__notices;');
    };
    assert.deepEqual(await notices('checkForUpdates({ interactive: true })'), [['Dorix is up to date.', 'success']]);
    writeFileSync(join(site, `${release}.status`), '404');
    assert.deepEqual(await notices('checkForUpdates({ interactive: true })'),
      [[`Could not reach 127.0.0.1:${new URL(origin).port} to check for updates.`, 'error']]);

    publish('0.4.5', Buffer.from('new'), signRelease(Buffer.from('new')));
    await driver.executeAsync('const done = arguments[0]; checkForUpdates({}).then(() => done());');
    assert.deepEqual(await bar(driver), { shown: true, text: 'Dorix 0.4.5 is available.', install: false, site: true, installEnabled: true });
    await screenshot(driver, 'update-open-downloads');
    await click(driver, '#update-site');
    for (let i = 0; i < 600 && !existsSync(join(home, 'opened')); i++) await sleep(50);
    assert.equal(readFileSync(join(home, 'opened'), 'utf8'), `${origin}/download/\n`);
    assert.equal((await bar(driver)).shown, false);
    await noErrors(driver);
  } finally {
    await driver.stop().catch(() => {});
  }
});

// What of the caption row a click at its middle would not reach: every tab, the search box, the
// drag area and the window's own buttons must stay usable while the offer shows.
const coveredCaption = `
  const row = document.querySelector('.ribbon-tabs');
  const parts = [...row.querySelectorAll('.ribbon-tab, .ribbon-search input, .tsw-titlebar-drag, .tsw-caption-btn')];
  const covered = parts.filter((part) => {
    const r = part.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !hit || !(hit === part || part.contains(hit));
  }).map((part) => part.getAttribute('aria-label') || part.textContent.trim() || part.className);
  const bar = document.getElementById('update-bar').getBoundingClientRect();
  return { mode: document.documentElement.dataset.titlebar, parts: parts.length, covered,
    barBelowCaption: bar.top >= row.getBoundingClientRect().bottom - 0.5 };`;

test('the offer never covers the caption row, whichever caption the window has', async () => {
  publish('0.4.5', Buffer.from('new'), signRelease(Buffer.from('new')));
  for (const mode of ['integrated', 'system']) {
    const folder = join(home, 'config/org.tenosuite.dorix');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'settings.json'), JSON.stringify({ titlebar: mode }));
    const driver = await start(join(home, 'app/tenodorix'));
    try {
      await waitFor(driver, `${barShown.replace('return ', 'const shown = ')}
        return shown && document.documentElement.dataset.titlebar === arguments[0]
          && (arguments[0] === 'system' || document.querySelectorAll('.tsw-caption-btn').length === 3);`, `the offer (${mode})`, [mode]);
      const facts = await driver.execute(coveredCaption);
      assert.deepEqual(facts.covered, [], `${mode}: nothing of the caption row is under the offer`);
      assert.ok(facts.parts >= 10, `${mode}: the tabs, the search box and the drag area were looked at (${facts.parts})`);
      assert.equal(facts.barBelowCaption, true, mode);
      await screenshot(driver, `update-offer-${mode}`);
      await noErrors(driver);
    } finally {
      await driver.stop().catch(() => {});
      rmSync(join(home, 'config/org.tenosuite.dorix/settings.json'), { force: true });
    }
  }
});

test('"Later" hides the offer for the rest of the run', async () => {
  publish('0.4.5', Buffer.from('new'), signRelease(Buffer.from('new')));
  const driver = await start(join(home, 'app/tenodorix'));
  try {
    await waitFor(driver, barShown, 'the offer');
    await click(driver, '#update-later');
    assert.equal((await bar(driver)).shown, false);
    await driver.executeAsync('const done = arguments[0]; checkForUpdates({}).then(() => done());');
    assert.equal((await bar(driver)).shown, false);
    await noErrors(driver);
  } finally {
    await driver.stop().catch(() => {});
  }
});
