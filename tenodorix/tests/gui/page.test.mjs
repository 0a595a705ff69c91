// The page in the real program with no database open: its start-up state, the ribbon, the File
// page, the panels, the theme and the remembered pane widths.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { checkedBy, click, KEY, keys, makeHome, removeHome, resizeWindow, screenshot, startProgram, waitFor } from './program.mjs';

let driver;
let home;
const page = checkedBy(() => driver);

before(async () => {
  home = makeHome();
  driver = await startProgram(home);
});

after(async () => {
  if (driver) await driver.stop();
  if (home) await removeHome(home);
});

const SCRIPTS = {
  'shell/titlebar.js': 'TenoTitlebar', 'shell/icons.js': 'ShellIcons', 'shell/context-menu.js': 'ContextMenu',
  'values.js': 'DorixValues', 'browse.js': 'DorixBrowse', 'map.js': 'TenoMap', 'updates.js': 'checkForUpdates',
  'shell/ribbon-fit.js': 'RibbonFit', 'shell/about.js': 'TenoAbout', 'shell/close-guard.js': 'TenoCloseGuard',
  'shell/panes.js': 'Panes', 'main.js': 'TenoDorix',
};

test('every script the page loads runs and publishes its global', page(async () => {
  const answer = await driver.executeAsync(`
    const [scripts, done] = arguments;
    const order = [...document.scripts].map((s) => s.getAttribute('src'));
    Promise.all(Object.entries(scripts).map(([src, name]) => fetch(src).then((r) =>
      ({ src, name, served: r.ok, defined: typeof window[name] !== 'undefined' }))))
      .then((list) => done({ order, list, icons: window.Icons === window.ShellIcons }));`, [SCRIPTS]);
  assert.deepEqual(answer.order, Object.keys(SCRIPTS));
  // A shared piece may not be built yet (the page works without it); one that is served must run.
  for (const entry of answer.list) {
    if (entry.served) assert.ok(entry.defined, `${entry.src} defines ${entry.name}`);
  }
  for (const own of ['shell/icons.js', 'shell/context-menu.js', 'values.js', 'shell/about.js', 'shell/close-guard.js', 'shell/panes.js', 'main.js']) {
    assert.ok(answer.list.find((entry) => entry.src === own).served, `${own} is served`);
  }
  assert.equal(answer.icons, true);
  assert.deepEqual(await driver.execute('return Object.keys(window.TenoDorix);'), ['toast', 'leaveStagedWork']);
}));

test('start-up with no database: what shows, what is hidden, what can be pressed', page(async () => {
  const facts = await driver.execute(`
    const shown = (id) => { const e = document.getElementById(id); return !!e && !e.hidden && e.offsetParent !== null; };
    const tiles = [...document.querySelectorAll('.ribbon-tile')];
    return {
      title: document.title,
      caption: document.querySelector('.tsw-titlebar-title').textContent,
      tabs: [...document.querySelectorAll('.ribbon-tab')].map((t) => [t.dataset.tab, t.textContent.trim(), t.classList.contains('active')]),
      destination: document.querySelector('.ribbon-tab[data-destination]').dataset.tab,
      panels: [...document.querySelectorAll('.ribbon-panel.active')].map((p) => p.dataset.tab),
      enabledTiles: tiles.filter((t) => !t.disabled).map((t) => t.id),
      tileCount: tiles.length,
      hidden: ['update-bar', 'update-site', 'banner', 'db-head', 'grid-bar', 'filter-bar', 'console', 'pager', 'preview',
        'map-view', 'saved-queries', 'backstage', 'sb-sqlite', 'sb-gpkg', 'sb-rows', 'sb-srs', 'sb-size'].filter(shown),
      shown: ['objects', 'objects-handle', 'table', 'no-db', 'properties-handle', 'properties', 'prop-tabs', 'statusbar', 'sb-state'].filter((id) => !shown(id)),
      disabled: ['find-anything', 'cmd-refresh', 'cmd-filter-bar', 'cmd-sort-bar', 'cmd-add-row-bar', 'cmd-delete-row-bar', 'cmd-close',
        'cmd-save-sqlite'].filter((id) => !document.getElementById(id).disabled),
      enabled: ['no-db-open', 'no-db-new', 'cmd-open', 'cmd-new', 'banner-close'].filter((id) => document.getElementById(id).disabled),
      texts: ['no-db-title', 'no-db-note', 'no-db-open', 'no-db-new', 'sb-connected', 'sb-state', 'table-title'].map((id) => document.getElementById(id).textContent.trim()),
      docTabs: document.querySelectorAll('.doc-tab').length,
      objects: document.getElementById('object-list').childElementCount,
      prop: [document.getElementById('prop-facts').childElementCount, document.getElementById('prop-body').childElementCount,
        document.getElementById('prop-title').textContent],
      pressed: ['view-navigator', 'view-properties', 'view-sql', 'view-theme'].map((id) => document.getElementById(id).getAttribute('aria-pressed')),
    };`);
  assert.equal(facts.title, 'Dorix');
  assert.equal(facts.caption, 'Dorix');
  assert.deepEqual(facts.tabs, [['file', 'File', false], ['home', 'Home', true], ['data', 'Data', false], ['query', 'Query', false],
    ['structure', 'Structure', false], ['map', 'Map', false], ['io', 'Import/Export', false], ['view', 'View', false]]);
  assert.equal(facts.destination, 'file');
  assert.deepEqual(facts.panels, ['home']);
  assert.deepEqual(facts.enabledTiles, ['view-navigator', 'view-properties', 'view-sql', 'view-theme']);
  assert.equal(facts.tileCount, 62);
  assert.deepEqual(facts.hidden, [], 'hidden at start');
  assert.deepEqual(facts.shown, [], 'shown at start');
  assert.deepEqual(facts.disabled, [], 'disabled at start');
  assert.deepEqual(facts.enabled, [], 'enabled at start');
  assert.deepEqual(facts.texts, ['No database open', 'Open a SQLite or GeoPackage file, or start a new project.', 'Open a database',
    'New project', 'No database open', 'Ready', 'Open a database to begin']);
  assert.equal(facts.docTabs, 0);
  assert.equal(facts.objects, 0);
  assert.deepEqual(facts.prop, [0, 0, 'Table Properties']);
  assert.deepEqual(facts.pressed, ['true', 'true', 'false', 'false']);
}));

