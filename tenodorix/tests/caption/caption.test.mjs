// The page's own window caption and the ribbon fit, in the real program under Xvfb with openbox
// managing the window (so maximising and frames behave as on a desktop).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { checkedBy, click, makeHome, pressSpacer, removeHome, screenshot, startProgram, waitFor } from '../gui/program.mjs';

function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
}

function xprop(window, name) {
  return execFileSync('xprop', ['-id', window, name], { encoding: 'utf8' });
}

function programWindow() {
  const windows = xdotool('search', '--name', '^Dorix$').split('\n');
  assert.equal(windows.length, 1);
  return windows[0];
}

function windowGeometry(window) {
  const text = xdotool('getwindowgeometry', window);
  const [, x, y] = text.match(/Position: (-?\d+),(-?\d+)/);
  const [, width, height] = text.match(/Geometry: (\d+)x(\d+)/);
  return { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
}

// Starts the program for a desktop; answers the driver once the caption is installed.
async function startOn(home, desktop) {
  process.env.XDG_CURRENT_DESKTOP = desktop;
  const driver = await startProgram(home);
  await waitFor(driver, `return document.documentElement.dataset.titlebar === 'integrated'
    && document.querySelectorAll('.ribbon-tabs .tsw-caption-btn').length > 0;`, 'the integrated caption');
  return driver;
}

const captionFacts = `
  const row = document.querySelector('.ribbon-tabs');
  const groups = [...row.querySelectorAll(':scope > .tsw-caption-buttons')];
  return {
    mode: document.documentElement.dataset.titlebar,
    mount: document.documentElement.dataset.titlebarMount,
    platform: document.documentElement.dataset.captionPlatform,
    radius: document.documentElement.style.getPropertyValue('--tsw-window-radius'),
    ownBar: document.querySelectorAll('.tsw-titlebar').length,
    drags: row.querySelectorAll('.tsw-titlebar-drag').length,
    firstIsLeading: row.firstElementChild.classList.contains('tsw-caption-leading'),
    groups: groups.map((g) => ({
      leading: g.classList.contains('tsw-caption-leading'),
      buttons: [...g.children].map((b) => b.getAttribute('aria-label')),
    })),
    icons: [...row.querySelectorAll('.tsw-caption-btn')].map((b) => {
      const icon = b.querySelector('.tsw-caption-theme-icon');
      return icon ? icon.style.getPropertyValue('--caption-icon').slice(0, 27) : b.firstElementChild && b.firstElementChild.nodeName;
    }),
    edges: [...document.querySelectorAll('.tsw-resize-edge')].map((e) => e.className.replace('tsw-resize-edge ', '')),
  };`;

describe('on a GNOME desktop', () => {
  let driver;
  let home;
  let window;
  const page = checkedBy(() => driver);

  before(async () => {
    home = makeHome('tenodorix-caption-');
    driver = await startOn(home, 'ubuntu:GNOME');
    window = programWindow();
  });

  after(async () => {
    if (driver) await driver.stop();
    if (home) await removeHome(home);
  });

  async function maximised() {
    return driver.execute('return document.documentElement.dataset.windowMaximized;');
  }

  async function waitMaximised(state) {
    await waitFor(driver, `return document.documentElement.dataset.windowMaximized === '${state}';`, `maximised ${state}`);
    const wmState = xprop(window, '_NET_WM_STATE');
    assert.equal(/_NET_WM_STATE_MAXIMIZED_VERT/.test(wmState), state === 'true', wmState);
  }

  // Double-clicks at a point of the page, in CSS pixels from the window's top-left corner, and
  // resolves once the page has seen the double click and the program has handled what the page
  // asked on it (window operations are handled in the order they come).
  async function doubleClickAt(x, y) {
    await driver.execute(`window.__doubleClicks = 0;
      document.addEventListener('dblclick', () => { window.__doubleClicks++; }, { capture: true, once: true });`);
    const { x: left, y: top } = windowGeometry(window);
    xdotool('mousemove', left + Math.round(x), top + Math.round(y), 'click', '--repeat', 2, '--delay', 120, 1);
    await waitFor(driver, 'return window.__doubleClicks === 1;', 'the double click to reach the page');
    await driver.executeAsync('const done = arguments[0]; TenoBridge.window.current().isMaximized().then(done, done);');
  }

  test('the tab row is the caption: three buttons at its end, no frame from the window manager', page(async () => {
    const facts = await driver.execute(captionFacts);
    assert.equal(facts.mode, 'integrated');
    assert.equal(facts.mount, 'host');
    assert.equal(facts.platform, 'linux');
    assert.equal(facts.radius, '12px');
    assert.equal(facts.ownBar, 0);
    assert.equal(facts.drags, 1, 'the row keeps its own drag area and gets no second one');
    // GTK's layout here is "menu:minimize,maximize,close": everything on the right.
    assert.deepEqual(facts.groups, [{ leading: false, buttons: ['Minimise', 'Maximise', 'Close'] }]);
    assert.equal(facts.firstIsLeading, false);
    assert.deepEqual(facts.icons, Array(3).fill('url("data:image/png;base64,'));
    assert.deepEqual(facts.edges, ['tsw-resize-n', 'tsw-resize-nw', 'tsw-resize-ne', 'tsw-resize-s', 'tsw-resize-w',
      'tsw-resize-e', 'tsw-resize-sw', 'tsw-resize-se']);
    assert.match(xprop(window, '_MOTIF_WM_HINTS'), /= 0x2, 0x0, 0x0, 0x0, 0x0/);
    assert.match(xprop(window, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/);
    await screenshot(driver, 'caption-full-width');
  }));

  test('maximise toggles the window and the button between Maximise and Restore', page(async () => {
    const icons = await driver.executeAsync(`
      const done = arguments[0];
      window.TenoBridge.core.invoke('titlebar_appearance', {}).then((a) => done(a.icons));`);
    const face = () => driver.execute(`
      const b = document.querySelector('.tsw-caption-max');
      return [b.getAttribute('aria-label'), b.querySelector('.tsw-caption-theme-icon').style.getPropertyValue('--caption-icon')];`);
    assert.equal(await maximised(), 'false');
    assert.deepEqual(await face(), ['Maximise', `url("${icons.maximise}")`]);
    await click(driver, '.tsw-caption-max');
    await waitMaximised('true');
    assert.deepEqual(await face(), ['Restore', `url("${icons.restore}")`]);
    await click(driver, '.tsw-caption-max');
    await waitMaximised('false');
    assert.deepEqual(await face(), ['Maximise', `url("${icons.maximise}")`]);
  }));

  test('a double click on a tab does not maximise the window', page(async () => {
    const tab = await driver.execute(`
      const r = document.querySelector('.ribbon-tab[data-tab="data"]').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];`);
    await doubleClickAt(...tab);
    assert.equal(await maximised(), 'false');
    assert.equal(await driver.execute('return document.querySelector(".ribbon-tab.active").dataset.tab;'), 'data');
    await click(driver, '.ribbon-tab[data-tab="home"]');
  }));

  // The middle of the drag area, in screen pixels.
  async function dragAreaOnScreen() {
    const { x: left, y: top } = windowGeometry(window);
    const [x, y] = await driver.execute(`
      const r = document.querySelector('.ribbon-tabs .tsw-titlebar-drag').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];`);
    return [left + Math.round(x), top + Math.round(y)];
  }

  // Resolves once the page has seen `count` presses on the drag area and the program has handled
  // what the page asked on them (window operations are handled in the order they come).
  async function pressesHandled(count) {
    await waitFor(driver, 'return window.__dragPresses >= arguments[0];', 'the press to reach the page', [count]);
    await driver.executeAsync('const done = arguments[0]; TenoBridge.window.current().isMaximized().then(done, done);');
  }

  // Whether the window leaves `from` within `ms` milliseconds.
  async function movesWithin(from, ms) {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
      const now = windowGeometry(window);
      if (now.x !== from.x || now.y !== from.y) return true;
    }
    return false;
  }

  test('a click on the caption moves nothing; pressing and dragging moves the window', page(async () => {
    await driver.execute(`window.__dragPresses = 0;
      document.querySelector('.ribbon-tabs .tsw-titlebar-drag').addEventListener('mousedown', () => { window.__dragPresses++; });`);
    const start = windowGeometry(window);
    const [x, y] = await dragAreaOnScreen();
    // Press and release at once, as a quick click does: afterwards no move may follow the pointer.
    // A move the window manager had begun would hold the pointer, so the page would not hear it
    // move; once the page hears the pointer where it went, the window has stayed.
    const spaced = pressSpacer();
    await spaced([x, y], () => xdotool('mousemove', x, y, 'click', 1));
    await pressesHandled(1);
    const to = [x + 120 - start.x, y + 90 - start.y];
    await driver.execute(`window.__pointerAt = null;
      document.addEventListener('mousemove', (event) => { window.__pointerAt = [event.clientX, event.clientY]; }, { capture: true });`);
    xdotool('mousemove', x + 120, y + 90);
    const heard = await waitFor(driver, 'const at = window.__pointerAt; return !!at && at[0] === arguments[0] && at[1] === arguments[1];',
      'the page to hear the pointer move', to).catch(() => false);
    if (!heard) xdotool('click', 1); // ends a stray move for the tests after this one
    assert.equal(heard, true, 'the pointer moves over the page after a click, held by no move');
    assert.deepEqual(windowGeometry(window), start, 'the window follows no pointer after a click');

    // A real drag: the button held while the pointer moves. Its press is spaced from the click,
    // which it would otherwise make a double click of, and that maximises.
    await spaced([x, y], () => xdotool('mousemove', x, y, 'mousedown', 1));
    await pressesHandled(2);
    xdotool('mousemove', x + 80, y + 60);
    const dragged = await movesWithin(start, 3000);
    xdotool('mouseup', 1);
    assert.equal(dragged, true, 'a held drag moves the window');
    xdotool('windowmove', window, start.x, start.y);
  }));

  test('the window keeps a minimum size at which every tab and caption button is on screen and reachable', page(async () => {
    const { width, height } = windowGeometry(window);
    xdotool('windowsize', window, 400, 300);
    await waitFor(driver, 'return window.innerWidth < arguments[0];', 'the window to shrink', [width]);
    const smallest = await waitFor(driver, `return window.innerWidth <= 720 && document.readyState === 'complete'
      && [window.innerWidth, window.innerHeight];`, 'the smallest size');
    assert.deepEqual(smallest, [700, 420], 'the window stops at its minimum size');
    const unreachable = await driver.execute(`
      const parts = [...document.querySelectorAll('.ribbon-tabs .ribbon-tab, .ribbon-tabs .tsw-caption-btn, .ribbon-tabs .tsw-titlebar-drag')];
      return parts.filter((part) => {
        const r = part.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return r.right > window.innerWidth || r.width < 8 || !hit || !(hit === part || part.contains(hit));
      }).map((part) => part.getAttribute('aria-label') || part.textContent.trim() || part.className);`);
    assert.deepEqual(unreachable, []);
    await screenshot(driver, 'caption-minimum');
    xdotool('windowsize', window, width, height);
    await waitFor(driver, 'return window.innerWidth === arguments[0] && document.querySelectorAll(".more-shed > *").length === 0;',
      'the window and its ribbon to grow back', [width]);
  }));

  // Resolves once the page has drawn three more frames: the ribbon fits again in the frame after
  // the one that lays out a new size, so by then the fit for the window's present width is done.
  const fitted = () => driver.executeAsync(`const done = arguments[0];
    requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`);

  test('at 700 pixels ribbon tiles fold into their group\'s More in shedding order and come back', page(async () => {
    const snapshot = `
      return [...document.querySelectorAll('.ribbon-panel')].map((panel) => [...panel.querySelectorAll('.ribbon-group')].map((group) => ({
        inPlace: [...group.querySelectorAll('.ribbon-tile')].filter((t) => !t.closest('[data-more-menu]')).map((t) => t.id),
        shed: [...group.querySelectorAll('.more-shed > .ribbon-tile')].map((t) => Number(t.dataset.shed)),
        more: !group.querySelector('.group-more').hidden,
        collapsed: group.querySelector('.group-more').classList.contains('collapsed'),
      })));`;
    const wide = await driver.execute(snapshot);
    assert.ok(wide.flat().every((group) => group.shed.length === 0 && !group.more), 'nothing is shed at full width');
    const ids = await driver.execute('return [...document.querySelectorAll(".ribbon-tile")].map((t) => t.id);');

    const { height } = windowGeometry(window);
    xdotool('windowsize', window, 700, height);
    await waitFor(driver, 'return window.innerWidth === 700 && document.querySelectorAll(".more-shed > *").length > 0;', 'tiles to fold');
    await fitted();
    const narrow = await driver.execute(snapshot);
    const home = narrow[0];
    assert.ok(home.some((group) => group.shed.length > 0), 'the Home panel shed tiles');
    for (const group of narrow.flat()) {
      assert.deepEqual(group.shed, [...group.shed].sort((a, b) => a - b), 'tiles leave in data-shed order');
      assert.equal(group.more, group.shed.length > 0, 'a More shows exactly when it holds tiles');
    }
    assert.deepEqual(await driver.execute('return [...document.querySelectorAll(".ribbon-tile")].map((t) => t.id).sort();'),
      [...ids].sort(), 'every tile is still there exactly once');
    const fits = await driver.execute(`return [...document.querySelectorAll('.ribbon-panel')].map((p) =>
      p.classList.contains('ribbon-overflowing') || p.scrollWidth <= p.clientWidth);`);
    assert.ok(fits.every(Boolean), 'every panel fits or is marked overflowing');
    await screenshot(driver, 'caption-700');

    // A twin whose primary (or itself) was moved into a More still mirrors it and passes its click on.
    const twin = await driver.execute(`
      const pairs = [['cmd-console-2', 'cmd-console'], ['cmd-run-2', 'cmd-run'], ['cmd-save-query-2', 'cmd-save-query'],
        ['cmd-indexes-2', 'cmd-indexes'], ['cmd-new-table-2', 'cmd-new-table'], ['cmd-add-column-2', 'cmd-add-column'],
        ['cmd-vacuum-2', 'cmd-vacuum'], ['cmd-checks-2', 'cmd-checks'], ['cmd-layers-2', 'cmd-layers'],
        ['cmd-export-2', 'cmd-export'], ['cmd-filter-2', 'cmd-filter'], ['cmd-sort-2', 'cmd-sort']];
      const shed = (id) => !!document.getElementById(id).closest('.more-shed');
      const found = pairs.find(([twin, primary]) => shed(twin) || shed(primary));
      if (!found) return null;
      const [twinId, primaryId] = found;
      const primary = document.getElementById(primaryId);
      window.__primaryClicks = 0;
      primary.addEventListener('click', (event) => { window.__primaryClicks += 1; event.stopImmediatePropagation(); }, { capture: true });
      primary.disabled = false;
      return { twinId, twinShed: shed(twinId), panel: document.getElementById(twinId).closest('.ribbon-panel').dataset.tab };`);
    assert.ok(twin, 'a twin or its primary was shed at 700 pixels');
    await click(driver, `.ribbon-tab[data-tab="${twin.panel}"]`);
    await waitFor(driver, 'return !document.getElementById(arguments[0]).disabled;', 'the twin to follow its primary', [twin.twinId]);
    if (twin.twinShed) await driver.execute('document.getElementById(arguments[0]).closest("details").open = true;', [twin.twinId]);
    await click(driver, `#${twin.twinId}`);
    assert.equal(await driver.execute('return window.__primaryClicks;'), 1);
    if (twin.twinShed) await driver.execute('document.getElementById(arguments[0]).closest("details").open = false;', [twin.twinId]);
    await click(driver, '.ribbon-tab[data-tab="home"]');

    xdotool('windowsize', window, 1360, height);
    await waitFor(driver, 'return window.innerWidth === 1360 && document.querySelectorAll(".more-shed > *").length === 0;', 'tiles to return');
    await fitted();
    assert.deepEqual(await driver.execute(snapshot), wide, 'every tile is back in its place and order');
  }));

  test('ribbon fit sheds evenly, keeps floors, collapses, overflows and restores every tile in place', page(async () => {
    // A fixture panel of fixed width beside the page's own: three groups of five 40-pixel tiles;
    // the second sheds right to left, the third has a tile the application hid.
    const run = (width) => driver.execute(`
      const width = arguments[0];
      let panel = document.getElementById('fit-fixture');
      if (!panel) {
        panel = document.createElement('div');
        panel.id = 'fit-fixture';
        panel.className = 'ribbon-panel active';
        panel.style.cssText = 'position:fixed;left:0;top:320px;z-index:90;background:#fff;visibility:visible';
        [['One', [1, 2, 3, 4, 5]], ['Two', [5, 4, 3, 2, 1]], ['Three', [1, 2, 3, 4, 5]]].forEach(([label, orders], g) => {
          const group = document.createElement('div');
          group.className = 'ribbon-group';
          group.dataset.floor = '1';
          const row = document.createElement('div');
          row.className = 'ribbon-tiles';
          orders.forEach((order, i) => {
            const tile = document.createElement('button');
            tile.type = 'button';
            tile.id = 'fit-' + g + '-' + i;
            tile.dataset.shed = String(order);
            tile.style.cssText = 'width:40px;height:40px;flex:none' + (g === 2 && order === 1 ? ';display:none' : '');
            tile.textContent = String(order);
            row.appendChild(tile);
          });
          const more = document.createElement('details');
          more.className = 'group-more';
          more.hidden = true;
          const summary = document.createElement('summary');
          summary.title = 'More';
          const menu = document.createElement('div');
          menu.className = 'group-more-menu';
          menu.setAttribute('data-more-menu', '');
          more.append(summary, menu);
          row.appendChild(more);
          const caption = document.createElement('div');
          caption.className = 'ribbon-group-label';
          caption.textContent = label;
          group.append(row, caption);
          panel.appendChild(group);
        });
        document.body.appendChild(panel);
      }
      if (width === 0) {
        panel.style.width = 'max-content';
        RibbonFit.layout();
        return panel.getBoundingClientRect().width;
      }
      panel.style.width = width + 'px';
      RibbonFit.layout();
      return {
        groups: [...panel.querySelectorAll('.ribbon-group')].map((group) => ({
          inPlace: [...group.querySelectorAll('.ribbon-tiles > button')].map((t) => t.id),
          shed: [...group.querySelectorAll('.more-shed > button')].map((t) => Number(t.dataset.shed)),
          more: !group.querySelector('.group-more').hidden,
          name: (group.querySelector('.more-name') || {}).textContent || null,
          labelHidden: group.querySelector('.ribbon-group-label').hidden,
        })),
        overflowing: panel.classList.contains('ribbon-overflowing'),
      };`, [width]);
    const natural = Math.ceil(await run(0));
    const whole = await run(natural + 40);
    assert.ok(whole.groups.every((group) => group.shed.length === 0 && !group.more && !group.name));

    // One tile is enough: only the first group gives one up, its lowest number.
    const one = await run(natural - 4);
    assert.deepEqual(one.groups.map((group) => group.shed), [[1], [], []]);
    assert.deepEqual(one.groups.map((group) => group.more), [true, false, false]);

    // Down to the floors and past them: a group that gave up everything is one button with its name.
    const tight = await run(Math.round(natural * 0.35));
    const [first, second, third] = tight.groups;
    assert.deepEqual(first.shed, [1, 2, 3, 4, 5]);
    assert.equal(first.name, 'One');
    assert.equal(first.labelHidden, true);
    assert.deepEqual(second.shed.slice(0, 2), [1, 2], 'the second group sheds from its right end');
    assert.ok(!third.shed.includes(1) && third.inPlace.includes('fit-2-0'), 'the hidden tile never moves');
    assert.equal(tight.overflowing, false);

    // An open More stays open across a pass, its menu kept 8 pixels inside the window.
    const menu = await driver.execute(`
      const more = document.querySelector('#fit-fixture .group-more');
      more.open = true;
      RibbonFit.layout();
      return { open: more.open, left: more.querySelector('[data-more-menu]').getBoundingClientRect().left };`);
    assert.equal(menu.open, true);
    assert.ok(menu.left >= 7.5, `menu starts at ${menu.left}`);

    const hopeless = await run(40);
    assert.equal(hopeless.overflowing, true);

    // Wide again: every tile back in its place and order, no names left.
    assert.deepEqual(await run(natural + 40), whole);
    await driver.execute('document.getElementById("fit-fixture").remove();');
  }));
});

describe('on KDE with its own button order', () => {
  let driver;
  let home;
  const page = checkedBy(() => driver);

  before(async () => {
    home = makeHome('tenodorix-caption-kde-');
    mkdirSync(join(home, 'config'), { recursive: true });
    // Close on the left, minimise on the right, no maximise.
    writeFileSync(join(home, 'config', 'kwinrc'), '[org.kde.kdecoration2]\nButtonsOnLeft=MX\nButtonsOnRight=SI\n');
    driver = await startOn(home, 'KDE');
  });

  after(async () => {
    if (driver) await driver.stop();
    if (home) await removeHome(home);
  });

  test('the buttons sit where KWin puts them and the corners are rounder on GNOME only', page(async () => {
    const facts = await driver.execute(captionFacts);
    assert.deepEqual(facts.groups, [
      { leading: true, buttons: ['Close'] },
      { leading: false, buttons: ['Minimise'] },
    ]);
    assert.equal(facts.firstIsLeading, true, 'the leading group starts the tab row');
    assert.equal(facts.radius, '8px');
    assert.equal(await driver.execute('return document.documentElement.dataset.captionStyle;'), 'breeze');
  }));
});
