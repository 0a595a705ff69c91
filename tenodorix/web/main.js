// The page's controller: one state object, command calls, notices, the ribbon, the File page, the
// panels and the keyboard. It publishes only TenoDorix.toast; every shared piece it uses is optional.
(function () {
  'use strict';

  var V = window.DorixValues;
  var NO_BRIDGE = 'this page is not running inside TenoDorix';

  var state = {
    id: null,
    name: null,
    db: null,
    facts: null,
    findings: [],
    object: null,
    picked: null,
    offset: 0,
    total: null,
    shown: 0,
    pageSize: 100,
    columns: [],
    key: null,
    keys: {},
    order: null,
    filter: null,
    editing: false,
    staged: 0,
    stagedPreview: [],
    stagedSql: [],
    pendingImport: false,
    console: false,
    history: [],
    docTab: 'table',
    open: [],
    kept: {},
    folded: { indexes: true, triggers: true, format: true },
    prop: 'columns',
    panels: { navigator: true, properties: true, sql: false },
    rememberedTab: null
  };

  // ---------------------------------------------------------------------------------------------
  // Calls, notices and small helpers

  function bridge() {
    var b = window.TenoBridge;
    return b && b.core && typeof b.core.invoke === 'function' ? b : null;
  }

  function call(name, args) {
    var b = bridge();
    if (!b) return Promise.reject(NO_BRIDGE);
    return b.core.invoke(name, args || {}).catch(function (reason) {
      throw typeof reason === 'string' ? reason : String(reason && reason.message || reason);
    });
  }

  function button(id) { return document.getElementById(id); }

  var sayTimer = null;
  function say(message, problem, ms) {
    clearTimeout(sayTimer);
    sayTimer = null;
    var banner = button('banner');
    if (!message) {
      banner.hidden = true;
      banner.classList.remove('problem');
      button('banner-text').textContent = '';
      return;
    }
    button('banner-text').textContent = String(message);
    banner.classList.toggle('problem', !!problem);
    banner.hidden = false;
    if (!problem) sayTimer = setTimeout(function () { say(''); }, typeof ms === 'number' ? ms : 10000);
  }

  function toast(message, kind, ms) {
    if (kind === 'error') say(message, true);
    else say(message, false, ms);
  }

  function busy(text) { button('sb-state').textContent = text || 'Ready'; }

  function enable(id, on) {
    var element = button(id);
    if (element) element.disabled = !on;
  }

  function press(id, on) {
    var element = button(id);
    if (element) element.setAttribute('aria-pressed', on ? 'true' : 'false');
  }

  function on(id, type, handler) {
    var element = button(id);
    if (element) element.addEventListener(type, handler);
  }

  // The visible words of an element, a line break read as a space.
  function wordsOf(element) {
    var parts = [];
    (function walk(node) {
      node.childNodes.forEach(function (child) {
        if (child.nodeType === 3) parts.push(child.nodeValue);
        else if (child.nodeName === 'BR') parts.push(' ');
        else if (child.nodeName !== 'svg' && child.nodeName !== 'SVG') walk(child);
      });
    })(element);
    return parts.join('').replace(/\s+/g, ' ').trim();
  }

  // ---------------------------------------------------------------------------------------------
  // Icons and twins

  function applyIcons() {
    var set = window.ShellIcons || window.Icons;
    if (!set || !set.ICONS) return;
    document.querySelectorAll('[data-icon]').forEach(function (element) {
      var name = element.getAttribute('data-icon');
      if (!Object.prototype.hasOwnProperty.call(set.ICONS, name)) return;
      var words = wordsOf(element);
      if (words && !element.hasAttribute('title')) element.setAttribute('title', words);
      var template = document.createElement('template');
      template.innerHTML = set.ICONS[name];
      var icon = template.content.firstElementChild;
      if (element.nodeName === 'SPAN') {
        element.textContent = '';
        element.appendChild(icon);
        return;
      }
      var only = element.children.length === 1 && element.children[0].nodeName === 'SPAN'
        && element.textContent.trim() === element.children[0].textContent.trim() ? element.children[0] : null;
      var label = only;
      if (!label) {
        label = document.createElement('span');
        while (element.firstChild) label.appendChild(element.firstChild);
      }
      element.textContent = '';
      element.appendChild(icon);
      element.appendChild(label);
    });
  }

  var TWINS = {
    'cmd-console': ['cmd-console-2'],
    'cmd-run': ['cmd-run-2', 'cmd-run-bar'],
    'cmd-save-query': ['cmd-save-query-2'],
    'cmd-import': ['cmd-import-2', 'cmd-import-3'],
    'cmd-import-new': ['cmd-import-new-2'],
    'cmd-export': ['cmd-export-2', 'cmd-export-3'],
    'cmd-save-sqlite': ['cmd-save-sqlite-2'],
    'cmd-checks': ['cmd-checks-2'],
    'cmd-layers': ['cmd-layers-2'],
    'cmd-indexes': ['cmd-indexes-2'],
    'cmd-vacuum': ['cmd-vacuum-2'],
    'cmd-add-column': ['cmd-add-column-2'],
    'cmd-new-table': ['cmd-new-table-2'],
    'cmd-filter': ['cmd-filter-2', 'cmd-filter-bar'],
    'cmd-sort': ['cmd-sort-2', 'cmd-sort-bar'],
    'cmd-add-row': ['cmd-add-row-bar'],
    'cmd-delete-row': ['cmd-delete-row-bar'],
    'cmd-prev': ['cmd-prev-bar'],
    'cmd-next': ['cmd-next-bar'],
    'cmd-explain': ['cmd-explain-bar'],
    'cmd-format': ['cmd-format-bar'],
    'cmd-clear-sql': ['cmd-clear-bar']
  };

  function setUpTwins() {
    Object.keys(TWINS).forEach(function (primaryId) {
      var primary = button(primaryId);
      if (!primary) return;
      var twins = TWINS[primaryId].map(button).filter(Boolean);
      var copy = function () { twins.forEach(function (twin) { twin.disabled = primary.disabled; }); };
      twins.forEach(function (twin) {
        twin.addEventListener('click', function (event) {
          event.preventDefault();
          if (!primary.disabled) primary.click();
        });
      });
      copy();
      new MutationObserver(copy).observe(primary, { attributes: true, attributeFilter: ['disabled'] });
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Ribbon tabs and the File page

  function highlightTab(name) {
    document.querySelectorAll('.ribbon-tab').forEach(function (tab) {
      tab.classList.toggle('active', tab.getAttribute('data-tab') === name);
    });
    document.querySelectorAll('.ribbon-panel').forEach(function (panel) {
      panel.classList.toggle('active', panel.getAttribute('data-tab') === name);
    });
  }

  function backstageOpen() { return !button('backstage').classList.contains('hidden'); }

  function showBackstage(show) {
    var page = button('backstage');
    if (show) {
      var wasOpen = backstageOpen();
      page.classList.remove('hidden');
      drawRecent();
      if (!wasOpen) {
        var active = document.querySelector('.ribbon-tab.active');
        state.rememberedTab = active ? active.getAttribute('data-tab') : null;
        document.querySelectorAll('.ribbon-tab').forEach(function (tab) { tab.classList.remove('active'); });
      }
      return;
    }
    page.classList.add('hidden');
    if (state.rememberedTab) {
      highlightTab(state.rememberedTab);
      state.rememberedTab = null;
    }
  }

  function showBackstagePage(name) {
    document.querySelectorAll('.backstage-item, .backstage-page').forEach(function (element) {
      element.classList.toggle('active', element.getAttribute('data-page') === name);
    });
    if (name === 'about' && window.TenoAbout && typeof window.TenoAbout.fill === 'function') {
      window.TenoAbout.fill(button('about-body'));
    }
  }

  // Leaves the File page for the Home tab, as after opening a file.
  function homeAfterOpen() {
    state.rememberedTab = null;
    showBackstage(false);
    highlightTab('home');
  }

  var recentGeneration = 0;
  function drawRecent() {
    var generation = ++recentGeneration;
    var list = button('recent-list');
    var draw = function (entries) {
      if (generation !== recentGeneration) return;
      list.textContent = '';
      if (!Array.isArray(entries) || !entries.length) {
        var none = document.createElement('p');
        none.className = 'recent-none';
        none.textContent = 'Databases you open appear here.';
        list.appendChild(none);
        return;
      }
      entries.forEach(function (entry) {
        var item = document.createElement('button');
        item.type = 'button';
        item.className = 'recent-item';
        var line = document.createElement('span');
        line.className = 'recent-line';
        var name = document.createElement('span');
        name.className = 'recent-name';
        name.textContent = String(entry.name);
        line.appendChild(name);
        var time = document.createElement('span');
        time.className = 'recent-time';
        time.textContent = openedText(entry.opened);
        line.appendChild(time);
        item.appendChild(line);
        if (entry.place) {
          var place = document.createElement('span');
          place.className = 'recent-place';
          place.textContent = String(entry.place);
          item.appendChild(place);
        }
        item.setAttribute('title', entry.place ? String(entry.name) + ' in ' + String(entry.place) : String(entry.name));
        item.addEventListener('click', function () { openById(entry.id); });
        list.appendChild(item);
      });
    };
    call('recent_databases').then(draw, function () { draw([]); });
  }

  function openedText(opened) {
    if (!opened) return '';
    var date = new Date(opened);
    if (isNaN(date.getTime())) return '';
    return date.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  }

  function suggestedCopyName(name) {
    return String(name || 'database').replace(/\.tdrx$/i, '') + '.sqlite';
  }

  // ---------------------------------------------------------------------------------------------
  // Opening a file

  function openById(id) {
    return call('open_database', { id: id, editing: false }).then(function (opened) {
      homeAfterOpen();
      state.id = opened.id;
      state.name = opened.name;
      state.db = opened;
      drawStatusBar();
      return true;
    }, function (reason) {
      say(reason, true);
      return false;
    });
  }

  function pickDatabase() {
    call('pick_database').then(function (chosen) {
      if (chosen) openById(chosen.id);
    }, function (reason) { say(reason, true); });
  }

  function newProject() {
    call('new_project').then(function (chosen) {
      if (!chosen) return;
      return openById(chosen.id).then(function (opened) {
        if (!opened) return;
        homeAfterOpen();
        say('New project. It is an ordinary SQLite database, and every other tool can read it.');
      });
    }, function (reason) { say(reason, true); });
  }

  function saveAsSqlite() {
    if (!state.id) return;
    call('save_as_sqlite', { id: state.id, suggested: suggestedCopyName(state.name) }).then(function (path) {
      if (path) say('Written to ' + path + ': the data, without the Dorix marks or the saved queries.');
    }, function (reason) { say(reason, true); });
  }

  // ---------------------------------------------------------------------------------------------
  // Panels, theme, panes and the status bar

  function paneHandles() {
    button('objects-handle').hidden = button('objects').hidden;
    button('properties-handle').hidden = button('properties').hidden;
  }

  function panel(name, show) {
    state.panels[name] = !!show;
    if (name === 'navigator') {
      button('objects').hidden = !show;
      press('view-navigator', show);
    } else if (name === 'properties') {
      button('properties').hidden = !show;
      press('view-properties', show);
    } else if (name === 'sql') {
      state.console = !!show;
      button('console').hidden = !show;
      press('view-sql', show);
    }
    paneHandles();
  }

  function toggleTheme() {
    var root = document.documentElement;
    var dark = root.getAttribute('data-theme') !== 'dark';
    root.setAttribute('data-theme', dark ? 'dark' : 'light');
    press('view-theme', dark);
  }

  function setUpPanes() {
    if (!window.Panes || typeof window.Panes.resizable !== 'function') return;
    window.Panes.resizable({ handle: button('objects-handle'), variable: '--pane-objects', key: 'dorix.objects', min: 180, max: 560, initial: 268 });
    window.Panes.resizable({ handle: button('properties-handle'), variable: '--pane-properties', key: 'dorix.properties', min: 220, max: 600, initial: 280, edge: 'end' });
  }

  function fact(id, text) {
    var element = button(id);
    element.textContent = text || '';
    element.hidden = !text;
  }

  function drawStatusBar() {
    var dot = button('sb-dot');
    dot.classList.remove('on', 'read-only');
    if (!state.id) {
      button('sb-connected').textContent = 'No database open';
    } else {
      var readOnly = !!(state.db && state.db.read_only);
      dot.classList.add(readOnly ? 'read-only' : 'on');
      button('sb-connected').textContent = (readOnly ? 'Read-only: ' : 'Connected: ') + state.name;
    }
    var facts = state.id ? state.facts : null;
    fact('sb-sqlite', facts && facts.sqlite ? 'SQLite ' + facts.sqlite : '');
    fact('sb-gpkg', facts && facts.geopackage ? 'GeoPackage ' + facts.geopackage : '');
    fact('sb-size', facts ? V.fileSize(facts.bytes) : '');
    var counted = state.id && state.object && state.total !== null && state.total !== undefined;
    fact('sb-rows', counted ? V.thousands(state.total) + (Number(state.total) === 1 ? ' row' : ' rows') : '');
    fact('sb-srs', '');
  }

  function drawProperties() {
    button('prop-facts').textContent = '';
    button('prop-body').textContent = '';
  }

  // ---------------------------------------------------------------------------------------------
  // Keyboard

  function keyDown(event) {
    if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.key === 'k' || event.key === 'K')) {
      var search = button('find-anything');
      if (search && !search.disabled) {
        event.preventDefault();
        search.focus();
        search.select();
      }
      return;
    }
    if (event.key === 'Escape' && backstageOpen()) {
      event.preventDefault();
      showBackstage(false);
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Start-up

  function bind() {
    document.querySelectorAll('.ribbon-tab').forEach(function (tab) {
      tab.addEventListener('click', function () {
        var name = tab.getAttribute('data-tab');
        if (name === 'file') {
          showBackstage(true);
          return;
        }
        state.rememberedTab = null;
        if (backstageOpen()) showBackstage(false);
        highlightTab(name);
      });
    });
    document.querySelectorAll('.backstage-item').forEach(function (item) {
      item.addEventListener('click', function () { showBackstagePage(item.getAttribute('data-page')); });
    });
    on('backstage-back', 'click', function () { showBackstage(false); });
    on('banner-close', 'click', function () { say(''); });
    on('cmd-open', 'click', pickDatabase);
    on('no-db-open', 'click', pickDatabase);
    on('cmd-new', 'click', newProject);
    on('no-db-new', 'click', function () { button('cmd-new').click(); });
    on('cmd-save-sqlite', 'click', saveAsSqlite);
    on('view-navigator', 'click', function () { panel('navigator', !state.panels.navigator); });
    on('view-properties', 'click', function () { panel('properties', !state.panels.properties); });
    on('view-sql', 'click', function () { panel('sql', !state.console); });
    on('view-theme', 'click', toggleTheme);
    document.addEventListener('keydown', keyDown);
  }

  function start() {
    bind();
    setUpTwins();
    setUpPanes();
    applyIcons();
    panel('navigator', true);
    panel('properties', true);
    drawStatusBar();
    drawProperties();
  }

  window.TenoDorix = { toast: toast };
  start();
})();