test('a list\'s text is the size of its label\'s', page(async () => {
  const sizes = await driver.execute(`const size = (e) => getComputedStyle(e).fontSize;
    return [['basemap-pick', document.querySelector('.basemap-row label')],
      ['map-style-labels', document.querySelector('label[for="map-style-labels"]')],
      ['map-style-classes', document.querySelector('label[for="map-style-classes"]')],
      ['filter-column', document.getElementById('filter-column').closest('label')]]
      .map(([id, label]) => [id, size(document.getElementById(id)) === size(label)]);`);
  assert.deepEqual(sizes.filter(([, same]) => !same), []);
}));

test('every tile shows its icon and its label, and its words as its tooltip', page(async () => {
  const tiles = await driver.execute(`
    return [...document.querySelectorAll('.ribbon-tile, .bs-btn[data-icon], .search-icon')].map((t) => {
      const svg = t.querySelector(':scope > svg');
      const box = svg && svg.getBoundingClientRect();
      return { id: t.id || t.className, svg: !!svg && svg.getAttribute('viewBox') === '0 0 24 24' && svg.getAttribute('stroke') === 'currentColor',
        drawn: !!svg && svg.childElementCount > 0, size: box ? [box.width, box.height] : null, title: t.getAttribute('title'),
        words: t.textContent.trim() };
    });`);
  for (const tile of tiles) {
    assert.ok(tile.svg && tile.drawn, `${tile.id} has a drawn 24-unit icon in the current colour`);
  }
  const byId = Object.fromEntries(tiles.map((tile) => [tile.id, tile]));
  assert.deepEqual(byId['cmd-run'].size, [20, 20]);
  assert.equal(byId['cmd-run'].title, 'Execute SQL', 'a line break in a label reads as a space');
  assert.equal(byId['cmd-import-2'].title, "Add a CSV's rows to the open table", 'a given tooltip is kept');
  assert.equal(byId['map-zoom-layer'].title, 'Zoom to Layer');
  assert.equal(byId['cmd-open'].words, 'Open Database');
}));

test('switching ribbon tabs shows one panel at a time and keeps the ribbon height', page(async () => {
  const heights = [];
  for (const tab of ['data', 'query', 'structure', 'map', 'io', 'view', 'home']) {
    await click(driver, `.ribbon-tab[data-tab="${tab}"]`);
    const seen = await driver.execute(`return {
      height: document.querySelector('.ribbon').getBoundingClientRect().height,
      tabs: [...document.querySelectorAll('.ribbon-tab.active')].map((t) => t.dataset.tab),
      panels: [...document.querySelectorAll('.ribbon-panel')].filter((p) => getComputedStyle(p).visibility === 'visible').map((p) => p.dataset.tab) };`);
    assert.deepEqual(seen.tabs, [tab]);
    assert.deepEqual(seen.panels, [tab]);
    heights.push(seen.height);
  }
  assert.equal(new Set(heights).size, 1, `one ribbon height: ${heights}`);
}));

