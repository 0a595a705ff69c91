// The window caption drawn by the page: minimise, maximise/restore and close buttons, a drag
// surface that moves the window, and thin strips along the edges that start a resize.
//
// At start-up the piece settles on one of two modes: "system" (the window manager draws the
// caption; the piece adds nothing) or "integrated" (the piece's own controls). A stored choice
// wins, then the program's default, then "system". In integrated mode it asks the program how the
// desktop's captions look (button order, theme icons, corner radius), builds the buttons into the
// page's caption row (any element marked data-tsw-caption-host) or into a bar of its own, wires
// them to the framework's window, and asks the program to take the window manager's frame off
// (titlebar_install). If that fails it goes back to the system caption.
//
// Publishes one global, TenoTitlebar. Text reaches the DOM only through textContent and
// attributes; a theme icon is used only when it is a PNG data URL.
(function () {
  'use strict';

  var MODES = ['system', 'integrated'];
  var ICON_URL = /^data:image\/png;base64,[A-Za-z0-9+/=]+$/;
  var SVG_NS = 'http://www.w3.org/2000/svg';
  var root = document.documentElement;

  var state = {
    mode: 'system',
    started: false,
    suppressed: false,
    // Until the program answers: the caption of another platform, drawn without theme icons.
    appearance: { platform: 'windows', style: 'system', layout: ':minimize,maximize,close', icons: {} },
    bar: null,
    win: null,
    hoverTimer: null
  };

  // Calling the program --------------------------------------------------------------------------

  function invoke(command, args) {
    var bridge = window.TenoBridge;
    if (!bridge || !bridge.core || typeof bridge.core.invoke !== 'function') {
      return Promise.reject(new Error('the desktop application is not available'));
    }
    return bridge.core.invoke(command, args || {});
  }

  function bestEffort(command, args, fallback) {
    return invoke(command, args).catch(function (error) {
      console.warn('[titlebar] ' + command + ' failed:', error);
      return fallback;
    });
  }

  function currentWindow() {
    var bridge = window.TenoBridge;
    if (!bridge || !bridge.window || typeof bridge.window.current !== 'function') return null;
    return bridge.window.current() || null;
  }

  // A window operation whose failure changes nothing on the page.
  function quietly(promise) {
    if (promise && typeof promise.catch === 'function') promise.catch(function () {});
  }

  function isLinux() {
    return state.appearance.platform === 'linux';
  }

  function isWindows() {
    return state.appearance.platform === 'windows';
  }

  // Button faces ---------------------------------------------------------------------------------

  var LABELS = { minimise: 'Minimise', maximise: 'Maximise', restore: 'Restore', close: 'Close' };
  var BREEZE_PATHS = {
    minimise: 'M2 4l6 6 6-6',
    maximise: 'M2 10l6-6 6 6',
    restore: 'M2 8l6-6 6 6-6 6Z',
    close: 'M3 3l10 10M13 3L3 13'
  };
  var FONT_GLYPHS = { minimise: '\uE921', maximise: '\uE922', restore: '\uE923', close: '\uE8BB' };
  var PLAIN_SHAPES = {
    minimise: [['path', { d: 'M0 5.5h10' }]],
    maximise: [['rect', { x: '0.5', y: '0.5', width: '9', height: '9' }]],
    restore: [['rect', { x: '0.5', y: '2.5', width: '7', height: '7' }], ['path', { d: 'M2.5 2.5V0.5h7v7h-2' }]],
    close: [['path', { d: 'M0 0l10 10M10 0L0 10' }]]
  };

  function svg(size, shapes, width) {
    var element = document.createElementNS(SVG_NS, 'svg');
    element.setAttribute('viewBox', '0 0 ' + size + ' ' + size);
    element.setAttribute('width', String(size));
    element.setAttribute('height', String(size));
    element.setAttribute('fill', 'none');
    element.setAttribute('stroke', 'currentColor');
    element.setAttribute('stroke-width', String(width));
    element.setAttribute('aria-hidden', 'true');
    shapes.forEach(function (shape) {
      var part = document.createElementNS(SVG_NS, shape[0]);
      Object.keys(shape[1]).forEach(function (name) { part.setAttribute(name, shape[1][name]); });
      element.appendChild(part);
    });
    return element;
  }

  function hasIconFont() {
    if (!document.fonts || typeof document.fonts.check !== 'function') return false;
    try {
      return document.fonts.check('10px "Segoe Fluent Icons"') || document.fonts.check('10px "Segoe MDL2 Assets"');
    } catch (error) {
      return false;
    }
  }

  function paint(button, face) {
    button.textContent = '';
    button.dataset.face = face;
    var icons = state.appearance.icons || {};
    var url = icons[face];
    if (typeof url === 'string' && ICON_URL.test(url)) {
      var icon = document.createElement('span');
      icon.className = 'tsw-caption-theme-icon';
      icon.setAttribute('aria-hidden', 'true');
      icon.style.setProperty('--caption-icon', 'url("' + url + '")');
      button.appendChild(icon);
    } else if (state.appearance.style === 'breeze') {
      button.appendChild(svg(16, [['path', { d: BREEZE_PATHS[face] }]], 1.5));
    } else if (isWindows() && hasIconFont()) {
      button.textContent = FONT_GLYPHS[face];
    } else {
      button.appendChild(svg(10, PLAIN_SHAPES[face], 1));
    }
  }

  // Building the bar -----------------------------------------------------------------------------

  function makeButton(kind, face) {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = 'tsw-caption-btn tsw-caption-' + kind;
    button.tabIndex = isLinux() ? 0 : -1;
    button.setAttribute('aria-label', LABELS[face]);
    button.title = LABELS[face];
    paint(button, face);
    return button;
  }

  function buttonGroup(extraClass) {
    var group = document.createElement('div');
    group.className = 'tsw-caption-buttons' + (extraClass ? ' ' + extraClass : '');
    return group;
  }

  // Places the buttons where the desktop puts them: the layout's left side in a leading group at
  // the start of the bar, its right side in the main group; a button named on neither side goes.
  function orderButtons(bar, group) {
    var layout = typeof state.appearance.layout === 'string' ? state.appearance.layout : '';
    var colon = layout.indexOf(':');
    var left = colon < 0 ? layout : layout.slice(0, colon);
    var right = colon < 0 ? '' : layout.slice(colon + 1);
    var buttons = {
      minimize: group.querySelector('.tsw-caption-min'),
      maximize: group.querySelector('.tsw-caption-max'),
      close: group.querySelector('.tsw-caption-close')
    };
    var placed = {};
    var leading = buttonGroup('tsw-caption-leading');
    [[left, leading], [right, group]].forEach(function (side) {
      side[0].split(',').forEach(function (raw) {
        var name = raw.trim();
        if (!Object.prototype.hasOwnProperty.call(buttons, name) || placed[name] || !buttons[name]) return;
        placed[name] = true;
        side[1].appendChild(buttons[name]);
      });
    });
    Object.keys(buttons).forEach(function (name) {
      if (!placed[name] && buttons[name]) buttons[name].remove();
    });
    if (leading.children.length) bar.insertBefore(leading, bar.firstChild);
  }

  function addEdgeStrips() {
    var edges = ['n', 'nw', 'ne'];
    if (isLinux()) edges = edges.concat(['s', 'w', 'e', 'sw', 'se']);
    edges.forEach(function (edge) {
      if (document.querySelector('.tsw-resize-' + edge)) return;
      var strip = document.createElement('div');
      strip.className = 'tsw-resize-edge tsw-resize-' + edge;
      strip.dataset.edge = edge;
      strip.setAttribute('aria-hidden', 'true');
      document.body.appendChild(strip);
    });
  }

  function buildBar() {
    var bar = document.querySelector('[data-tsw-caption-host]');
    var mount = 'host';
    if (!bar) {
      mount = 'standalone';
      bar = document.querySelector('.tsw-titlebar');
      if (!bar) {
        bar = document.createElement('div');
        bar.className = 'tsw-titlebar';
        var drag = document.createElement('div');
        drag.className = 'tsw-titlebar-drag';
        var title = document.createElement('span');
        title.className = 'tsw-titlebar-title';
        title.textContent = document.title || '';
        drag.appendChild(title);
        bar.appendChild(drag);
        document.body.insertBefore(bar, document.body.firstChild);
      }
      if (!bar.querySelector('.tsw-titlebar-drag')) {
        var region = document.createElement('div');
        region.className = 'tsw-titlebar-drag';
        bar.appendChild(region);
      }
    }
    root.setAttribute('data-titlebar-mount', mount);
    if (!bar.querySelector('.tsw-caption-buttons')) {
      var group = buttonGroup('');
      group.appendChild(makeButton('min', 'minimise'));
      group.appendChild(makeButton('max', 'maximise'));
      group.appendChild(makeButton('close', 'close'));
      bar.appendChild(group);
      if (isLinux()) orderButtons(bar, group);
    }
    addEdgeStrips();
    state.bar = bar;
    return bar;
  }

  // Wiring ---------------------------------------------------------------------------------------

  var CONTROLS = 'button, a[href], input, select, textarea, label, summary, details, [role="button"], '
    + '[role="textbox"], [role="tab"], [role="checkbox"], [role="menuitem"], '
    + '[contenteditable]:not([contenteditable="false"]), [data-tsw-no-drag], .tsw-caption-buttons';

  function insideControl(target) {
    var element = target instanceof Element ? target : target && target.parentElement;
    return Boolean(element && element.closest(CONTROLS));
  }

  function wireDragSurface(surface, win) {
    surface.addEventListener('mousedown', function (event) {
      if (event.button !== 0 || insideControl(event.target)) return;
      if (event.detail === 2) quietly(win.toggleMaximize());
      else quietly(win.startDragging());
    });
  }

  var DIRECTIONS = { n: 'North', nw: 'NorthWest', ne: 'NorthEast', s: 'South', w: 'West', e: 'East', sw: 'SouthWest', se: 'SouthEast' };

  function wireEdgeStrips(win) {
    document.querySelectorAll('.tsw-resize-edge').forEach(function (strip) {
      strip.addEventListener('mousedown', function (event) {
        if (event.button !== 0) return;
        event.preventDefault();
        event.stopPropagation();
        var selection = window.getSelection && window.getSelection();
        if (selection) selection.removeAllRanges();
        // On Linux the program's own edge handling takes the press before the page sees it.
        if (!isLinux()) quietly(win.startResizeDragging(DIRECTIONS[strip.dataset.edge]));
      });
    });
  }

  function publishCaptionHeight() {
    if (!state.bar) return;
    var height = state.bar.getBoundingClientRect().height;
    if (height > 0) root.style.setProperty('--tsw-caption-height', height + 'px');
    if (isWindows()) reportMaxButton();
  }

  // Windows only: where the maximise button is, so the system can offer its snap layouts there.
  function reportMaxButton() {
    var rect = { x: 0, y: 0, width: 0, height: 0 };
    var button = state.bar && state.bar.querySelector('.tsw-caption-max');
    if (button && !state.suppressed && state.mode === 'integrated') {
      var box = button.getBoundingClientRect();
      rect = { x: box.left, y: box.top, width: box.width, height: box.height };
    }
    bestEffort('titlebar_set_max_button', rect, null);
  }

  function refreshMaximised(win) {
    return Promise.resolve(win.isMaximized()).catch(function () { return false; }).then(function (maximised) {
      maximised = maximised === true;
      var button = state.bar && state.bar.querySelector('.tsw-caption-max');
      if (button) {
        paint(button, maximised ? 'restore' : 'maximise');
        button.setAttribute('aria-label', maximised ? LABELS.restore : LABELS.maximise);
        button.title = maximised ? LABELS.restore : LABELS.maximise;
      }
      root.setAttribute('data-window-maximized', maximised ? 'true' : 'false');
      var inset = 0;
      if (isWindows() && maximised) {
        var ratio = window.devicePixelRatio || 1;
        inset = Math.round(8 * ratio) / ratio;
      }
      root.style.setProperty('--tsw-caption-inset', inset + 'px');
    });
  }

  function stopHoverPolling() {
    if (state.hoverTimer !== null) clearInterval(state.hoverTimer);
    state.hoverTimer = null;
    var button = state.bar && state.bar.querySelector('.tsw-caption-max');
    if (button) button.classList.remove('is-hovered');
  }

  function wireHoverPolling(bar) {
    bar.addEventListener('mouseenter', function () {
      if (state.hoverTimer !== null) return;
      state.hoverTimer = setInterval(function () {
        bestEffort('titlebar_max_hovered', {}, false).then(function (hovered) {
          var button = bar.querySelector('.tsw-caption-max');
          if (button && state.hoverTimer !== null) button.classList.toggle('is-hovered', hovered === true);
        });
      }, 32);
    });
    bar.addEventListener('mouseleave', stopHoverPolling);
  }

  function wire(bar) {
    var win = currentWindow();
    if (!win) return;
    state.win = win;
    wireDragSurface(bar, win);
    document.querySelectorAll('[data-tsw-caption-drag]').forEach(function (surface) {
      if (surface !== bar) wireDragSurface(surface, win);
    });
    wireEdgeStrips(win);
    bar.querySelectorAll('.tsw-caption-btn').forEach(function (button) {
      button.addEventListener('click', function () {
        if (button.classList.contains('tsw-caption-min')) quietly(win.minimize());
        else if (button.classList.contains('tsw-caption-max')) quietly(win.toggleMaximize());
        else if (button.classList.contains('tsw-caption-close')) quietly(win.close());
      });
    });
    refreshMaximised(win);
    quietly(win.onResized(function () {
      refreshMaximised(win);
      publishCaptionHeight();
    }));
    quietly(win.onFocusChanged(function (focused) {
      root.setAttribute('data-window-active', focused ? 'true' : 'false');
      if (!focused) stopHoverPolling();
    }));
    window.addEventListener('resize', publishCaptionHeight);
    publishCaptionHeight();
    if (isWindows()) wireHoverPolling(bar);
  }

  function fallBackToSystem(error) {
    state.mode = 'system';
    root.setAttribute('data-titlebar', 'system');
    if (state.bar) {
      state.bar.querySelectorAll('.tsw-caption-buttons').forEach(function (group) { group.remove(); });
    }
    console.warn('Could not install integrated window controls', error);
  }

  // Start-up -------------------------------------------------------------------------------------

  function available() {
    return bestEffort('titlebar_default', {}, false).then(function (answer) { return answer === true; });
  }

  function adoptModeControl() {
    var control = document.getElementById('titlebar-mode');
    if (!control) return Promise.resolve();
    return available().then(function (can) {
      if (!can) {
        control.hidden = true;
        return;
      }
      control.hidden = false;
      control.value = state.mode;
      control.addEventListener('change', function () {
        setMode(control.value);
        if (typeof window.showToast === 'function') {
          window.showToast('The title bar changes when ' + (document.title || 'the application') + ' next starts.');
        }
      });
    });
  }

  function applyAppearance(answer) {
    if (answer && typeof answer === 'object' && !Array.isArray(answer)) state.appearance = answer;
    if (!state.appearance.icons || typeof state.appearance.icons !== 'object') state.appearance.icons = {};
    root.setAttribute('data-caption-platform', String(state.appearance.platform));
    root.setAttribute('data-caption-style', String(state.appearance.style));
    if (isLinux()) {
      var radius = state.appearance.cornerRadius;
      radius = typeof radius === 'number' && isFinite(radius)
        ? Math.min(16, Math.max(0, radius))
        : (state.appearance.style === 'adwaita' ? 12 : 8);
      root.style.setProperty('--tsw-window-radius', radius + 'px');
    }
  }

  async function start() {
    if (state.started) return;
    state.started = true;
    var stored = await bestEffort('get_setting', { key: 'titlebar' }, null);
    var mode = MODES.indexOf(stored) >= 0 ? stored : ((await available()) ? 'integrated' : 'system');
    state.mode = mode;
    root.setAttribute('data-titlebar', mode);
    await adoptModeControl();
    if (mode === 'system') return;

    applyAppearance(await bestEffort('titlebar_appearance', {}, state.appearance));
    var bar = buildBar();
    try {
      wire(bar);
      await invoke('titlebar_install', {});
    } catch (error) {
      fallBackToSystem(error);
      return;
    }
    window.addEventListener('tsw-titlebar-layout', function () {
      window.dispatchEvent(new Event('resize'));
    });
  }

  // The global -----------------------------------------------------------------------------------

  function setTitle(text) {
    var title = document.querySelector('.tsw-titlebar-title');
    if (title) title.textContent = text ? String(text) : '';
  }

  function suppress(hide) {
    state.suppressed = Boolean(hide);
    root.setAttribute('data-caption-suppressed', state.suppressed ? 'true' : 'false');
    window.dispatchEvent(new Event('tsw-titlebar-layout'));
  }

  // Stores the choice for the next start; the window keeps its caption until then.
  function setMode(next) {
    if (MODES.indexOf(next) < 0) return;
    state.mode = next;
    bestEffort('set_setting', { key: 'titlebar', value: next }, null);
  }

  window.TenoTitlebar = Object.freeze({
    mode: function () { return state.mode; },
    setTitle: setTitle,
    suppress: suppress,
    setMode: setMode,
    available: available
  });

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
})();