test('twin controls press their primary and copy its disabled state', page(async () => {
  const twins = await driver.executeAsync(`
    const done = arguments[0];
    const run = document.getElementById('cmd-run');
    let pressed = 0;
    run.addEventListener('click', () => pressed++);
    run.disabled = false;
    setTimeout(() => {
      const enabled = ['cmd-run-2', 'cmd-run-bar'].map((id) => document.getElementById(id).disabled);
      document.getElementById('cmd-run-bar').click();
      document.getElementById('cmd-run-2').click();
      run.disabled = true;
      setTimeout(() => {
        const disabled = ['cmd-run-2', 'cmd-run-bar'].map((id) => document.getElementById(id).disabled);
        document.getElementById('cmd-run-bar').click();
        done({ enabled, disabled, pressed });
      }, 0);
    }, 0);`);
  assert.deepEqual(twins, { enabled: [false, false], disabled: [true, true], pressed: 2 });
}));

test('the File page covers the window, and back or Escape returns to the tab before it', page(async () => {
  const seen = () => driver.execute(`return {
    open: !document.getElementById('backstage').classList.contains('hidden'),
    covers: (() => {
      // It starts below the caption row when the page draws the window's caption there.
      const root = document.documentElement;
      const caption = root.dataset.titlebar === 'integrated' && root.dataset.titlebarMount === 'host'
        ? parseFloat(getComputedStyle(root).getPropertyValue('--tsw-caption-height')) : 0;
      const r = document.getElementById('backstage').getBoundingClientRect();
      return r.width === innerWidth && r.top === caption && r.bottom === innerHeight;
    })(),
    tabs: [...document.querySelectorAll('.ribbon-tab.active')].map((t) => t.dataset.tab),
    page: [...document.querySelectorAll('.backstage-page.active')].map((p) => p.dataset.page),
    item: [...document.querySelectorAll('.backstage-item.active')].map((p) => p.dataset.page),
    recent: document.getElementById('recent-list').textContent };`);

  await click(driver, '.ribbon-tab[data-tab="data"]');
  await click(driver, '.ribbon-tab[data-tab="file"]');
  await waitFor(driver, 'return document.getElementById("recent-list").textContent !== "";', 'the Recent list');
  assert.deepEqual(await seen(), { open: true, covers: true, tabs: [], page: ['open'], item: ['open'], recent: 'Databases you open appear here.' });
  await screenshot(driver, 'file-page');
  await click(driver, '#backstage-back');
  assert.deepEqual((await seen()).open, false);
  assert.deepEqual((await seen()).tabs, ['data']);

  // File, File again, then Escape: the tab before the first press comes back.
  await click(driver, '.ribbon-tab[data-tab="query"]');
  await click(driver, '.ribbon-tab[data-tab="file"]');
  await driver.execute('document.querySelector(\'.ribbon-tab[data-tab="file"]\').click();');
  await keys(driver, KEY.Escape);
  const back = await seen();
  assert.equal(back.open, false);
  assert.deepEqual(back.tabs, ['query']);

  // A tab pressed while the page is open closes it and shows that tab.
  await click(driver, '.ribbon-tab[data-tab="file"]');
  await driver.execute('document.querySelector(\'.ribbon-tab[data-tab="view"]\').click();');
  assert.deepEqual(await driver.execute('return [!document.getElementById("backstage").classList.contains("hidden"), document.querySelector(".ribbon-tab.active").dataset.tab];'), [false, 'view']);
  await click(driver, '.ribbon-tab[data-tab="home"]');
}));

test('About shows the build facts and copies them', page(async () => {
  await click(driver, '.ribbon-tab[data-tab="file"]');
  await click(driver, '.backstage-item[data-page="about"]');
  await waitFor(driver, 'return !!document.querySelector("#about-body .about-copy");', 'the About facts');
  const about = await driver.execute(`return {
    app: document.querySelector('#about-body .about-app').textContent,
    terms: [...document.querySelectorAll('#about-body dt')].map((t) => t.textContent),
    active: [...document.querySelectorAll('.backstage-page.active')].map((p) => p.dataset.page) };`);
  assert.match(about.app, /^Dorix \d+\.\d+\.\d+/);
  for (const term of ['Suite', 'Release', 'Build', 'Platform', 'Webhost', 'Engine']) assert.ok(about.terms.includes(term), term);
  assert.deepEqual(about.active, ['about']);
  await click(driver, '#about-body .about-copy');
  const copied = await waitFor(driver, `const t = document.querySelector('#about-body .about-copy').textContent; return t !== 'Copy details' && t;`, 'the copy');
  assert.equal(copied, 'Copied');
  await screenshot(driver, 'about-page');
  await click(driver, '.backstage-item[data-page="open"]');
  await keys(driver, KEY.Escape);
}));

test('Ctrl+K focuses the search box only while it can be used', page(async () => {
  await driver.execute('document.body.focus();');
  await keys(driver, [KEY.Control, 'k']);
  assert.equal(await driver.execute('return document.activeElement.id;'), '');
  await driver.execute('const box = document.getElementById("find-anything"); box.disabled = false; box.value = "orders"; document.body.focus();');
  await keys(driver, [KEY.Control, 'k']);
  assert.deepEqual(await driver.execute('const e = document.activeElement; return [e.id, e.selectionStart, e.selectionEnd];'), ['find-anything', 0, 6]);
  await driver.execute('const box = document.getElementById("find-anything"); box.value = ""; box.disabled = true; document.body.focus();');
}));

test('notices: information fades, a problem stays, markup shows as text', page(async () => {
  const notice = await driver.executeAsync(`
    const done = arguments[0];
    window.TenoDorix.toast('<img src=x onerror="window.__pwned=1">', 'info', 60);
    const banner = document.getElementById('banner');
    const first = [banner.hidden, banner.classList.contains('problem'), document.getElementById('banner-text').textContent,
      document.querySelectorAll('#banner img').length];
    // The information fades by itself (or 15 s pass); then a problem comes, and stays: the timers
    // it sets are caught and run at once, as if their time had passed, and none hides it.
    const end = Date.now() + 15000;
    const fading = () => {
      if (!banner.hidden && Date.now() < end) return setTimeout(fading, 20);
      const faded = banner.hidden;
      const caught = [];
      const realSetTimeout = window.setTimeout;
      window.setTimeout = (run) => { caught.push(run); return 0; };
      try {
        window.TenoDorix.toast('disk I/O error', 'error');
      } finally {
        window.setTimeout = realSetTimeout;
      }
      caught.forEach((run) => run());
      done({ first, faded, problem: [banner.hidden, banner.classList.contains('problem'),
        getComputedStyle(banner).backgroundColor], pwned: window.__pwned === undefined });
    };
    setTimeout(fading, 20);`);
  assert.deepEqual(notice.first, [false, false, '<img src=x onerror="window.__pwned=1">', 0]);
  assert.equal(notice.faded, true);
  assert.deepEqual(notice.problem, [false, true, 'rgb(255, 233, 230)']);
  assert.equal(notice.pwned, true);
  await click(driver, '#banner-close');
  assert.equal(await driver.execute('return document.getElementById("banner").hidden;'), true);
}));

test('the empty window, and Dark flips every colour', page(async () => {
  await screenshot(driver, 'empty-window');
  const colours = () => driver.execute(`
    const css = getComputedStyle(document.documentElement);
    return { scheme: css.colorScheme, accent: css.getPropertyValue('--tsw-ui-accent').trim(),
      bg: getComputedStyle(document.body).backgroundColor, surface: getComputedStyle(document.getElementById('objects')).backgroundColor,
      text: getComputedStyle(document.body).color, pressed: document.getElementById('view-theme').getAttribute('aria-pressed') };`);
  const light = await colours();
  assert.deepEqual(light, { scheme: 'light', accent: '#7a35e8', bg: 'rgb(244, 246, 250)', surface: 'rgb(255, 255, 255)', text: 'rgb(22, 24, 29)', pressed: 'false' });
  await click(driver, '.ribbon-tab[data-tab="view"]');
  await click(driver, '#view-theme');
  const dark = await colours();
  assert.deepEqual(dark, { scheme: 'dark', accent: '#b18aff', bg: 'rgb(15, 12, 41)', surface: 'rgb(22, 33, 62)', text: 'rgb(255, 255, 255)', pressed: 'true' });
  await driver.execute(`window.TenoDorix.toast('A problem keeps its light colours in the dark.', 'error');`);
  assert.equal(await driver.execute('return getComputedStyle(document.getElementById("banner")).color;'), 'rgb(122, 29, 18)');
  await screenshot(driver, 'dark-window');
  await click(driver, '.ribbon-tab[data-tab="file"]');
  await screenshot(driver, 'dark-file-page');
  await keys(driver, KEY.Escape);
  await click(driver, '#banner-close');
  await click(driver, '#view-theme');
  assert.equal((await colours()).scheme, 'light');
  await click(driver, '.ribbon-tab[data-tab="home"]');
}));

test('a right click shows no menu of the engine, and the mouse works on after it', page(async () => {
  // Real X events: a right click through xdotool, as a mouse gives it.
  const windows = () => execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.*'], { encoding: 'utf8' }).trim().split('\n').length;
  const before = windows();
  await driver.execute('window.heardMenu = false; document.addEventListener("contextmenu", () => { window.heardMenu = true; }, { once: true });');
  const window = execFileSync('xdotool', ['search', '--name', '^Dorix$'], { encoding: 'utf8' }).trim().split('\n')[0];
  execFileSync('xdotool', ['mousemove', '--window', window, '700', '300', 'click', '3']);
  await waitFor(driver, 'return window.heardMenu;', 'the right click');
  // The engine's menu would be up before its next pointer event reaches the page (and would take
  // that event for itself): a move after the click that the page hears comes after it.
  await driver.execute('window.heardMove = false; document.addEventListener("mousemove", () => { window.heardMove = true; }, { once: true });');
  execFileSync('xdotool', ['mousemove', '--window', window, '720', '320']);
  await waitFor(driver, 'return window.heardMove;', 'a pointer move after the right click');
  assert.equal(windows(), before);
  await click(driver, '.ribbon-tab[data-tab="data"]');
  assert.equal(await driver.execute('return document.querySelector(".ribbon-tab.active").dataset.tab;'), 'data');
  await click(driver, '.ribbon-tab[data-tab="home"]');
}));

test('the View tiles hide and show the side panes with their handles', page(async () => {
  const panes = () => driver.execute(`return ['objects', 'objects-handle', 'properties', 'properties-handle']
    .map((id) => document.getElementById(id).hidden).concat(['view-navigator', 'view-properties'].map((id) => document.getElementById(id).getAttribute('aria-pressed')));`);
  await click(driver, '.ribbon-tab[data-tab="view"]');
  await click(driver, '#view-properties');
  assert.deepEqual(await panes(), [false, false, true, true, 'true', 'false']);
  await click(driver, '#view-navigator');
  assert.deepEqual(await panes(), [true, true, true, true, 'false', 'false']);
  await click(driver, '#view-navigator');
  await click(driver, '#view-properties');
  assert.deepEqual(await panes(), [false, false, false, false, 'true', 'true']);
  await click(driver, '.ribbon-tab[data-tab="home"]');
}));

test('pane handles resize by keys and mouse, and the widths outlive a restart', page(async () => {
  const widths = () => driver.execute(`return [document.getElementById('objects').getBoundingClientRect().width,
    document.getElementById('properties').getBoundingClientRect().width];`);
  // A window with room for both panes at the widths chosen here beside the view's 480 px.
  const widen = () => resizeWindow(driver, 1400);
  await widen();
  assert.deepEqual(await widths(), [268, 280]);
  await driver.execute('document.getElementById("objects-handle").focus();');
  await keys(driver, KEY.Right, [KEY.Shift, KEY.Right]);
  assert.deepEqual(await widths(), [268 + 16 + 48, 280]);
  await keys(driver, KEY.End);
  assert.deepEqual(await widths(), [560, 280]);

  // An "end" pane grows as the pointer moves left.
  const handle = await driver.execute(`const r = document.getElementById('properties-handle').getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  await driver.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
    { type: 'pointerMove', x: handle[0], y: handle[1], origin: 'viewport' }, { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', x: handle[0] - 40, y: handle[1], origin: 'viewport', duration: 100 }, { type: 'pointerUp', button: 0 }] }] });
  await driver.command('DELETE', '/actions');
  assert.deepEqual(await widths(), [560, 320]);
  assert.deepEqual(await driver.execute(`return [localStorage.getItem('tenosuite.pane.dorix.objects'), localStorage.getItem('tenosuite.pane.dorix.properties'),
    document.documentElement.classList.contains('pane-resizing')];`), ['560', '320', false]);

  await driver.stop();
  driver = await startProgram(home);
  await widen();
  assert.deepEqual(await widths(), [560, 320]);
  // A double click forgets the width and goes back to the first one.
  await driver.execute('document.getElementById("objects-handle").dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));');
  assert.deepEqual(await widths(), [268, 320]);
  assert.equal(await driver.execute('return localStorage.getItem("tenosuite.pane.dorix.objects");'), null);
}));
