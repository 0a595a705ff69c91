// The page's controller: one state object, command calls, notices, opening and closing files, the
// navigator, view tabs and grid, the ribbon, the File page, the panels and the keyboard. It
// publishes only TenoDorix.toast; every shared piece it uses is optional (without the icon set the
// controls keep their words).
(function () {
  'use strict';

  var V = window.DorixValues;
  var element = window.DorixBrowse.element;
  var iconNode = window.ShellIcons ? window.ShellIcons.node : function () { return null; };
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
    gridLeft: false,
    // The shown table's rows could not be read.
    readFailed: false,
    // A filtered or followed view was cut at its first rows.
    cut: false,
    pageSize: 100,
    columns: [],
    key: null,
    keys: {},
    order: null,
    // The file, table, order and offset of the rows last drawn: where a sort that could not be
    // read goes back to.
    onScreen: null,
    filter: null,
    followed: false,
    editing: false,
    staged: 0,
    stagedPreview: [],
    stagedSql: [],
    stagedCautions: [],
    pendingImport: false,
    importSentence: '',
    pendingRows: [],
    pendingEdits: [],
    pendingDeletes: [],
    currentRow: null,
    draft: null,
    console: false,
    lastSql: null,
    history: [],
    docTab: 'table',
    open: [],
    kept: {},
    uncounted: {},
    folded: { indexes: true, triggers: true, format: true },
    prop: 'columns',
    panels: { navigator: true, properties: true, sql: false },
    rememberedTab: null
  };

  // Answers that arrive after the page moved on are dropped: one generation for the open file,
  // one for the shown view (which table, page, order or filter is on screen).
  var fileGeneration = 0;
  var viewGeneration = 0;
  // The reads made for the shown view carry its token, and each count one of its own; once the
  // page moves on, leave_view stops them in the program at once (it runs beside the queue), so
  // the next table's rows never wait behind what was left. Tokens are unique across reloads.
  var READS = 'r' + Date.now().toString(36) + Math.random().toString(36).slice(2, 8) + '-';
  var readSerial = 0;
  var viewToken = READS + readSerial;
  var viewTokenUsed = false;
  // Counts running: {id, object, view}.
  var counts = [];
  // Raised when the rows a count would tell may have changed (Refresh, a write applied here): a
  // count begun before is not shown.
  var rowsGeneration = 0;
  // A count that a write of its file stopped answers this (the program's own words); the table
  // is counted again.
  var COUNT_GAVE_WAY = 'this count was stopped by a change to the file: count again';
  // The grid row clicked last, keyed or not: Ctrl+C copies it.
  var clickedRow = null;

  // ---------------------------------------------------------------------------------------------
  // Calls, notices and small helpers

  function bridge() {
    var b = window.TenoBridge;
    return b && b.core && typeof b.core.invoke === 'function' ? b : null;
  }

  function call(name, args) {
    var b = bridge();
    if (!b) return Promise.reject(NO_BRIDGE);
    var entry = track(name);
    return b.core.invoke(name, args || {}).then(function (value) {
      untrack(entry);
      return value;
    }, function (reason) {
      untrack(entry);
      throw typeof reason === 'string' ? reason : String(reason && reason.message || reason);
    });
  }

  // A call still open after SLOW_MS shows in the status bar's activity item with the words its
  // command has here. Listed are the commands whose time grows with the file or the work asked;
  // the others are quick or wait on the user, and show nothing (export_csv and save_as_sqlite show
  // from the call on, their file chooser included). The program runs these one at a time in the
  // order sent, but for export_csv and save_as_sqlite, which run beside the rest, and the counts
  // (BESIDE), which hold nothing up: a later call "waits for" the oldest one open but a count.
  var SLOW_MS = 300;
  var WORK = {
    read_rows: 'Reading rows', count_rows: 'Counting rows', follow_key: 'Following the key',
    run_query: 'Running the query', export_csv: 'Exporting', save_as_sqlite: 'Saving a copy',
    apply_changes: 'Applying changes', apply_import: 'Importing', stage_change: 'Staging the change',
    open_database: 'Opening', enable_editing: 'Opening for editing', close_database: 'Closing',
    list_objects: 'Reading the tables', file_facts: 'Reading the file', read_layer: 'Reading the layer',
    read_layer_values: 'Reading the layer', foreign_keys: 'Reading the keys'
  };
  var BESIDE = { count_rows: true };
  var outstanding = [];
  var explicitBusy = '';

  function track(name) {
    if (!WORK[name]) return null;
    var entry = { label: WORK[name], since: Date.now(), beside: !!BESIDE[name] };
    outstanding.push(entry);
    setTimeout(showActivity, SLOW_MS + 10);
    return entry;
  }

  function untrack(entry) {
    var at = outstanding.indexOf(entry);
    if (at < 0) return;
    outstanding.splice(at, 1);
    showActivity();
  }

  function activity() {
    var now = Date.now();
    var slow = outstanding.filter(function (entry) { return now - entry.since >= SLOW_MS; });
    if (!slow.length) return '';
    var inTurn = outstanding.filter(function (entry) { return !entry.beside; });
    var slowInTurn = slow.filter(function (entry) { return !entry.beside; });
    if (!slowInTurn.length) return slow[0].label + '\u2026';
    var first = inTurn[0];
    var last = slowInTurn[slowInTurn.length - 1];
    if (last !== first && last.label !== first.label) return last.label + ': waiting for ' + first.label.toLowerCase() + ' to finish';
    return first.label + '\u2026';
  }

  // Called again after every slow-call check: the text is written only when it changes, since a
  // new text node lays out and repaints the status bar even when it reads the same.
  function showActivity() {
    var working = activity();
    var text = explicitBusy || working || 'Ready';
    var item = byId('sb-state');
    if (item.textContent !== text) item.textContent = text;
    document.body.classList.toggle('working', !!working);
  }

  // Calls a command for the open file; the answer is dropped (never settles) once another file opened.
  function fileCall(name, args) {
    var generation = fileGeneration;
    return guard(call(name, args), function () { return generation === fileGeneration; });
  }

  // Calls a command for the shown view; the answer is dropped once the view changed.
  function viewCall(name, args) {
    var generation = viewGeneration;
    var file = fileGeneration;
    return guard(call(name, args), function () { return generation === viewGeneration && file === fileGeneration; });
  }

  // viewCall for a read that stops when the view is left.
  function viewRead(name, args) {
    viewTokenUsed = true;
    return viewCall(name, Object.assign({ view: viewToken }, args));
  }

  function leaveReads(token) {
    call('leave_view', { view: token }).catch(function () { /* what it would stop ends at its budget */ });
  }

  // Stops the counts of every table but `keep` (none: all of them), running or still waiting.
  function leaveCounts(keep) {
    counts = counts.filter(function (count) {
      if (count.id === state.id && count.object === keep) return true;
      count.left = true;
      leaveReads(count.view);
      return false;
    });
  }

  function guard(promise, current) {
    return new Promise(function (resolve, reject) {
      promise.then(function (value) { if (current()) resolve(value); }, function (reason) { if (current()) reject(reason); });
    });
  }

  function newView() {
    viewGeneration++;
    if (viewTokenUsed) leaveReads(viewToken);
    viewToken = READS + (++readSerial);
    viewTokenUsed = false;
  }

  function byId(id) { return document.getElementById(id); }

  var sayTimer = null;
  function say(message, problem, ms) {
    clearTimeout(sayTimer);
    sayTimer = null;
    var banner = byId('banner');
    if (!message) {
      banner.hidden = true;
      banner.classList.remove('problem');
      byId('banner-text').textContent = '';
      return;
    }
    byId('banner-text').textContent = String(message);
    banner.classList.toggle('problem', !!problem);
    banner.hidden = false;
    placeBanner();
    if (!problem) sayTimer = setTimeout(function () { say(''); }, typeof ms === 'number' ? ms : 10000);
  }

  function problem(reason) { say(String(reason), true); }

  // The notice floats over the bottom of the window; where the pager or the list of waiting
  // changes lies under it, it rises above them, so that it never covers their controls. A pager
  // drawn high up, under a grid with no rows, leaves the notice down: rising above it would cover
  // the view tabs and the grid bar. The File page covers the table and its bars: there it stays down.
  function placeBanner() {
    var banner = byId('banner');
    if (!banner || banner.hidden) return;
    var bars = backstageOpen() ? [] : ['pager', 'preview'].map(byId).filter(function (bar) {
      return bar && !bar.hidden && bar.getClientRects().length > 0;
    }).map(function (bar) { return bar.getBoundingClientRect(); });
    var height = banner.getBoundingClientRect().height;
    var bottom = window.innerHeight - BANNER_GAP;
    for (var raised = true; raised;) {
      raised = false;
      for (var i = 0; i < bars.length; i++) {
        if (bars[i].top < bottom && bars[i].bottom > bottom - height) {
          bottom = Math.floor(bars[i].top) - 8;
          raised = true;
        }
      }
    }
    banner.style.bottom = bottom === window.innerHeight - BANNER_GAP ? '' : Math.ceil(window.innerHeight - bottom) + 'px';
  }

  var BANNER_GAP = 36;

  // Places the notice again as the bars come and go or the window changes size.
  function watchBanner() {
    if (typeof ResizeObserver !== 'function') return;
    var places = new ResizeObserver(atNextFrame(placeBanner));
    ['banner', 'rows', 'pager', 'preview', 'table'].map(byId).filter(Boolean).forEach(function (e) { places.observe(e); });
  }

  // `fn` as a size observer's callback: it runs once at the next animation frame, however often
  // sizes changed meanwhile. Reading or changing layout inside the observer's own callback can leave
  // a size change for a later frame, which the engine reports as a page error.
  function atNextFrame(fn) {
    var asked = false;
    return function () {
      if (asked) return;
      asked = true;
      requestAnimationFrame(function () {
        asked = false;
        fn();
      });
    };
  }

  function toast(message, kind, ms) {
    if (kind === 'error') say(message, true);
    else say(message, false, ms);
  }

  function busy(text) {
    explicitBusy = text || '';
    showActivity();
  }

  function enable(id, on) {
    var element = byId(id);
    if (element) element.disabled = !on;
  }

  // A tile that cannot work says why as its tooltip (its twins copy it); enabled, its tooltip is
  // its own words again.
  function enableOrSay(id, on, why) {
    var element = byId(id);
    if (!element) return;
    element.disabled = !on;
    var title = on || !why ? wordsOf(element) : why;
    if (title && element.getAttribute('title') !== title) element.setAttribute('title', title);
  }

  function press(id, on) {
    var element = byId(id);
    if (element) element.setAttribute('aria-pressed', on ? 'true' : 'false');
  }

  function on(id, type, handler) {
    var element = byId(id);
    if (element) element.addEventListener(type, handler);
  }

  // The visible words of an element, a line break read as a space.
  function wordsOf(node) {
    var parts = [];
    (function walk(parent) {
      parent.childNodes.forEach(function (child) {
        if (child.nodeType === 3) parts.push(child.nodeValue);
        else if (child.nodeName === 'BR') parts.push(' ');
        else if (child.nodeName.toLowerCase() !== 'svg') walk(child);
      });
    })(node);
    return parts.join('').replace(/\s+/g, ' ').trim();
  }

  function plural(count, one, many) {
    return V.thousands(count) + (Number(count) === 1 ? one : many);
  }

  // ---------------------------------------------------------------------------------------------
  // Icons and twins

  function applyIcons() {
    document.querySelectorAll('[data-icon]').forEach(function (target) {
      var icon = iconNode(target.getAttribute('data-icon'));
      if (!icon) return;
      var words = wordsOf(target);
      if (words && !target.hasAttribute('title')) target.setAttribute('title', words);
      if (target.nodeName === 'SPAN') {
        target.textContent = '';
        target.appendChild(icon);
        return;
      }
      var only = target.children.length === 1 && target.children[0].nodeName === 'SPAN'
        && target.textContent.trim() === target.children[0].textContent.trim() ? target.children[0] : null;
      var label = only;
      if (!label) {
        label = document.createElement('span');
        while (target.firstChild) label.appendChild(target.firstChild);
      }
      target.textContent = '';
      target.appendChild(icon);
      target.appendChild(label);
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

  // Primaries whose tooltip says why they are disabled.
  var REASONED = ['cmd-save-query', 'cmd-vacuum'];

  function setUpTwins() {
    Object.keys(TWINS).forEach(function (primaryId) {
      var primary = byId(primaryId);
      if (!primary) return;
      var twins = TWINS[primaryId].map(byId).filter(Boolean);
      var copy = function () {
        twins.forEach(function (twin) {
          twin.disabled = primary.disabled;
          if (REASONED.indexOf(primaryId) < 0) return;
          var title = primary.disabled ? primary.getAttribute('title') : wordsOf(twin);
          if (title) twin.setAttribute('title', title);
        });
      };
      twins.forEach(function (twin) {
        twin.addEventListener('click', function (event) {
          event.preventDefault();
          if (!primary.disabled) primary.click();
        });
      });
      copy();
      new MutationObserver(copy).observe(primary, { attributes: true, attributeFilter: ['disabled', 'title'] });
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Opening and closing files

  // Before another file opens or this one closes: staged changes or a planned import are asked
  // about first (Apply, Don't apply, Cancel), through the shared close guard when it is present.
  function leaveStagedWork() {
    if (!state.id || (!state.staged && !state.pendingImport)) return Promise.resolve(true);
    var guardPiece = window.TenoCloseGuard;
    if (!guardPiece || typeof guardPiece.ask !== 'function') {
      return window.confirm('Changes are waiting to be applied. Leave them unapplied?') ? dropStagedWork() : Promise.resolve(false);
    }
    return Promise.resolve(guardPiece.ask('database')).then(function (answer) {
      if (answer === 'save') return saveStaged();
      return answer === 'discard' ? dropStagedWork() : false;
    });
  }

  // Work left unapplied is dropped in the program too: the page keeps the staged list from each
  // staging answer, so a list left waiting under this file would be out of its sight.
  function dropStagedWork() {
    var id = state.id;
    var drops = [];
    if (state.staged) drops.push(call('discard_changes', { id: id }));
    if (state.pendingImport) drops.push(call('discard_import', { id: id }));
    return Promise.all(drops).then(function () { return true; }, function (reason) {
      problem(reason);
      return false;
    });
  }

  // Opens a file by id; resolves true when a database (or a workspace's first one) opened.
  function openById(id) {
    return leaveStagedWork().then(function (leave) {
      if (!leave) return false;
      busy('Opening');
      // What the open file is reading would hold the new one up: stopped now, read again if
      // the new one does not open.
      leaveCounts(null);
      newView();
      return call('file_shape', { id: id }).then(function (shape) {
        if (shape === 'workspace') {
          return call('read_workspace', { id: id }).then(applyWorkspace);
        }
        return call('open_database', { id: id, editing: false }).then(function (opened) {
          showOpened(opened);
          return true;
        });
      }).then(function (done) {
        busy('');
        if (!done) readAgain();
        return done;
      }, function (reason) {
        busy('');
        problem(reason);
        readAgain();
        return false;
      });
    });
  }

  // The shown table's rows and count, read again after they were stopped for a file that did not open.
  function readAgain() {
    if (!state.id || !state.object || (state.followed && !state.filter)) return;
    (state.filter ? readFiltered(state.filter) : load()).then(countIfStopped);
  }

  function applyWorkspace(workspace) {
    var databases = workspace.databases || [];
    var opening = databases.length
      ? call('open_database', { id: databases[0].id, editing: false }).then(function (opened) { showOpened(opened); return true; })
      : Promise.resolve(false);
    return opening.then(function (opened) {
      (workspace.queries || []).slice().reverse().forEach(function (query) {
        state.history = V.remember(state.history, query.sql, true, Math.max(20, (workspace.queries || []).length));
      });
      drawHistory();
      var notes = [];
      if (workspace.problem) notes.push(String(workspace.problem));
      if (workspace.missing) notes.push(workspace.missing + ' database(s) in it are no longer where it says.');
      if (notes.length) problem(notes.join(' '));
      return opened;
    });
  }

  function resetView() {
    state.object = null;
    state.picked = null;
    state.order = null;
    state.filter = null;
    state.followed = false;
    state.total = null;
    state.offset = 0;
    state.shown = 0;
    state.gridLeft = false;
    state.cut = false;
    state.columns = [];
    state.key = null;
    state.keys = {};
    state.currentRow = null;
    state.draft = null;
    state.open = [];
    state.kept = {};
    state.uncounted = {};
    state.docTab = 'table';
    state.prop = 'columns';
  }

  // A file's editing state from the start: not editing, no planned import, nothing staged.
  function resetStaged() {
    state.editing = false;
    state.pendingImport = false;
    state.importSentence = '';
    dropStagedMarks();
  }

  // Enabled while a database is open.
  var OPEN_TILES = ['cmd-close', 'cmd-console', 'cmd-export', 'cmd-add-column', 'cmd-new-table',
    'cmd-indexes', 'cmd-columns', 'cmd-triggers', 'find-anything'];

  // A GeoPackage lists its attribute and tile tables among its contents too, but they hold no
  // features to draw: they are tables, not layers. A feature table whose geometry column is not
  // registered stays a layer, which its properties call not registered.
  function spatialOnly(opened) {
    if (opened.layers) {
      opened.layers = opened.layers.filter(function (l) {
        return !!l.geometry_column || String(l.data_type).toLowerCase() === 'features';
      });
    }
    return opened;
  }

  function showOpened(opened) {
    spatialOnly(opened);
    fileGeneration++;
    newView();
    homeAfterOpen();
    resetView();
    resetStaged();
    state.id = opened.id;
    state.name = opened.name;
    state.db = opened;
    state.facts = null;
    state.findings = opened.findings || [];
    state.history = [];
    state.lastSql = null;
    drawHistory();
    byId('sql').value = '';
    consoleStatus('', false);
    forgetMap();

    fileCall('list_queries', { id: state.id }).then(drawSavedQueries, function () { drawSavedQueries([]); });

    byId('db-head').hidden = false;
    byId('db-name').textContent = String(opened.name);
    byId('db-name').setAttribute('title', String(opened.name));
    byId('no-db').hidden = true;
    byId('table-title').textContent = 'Choose a table';
    byId('rows').textContent = '';
    byId('status').textContent = '';
    byId('filter-bar').hidden = true;
    drawObjects();
    drawTabs();
    drawStatusBar();
    drawProperties();

    fileCall('file_facts', { id: state.id }).then(function (facts) {
      state.facts = facts;
      state.db.indexes = facts.indexes || [];
      state.db.triggers = facts.triggers || [];
      // The list only gains sections for indexes and triggers: without any it would be drawn the same.
      if (state.db.indexes.length || state.db.triggers.length) drawObjects();
      drawStatusBar();
      drawProperties();
    }, function () { /* no facts: the list and the rows are what matters */ });

    var sentences = [];
    if (opened.read_only) sentences.push('Read-only: ' + opened.read_only + '.');
    if (opened.geopackage) {
      var layers = (opened.layers || []).length;
      sentences.push('GeoPackage, ' + layers + (layers === 1 ? ' layer.' : ' layers.'));
    }
    if (state.findings.length) sentences.push(state.findings.length + ' thing(s) to look at in Data, Integrity.');
    if (sentences.length) say(sentences.join(' '), state.findings.length > 0);
    else say('');

    OPEN_TILES.forEach(function (id) { enable(id, true); });
    enable('cmd-checks', !!opened.geopackage);
    enable('cmd-layers', !!opened.geopackage);
    byId('find-anything').value = '';
    paint();
  }

  function closeDatabase() {
    if (!state.id) return Promise.resolve();
    return leaveStagedWork().then(function (leave) {
      if (!leave) return;
      leaveCounts(null);
      newView();
      return call('close_database', { id: state.id }).then(forgetDatabase, problem);
    });
  }

  // The page with no database: after Close, or when a file could not be opened again.
  function forgetDatabase() {
    fileGeneration++;
    newView();
    state.id = null;
    state.name = null;
    state.db = null;
    state.facts = null;
    state.findings = [];
    resetView();
    resetStaged();
    forgetMap();
    consoleStatus('', false);
    if (state.console) showConsole(false);
    drawTabs();
    drawObjects();
    drawProperties();
    drawStatusBar();
    byId('rows').textContent = '';
    byId('status').textContent = '';
    byId('db-name').textContent = '';
    byId('db-head').hidden = true;
    byId('no-db').hidden = false;
    byId('filter-bar').hidden = true;
    byId('table-title').textContent = 'Open a database to begin';
    byId('find-anything').value = '';
    say('');
    OPEN_TILES.concat(['cmd-checks', 'cmd-layers']).forEach(function (id) { enable(id, false); });
    paint();
  }

  // ---------------------------------------------------------------------------------------------
  // Which controls are enabled

  function tableShown() { return !!(state.id && state.object && state.docTab !== 'map'); }

  function paint() {
    drawSummary();
    drawPager();
    drawGridBar();
    var browsing = tableShown() && !state.followed;
    enable('cmd-prev', browsing && state.offset > 0);
    enable('cmd-next', browsing && !state.gridLeft && state.shown >= state.pageSize);
    enable('cmd-edit', !!state.id && !state.editing);
    enable('cmd-apply', state.staged > 0 || state.pendingImport);
    enable('cmd-discard', state.staged > 0 || state.pendingImport);
    enable('cmd-delete-row', state.editing && !!state.currentRow && !state.followed);
    enable('cmd-add-row', state.editing && !!state.draft && !!state.key && !state.followed);
    enable('cmd-import', state.editing && !!state.object);
    enable('cmd-import-new', state.editing);
    enable('cmd-save-sqlite', !!state.id);
    drawStatusBar();
    // Both write to the file: while browsing they say so before anything is typed or pressed.
    enableOrSay('cmd-save-query', !!state.id && state.console && state.editing,
      state.id && state.console ? SAVE_QUERY_WRITES + ', so turn editing on first.' : '');
    // Vacuum rebuilds the file under the staged changes, which are applied to it all or none.
    enableOrSay('cmd-vacuum', !!state.id && state.editing && state.staged === 0, !state.id ? ''
      : VACUUM_WRITES + (state.editing ? ', so apply or discard the waiting changes first.' : ', so turn editing on first.'));
  }

  // The status line: the rows shown, what waits and why a table stays read-only. Written only
  // when it changes: every text put in the page draws its part of the window again.
  function drawSummary() {
    if (state.followed) return;
    var summary = state.readFailed ? 'the rows could not be read' : V.rowSummary(state.offset, state.shown, state.total);
    var parts = [state.id && state.object && !state.gridLeft ? summary : ''];
    // A planned import counts as one change waiting, as the list and Discard count it.
    var waiting = state.staged + (state.pendingImport ? 1 : 0);
    if (waiting) parts.push(waiting + ' change(s) waiting');
    if (state.editing && state.object && !state.key && !state.gridLeft) {
      parts.push('this table has no single-column key, so a row cannot be identified and it stays read-only');
    }
    var text = parts.filter(Boolean).join('  |  ');
    if (byId('status').textContent !== text) byId('status').textContent = text;
  }

  var SAVE_QUERY_WRITES = 'Saving a query writes it into the file';
  var VACUUM_WRITES = 'Vacuum rewrites the file';

  // ---------------------------------------------------------------------------------------------
  // Navigator and view tabs

  function drawObjects() {
    var list = byId('object-list');
    if (!state.id || !window.DorixBrowse) {
      list.textContent = '';
      return;
    }
    var search = byId('find-anything').value.trim().toLowerCase();
    var db = state.db;
    if (search) {
      var has = function (text) { return String(text).toLowerCase().indexOf(search) >= 0; };
      db = Object.assign({}, state.db, {
        objects: (state.db.objects || []).filter(function (o) {
          return has(o.name) || (o.columns || []).some(function (c) { return has(c.name); });
        }),
        layers: (state.db.layers || []).filter(function (l) { return has(l.table_name); }),
        indexes: (state.db.indexes || []).filter(function (i) { return has(i.name); }),
        triggers: (state.db.triggers || []).filter(function (t) { return has(t.name); })
      });
    }
    window.DorixBrowse.showObjects(list, db, pick, state.folded, state.object);
  }

  function hasMapLayers() {
    return !!(state.db && (state.db.layers || []).some(function (layer) { return !!layer.geometry_column; }));
  }

  function drawTabs() {
    var strip = byId('doc-tabs');
    // Reading the scroll position lays the page out: an empty strip has none to keep.
    var scrolled = strip.firstChild ? strip.scrollLeft : 0;
    // A tab chosen from the keyboard is drawn again: the focus goes to the chosen one, not the page.
    var focused = strip.contains(document.activeElement);
    strip.textContent = '';
    if (state.docTab === 'map' && !hasMapLayers()) state.docTab = 'table';
    var add = function (label, iconName, active, onClick, closeName) {
      var tab = element('button', 'doc-tab' + (active ? ' active' : ''));
      tab.type = 'button';
      tab.setAttribute('role', 'tab');
      tab.setAttribute('aria-selected', active ? 'true' : 'false');
      var icon = iconNode(iconName);
      if (icon) tab.appendChild(icon);
      tab.appendChild(element('span', 'tab-name', label));
      tab.setAttribute('title', label);
      tab.addEventListener('click', onClick);
      if (closeName !== undefined) {
        tab.setAttribute('data-object', closeName);
        var close = element('span', 'doc-tab-close tab-close', '×');
        close.setAttribute('role', 'button');
        close.setAttribute('title', 'Close ' + closeName);
        close.setAttribute('aria-label', 'Close ' + closeName);
        close.addEventListener('click', function (event) {
          event.stopPropagation();
          closeTab(closeName);
        });
        tab.appendChild(close);
      }
      strip.appendChild(tab);
      return tab;
    };
    if (state.id) {
      var tableTab = state.docTab !== 'map' && state.docTab !== 'query';
      if (!state.open.length) {
        add('No table chosen', 'table', tableTab, function () { state.docTab = 'table'; leaveMap(); drawTabs(); });
      }
      state.open.forEach(function (name) {
        add(name, 'table', tableTab && name === state.object, function () {
          var wasOther = state.docTab !== 'table';
          state.docTab = 'table';
          leaveMap();
          if (name !== state.object) show(objectNamed(name) || { name: name });
          else {
            drawTabs();
            if (wasOther) { drawProperties(); paint(); }
          }
        }, name);
      });
      if (hasMapLayers()) add('Map', 'map', state.docTab === 'map', openMap);
      if (state.console) add('Query', 'codeBlock', state.docTab === 'query', function () { leaveMap(); showConsole(true); });
    }
    byId('console').hidden = !(state.console && state.docTab === 'query');
    if (state.docTab !== 'map') leaveMap();
    if (scrolled) strip.scrollLeft = scrolled;
    revealActiveTab(strip);
    var active = strip.querySelector('.doc-tab.active');
    if (focused && active) active.focus({ preventScroll: true });
  }

  // More tabs than fit scroll the strip: the active one is scrolled into it, whole.
  function revealActiveTab(strip) {
    var active = strip.querySelector('.doc-tab.active');
    if (!active) return;
    var tab = active.getBoundingClientRect();
    var box = strip.getBoundingClientRect();
    if (tab.left < box.left) strip.scrollLeft -= Math.ceil(box.left - tab.left);
    else if (tab.right > box.right) strip.scrollLeft += Math.ceil(tab.right - box.right);
  }

  function objectNamed(name) {
    var objects = (state.db && state.db.objects) || [];
    for (var i = 0; i < objects.length; i++) if (objects[i].name === name) return objects[i];
    return null;
  }

  function keep() {
    if (!state.object || state.followed) return;
    state.kept[state.object] = {
      offset: state.offset, total: state.total, order: state.order, filter: state.filter,
      keys: state.keys, picked: state.picked, prop: state.prop
    };
  }

  function restore(name) {
    var kept = state.kept[name];
    state.offset = kept ? kept.offset : 0;
    state.total = kept ? kept.total : null;
    state.order = kept ? kept.order : null;
    state.filter = kept ? kept.filter : null;
    state.keys = kept ? kept.keys : {};
    state.picked = kept ? kept.picked : null;
    state.prop = kept ? kept.prop : 'columns';
  }

  // The grid on screen belongs to the table being left. Until the next table's rows come (they may
  // wait behind running work) it stays in sight, dimmed after a moment, but takes no clicks: a
  // row chosen or a cell edited there would be staged against the table now named above it. Nor
  // do the status line, the pager or the status bar count its rows as the new table's.
  function leaveGrid() {
    state.gridLeft = true;
    state.readFailed = false;
    state.currentRow = null;
    state.draft = null;
    var grid = byId('rows').querySelector('table.grid');
    if (grid) grid.setAttribute('inert', '');
    paint();
  }

  function pick(object) {
    if (state.open.indexOf(object.name) >= 0 && object.name !== state.object) {
      show(object);
      return;
    }
    keep();
    leaveCounts(object.name);
    newView();
    if (state.open.indexOf(object.name) < 0) state.open.push(object.name);
    state.docTab = 'table';
    leaveMap();
    state.object = object.name;
    state.picked = object;
    state.filter = null;
    state.followed = false;
    state.order = null;
    state.offset = 0;
    state.total = null;
    state.keys = {};
    leaveGrid();
    byId('filter-bar').hidden = true;
    byId('table-title').textContent = object.name;
    drawTabs();
    drawProperties();
    viewCall('foreign_keys', { id: state.id, table: object.name }).then(function (keys) {
      var byColumn = {};
      (keys || []).forEach(function (fk) { byColumn[fk.from_column] = fk; });
      state.keys = byColumn;
    }, function () { state.keys = {}; }).then(function () {
      return load();
    }).then(recount);
  }

  function show(object) {
    keep();
    leaveCounts(object.name);
    newView();
    state.followed = false;
    restore(object.name);
    if (!state.picked) state.picked = object;
    state.object = object.name;
    state.docTab = 'table';
    leaveMap();
    leaveGrid();
    byId('filter-bar').hidden = !state.filter;
    if (state.filter) fillFilterColumns(state.filter.column);
    byId('table-title').textContent = object.name;
    drawObjects();
    drawTabs();
    drawProperties();
    showProp(state.prop, true);
    var reading = state.filter ? readFiltered(state.filter) : load();
    reading.then(drawStatusBar).then(countIfStopped);
  }

  function closeTab(name) {
    var index = state.open.indexOf(name);
    if (index < 0) return;
    state.open.splice(index, 1);
    delete state.kept[name];
    if (name !== state.object) {
      drawTabs();
      return;
    }
    leaveCounts(null);
    newView();
    state.object = null;
    var next = state.open[index] || state.open[index - 1];
    if (next) {
      show(objectNamed(next) || { name: next });
      return;
    }
    state.picked = null;
    state.columns = [];
    state.filter = null;
    state.followed = false;
    state.order = null;
    state.total = null;
    state.shown = 0;
    state.gridLeft = false;
    state.cut = false;
    state.offset = 0;
    state.keys = {};
    byId('filter-bar').hidden = true;
    byId('rows').textContent = '';
    byId('table-title').textContent = 'Choose a table';
    drawObjects();
    drawTabs();
    drawProperties();
    drawStatusBar();
    paint();
  }

  function showIntegrity() {
    if (!state.id) return;
    keep();
    leaveCounts(null);
    newView();
    state.object = null;
    state.followed = false;
    state.shown = 0;
    state.gridLeft = false;
    state.cut = false;
    state.docTab = 'table';
    leaveMap();
    byId('filter-bar').hidden = true;
    byId('table-title').textContent = 'Integrity';
    if (window.DorixBrowse) window.DorixBrowse.showFindings(byId('rows'), state.findings);
    drawObjects();
    drawTabs();
    drawProperties();
    drawStatusBar();
    paint();
    byId('status').textContent = '';
  }

  // ---------------------------------------------------------------------------------------------
  // Rows: reading, counting, the grid bar, the pager, paging, sorting, filtering, following

  // A page of rows. An answer is at most 4 MiB and 20,000 cells: one with no room for all the rows
  // asked for ends "full", and the rest are read from where it ended until the page holds them
  // all. The page comes with its first answer's rows; `more` reads the next answer (answering
  // the promise of its rows and its own `more`), or is null when there are none: the grid asks
  // for it once it has drawn the rows it holds, so the page is not taking one answer while it
  // draws another. `first`, when given, is how many rows the first answer holds at most.
  function readPage(args, first) {
    var asked = first && first < args.limit ? Object.assign({}, args, { limit: first }) : args;
    return viewRead('read_rows', asked).then(function (page) {
      var rows = page.rows || [];
      var cut = page.full || rows.length === asked.limit;
      if (!cut || !rows.length || rows.length >= args.limit) return Object.assign({}, page, { full: false, more: null });
      var rest = Object.assign({}, args, { offset: args.offset + rows.length, limit: args.limit - rows.length });
      return Object.assign({}, page, { full: false, more: function () { return readPage(rest); } });
    });
  }

  // The cells of a wide table's first answer: few enough to come in one message and be drawn at
  // once, while the rest of its page is on its way. Only a page that needs several answers
  // anyway (more cells than ANSWER_CELLS, the most an answer holds) has its first one cut short:
  // one that fits one answer would pay a second answer's round trip and nothing would show sooner.
  var FIRST_CELLS = 5000;
  var ANSWER_CELLS = 20000;

  // Reads every answer of a page read by readPage after its first, in order, calling `each` with
  // each; resolves once the last is in. Only where there is no grid to ask for them.
  function laterAnswers(page, each) {
    return page.more ? page.more().then(function (next) {
      each(next);
      return laterAnswers(next, each);
    }) : Promise.resolve();
  }

  function load() {
    if (!state.id || !state.object) return Promise.resolve();
    newView();
    var object = state.object;
    var order = state.order;
    var offset = state.offset;
    if (state.readFailed) {
      state.readFailed = false;
      drawProperties();
    }
    var width = state.picked && state.picked.name === object ? (state.picked.columns || []).length : 0;
    return readPage({
      id: state.id, object: object, offset: offset, limit: state.pageSize,
      order: order ? order.column : null, descending: !!(order && order.descending)
    }, width * state.pageSize > ANSWER_CELLS ? Math.max(1, Math.floor(FIRST_CELLS / width)) : 0).then(function (page) {
      state.onScreen = { id: state.id, object: object, order: order, offset: offset };
      state.followed = false;
      state.shown = (page.rows || []).length;
      state.gridLeft = false;
      state.cut = false;
      state.columns = page.columns || [];
      state.key = V.keyColumn(state.columns);
      state.currentRow = null;
      state.draft = state.editing ? { values: {}, onChange: paint } : null;
      // A page in several answers is drawn, and counted in the status line, as they come; the
      // rest of the page (the pager, the bars) is drawn again once the last is in. Each answer
      // drawing all of it drew the whole window again.
      var answered = function (next) {
        state.shown += (next.rows || []).length;
        drawSummary();
      };
      var whole = null;
      var view = Object.assign({}, page, {
        expected: state.pageSize,
        readWhole: readWholeToEdit,
        refuse: problem,
        key: state.editing ? state.key : null,
        keys: state.keys,
        sort: state.order,
        onSort: sortBy,
        pending: state.pendingRows.filter(function (row) { return row.table === object; }).map(function (row) { return row.values; }),
        edits: editsOf(object),
        deleted: deletedOf(object)
      });
      if (page.more) {
        whole = new Promise(function (resolve, reject) {
          view.answered = function (next) {
            answered(next);
            if (!next.more) resolve();
          };
          view.unread = reject;
        });
      }
      rowsCurrent();
      if (window.DorixBrowse) {
        window.DorixBrowse.showRows(byId('rows'), view, state.editing ? stageCell : null, function (key) {
          state.currentRow = key;
          paint();
        }, state.draft, follow);
      } else {
        whole = laterAnswers(page, answered);
      }
      paint();
      if (whole) return whole.then(paint, unread);
    }, unread);

    function unread(reason) {
      if (order) return sortUnread(object, order, reason);
      rowsUnread(reason);
    }
  }

  // A sort that could not be read (sorting a very large table by a column without an index runs
  // out of the read's time) is not kept, so Refresh and the tab do not ask for it again: the rows
  // come back as they were drawn before it, or unsorted, and the notice says why.
  function sortUnread(object, order, reason) {
    var before = state.onScreen;
    var same = before && before.order && before.order.column === order.column && before.order.descending === order.descending;
    var back = before && before.id === state.id && before.object === object && !same ? before : { order: null, offset: 0 };
    state.order = back.order;
    state.offset = back.offset;
    problem(reason);
    return load();
  }

  // The shown table's rows could not be read: the grid left for them goes, and nothing counts
  // its rows as the shown table's. The notice that says why goes once rows are read again.
  function rowsUnread(reason) {
    byId('rows').textContent = '';
    state.shown = 0;
    state.gridLeft = false;
    state.cut = false;
    state.readFailed = true;
    problem(reason);
    unreadNotice = byId('banner-text').textContent;
    paint();
    drawProperties();
  }

  // The notice that the shown rows could not be read, while no rows were read since.
  var unreadNotice = null;

  // The grid is current: a notice that its rows could not be read is no longer true.
  function rowsCurrent() {
    if (unreadNotice !== null && !byId('banner').hidden && byId('banner-text').textContent === unreadNotice) say('');
    unreadNotice = null;
  }

  function editsOf(object) {
    var edits = {};
    state.pendingEdits.forEach(function (edit) {
      if (edit.table === object) edits[edit.key + '\u0000' + edit.column] = edit.text;
    });
    return edits;
  }

  function deletedOf(object) {
    var deleted = new Set();
    state.pendingDeletes.forEach(function (entry) { if (entry.table === object) deleted.add(entry.key); });
    return deleted;
  }

  // A count that fails (stopped at its time budget, or the file could not be read) leaves the
  // rows without a total; why is kept for the table and said in its properties. Leaving the table
  // stops its count (leaveCounts), and showing it again counts anew; a count that ended before
  // the stop reached it is kept for when its table is shown again. The program counts beside
  // everything else, so nothing done meanwhile waits for it; a write of the file stops it, and
  // the table, still "counting", is counted again.
  function recount() {
    if (!state.id || !state.object) return;
    var object = state.object;
    var file = fileGeneration;
    var rows = rowsGeneration;
    var count = { id: state.id, object: object, view: READS + (++readSerial) };
    counts.push(count);
    // The properties say it is counting, no longer why an earlier count stopped.
    if (state.uncounted[object]) {
      delete state.uncounted[object];
      if (state.object === object) drawProperties();
    }
    function done() { counts = counts.filter(function (c) { return c !== count; }); }
    call('count_rows', { id: state.id, object: object, view: count.view }).then(function (total) {
      done();
      if (file !== fileGeneration || rows !== rowsGeneration) return;
      if (state.object !== object) {
        var kept = state.kept[object];
        if (kept && (kept.total === null || kept.total === undefined)) kept.total = total;
        return;
      }
      state.total = total;
      paint();
      drawProperties();
      drawStatusBar();
    }, function (reason) {
      done();
      if (file !== fileGeneration || rows !== rowsGeneration || count.left) return;
      if (reason === COUNT_GAVE_WAY) {
        var again = counts.some(function (c) { return c.id === state.id && c.object === object; });
        if (state.object === object && !again) recount();
        return;
      }
      state.uncounted[object] = String(reason);
      if (state.object === object) drawProperties();
    });
  }

  // The rows may have changed since they were counted: the counts running are stopped and their
  // answers dropped, and no count from before is shown. The shown table is counted anew after its
  // rows are read; with `everywhere` (a write applied here, which may have changed any table),
  // every other open table is counted anew when shown again.
  function countsOutdated(everywhere) {
    rowsGeneration++;
    leaveCounts(null);
    state.total = null;
    if (everywhere) {
      Object.keys(state.kept).forEach(function (name) { state.kept[name].total = null; });
    }
  }

  // Refresh: the shown rows read again and counted anew.
  function refresh() {
    if (!tableShown()) return;
    countsOutdated(false);
    readFacts();
    if (state.filter) readFiltered(state.filter);
    else load().then(recount);
  }

  // A table shown again after its count was stopped: counted anew.
  function countIfStopped() {
    if (!tableShown() || state.followed || (state.total !== null && state.total !== undefined)) return;
    if (state.uncounted[state.object]) return;
    var running = counts.some(function (c) { return c.id === state.id && c.object === state.object; });
    if (!running) recount();
  }

  // The shown table's count, while it is still known: once its rows could not be read, a count
  // from before says nothing about the file as it is now.
  function knownTotal() {
    if (state.readFailed || state.total === null || state.total === undefined) return null;
    return state.total;
  }

  function rowsFact() {
    if (state.readFailed) return 'not read';
    if (knownTotal() !== null) return V.thousands(knownTotal());
    var why = state.uncounted[state.object];
    return why ? 'not counted: ' + why : 'counting';
  }

  function drawGridBar() {
    var bar = byId('grid-bar');
    bar.hidden = !state.id || state.docTab === 'map';
    var badge = byId('row-badge');
    if (state.filter || state.followed) {
      badge.textContent = (state.cut ? 'first ' : '') + plural(state.shown, ' row', ' rows') + ' (filtered)';
    } else if (state.object && knownTotal() !== null) {
      badge.textContent = plural(knownTotal(), ' row', ' rows');
    } else {
      badge.textContent = '';
    }
    var shown = tableShown();
    ['cmd-refresh', 'cmd-filter', 'cmd-sort'].forEach(function (id) { enable(id, shown); });
    byId('cmd-add-row-bar').hidden = !shown;
    byId('cmd-delete-row-bar').hidden = !shown;
  }

  function drawPager() {
    var pager = byId('pager');
    pager.hidden = !tableShown();
    var numbers = byId('page-numbers');
    numbers.textContent = '';
    if (pager.hidden) return;
    var current = Math.floor(state.offset / state.pageSize) + 1;
    var pages = [current];
    if (!state.followed && knownTotal() !== null && Number(knownTotal()) > 0) {
      var last = Math.max(1, Math.ceil(Number(knownTotal()) / state.pageSize));
      pages = [1, 2, last, current - 1, current, current + 1].filter(function (n) { return n >= 1 && n <= last; });
    }
    pages = pages.filter(function (n, i) { return pages.indexOf(n) === i; }).sort(function (a, b) { return a - b; });
    pages.forEach(function (n, i) {
      if (i > 0 && n !== pages[i - 1] + 1) numbers.appendChild(element('span', 'page-gap', '…'));
      var number = element('button', 'page-num' + (n === current ? ' active' : ''), n);
      number.type = 'button';
      number.disabled = state.followed;
      number.addEventListener('click', function () {
        state.offset = (n - 1) * state.pageSize;
        load();
      });
      numbers.appendChild(number);
    });
    var browsing = !state.followed;
    byId('page-first').disabled = !browsing || state.offset === 0;
  }

  function step(direction) {
    if (!tableShown() || state.followed) return;
    state.offset = Math.max(0, state.offset + direction * state.pageSize);
    load();
  }

  function sortBy(column, descending) {
    state.order = { column: column, descending: !!descending };
    state.offset = 0;
    load();
  }

  function sortTile() {
    if (!state.columns.length || !tableShown()) return;
    if (state.order) sortBy(state.order.column, !state.order.descending);
    else sortBy(state.columns[0].name, false);
  }

  function fillFilterColumns(chosen) {
    var select = byId('filter-column');
    select.textContent = '';
    state.columns.forEach(function (column) {
      var option = element('option', '', column.name);
      option.value = column.name;
      select.appendChild(option);
    });
    if (chosen !== undefined) select.value = chosen;
  }

  function toggleFilterBar() {
    if (!tableShown()) return;
    var bar = byId('filter-bar');
    if (!bar.hidden) {
      bar.hidden = true;
      return;
    }
    fillFilterColumns();
    bar.hidden = false;
    byId('filter-value').focus();
  }

  function columnNamed(name) {
    for (var i = 0; i < state.columns.length; i++) if (state.columns[i].name === name) return state.columns[i];
    return null;
  }

  function applyFilter() {
    if (!state.id || !state.object) return;
    var name = byId('filter-column').value;
    var column = columnNamed(name);
    if (!column) return;
    var text = byId('filter-value').value;
    var value = V.literal(text, column.declared_type);
    if (value.error) {
      problem(value.error);
      return;
    }
    state.filter = { column: name, value: text };
    readFiltered(state.filter);
  }

  function readFiltered(filter) {
    var known = (state.picked && state.picked.columns) || state.columns;
    var column = known.filter(function (c) { return c.name === filter.column; })[0] || { declared_type: '' };
    var value = V.literal(filter.value, column.declared_type);
    if (value.error) return Promise.resolve();
    return followRead(state.object, filter.column, value, filter.value, true);
  }

  function showAll() {
    byId('filter-bar').hidden = true;
    state.filter = null;
    state.offset = 0;
    load();
  }

  // A value from the grid as a literal the program takes: a blob stands for nothing.
  function asLiteral(value) {
    if (!value || value.type === 'Blob') return { type: 'Null' };
    return value;
  }

  function follow(target) {
    var value = asLiteral(target.value);
    if (V.inexact(value)) {
      problem('This key is too large for the page to name exactly, so it cannot be followed here.');
      return;
    }
    keep();
    followRead(target.to_table, target.to_column, value, V.display(target.value).text, false);
  }

  // Reads up to PAGE rows where column is value (one more, to tell when there are more).
  function followRead(table, column, value, valueText, filtered) {
    leaveCounts(table);
    newView();
    return viewRead('follow_key', { id: state.id, table: table, column: column, value: value, limit: V.PAGE + 1 }).then(function (page) {
      var rows = page.rows || [];
      // More rows than asked for, or more than the answer had room for.
      var cut = rows.length > V.PAGE || !!page.full;
      if (rows.length > V.PAGE) rows = rows.slice(0, V.PAGE);
      state.object = table;
      state.followed = true;
      state.offset = 0;
      state.shown = rows.length;
      state.gridLeft = false;
      state.cut = cut;
      state.columns = page.columns || [];
      state.key = null;
      state.currentRow = null;
      state.draft = null;
      if (!filtered) {
        state.total = null;
        state.keys = {};
        state.filter = null;
        byId('filter-bar').hidden = true;
      }
      byId('table-title').textContent = table;
      // The navigator, the tab and the properties name the table followed into, not the one left.
      if (state.open.indexOf(table) < 0) state.open.push(table);
      if (!state.picked || state.picked.name !== table) state.picked = objectNamed(table) || { name: table };
      drawObjects();
      drawTabs();
      drawProperties();
      rowsCurrent();
      if (window.DorixBrowse) {
        window.DorixBrowse.showRows(byId('rows'), { columns: state.columns, rows: rows, offset: 0, keys: {} }, null, null, null, null);
      }
      var shownValue = value.type === 'Null' ? '' : valueText;
      byId('status').textContent = (cut ? 'the first ' + rows.length + ' rows' : rows.length + ' row(s)') + ' where ' + column + ' is '
        + shownValue + '. This is a filtered view: choose the table again for all of it.';
      paint();
      drawGridBar();
      // The properties pane tells the table's own count beside the filtered rows.
      if (state.total === null || state.total === undefined) recount();
    }, function (reason) {
      if (state.gridLeft) rowsUnread(reason);
      else problem(reason);
    });
  }

  // ---------------------------------------------------------------------------------------------
  // SQL console: run one read-only statement, history, Explain, Format, Clear and saved queries

  // Opens or closes the console; open, the Query view tab is the showing one.
  function showConsole(showIt) {
    state.console = !!showIt;
    state.panels.sql = state.console;
    press('view-sql', state.console);
    ['cmd-run', 'cmd-explain', 'cmd-format', 'cmd-clear-sql'].forEach(function (id) { enable(id, state.console); });
    if (state.console && state.id) state.docTab = 'query';
    else if (state.docTab === 'query') state.docTab = 'table';
    drawTabs();
    if (state.docTab !== 'query' && state.object) {
      drawProperties();
    }
    paint();
    if (state.console) byId('sql').focus();
  }

  // "New Query" and "SQL Editor": open on the Query tab, or close when it is already showing.
  function toggleConsole() {
    if (state.console && (state.docTab === 'query' || !state.id)) showConsole(false);
    else showConsole(true);
  }

  function consoleWith(sql) {
    showConsole(true);
    putSql(sql);
    byId('sql').focus();
  }

  // The box keeps every line break as "\n": a statement put in it runs as given while the box
  // still shows it, and once edited takes back its line breaks where they were all of one kind.
  var givenSql = null;

  function putSql(sql) {
    var box = byId('sql');
    box.value = sql;
    givenSql = box.value === sql ? null : { sql: sql, shown: box.value };
  }

  function boxSql() {
    var text = byId('sql').value;
    if (!givenSql) return text;
    if (text === givenSql.shown) return givenSql.sql;
    var breaks = V.lineBreaks(givenSql.sql);
    return breaks ? text.replace(/\n/g, breaks) : text;
  }

  function consoleStatus(text, failed) {
    var status = byId('sql-status');
    status.classList.toggle('problem', !!failed);
    status.textContent = text;
  }

  // The console's last run: only its answer writes the status line and the history.
  var queryRun = 0;

  // A query goes ahead of the shown table's count, which is stopped and counted anew when the
  // table is shown again (or at once, when the query fails and the table stays). A query left
  // before it ended (another table chosen, another page of rows) says so in the console, and is
  // in the history; its rows, should they come, are not shown.
  function runQuery() {
    var sql = boxSql().trim();
    if (!sql || !state.id) return;
    var run = ++queryRun;
    consoleStatus('running...', false);
    keep();
    leaveCounts(null);
    newView();
    viewTokenUsed = true;
    var file = fileGeneration;
    var view = viewGeneration;
    var ours = function () { return file === fileGeneration && run === queryRun; };
    var left = function () { return view !== viewGeneration; };
    call('run_query', { id: state.id, sql: sql, limit: V.PAGE * 10, view: viewToken }).then(function (result) {
      if (!ours()) return;
      if (left()) {
        state.history = V.remember(state.history, sql, true);
        drawHistory();
        consoleStatus((result.rows || []).length + ' row(s) in ' + result.elapsed_ms
          + 'ms, not shown: something else was shown before they came; run it again to see them', false);
        return;
      }
      state.lastSql = sql;
      state.history = V.remember(state.history, sql, true);
      drawHistory();
      var rows = result.rows || [];
      state.object = null;
      state.picked = null;
      state.followed = false;
      state.filter = null;
      state.order = null;
      state.offset = 0;
      state.shown = rows.length;
      state.gridLeft = false;
      state.total = rows.length;
      state.columns = (result.columns || []).map(function (name) {
        return { name: name, declared_type: '', primary_key: false, not_null: false };
      });
      state.key = null;
      state.keys = {};
      state.currentRow = null;
      state.draft = null;
      byId('filter-bar').hidden = true;
      if (window.DorixBrowse) {
        window.DorixBrowse.showRows(byId('rows'), { columns: state.columns, rows: rows, offset: 0, keys: {} }, null, null, null, null);
      }
      byId('table-title').textContent = 'Query result';
      consoleStatus(rows.length + ' row(s) in ' + result.elapsed_ms + 'ms'
        + (result.truncated ? ', and there are more: this is the first ' + rows.length : ''), false);
      drawObjects();
      drawTabs();
      drawProperties();
      drawStatusBar();
      paint();
    }, function (reason) {
      if (!ours()) return;
      consoleStatus(left() ? 'stopped: something else was shown before the query ended; run it again for its result'
        : String(reason), true);
      state.history = V.remember(state.history, sql, false);
      drawHistory();
      if (!left()) countIfStopped();
    });
  }

  function explainQuery() {
    var sql = boxSql().trim();
    if (!sql || !state.id) return;
    putSql(/^explain\b/i.test(sql) ? sql : 'EXPLAIN QUERY PLAN ' + sql);
    byId('cmd-run').click();
  }

  function formatQuery() {
    var box = byId('sql');
    box.value = V.formatSql(box.value);
    box.focus();
  }

  function clearQuery() {
    var box = byId('sql');
    box.value = '';
    box.focus();
  }

  function drawHistory() {
    var list = byId('history-list');
    list.textContent = '';
    state.history.forEach(function (entry) {
      var item = element('li', entry.ok ? '' : 'failed', entry.sql);
      item.setAttribute('title', entry.sql);
      item.addEventListener('click', function () {
        putSql(entry.sql);
        byId('sql').focus();
      });
      list.appendChild(item);
    });
    byId('history').hidden = !state.history.length;
    enable('cmd-history', state.history.length > 0);
  }

  function showHistory() {
    showConsole(true);
    byId('history').scrollIntoView({ block: 'nearest' });
  }

  function drawSavedQueries(queries) {
    var list = byId('saved-query-list');
    list.textContent = '';
    (queries || []).forEach(function (query) {
      var sql = String(query.sql);
      var item = element('li', '', query.title ? String(query.title) : sql.split('\n')[0]);
      item.setAttribute('title', sql);
      item.addEventListener('click', function () { consoleWith(sql); });
      list.appendChild(item);
    });
    byId('saved-queries').hidden = !(queries && queries.length);
  }

  var savingSql = null;
  function offerSaveQuery() {
    var sql = boxSql().trim();
    if (!state.id || !sql) {
      problem('Run or write a query first, and then it can be saved.');
      return;
    }
    if (!editingOn(SAVE_QUERY_WRITES)) return;
    savingSql = sql;
    var name = byId('save-query-name');
    name.value = sql.split('\n')[0].slice(0, 60);
    dialogError('save-query-error', '');
    byId('save-query-dialog').showModal();
    name.select();
  }

  function saveQuery(event) {
    event.preventDefault();
    var name = byId('save-query-name').value.trim();
    if (!name) return;
    byId('save-query-dialog').close();
    fileCall('save_query', { id: state.id, name: name, sql: savingSql }).then(function (queries) {
      drawSavedQueries(queries);
      say('Saved as ' + name + '. It is listed under Saved queries.');
    }, problem);
  }

  // ---------------------------------------------------------------------------------------------
  // Editing: Allow Editing, staging cells, rows, deletions, columns and tables, the preview,
  // Apply and Discard, CSV import and export, Vacuum. Typed values reach the program only as
  // literals inside staged-change records.

  function enableEditing() {
    if (!state.id || state.editing) return;
    var id = state.id;
    fileCall('enable_editing', { id: id, force: false }).then(function (answer) {
      var copy = String(answer.copy);
      if (answer.read_only) {
        problem('Still read-only: ' + answer.read_only + '. ' + copy);
        return;
      }
      var told = 'Editing. Changes are held until you apply them. ' + copy;
      if (!answer.recovered) {
        startEditing(told);
        return;
      }
      // The file could not be read before: its whole description is new.
      return fileCall('open_database', { id: id, editing: true }).then(function (opened) {
        showOpened(opened);
        startEditing('The unfinished write was rolled back, so the file is as it was before it. ' + told);
      });
    }).catch(function (reason) {
      // The program let go of the file to reopen it: open it again for browsing, else close.
      problem(reason);
      fileCall('open_database', { id: id, editing: false }).then(function (opened) {
        state.db = spatialOnly(opened);
        drawStatusBar();
        paint();
      }, function () { forgetDatabase(); });
    });
  }

  function startEditing(told) {
    state.editing = true;
    state.db.read_only = null;
    drawStatusBar();
    say(told);
    if (tableShown() && !state.followed) load();
    paint();
  }

  // Keeps the staged list from what each staging answer changed: the new change's sentence,
  // statement and own cautions go at the end, after the place an earlier edit of the same cell
  // left ("replaced") is dropped; the count is the whole list's. Only the new line is drawn
  // unless a line left.
  function staging(answer) {
    var replaced = typeof answer.replaced === 'number';
    if (replaced) {
      [state.stagedPreview, state.stagedSql, state.stagedCautions].forEach(function (list) { list.splice(answer.replaced, 1); });
    }
    state.stagedPreview.push(String((answer.preview || [])[0] || ''));
    state.stagedSql.push(String((answer.sql || [])[0] || ''));
    state.stagedCautions.push(answer.change_cautions || []);
    state.staged = answer.count;
    var list = byId('preview-list');
    if (!replaced && !state.pendingImport && list.children.length === state.stagedPreview.length - 1) {
      list.appendChild(previewItem(state.stagedPreview.length - 1));
      byId('preview').hidden = false;
    } else {
      showWaiting();
    }
  }

  function stage(change) {
    return fileCall('stage_change', { id: state.id, change: change }).then(function (answer) {
      staging(answer);
      return answer;
    });
  }

  var TOO_LARGE = "This row's key is too large for the page to name exactly, so the row cannot be changed here.";

  function stageCell(edit) {
    var value = V.literal(edit.text, edit.declared_type);
    if (value.error) {
      problem(value.error);
      return;
    }
    if (V.inexact(edit.key.value)) {
      problem(TOO_LARGE);
      return;
    }
    var table = state.object;
    var keyText = window.DorixBrowse.keyText(edit.key.value);
    stage({ Update: { table: table, key: { column: edit.key.column, value: asLiteral(edit.key.value) }, column: edit.column, value: value } })
      .then(function () {
        state.pendingEdits = state.pendingEdits.filter(function (e) {
          return !(e.table === table && e.key === keyText && e.column === edit.column);
        }).concat([{ table: table, key: keyText, column: edit.column, text: edit.text }]);
        if (edit.cell.isConnected) window.DorixBrowse.markEdited(edit.cell, edit.text);
        paint();
      }, problem);
  }

  function addRow() {
    if (!state.editing || !state.draft || !state.object) return;
    var typed = state.draft.values;
    if (!Object.keys(typed).length) {
      var first = byId('rows').querySelector('tr.draft td');
      if (first) first.click();
      say("Type the new row's values here, then press Add Row.");
      return;
    }
    var columns = [];
    var values = [];
    for (var i = 0; i < state.columns.length; i++) {
      var column = state.columns[i];
      if (!Object.prototype.hasOwnProperty.call(typed, column.name)) continue;
      var value = V.literal(typed[column.name], column.declared_type);
      if (value.error) {
        problem(column.name + ': ' + value.error);
        return;
      }
      columns.push(column.name);
      values.push(value);
    }
    var table = state.object;
    var copy = Object.assign({}, typed);
    stage({ Insert: { table: table, columns: columns, values: values } }).then(function () {
      say('The row is added and waiting. It is written to the database when you apply.');
      state.pendingRows.push({ table: table, values: copy });
      load();
    }, problem);
  }

  function deleteRow() {
    var row = state.currentRow;
    if (!state.editing || !row || !state.object) return;
    if (V.inexact(row.value)) {
      problem(TOO_LARGE);
      return;
    }
    var table = state.object;
    var keyText = window.DorixBrowse.keyText(row.value);
    stage({ Delete: { table: table, key: { column: row.column, value: asLiteral(row.value) } } }).then(function () {
      state.pendingDeletes.push({ table: table, key: keyText });
      var current = byId('rows').querySelector('tr.current');
      if (current) window.DorixBrowse.markDeleted(current);
      say('The row is staged for deletion. It is still there until you apply.');
      paint();
    }, problem);
  }

  // The numbered list under the grid: one sentence per change, its statement as tooltip, and the
  // guard's cautions about that change under it (one list per line).
  function showPreview(lines, sql, cautions) {
    var list = byId('preview-list');
    list.textContent = '';
    (lines || []).forEach(function (line, index) {
      list.appendChild(previewItem(index, lines, sql, cautions));
    });
    byId('preview').hidden = !(lines && lines.length);
  }

  // Everything waiting: the staged changes, then the planned import's sentence (without a statement).
  function showWaiting() {
    showPreview(state.stagedPreview, state.stagedSql, state.stagedCautions);
    if (!state.pendingImport) return;
    byId('preview-list').appendChild(element('li', 'planned-import', state.importSentence));
    byId('preview').hidden = false;
  }

  // One line of that list; the staged list's own by default.
  function previewItem(index, lines, sql, cautions) {
    lines = lines || state.stagedPreview;
    sql = sql || state.stagedSql;
    cautions = cautions || state.stagedCautions;
    var line = lines[index];
    var item = element('li', '', line);
    var statement = sql[index];
    if (statement && statement !== line) item.setAttribute('title', statement);
    (cautions[index] || []).forEach(function (caution) {
      item.appendChild(element('span', 'caution' + (caution.level === 'Refused' ? ' refusal' : ''),
        String(caution.subject || '') + ': ' + caution.because));
    });
    return item;
  }

  // Applies what waits: the staged changes, then a planned import (the program takes an import only
  // once no change waits). True when all of it was written; what was not still waits.
  function saveStaged() {
    if (!state.id) return Promise.resolve(true);
    if (!state.staged) return state.pendingImport ? applyImport('') : Promise.resolve(true);
    return fileCall('apply_changes', { id: state.id }).then(function (answer) {
      dropStagedMarks();
      if (state.pendingImport) return applyImport(String(answer) + '. ');
      say(String(answer));
      afterWrite();
      return true;
    }, function (reason) {
      problem(reason);
      return false;
    });
  }

  // Applies the planned import; `applied` tells the changes written just before it.
  function applyImport(applied) {
    return fileCall('apply_import', { id: state.id }).then(function (answer) {
      state.pendingImport = false;
      state.importSentence = '';
      showWaiting();
      say(applied + String(answer));
      afterWrite();
      return true;
    }, function (reason) {
      // Nothing of the import was written, and its plan still waits.
      problem(applied ? applied + 'The import could not be applied, and still waits: ' + reason : reason);
      if (applied) afterWrite();
      else paint();
      return false;
    });
  }

  // Forgets the staged changes, their marks in the grid and the list that shows them.
  function dropStagedMarks() {
    state.staged = 0;
    state.pendingRows = [];
    state.pendingEdits = [];
    state.pendingDeletes = [];
    state.stagedPreview = [];
    state.stagedSql = [];
    state.stagedCautions = [];
    showWaiting();
  }

  // What the file holds may have changed: list it again, read and count the shown table again.
  function afterWrite() {
    fileCall('list_objects', { id: state.id }).then(function (objects) {
      state.db.objects = objects;
      if (state.picked) state.picked = objectNamed(state.picked.name) || state.picked;
      drawObjects();
      drawProperties();
    }, function () {});
    countsOutdated(true);
    readFacts();
    if (tableShown() && !state.followed) load().then(recount);
    else if (tableShown()) recount();
    paint();
  }

  // What Discard throws away, in its question: the staged changes counted, a planned import named.
  function discardQuestion(staged, sentence) {
    if (!sentence) {
      return staged === 1 ? 'One change is waiting to be applied. Throw it away?'
        : staged + ' changes are waiting to be applied. Throw them all away?';
    }
    var named = ' The import: ' + sentence + (/\.$/.test(sentence) ? '' : '.');
    if (!staged) return 'A planned import is waiting to be applied.' + named + ' Throw it away?';
    return (staged === 1 ? 'One change' : staged + ' changes') + ' and a planned import are waiting to be applied.' + named
      + ' Throw them all away?';
  }

  // The page's own question before throwing staged work away.
  function confirmDiscard(question) {
    return new Promise(function (resolve) {
      var dialog = element('dialog', 'tsw-close-guard');
      dialog.setAttribute('aria-labelledby', 'discard-title');
      var heading = element('h2', '', 'Discard changes?');
      heading.id = 'discard-title';
      dialog.appendChild(heading);
      dialog.appendChild(element('p', '', question));
      var actions = element('div', 'tsw-close-guard-actions');
      var answer = function (yes) {
        if (dialog.open) dialog.close();
        dialog.remove();
        resolve(yes);
      };
      var discard = element('button', 'tsw-close-guard-save', 'Discard');
      var keepThem = element('button', 'tsw-close-guard-cancel', 'Keep them');
      [discard, keepThem].forEach(function (b) { b.type = 'button'; actions.appendChild(b); });
      discard.addEventListener('click', function () { answer(true); });
      keepThem.addEventListener('click', function () { answer(false); });
      dialog.addEventListener('cancel', function (event) {
        event.preventDefault();
        answer(false);
      });
      dialog.appendChild(actions);
      document.body.appendChild(dialog);
      dialog.showModal();
      keepThem.focus();
    });
  }

  // Throws away all that waits, staged changes and a planned import, once the user says so.
  function discardStaged() {
    if (!state.id || (state.staged < 1 && !state.pendingImport)) return;
    confirmDiscard(discardQuestion(state.staged, state.pendingImport ? state.importSentence : '')).then(function (yes) {
      if (!yes) return;
      var changes = state.staged > 0;
      var drops = [];
      if (state.pendingImport) {
        drops.push(fileCall('discard_import', { id: state.id }).then(function () {
          state.pendingImport = false;
          state.importSentence = '';
        }));
      }
      if (changes) drops.push(fileCall('discard_changes', { id: state.id }).then(dropStagedMarks));
      // Each drop that succeeded shows; a failure keeps what it would have dropped, and says so.
      var shown = function () {
        showWaiting();
        if (changes && !state.staged && tableShown() && !state.followed) load();
        paint();
      };
      Promise.all(drops).then(function () {
        say('');
        shown();
      }, function (reason) {
        shown();
        problem(reason);
      });
    });
  }

  function planImport(command, args, note) {
    fileCall(command, args).then(function (planned) {
      if (!planned) return;
      state.pendingImport = true;
      state.importSentence = String(planned.sentence);
      showWaiting();
      say(note);
      paint();
    }, problem);
  }

  function importIntoTable() {
    if (!state.object || state.followed) {
      problem('Choose the table to import into first.');
      return;
    }
    planImport('plan_import', { id: state.id, table: state.object }, 'Nothing has been written. Apply to import, or Discard to drop it.');
  }

  function importAsTable() {
    if (!editingOn('Making a table writes to the file')) return;
    planImport('plan_import_new', { id: state.id }, 'Nothing has been written. Apply to make the table, or Discard to drop it.');
  }

  function quoteName(name) { return '"' + String(name).replace(/"/g, '""') + '"'; }

  function exportCsv() {
    if (!state.id) return;
    var table = tableShown() && !state.followed ? state.object : null;
    var sql = table ? 'SELECT * FROM ' + quoteName(table) : state.lastSql;
    if (!sql) {
      problem('Choose a table, or run a query, and then export what it holds.');
      return;
    }
    fileCall('export_csv', { id: state.id, sql: sql, suggested: (table || 'query') + '.csv' }).then(function (exported) {
      if (!exported) return;
      var text = exported.rows + ' row(s) written to ' + exported.path;
      if (exported.described_blobs) {
        text += '. ' + exported.described_blobs + ' field(s) held data that does not fit in a CSV and were written as descriptions.';
      }
      say(text);
    }, problem);
  }

  // The file's facts (its size) read again, once it may have changed.
  function readFacts() {
    fileCall('file_facts', { id: state.id }).then(function (facts) {
      state.facts = facts;
      drawStatusBar();
      drawProperties();
    }, function () {});
  }

  function vacuum() {
    if (!state.id) return;
    if (!editingOn(VACUUM_WRITES)) return;
    busy('Vacuuming');
    fileCall('vacuum', { id: state.id }).then(function () {
      busy('');
      say('The file was rebuilt. Nothing in it changed; it takes less room.');
      readFacts();
    }, function (reason) {
      busy('');
      problem(reason);
    });
  }

  // The add-column dialog.
  function addColumnNote() {
    var required = byId('add-column-required').checked;
    var given = byId('add-column-default').value.trim();
    byId('add-column-note').textContent = required && !given
      ? 'Every row already in this table would have nothing in it, so this needs a default.'
      : required ? 'Rows already there will hold ' + given + '.' : 'Rows already there will be empty in this column.';
  }

  function dialogError(id, text) {
    var line = byId(id);
    line.textContent = text || '';
    line.hidden = !text;
  }

  function offerAddColumn() {
    if (!state.object || state.followed) {
      problem('Choose the table to add a column to first.');
      return;
    }
    if (!editingOn('Adding a column writes to the file')) return;
    byId('add-column-to').textContent = 'To ' + state.object + '.';
    byId('add-column-name').value = '';
    byId('add-column-default').value = '';
    byId('add-column-required').checked = false;
    showStagingDialog('add-column', addColumnNote);
  }

  function stageColumn(event) {
    event.preventDefault();
    var name = byId('add-column-name').value.trim();
    var type = byId('add-column-type').value;
    var given = byId('add-column-default').value.trim();
    dialogError('add-column-error', '');
    var fallback = null;
    if (given) {
      fallback = V.literal(given, type);
      if (fallback.error) {
        dialogError('add-column-error', fallback.error);
        return;
      }
    }
    var table = state.object;
    stageFromDialog('add-column', { AddColumn: { table: table, column: name, declared_type: type, not_null: byId('add-column-required').checked, default: fallback } },
      'The column is staged. It is not in the file until you apply.');
  }

  // Writing needs editing on; else the user is told what the step would do to the file.
  function editingOn(effect) {
    if (state.editing) return true;
    problem(effect + ', so turn editing on first.');
    return false;
  }

  // Opens a staging dialog afresh: no error line, its note up to date, the name box focused.
  function showStagingDialog(dialog, note) {
    dialogError(dialog + '-error', '');
    note();
    byId(dialog + '-dialog').showModal();
    byId(dialog + '-name').focus();
  }

  // Stages a dialog's change: on the answer the dialog closes, else its error line says why.
  function stageFromDialog(dialog, change, notice) {
    stage(change).then(function () {
      byId(dialog + '-dialog').close();
      say(notice);
      paint();
    }, function (reason) { dialogError(dialog + '-error', String(reason)); });
  }

  // The new-table dialog.
  var COLUMN_TYPES = [['INTEGER', 'Whole numbers'], ['TEXT', 'Text'], ['REAL', 'Numbers with decimals'], ['DATE', 'Dates'],
    ['BOOLEAN', 'Yes or no'], ['NUMERIC', 'Numbers, either kind'], ['BLOB', 'Binary data'], ['', 'Nothing declared']];

  function newTableNote() {
    var keys = byId('new-table-rows').querySelectorAll('input.column-key:checked').length;
    byId('new-table-note').textContent = keys === 1 ? 'Rows in this table can be added and edited here.'
      : 'With ' + (keys > 1 ? 'a key over several columns' : 'no key') + ', rows in this table cannot be edited here, only read.';
  }

  function newTableRow(name, type, key) {
    var row = element('tr');
    var cell = function (node) { var td = element('td'); td.appendChild(node); row.appendChild(td); return node; };
    var nameBox = cell(element('input', 'column-name'));
    nameBox.type = 'text';
    nameBox.value = name;
    nameBox.setAttribute('aria-label', 'Column name');
    nameBox.setAttribute('autocomplete', 'off');
    nameBox.setAttribute('spellcheck', 'false');
    var holds = cell(element('select', 'column-type'));
    holds.setAttribute('aria-label', 'What the column holds');
    COLUMN_TYPES.forEach(function (pair) {
      var option = element('option', '', pair[1]);
      option.value = pair[0];
      holds.appendChild(option);
    });
    holds.value = type;
    var keyBox = cell(element('input', 'column-key'));
    keyBox.type = 'checkbox';
    keyBox.checked = key;
    keyBox.setAttribute('aria-label', 'Part of the key');
    keyBox.addEventListener('change', newTableNote);
    var required = cell(element('input', 'column-required'));
    required.type = 'checkbox';
    required.setAttribute('aria-label', 'Every row must have a value');
    var remove = cell(element('button', 'icon-button', '×'));
    remove.type = 'button';
    remove.setAttribute('title', 'Remove this column');
    remove.setAttribute('aria-label', 'Remove this column');
    remove.addEventListener('click', function () {
      row.remove();
      newTableNote();
    });
    byId('new-table-rows').appendChild(row);
    return nameBox;
  }

  function offerNewTable() {
    if (!state.id) {
      problem('Open a database first.');
      return;
    }
    if (!editingOn('Making a table writes to the file')) return;
    byId('new-table-name').value = '';
    byId('new-table-rows').textContent = '';
    newTableRow('id', 'INTEGER', true);
    newTableRow('name', 'TEXT', false);
    showStagingDialog('new-table', newTableNote);
  }

  function stageTable(event) {
    event.preventDefault();
    dialogError('new-table-error', '');
    var name = byId('new-table-name').value.trim();
    var columns = [];
    byId('new-table-rows').querySelectorAll('tr').forEach(function (row) {
      columns.push({
        name: row.querySelector('.column-name').value.trim(),
        declared_type: row.querySelector('.column-type').value,
        primary_key: row.querySelector('.column-key').checked,
        not_null: row.querySelector('.column-required').checked
      });
    });
    stageFromDialog('new-table', { CreateTable: { table: name, columns: columns } },
      'The table is staged. It is not in the file until you apply.');
  }

  // ---------------------------------------------------------------------------------------------
  // The row menu and copying

  function cellText(td) {
    if (window.DorixBrowse) return window.DorixBrowse.cellText(td);
    var span = td.querySelector('.v');
    return span ? span.textContent : td.textContent;
  }

  // A page or a query result holds only the start of a long text: of one over 64 KiB, and of the
  // longest where the answer would pass 4 MiB. Its whole text is read when its cell is edited or
  // copied, by the rowid its mark names or else by the table's key.
  var RESULT_HOLDS_NO_MORE = 'a query result holds no more of it. Open its table to read it whole.';
  var ROW_HAS_NO_KEY = 'its row has nothing that names it, such as a key, to read the rest by.';

  function cutKey(cut) {
    if (cut.value.cut.key) return V.inexact(cut.value.cut.key.value) ? null : cut.value.cut.key;
    var index = state.key ? state.columns.findIndex(function (column) { return column.name === state.key; }) : -1;
    var value = index >= 0 ? cut.row[index] : null;
    if (!value || value.type === 'Null' || value.type === 'Blob' || V.inexact(value)) return null;
    return { column: state.key, value: value };
  }

  // Reads a cut cell's whole text into it; resolves at once for a cell that is whole, and rejects
  // with the reason when the rest cannot be read.
  function readWhole(td) {
    var cut = window.DorixBrowse ? window.DorixBrowse.cutOf(td) : null;
    if (!cut) return Promise.resolve();
    if (!state.object) return Promise.reject(RESULT_HOLDS_NO_MORE);
    var key = cutKey(cut);
    if (!key) return Promise.reject(ROW_HAS_NO_KEY);
    return fileCall('read_value', { id: state.id, table: state.object, column: cut.column, key: key }).then(function (value) {
      window.DorixBrowse.setWhole(td, V.display(value).text);
    });
  }

  function readWholeToEdit(td) {
    return readWhole(td).catch(function (reason) {
      problem('Only the start of this text is here, and editing it would lose the rest: ' + reason);
      throw reason;
    });
  }

  // Reads every cut cell among `cells` whole; resolves with the first reason one could not be.
  function readAllWhole(cells) {
    var missed = null;
    return Promise.all(Array.prototype.map.call(cells, function (td) {
      return readWhole(td).catch(function (reason) { if (missed === null) missed = reason; });
    })).then(function () { return missed; });
  }

  // Copies `text()` once the cut cells among `cells` are whole, saying so where one stays cut.
  function copyWhole(cells, text) {
    readAllWhole(cells).then(function (missed) {
      copyText(text(), missed ? 'Copied, but a long text is only its start: ' + missed : null);
    });
  }

  // Through the shared menu's copy: without the menu there is no row menu, and Ctrl+C is the
  // engine's own.
  function copyText(text, note) {
    window.ContextMenu.copyText(text).then(function () { say(note || 'Copied.'); }, function () {
      problem('The clipboard refused the copy.');
    });
  }

  // Every cell of a row, also those of a wide grid that are out of sight.
  function rowCells(tr) {
    return window.DorixBrowse ? window.DorixBrowse.rowCells(tr) : Array.prototype.slice.call(tr.children);
  }

  function rowText(tr) { return rowCells(tr).map(cellText).join('\t'); }

  // The chosen row for Ctrl+C while no text is selected and no field has the focus (the engine
  // would copy the empty selection); null when Ctrl+C is the engine's own.
  function chosenRow() {
    var focused = document.activeElement;
    if (focused && focused.closest && focused.closest('input, textarea, select, [contenteditable]')) return null;
    var selection = window.getSelection ? window.getSelection() : null;
    if (selection && !selection.isCollapsed && String(selection)) return null;
    if (!tableShown()) return null;
    return clickedRow && clickedRow.isConnected ? clickedRow : byId('rows').querySelector('tbody tr.current');
  }

  // The engine's copy of a selection would take the shortened texts the grid shows; cells the
  // selection holds whole go to the clipboard whole. Fields copy their own text.
  function copySelection(event) {
    var target = event.target && event.target.nodeType === 3 ? event.target.parentNode : event.target;
    if (target && target.closest && target.closest('input, textarea, select, [contenteditable]')) return;
    if (!window.DorixBrowse || !event.clipboardData) return;
    var selection = window.getSelection();
    var text = window.DorixBrowse.copiedText(selection);
    if (text === null) return;
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
    // Cut texts go on the clipboard as their start at once, and whole once they are read, for
    // the selection as it was copied.
    var cut = window.DorixBrowse.cutCellsIn(selection);
    if (!cut.length) return;
    var ranges = [];
    for (var i = 0; i < selection.rangeCount; i++) ranges.push(selection.getRangeAt(i).cloneRange());
    copyWhole(cut, function () {
      var now = window.getSelection();
      now.removeAllRanges();
      ranges.forEach(function (range) { now.addRange(range); });
      return window.DorixBrowse.copiedText(now);
    });
  }

  function rowMenu(event, target) {
    var node = target && target.nodeType === 3 ? target.parentNode : target;
    if (!node || !node.closest) return [];
    if (node.closest('input, textarea, select')) return null;
    var td = node.closest('#rows table.grid td');
    if (!td) return [];
    var tr = td.parentNode;
    tr.click();
    var reason = !state.editing ? 'Editing is off. Turn it on to delete rows.'
      : !state.currentRow || !tr.classList.contains('current') ? 'This table has no single-column key, so a row cannot be identified.' : false;
    return [
      { label: 'Copy cell', icon: 'copy', action: function () { copyWhole([td], function () { return cellText(td); }); } },
      { label: 'Copy row', icon: 'copy', action: function () { copyWhole(rowCells(tr), function () { return rowText(tr); }); } },
      { separator: true },
      { label: 'Delete row', icon: 'deleteRow', danger: true, disabled: reason, action: function () {
        paint();
        byId('cmd-delete-row').click();
      } }
    ];
  }

  function installRowMenu() {
    if (!window.ContextMenu || typeof window.ContextMenu.install !== 'function') return;
    window.ContextMenu.install({ label: 'Dorix', provide: rowMenu });
  }

  // ---------------------------------------------------------------------------------------------
  // Map view
  //
  // Turns the renderer of map.js into the Map view of a GeoPackage: reads every layer that has a
  // geometry column, lists them with swatches and a legend, restyles, labels and classifies them,
  // and answers the renderer's clicks, pointer moves, redraws and measurements (tools, Identify
  // card, scale bar, coordinates, measuring, the map's facts and the basemap). Nothing set here is
  // stored: it lasts until another file is opened or the file is closed. Without map.js the tab
  // shows an empty stage.

  var TenoMap = window.TenoMap || null;
  Object.assign(state, {
    map: null,
    mapFor: null,
    mapLayer: null,
    mapCrs: null,
    mapMixed: false,
    mapLabels: {},
    mapClasses: {},
    mapBasemap: null,
    identified: null,
    identifyOutline: false
  });
  var CATEGORY_COLOURS = TenoMap ? TenoMap.PALETTE.concat(['#e67e22', '#5d6d7e', '#d63384', '#6f8f2f']) : [];
  var MAP_TILES = ['map-pan', 'map-zoom-in', 'map-zoom-out', 'map-zoom-layer', 'map-full-extent',
    'map-layers-toggle', 'map-layer-up', 'map-layer-down', 'map-identify', 'map-select',
    'map-clear-selection', 'map-symbology', 'map-measure'];
  var MAP_TOOLS = { 'map-pan': 'pan', 'map-identify': 'identify', 'map-select': 'select', 'map-measure': 'measure' };
  var SVG = 'http://www.w3.org/2000/svg';
  var mapStyleOpen = false;
  var mapPropsHidden = false;
  var mapLabelCounts = new Map();

  function mapLayers() {
    var layers = state.db && state.db.layers ? state.db.layers : [];
    return layers.filter(function (l) { return l.geometry_column; });
  }

  function mapShows() { return state.docTab === 'map' && !!state.map && !byId('map-view').hidden; }

  // The page's notice floats over the bottom of the window: while it would cover the map's bottom
  // items (scale bar, notes, coordinates, credit), they rise above it.
  function liftMapFloats() {
    var stage = byId('map-stage');
    var banner = byId('banner');
    if (!stage || !banner) return;
    var lift = 0;
    if (!banner.hidden && !byId('map-view').hidden) {
      var b = banner.getBoundingClientRect();
      var s = stage.getBoundingClientRect();
      if (b.width && b.left < s.right && b.right > s.left && b.top < s.bottom && b.bottom > s.top) {
        lift = Math.max(0, Math.ceil(s.bottom - b.top) - 4);
      }
    }
    stage.style.setProperty('--map-lift', lift + 'px');
  }

  function mapNote(text) {
    var note = byId('map-note');
    note.textContent = text || '';
    note.hidden = !text;
  }

  // The side panes give way so that the view (the grid, or the map's stage) keeps half of the
  // window or 480 px, whichever is less: the properties pane narrows to its least and then folds,
  // the map's layer panel becomes a strip, the navigator narrows, and last the styling panel
  // floats over the map. Widths chosen by hand come back with the room. The fit is decided from
  // the room and the chosen widths, never from what the last fit drew, so a resize is laid out
  // once. A pane folded for room comes back when the room does; showing or hiding it by hand
  // meanwhile is the person's choice and stands until the room changes again.
  var FIT = { handle: 6, propertiesLeast: 220, navigatorLeast: 150, layers: 201, layerStrip: 61, styling: 305 };
  var paneWidths = { objects: 268, properties: 280 };
  var propsShort = false;
  var propsFoldedForRoom = false;
  var workspaceWidth = 0;
  var fitStarted = false;
  var fitting = false;

  // room: width, navigator and properties (their widths, 0 when hidden), map, layers, styling
  // (which of the map's panels show), keepProperties (the pane may narrow but not fold).
  function paneFit(room) {
    var fit = { navigator: room.navigator, properties: room.properties, fold: false, strip: false, float: false };
    var short = function () {
      var used = (fit.navigator ? fit.navigator + FIT.handle : 0) + (fit.properties && !fit.fold ? fit.properties + FIT.handle : 0);
      if (room.map) used += (room.layers ? (fit.strip ? FIT.layerStrip : FIT.layers) : 0) + (room.styling && !fit.float ? FIT.styling : 0);
      return Math.min(room.width / 2, 480) - (room.width - used);
    };
    var narrowed = function (width, least) { return Math.max(Math.min(width, least), width - short()); };
    if (short() > 0 && fit.properties) fit.properties = narrowed(fit.properties, FIT.propertiesLeast);
    if (short() > 0 && fit.properties && !room.keepProperties) fit.fold = true;
    if (short() > 0 && room.map && room.layers) fit.strip = true;
    if (short() > 0 && fit.navigator) fit.navigator = narrowed(fit.navigator, FIT.navigatorLeast);
    if (short() > 0 && room.map && room.styling) fit.float = true;
    return fit;
  }

  function fitPanes() {
    // A page whose body was replaced (the map's bare test stage) has no workspace left to fit.
    if (!fitStarted || fitting || !byId('workspace')) return;
    fitting = true;
    var room = function (properties, keep) {
      return { width: workspaceWidth || byId('workspace').clientWidth, navigator: state.panels.navigator ? paneWidths.objects : 0,
        properties: properties ? paneWidths.properties : 0, map: !byId('map-view').hidden,
        layers: !byId('map-layers').hidden, styling: mapStyleOpen, keepProperties: keep };
    };
    // Whether the properties pane would fold, asked as if it showed: it changes only with the room.
    var short = paneFit(room(true, false)).fold;
    if (short !== propsShort) {
      propsShort = short;
      if (short && state.panels.properties) {
        propsFoldedForRoom = true;
        panel('properties', false);
      } else if (!short && propsFoldedForRoom) {
        propsFoldedForRoom = false;
        // The open Symbology panel keeps the pane away until it closes.
        if (mapStyleOpen) mapPropsHidden = true;
        else panel('properties', true);
      }
    }
    var fit = paneFit(room(state.panels.properties, true));
    var workspace = byId('workspace').style;
    if (fit.navigator < paneWidths.objects) workspace.setProperty('--fit-objects', fit.navigator + 'px');
    else workspace.removeProperty('--fit-objects');
    if (fit.properties < paneWidths.properties) workspace.setProperty('--fit-properties', fit.properties + 'px');
    else workspace.removeProperty('--fit-properties');
    byId('map-view').classList.toggle('layers-strip', fit.strip);
    byId('map-view').classList.toggle('styling-floats', fit.float);
    fitting = false;
  }

  function showingMap(on) {
    byId('table').classList.toggle('showing-map', on);
    byId('map-view').hidden = !on;
    fitPanes();
    liftMapFloats();
    MAP_TILES.forEach(function (id) { byId(id).disabled = !on; });
    if (on) {
      drawBasemap();
      drawReorder();
      drawSelectedNote();
      if (state.map) state.map.redraw();
    }
    drawProperties();
  }

  function pressedTool() {
    var ids = Object.keys(MAP_TOOLS);
    for (var i = 0; i < ids.length; i++) if (byId(ids[i]).getAttribute('aria-pressed') === 'true') return MAP_TOOLS[ids[i]];
    return 'pan';
  }

  // The Map view tab: shows the map, made on the first showing, and reads this file's layers once.
  function openMap() {
    state.docTab = 'map';
    if (TenoMap && !state.map) {
      state.map = TenoMap.create(byId('map-host'));
      state.map.onpick = mapPicked;
      state.map.onchange = mapChanged;
      state.map.onhover = mapHovered;
      state.map.onmeasure = mapMeasured;
      state.map.setMode(pressedTool());
      state.map.keepLabelsClearOf(document.querySelectorAll('#map-stage .map-zoom, #map-north'));
    }
    // The layers are asked for before the view is laid out: the program reads them meanwhile.
    var reading = !!state.map && state.mapFor !== state.id;
    if (reading) readMapLayers();
    drawTabs();
    paint();
    showingMap(true);
    if (state.map && !reading) {
      state.map.redraw();
      drawProperties();
    }
  }

  // Any other view takes the map's place.
  function leaveMap() {
    if (state.docTab === 'map') state.docTab = 'table';
    if (!byId('map-view').hidden || !byId('map-pan').disabled) showingMap(false);
  }

  function readMapLayers() {
    var id = state.id;
    state.mapFor = id;
    mapLabelCounts = new Map();
    mapNote('Reading the layers...');
    var read = [];
    var notes = [];
    var srsIds = new Set();
    var pending = mapLayers().slice();
    function next() {
      if (state.id !== id || state.mapFor !== id) return;
      var layer = pending.shift();
      if (!layer) return finish();
      var table = layer.table_name;
      fileCall('read_layer', { id: id, layer: table }).then(function (geometry) {
        if (state.id !== id || state.mapFor !== id) return;
        var n = geometry.features.length;
        if (geometry.truncated) notes.push(table + ': the first ' + V.thousands(n) + ' features are drawn, not all of them.');
        if (geometry.unreadable) {
          notes.push(table + ': ' + V.thousands(geometry.unreadable) + ' '
            + (geometry.unreadable === 1 ? 'geometry' : 'geometries') + ' could not be read.');
        }
        srsIds.add(geometry.srs_id);
        read.push({ name: table, geometry: geometry });
        next();
      }, function (error) {
        if (state.id !== id || state.mapFor !== id) return;
        notes.push(table + ': ' + error);
        next();
      });
    }
    function finish() {
      var first = read[0] && read[0].geometry;
      state.mapCrs = first ? { name: first.srs_name, id: first.srs_id, units: first.srs_units, mercator: first.srs_web_mercator === true } : null;
      state.mapMixed = srsIds.size > 1;
      if (srsIds.size > 1) {
        notes.push('These layers use ' + srsIds.size + ' coordinate systems. Each is drawn in its own coordinates, so they will not line up.');
      }
      // Degrees are drawn at the cosine of their middle latitude; layers in another system have
      // no latitudes to give.
      var aspect = 1;
      if (state.mapCrs && state.mapCrs.units === 'degree') {
        var south = Infinity;
        var north = -Infinity;
        read.forEach(function (l) {
          var e = l.geometry.extent;
          if (!e || l.geometry.srs_id !== state.mapCrs.id) return;
          south = Math.min(south, e[1]);
          north = Math.max(north, e[3]);
        });
        if (isFinite(south) && isFinite(north)) aspect = Math.max(Math.cos((south + north) / 2 * Math.PI / 180), 0.05);
      }
      var map = state.map;
      map.setAspect(aspect);
      map.setBasemap(null);
      map.setProjection('none');
      state.mapBasemap = null;
      byId('map-attribution').hidden = true;
      map.setLayers(read);
      map.setMeasure([]);
      drawMeasure([], false);
      closeIdentify();
      map.setSelection([]);
      map.fullExtent();
      state.mapLayer = null;
      drawLayerList();
      drawBasemap();
      drawSelectedNote();
      if (mapStyleOpen) drawMapStyle();
      mapNote(notes.join(' '));
    }
    next();
  }

  // Leaves the file: the map forgets its layers and the view is left.
  function forgetMap() {
    state.mapFor = null;
    state.mapLabels = {};
    state.mapClasses = {};
    if (state.map) {
      state.map.setLayers([]);
      state.map.setSelection([]);
      state.map.setMeasure([]);
    }
    closeIdentify();
    drawMeasure([], false);
    mapNote('');
    leaveMap();
  }

  // ---- Layer list, swatches and legend

  function hexOr(colour) { return /^#[0-9a-f]{6}$/i.test(colour || '') ? colour : '#888888'; }

  // The kind a layer's swatch shows, from its registered geometry type; a layer of any geometry
  // gets the plain rectangle.
  function swatchKind(layer) {
    var type = String((layerFor(layer.name) || {}).geometry_type || '').toUpperCase();
    if (/POINT/.test(type)) return 'point';
    if (/POLYGON|SURFACE/.test(type)) return 'polygon';
    if (/LINE|CURVE|STRING/.test(type)) return 'line';
    return 'other';
  }

  function swatch(kind, style) {
    var svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('class', 'map-swatch');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('width', '16');
    svg.setAttribute('height', '16');
    svg.setAttribute('aria-hidden', 'true');
    var w = Math.min(Math.max(Number(style.width) || 0, 0.5), 3);
    var fill = hexOr(style.fill);
    var stroke = hexOr(style.stroke);
    var shape;
    if (kind === 'line') {
      shape = document.createElementNS(SVG, 'path');
      shape.setAttribute('d', 'M2 12 C5 3, 10 14, 14 4');
      shape.setAttribute('fill', 'none');
      shape.setAttribute('stroke', stroke);
      shape.setAttribute('stroke-width', String(Math.max(w, 1.5)));
      shape.setAttribute('stroke-linecap', 'round');
    } else if (kind === 'point') {
      shape = document.createElementNS(SVG, 'circle');
      shape.setAttribute('cx', '8');
      shape.setAttribute('cy', '8');
      shape.setAttribute('r', '4');
      shape.setAttribute('fill', fill);
      if (stroke !== fill) {
        shape.setAttribute('stroke', stroke);
        shape.setAttribute('stroke-width', String(w));
      }
    } else {
      var alpha = Math.round(Math.min(Math.max(Number(style.opacity) || 0, 0), 1) * 255).toString(16).padStart(2, '0');
      shape = document.createElementNS(SVG, 'rect');
      shape.setAttribute('x', '2');
      shape.setAttribute('y', '3');
      shape.setAttribute('width', '12');
      shape.setAttribute('height', '10');
      shape.setAttribute('rx', '2');
      shape.setAttribute('fill', fill + alpha);
      shape.setAttribute('stroke', stroke);
      shape.setAttribute('stroke-width', String(w));
    }
    svg.appendChild(shape);
    return svg;
  }

  function drawLayerList() {
    var list = byId('map-layer-list');
    // Drawing the rows again keeps the focus on the same row.
    var focused = list.contains(document.activeElement) ? document.activeElement.closest('.map-layer') : null;
    var focusedName = focused ? focused.dataset.layer : null;
    list.replaceChildren();
    var layers = state.map ? state.map.layers() : [];
    var chosen = layers.some(function (l) { return l.name === state.mapLayer; }) ? state.mapLayer : layers.length ? layers[0].name : null;
    layers.forEach(function (layer) {
      var row = document.createElement('div');
      row.className = 'map-layer' + (layer.name === state.mapLayer ? ' chosen' : '');
      row.dataset.layer = layer.name;
      row.setAttribute('role', 'option');
      row.setAttribute('aria-selected', String(layer.name === state.mapLayer));
      // One row is the list's stop for Tab; the arrow keys move between rows and Enter chooses.
      row.tabIndex = layer.name === chosen ? 0 : -1;
      row.addEventListener('keydown', function (event) {
        if (event.target !== row) return;
        if (window.DorixBrowse && window.DorixBrowse.stepFocus(event, list, '.map-layer')) return;
        if (event.key === 'Enter') {
          event.preventDefault();
          chooseMapLayer(layer.name);
        } else if (event.key === ' ') {
          event.preventDefault();
          box.click();
        }
      });
      var box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = layer.visible;
      box.setAttribute('aria-label', 'Show ' + layer.name);
      box.addEventListener('click', function (event) { event.stopPropagation(); });
      box.addEventListener('change', function () {
        state.map.setVisible(layer.name, box.checked);
        drawLegend();
        drawProperties();
      });
      var name = document.createElement('span');
      name.className = 'map-layer-name';
      name.textContent = layer.name;
      name.title = layer.name + ', ' + V.thousands(layer.shapes) + (layer.shapes === 1 ? ' shape' : ' shapes');
      row.append(box, swatch(swatchKind(layer), layer.style), name);
      row.addEventListener('click', function () { chooseMapLayer(layer.name); });
      row.addEventListener('dblclick', function () {
        chooseMapLayer(layer.name);
        state.map.zoomToLayer(layer.name);
      });
      list.appendChild(row);
      if (layer.name === focusedName) row.focus();
    });
    drawReorder();
    drawLegend();
  }

  function chooseMapLayer(name) {
    if (state.mapLayer === name) return;
    state.mapLayer = name;
    drawLayerList();
    if (mapStyleOpen) drawMapStyle();
  }

  function drawReorder() {
    var names = state.map ? state.map.layers().map(function (l) { return l.name; }) : [];
    var i = state.mapLayer === null ? -1 : names.indexOf(state.mapLayer);
    var shows = !byId('map-view').hidden;
    byId('map-layer-up').disabled = !shows || i <= 0;
    byId('map-layer-down').disabled = !shows || i < 0 || i >= names.length - 1;
  }

  function moveMapLayer(step) {
    if (!mapShows() || state.mapLayer === null) return;
    var names = state.map.layers().map(function (l) { return l.name; });
    var i = names.indexOf(state.mapLayer);
    var j = i + step;
    if (i < 0 || j < 0 || j >= names.length) return;
    names.splice(j, 0, names.splice(i, 1)[0]);
    state.map.setOrder(names);
    drawLayerList();
  }

  function drawLegend() {
    var legend = byId('map-legend');
    legend.replaceChildren();
    if (!state.map) return;
    state.map.layers().forEach(function (layer) {
      if (!layer.visible) return;
      legend.appendChild(legendRow(swatchKind(layer), layer.style, layer.name, ''));
      var classes = state.mapClasses[layer.name];
      if (!classes) return;
      classes.categories.forEach(function (c) {
        var style = { fill: c.colour, stroke: c.colour, width: layer.style.width, opacity: layer.style.opacity };
        legend.appendChild(legendRow(swatchKind(layer), style, c.value + ' (' + V.thousands(c.count) + ')', 'legend-category'));
      });
    });
  }

  function legendRow(kind, style, text, extra) {
    var row = document.createElement('div');
    row.className = 'map-legend-row' + (extra ? ' ' + extra : '');
    var label = document.createElement('span');
    label.textContent = text;
    label.title = text;
    row.append(swatch(kind, style), label);
    return row;
  }

  // ---- Styling panel

  function styledLayer() {
    var layers = state.map ? state.map.layers() : [];
    for (var i = 0; i < layers.length; i++) if (layers[i].name === state.mapLayer) return layers[i];
    return layers[0] || null;
  }

  function layerTable(name) {
    var objects = state.db && state.db.objects ? state.db.objects : [];
    for (var i = 0; i < objects.length; i++) if (objects[i].name === name) return objects[i];
    return null;
  }

  function geometryColumnOf(name) {
    var layers = mapLayers();
    for (var i = 0; i < layers.length; i++) if (layers[i].table_name === name) return layers[i].geometry_column;
    return null;
  }

  function option(value, text) {
    var o = document.createElement('option');
    o.value = value;
    o.textContent = text;
    return o;
  }

  function drawMapStyle() {
    var panel = byId('map-style');
    panel.hidden = !mapStyleOpen;
    if (!mapStyleOpen) return;
    var layer = styledLayer();
    var controls = ['map-style-fill', 'map-style-stroke', 'map-style-width', 'map-style-opacity', 'map-style-labels', 'map-style-classes'];
    controls.forEach(function (id) { byId(id).disabled = !layer; });
    byId('map-style-layer').textContent = layer ? layer.name : 'No layer';
    if (!layer) return;
    panel.dataset.layer = layer.name;
    byId('map-style-fill').value = hexOr(layer.style.fill);
    byId('map-style-stroke').value = hexOr(layer.style.stroke);
    drawStyleColours(layer);
    byId('map-style-width').value = String(layer.style.width);
    var percent = Math.round(layer.style.opacity * 100);
    byId('map-style-opacity').value = String(percent);
    byId('map-style-opacity-value').textContent = percent + '%';
    var table = layerTable(layer.name);
    var geometry = geometryColumnOf(layer.name);
    var columns = (table ? table.columns : []).filter(function (c) { return c.name !== geometry; });
    var labels = byId('map-style-labels');
    var chosenLabel = state.mapLabels[layer.name] || '';
    labels.replaceChildren(option('', 'None'));
    columns.forEach(function (c) { labels.appendChild(option(c.name, c.name)); });
    labels.value = chosenLabel;
    var classes = byId('map-style-classes');
    var chosenClass = state.mapClasses[layer.name] ? state.mapClasses[layer.name].column : '';
    classes.replaceChildren(option('', 'Single symbol'));
    columns.forEach(function (c) { classes.appendChild(option(c.name, 'Categories: ' + c.name)); });
    classes.value = chosenClass;
    orderLabelColumns(layer.name, columns);
  }

  // A layer drawn by its categories takes neither colour of its style: the panel says so instead
  // of showing a colour the map does not draw.
  function drawStyleColours(layer) {
    ['fill', 'stroke'].forEach(function (which) {
      byId('map-style-' + which).hidden = layer.classified;
      byId('map-style-' + which + '-by').hidden = !layer.classified;
    });
  }

  function quoted(name) { return '"' + String(name).replace(/"/g, '""') + '"'; }

  // Columns with values first, text before other types, more values first, then table order.
  function orderLabelColumns(name, columns) {
    var usable = columns.filter(function (c) { return !/BLOB/i.test(c.declared_type || ''); });
    if (!usable.length) return;
    var id = state.id;
    var known = mapLabelCounts.get(name);
    var counting = known ? Promise.resolve(known) : fileCall('run_query', {
      id: id,
      sql: 'SELECT ' + usable.map(function (c) { return "count(NULLIF(trim(" + quoted(c.name) + "), ''))"; }).join(', ')
        + ' FROM ' + quoted(name),
      limit: 1,
    }).then(function (result) {
      var row = result.rows && result.rows[0];
      if (!row) throw new Error('no counts');
      var counts = row.map(function (v) { return v && v.value !== undefined ? Number(v.value) : 0; });
      if (state.id === id) mapLabelCounts.set(name, counts);
      return counts;
    });
    counting.then(function (counts) {
      var panel = byId('map-style');
      if (state.id !== id || !mapStyleOpen || panel.dataset.layer !== name) return;
      var ranked = usable.map(function (c, i) {
        var text = /CHAR|TEXT|CLOB/i.test(c.declared_type || '');
        return { name: c.name, count: counts[i] || 0, text: text, order: i };
      }).sort(function (a, b) {
        return (b.count > 0) - (a.count > 0) || b.text - a.text || b.count - a.count || a.order - b.order;
      });
      var labels = byId('map-style-labels');
      var chosen = labels.value;
      labels.replaceChildren(option('', 'None'));
      ranked.forEach(function (c) { labels.appendChild(option(c.name, c.count > 0 ? c.name : c.name + ' (empty)')); });
      labels.value = chosen;
    }, function () { /* the list stays in table order */ });
  }

  function restyle(change) {
    var layer = styledLayer();
    if (!layer) return;
    state.map.setStyle(layer.name, change);
    drawLayerList();
  }

  function applyLabels(name, column) {
    state.mapLabels[name] = column;
    if (!column) {
      state.map.setLabels(name, null);
      return;
    }
    var id = state.id;
    fileCall('read_layer_values', { id: id, layer: name, column: column }).then(function (pairs) {
      if (state.id !== id || state.mapLabels[name] !== column) return;
      var byFid = new Map();
      pairs.forEach(function (pair) {
        if (pair[1] && pair[1].type !== 'Null') byFid.set(pair[0], V.display(pair[1]).text);
      });
      state.map.setLabels(name, byFid);
    }, function (error) {
      if (state.id !== id || state.mapLabels[name] !== column) return;
      mapNote(name + ': labels could not be read: ' + error);
    });
  }

  function applyClasses(name, column) {
    if (!column) {
      delete state.mapClasses[name];
      state.map.setClasses(name, null);
      drawLegend();
      if (mapStyleOpen) drawMapStyle();
      return;
    }
    var choice = { column: column, categories: [] };
    state.mapClasses[name] = choice;
    var id = state.id;
    fileCall('read_layer_values', { id: id, layer: name, column: column }).then(function (pairs) {
      if (state.id !== id || state.mapClasses[name] !== choice) return;
      var counts = new Map();
      var nulls = 0;
      var texts = new Map();
      pairs.forEach(function (pair) {
        if (!pair[1] || pair[1].type === 'Null') { nulls++; return; }
        var text = V.display(pair[1]).text;
        texts.set(pair[0], text);
        counts.set(text, (counts.get(text) || 0) + 1);
      });
      var ranked = Array.from(counts.entries()).sort(function (a, b) {
        return b[1] - a[1] || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);
      });
      var colourOf = new Map();
      var categories = [];
      var other = nulls;
      ranked.forEach(function (entry, i) {
        if (i < CATEGORY_COLOURS.length) {
          colourOf.set(entry[0], CATEGORY_COLOURS[i]);
          categories.push({ value: entry[0], colour: CATEGORY_COLOURS[i], count: entry[1] });
        } else {
          other += entry[1];
        }
      });
      if (other > 0) categories.push({ value: 'Other', colour: TenoMap.OTHER, count: other });
      var byFid = new Map();
      texts.forEach(function (text, fid) { if (colourOf.has(text)) byFid.set(fid, colourOf.get(text)); });
      choice.categories = categories;
      state.map.setClasses(name, byFid);
      drawLegend();
      if (mapStyleOpen) drawMapStyle();
    }, function (error) {
      if (state.id !== id || state.mapClasses[name] !== choice) return;
      mapNote(name + ': the categories could not be read: ' + error);
    });
  }

  function toggleMapStyle() {
    mapStyleOpen = !mapStyleOpen;
    byId('map-symbology').setAttribute('aria-pressed', String(mapStyleOpen));
    if (mapStyleOpen && state.panels.properties) {
      mapPropsHidden = true;
      panel('properties', false);
    } else if (!mapStyleOpen && mapPropsHidden) {
      mapPropsHidden = false;
      fitPanes();
      // Short of room it stays folded, and comes back with the room.
      if (propsShort) propsFoldedForRoom = true;
      else panel('properties', true);
    }
    fitPanes();
    drawMapStyle();
    if (state.map) state.map.redraw();
  }

  // ---- Tools, picking and the Identify card

  function setMapTool(id) {
    var mode = MAP_TOOLS[id];
    Object.keys(MAP_TOOLS).forEach(function (tool) { byId(tool).setAttribute('aria-pressed', String(tool === id)); });
    if (!state.map) return;
    var was = state.map.mode();
    state.map.setMode(mode);
    if (was === 'identify' && mode !== 'identify') closeIdentify();
    if (mode !== 'measure') {
      state.map.setMeasure([]);
      drawMeasure([], false);
    }
  }

  function setSelection(picks) {
    state.map.setSelection(picks);
    drawSelectedNote();
  }

  function drawSelectedNote() {
    var n = state.map ? state.map.selection().length : 0;
    var note = byId('map-selected');
    var counted = n && !state.identifyOutline;
    note.textContent = counted ? V.thousands(n) + (n === 1 ? ' feature selected.' : ' features selected.') : '';
    note.hidden = !counted;
    byId('map-clear-selection').disabled = byId('map-view').hidden || !n;
  }

  function mapPicked(hit, how) {
    if (how.mode === 'select') {
      if (state.identifyOutline) closeIdentify();
      var now = state.map.selection();
      if (!hit) {
        if (!how.shift) setSelection([]);
        return;
      }
      if (!how.shift) return setSelection([hit]);
      var kept = now.filter(function (p) { return !(p.layer === hit.layer && p.fid === hit.fid); });
      setSelection(kept.length === now.length ? now.concat([hit]) : kept);
      return;
    }
    if (how.mode !== 'identify') return;
    if (!hit) return closeIdentify();
    identify(hit);
  }

  function identify(hit) {
    var table = layerTable(hit.layer);
    var columns = table ? table.columns : [];
    var key = V.keyColumn(columns);
    var keyed = null;
    columns.forEach(function (c) { if (c.name === key) keyed = c; });
    var found = { layer: hit.layer, fid: hit.fid };
    state.identified = found;
    state.identifyOutline = true;
    setSelection([hit]);
    // The rowid is the key only when the key column is an INTEGER primary key (a rowid alias).
    if (!keyed || String(keyed.declared_type || '').trim().toUpperCase() !== 'INTEGER') {
      found.error = 'This layer has no single key column, so its row cannot be looked up.';
      return drawIdentify();
    }
    if (!Number.isSafeInteger(hit.fid)) {
      found.error = 'This feature\'s rowid is too large to be looked up exactly here.';
      return drawIdentify();
    }
    found.key = key;
    drawIdentify();
    var id = state.id;
    fileCall('follow_key', { id: id, table: hit.layer, column: key, value: { type: 'Integer', value: hit.fid }, limit: 1 })
      .then(function (page) {
        if (state.id !== id || state.identified !== found) return;
        found.page = page;
        drawIdentify();
      }, function (error) {
        if (state.id !== id || state.identified !== found) return;
        found.error = String(error);
        drawIdentify();
      });
  }

  function drawIdentify() {
    var found = state.identified;
    var card = byId('map-identify-card');
    card.hidden = !found;
    if (!found) return;
    byId('map-identify-title').textContent = found.layer + ' · ' + found.fid;
    var body = byId('map-identify-body');
    body.replaceChildren();
    var show = byId('map-identify-show');
    var row = found.page && found.page.rows && found.page.rows[0];
    show.disabled = !row;
    if (found.error || (found.page && !row)) {
      var line = document.createElement('p');
      line.textContent = found.error || 'No row has that key any more.';
      body.appendChild(line);
      return;
    }
    if (!row) return;
    var geometry = geometryColumnOf(found.layer);
    var filled = [];
    var tail = [];
    var empty = [];
    found.page.columns.forEach(function (c, i) {
      var name = c.name || c;
      var value = row[i];
      var blank = !value || value.type === 'Null' || (value.type === 'Text' && String(value.value).trim() === '');
      if (name === found.key || name === geometry) tail.push([name, value]);
      else if (blank) empty.push(name);
      else filled.push([name, value]);
    });
    filled.concat(tail).forEach(function (pair) {
      var dt = document.createElement('dt');
      dt.textContent = pair[0];
      var dd = document.createElement('dd');
      var shown = V.display(pair[1] || { type: 'Null' });
      dd.textContent = shown.text;
      if (!pair[1] || pair[1].type === 'Null') dd.className = 'empty';
      body.append(dt, dd);
    });
    if (empty.length) {
      var edt = document.createElement('dt');
      edt.textContent = 'Empty';
      var edd = document.createElement('dd');
      edd.className = 'empty';
      edd.textContent = empty.join(', ');
      body.append(edt, edd);
    }
  }

  function closeIdentify() {
    var had = state.identifyOutline;
    state.identified = null;
    state.identifyOutline = false;
    byId('map-identify-card').hidden = true;
    if (had && state.map) setSelection([]);
    else drawSelectedNote();
  }

  // ---- Scale bar, coordinates, measuring and the map's facts

  // None while the layers do not share one system: no one scale is true for all of them.
  function groundMetresPerPixel(view) {
    if (!state.mapCrs || state.mapMixed) return null;
    var mercator = !!state.mapBasemap || TenoMap.geo.isWebMercator(state.mapCrs);
    return TenoMap.geo.groundMetresPerPixel(view, state.mapCrs.units, mercator);
  }

  function mapChanged(view) {
    var bar = TenoMap.geo.scaleBar(groundMetresPerPixel(view));
    var scale = byId('map-scale');
    scale.hidden = !bar;
    if (bar) {
      byId('map-scale-bar').style.width = bar.pixels + 'px';
      byId('map-scale-text').textContent = bar.text;
    }
    if (mapShows()) drawProperties();
  }

  function systemName() {
    var crs = state.mapCrs;
    return crs.name || 'srs ' + crs.id;
  }

  function mapHovered(world) {
    var out = byId('map-coords');
    if (!world || !state.mapCrs || state.mapMixed) {
      out.hidden = true;
      return;
    }
    var p = state.map.toLonLat(world);
    var digits = state.mapCrs.units === 'degree' ? 5 : 1;
    // The numbers stay whole; a long system name is cut with an ellipsis (dorix.css).
    out.replaceChildren(element('span', 'map-coords-at', p[0].toFixed(digits) + ', ' + p[1].toFixed(digits)),
      element('span', 'map-coords-system', '  (' + systemName() + ')'));
    out.hidden = false;
  }

  function mapMeasured(points, closed) { drawMeasure(points, closed); }

  function drawMeasure(points, closed) {
    var box = byId('map-measure-box');
    if (!TenoMap) return;
    var own = state.map ? points.map(function (p) { return state.map.toLonLat(p); }) : [];
    var text = state.mapMixed && own.length > 1
      ? 'These layers do not share a coordinate system, so nothing can be measured.'
      : TenoMap.geo.groundMeasureText(own, closed, state.mapCrs);
    box.textContent = text || '';
    box.hidden = !text;
  }

  // The map's facts in the properties pane, as term and value pairs.
  function drawMapProperties() {
    var crs = state.mapCrs;
    var view = state.map.view();
    var layers = state.map.layers();
    var visible = layers.filter(function (l) { return l.visible; }).length;
    var crsText = 'not stated';
    if (crs && (crs.name || crs.id !== null && crs.id !== undefined)) {
      crsText = systemName() + (crs.id !== null && crs.id !== undefined ? ' (' + crs.id + ')' : '');
    }
    var mpp = groundMetresPerPixel(view);
    var centre;
    if (state.mapBasemap || (crs && crs.units === 'degree')) {
      var g = state.map.toLonLat([view.cx, view.cy]);
      centre = g[0].toFixed(4) + ', ' + g[1].toFixed(4);
    } else {
      centre = Math.round(view.cx) + ', ' + Math.round(view.cy);
    }
    var pairs = [['CRS', crsText], ['Visible layers', visible + ' / ' + layers.length]];
    // Layers in several systems have no one scale or centre: the map's note says why.
    if (!state.mapMixed) {
      pairs.push(['Scale', mpp === null ? 'unknown: the file does not say what its units are'
        : '1:' + V.thousands(TenoMap.geo.scaleDenominator(mpp))]);
      pairs.push(['Centre', centre]);
    }
    pairs.push(['Basemap', state.mapBasemap ? state.mapBasemap.name : 'none']);
    return pairs;
  }

  // ---- Basemap

  function drawBasemap() {
    var pick = byId('basemap-pick');
    if (!TenoMap) return;
    if (pick.options.length !== TenoMap.BASEMAPS.length) {
      var kept = pick.value;
      pick.replaceChildren();
      TenoMap.BASEMAPS.forEach(function (b) { pick.appendChild(option(b.id, b.name)); });
      if (kept) pick.value = kept;
    }
    var degrees = !!(state.mapCrs && state.mapCrs.units === 'degree');
    // Tiles in degrees would put the layers of another system far off the map.
    var usable = degrees && !state.mapMixed;
    var on = byId('basemap-on');
    on.disabled = !usable;
    pick.disabled = !usable;
    on.checked = !!state.mapBasemap;
    var why = '';
    if (state.mapMixed) why = 'These layers do not share a coordinate system, so no basemap can go under them.';
    else if (!degrees) {
      why = 'A basemap needs layers in degrees. These are in '
        + (state.mapCrs && state.mapCrs.name ? state.mapCrs.name : 'a coordinate system the file does not name')
        + ', and reprojecting them is not built yet.';
    }
    byId('basemap-why').textContent = why;
  }

  function chosenBasemap() {
    var id = byId('basemap-pick').value;
    for (var i = 0; i < TenoMap.BASEMAPS.length; i++) if (TenoMap.BASEMAPS[i].id === id) return TenoMap.BASEMAPS[i];
    return TenoMap.BASEMAPS[0];
  }

  function switchBasemap() {
    if (!state.map) return;
    var entry = byId('basemap-on').checked ? chosenBasemap() : null;
    state.mapBasemap = entry;
    state.map.setBasemap(entry);
    state.map.setProjection(entry ? 'mercator' : 'none');
    var credit = byId('map-attribution');
    credit.textContent = entry ? entry.attribution : '';
    credit.hidden = !entry;
    drawMeasure([], false);
    state.map.redraw();
    drawProperties();
  }

  // Show in table: the layer's table in the grid, filtered to the feature's key.
  function showFeatureRow(table, key, fid) {
    keep();
    newView();
    if (state.open.indexOf(table) < 0) state.open.push(table);
    leaveMap();
    state.docTab = 'table';
    state.object = table;
    state.picked = objectNamed(table) || { name: table };
    state.order = null;
    state.offset = 0;
    state.total = null;
    state.keys = {};
    state.filter = { column: key, value: String(fid) };
    leaveGrid();
    byId('table-title').textContent = table;
    drawObjects();
    drawTabs();
    drawProperties();
    readFiltered(state.filter).then(function () {
      if (state.object !== table || !state.filter || state.filter.column !== key) return;
      fillFilterColumns(key);
      byId('filter-value').value = String(fid);
      byId('filter-bar').hidden = false;
      drawStatusBar();
    });
  }

  // ---- Controls

  function bindMap() {
    if (typeof ResizeObserver === 'function') {
      // Called after layout, before paint: the fitted panes show in the frame of the resize.
      new ResizeObserver(function (entries) {
        workspaceWidth = entries[entries.length - 1].contentRect.width;
        fitPanes();
      }).observe(byId('workspace'));
      var lifts = new ResizeObserver(atNextFrame(liftMapFloats));
      lifts.observe(byId('banner'));
      lifts.observe(byId('map-stage'));
    }
    Object.keys(MAP_TOOLS).forEach(function (id) {
      byId(id).addEventListener('click', function () { setMapTool(id); });
    });
    var zoom = function (k) { return function () { if (mapShows()) state.map.zoomBy(k); }; };
    var home = function () { if (mapShows()) state.map.fullExtent(); };
    byId('map-zoom-in').addEventListener('click', zoom(2));
    byId('map-ctl-in').addEventListener('click', zoom(2));
    byId('map-zoom-out').addEventListener('click', zoom(0.5));
    byId('map-ctl-out').addEventListener('click', zoom(0.5));
    byId('map-full-extent').addEventListener('click', home);
    byId('map-ctl-home').addEventListener('click', home);
    byId('map-zoom-layer').addEventListener('click', function () {
      if (!mapShows()) return;
      var names = state.map.layers().map(function (l) { return l.name; });
      var target = state.mapLayer
        || (names.indexOf(state.object) >= 0 ? state.object : null)
        || names[0]
        || (mapLayers()[0] && mapLayers()[0].table_name);
      if (target) state.map.zoomToLayer(target);
    });
    byId('map-layer-up').addEventListener('click', function () { moveMapLayer(-1); });
    byId('map-layer-down').addEventListener('click', function () { moveMapLayer(1); });
    byId('map-layers-toggle').addEventListener('click', function () {
      var on = byId('map-layers').hidden;
      byId('map-layers').hidden = !on;
      byId('map-layers-toggle').setAttribute('aria-pressed', String(on));
      fitPanes();
      if (state.map) state.map.redraw();
    });
    byId('map-symbology').addEventListener('click', toggleMapStyle);
    byId('map-clear-selection').addEventListener('click', function () {
      if (!state.map) return;
      if (state.identifyOutline) closeIdentify();
      else setSelection([]);
    });
    byId('map-identify-close').addEventListener('click', closeIdentify);
    byId('map-identify-show').addEventListener('click', function () {
      var found = state.identified;
      if (found && found.key && found.page && found.page.rows.length) showFeatureRow(found.layer, found.key, found.fid);
    });
    byId('map-style-fill').addEventListener('input', function (e) { restyle({ fill: e.target.value }); });
    byId('map-style-stroke').addEventListener('input', function (e) { restyle({ stroke: e.target.value }); });
    byId('map-style-width').addEventListener('input', function (e) {
      restyle({ width: e.target.value === '' ? NaN : Number(e.target.value) });
      // The field shows the width the map draws, never one past its limits.
      var layer = styledLayer();
      var typed = Number(e.target.value);
      if (layer && e.target.value !== '' && typed !== layer.style.width) e.target.value = String(layer.style.width);
    });
    byId('map-style-opacity').addEventListener('input', function (e) {
      byId('map-style-opacity-value').textContent = e.target.value + '%';
      restyle({ opacity: Number(e.target.value) / 100 });
    });
    byId('map-style-labels').addEventListener('change', function (e) {
      var layer = styledLayer();
      if (layer) applyLabels(layer.name, e.target.value);
    });
    byId('map-style-classes').addEventListener('change', function (e) {
      var layer = styledLayer();
      if (layer) applyClasses(layer.name, e.target.value);
    });
    byId('basemap-on').addEventListener('change', switchBasemap);
    byId('basemap-pick').addEventListener('change', function () {
      if (state.mapBasemap) switchBasemap();
    });
    document.addEventListener('keydown', function (event) {
      if (event.key !== 'Escape' || !mapShows() || state.map.mode() !== 'measure') return;
      state.map.setMeasure([]);
      drawMeasure([], false);
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Ribbon tabs and the File page

  function highlightTab(name) {
    document.querySelectorAll('.ribbon-tab').forEach(function (tab) {
      tab.classList.toggle('active', tab.getAttribute('data-tab') === name);
    });
    document.querySelectorAll('.ribbon-panel').forEach(function (ribbonPanel) {
      ribbonPanel.classList.toggle('active', ribbonPanel.getAttribute('data-tab') === name);
    });
  }

  function backstageOpen() { return !byId('backstage').classList.contains('hidden'); }

  function showBackstage(showIt) {
    var page = byId('backstage');
    if (showIt) {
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
    placeBanner();
    if (state.rememberedTab) {
      highlightTab(state.rememberedTab);
      state.rememberedTab = null;
    }
  }

  function showBackstagePage(name) {
    document.querySelectorAll('.backstage-item, .backstage-page').forEach(function (item) {
      item.classList.toggle('active', item.getAttribute('data-page') === name);
    });
    if (name === 'about' && window.TenoAbout && typeof window.TenoAbout.fill === 'function') {
      window.TenoAbout.fill(byId('about-body'));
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
    var list = byId('recent-list');
    var draw = function (entries) {
      if (generation !== recentGeneration) return;
      list.textContent = '';
      if (!Array.isArray(entries) || !entries.length) {
        list.appendChild(element('p', 'recent-none', 'Databases you open appear here.'));
        return;
      }
      entries.forEach(function (entry) {
        var item = element('button', 'recent-item');
        item.type = 'button';
        var line = element('span', 'recent-line');
        line.appendChild(element('span', 'recent-name', entry.name));
        line.appendChild(element('span', 'recent-time', openedText(entry.opened)));
        item.appendChild(line);
        if (entry.place) item.appendChild(element('span', 'recent-place', entry.place));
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

  function pickDatabase() {
    call('pick_database').then(function (chosen) {
      if (chosen) openById(chosen.id);
    }, problem);
  }

  function newProject() {
    call('new_project').then(function (chosen) {
      if (!chosen) return;
      return openById(chosen.id).then(function (opened) {
        if (!opened) return;
        homeAfterOpen();
        say('New project. It is an ordinary SQLite database, and every other tool can read it.');
      });
    }, problem);
  }

  function saveAsSqlite() {
    if (!state.id) return;
    call('save_as_sqlite', { id: state.id, suggested: suggestedCopyName(state.name) }).then(function (path) {
      if (path) say('Written to ' + path + ': the data, without the Dorix marks or the saved queries.');
    }, problem);
  }

  // ---------------------------------------------------------------------------------------------
  // Properties pane, panels, theme, panes and the status bar

  function layerFor(name) {
    var layers = (state.db && state.db.layers) || [];
    for (var i = 0; i < layers.length; i++) if (layers[i].table_name === name) return layers[i];
    return null;
  }

  function listOf(host, pairs) {
    pairs.forEach(function (pair) {
      host.appendChild(element('dt', '', pair[0]));
      host.appendChild(element('dd', '', pair[1]));
    });
  }

  function mark(text, className, title) {
    var node = element('span', className, text);
    node.setAttribute('title', title);
    return node;
  }

  // The columns a wide table's list shows at first, and adds each time its end comes in sight:
  // a list of a thousand columns took long to lay out whole.
  var LISTED_COLUMNS = 200;

  function columnTable(object) {
    var layer = layerFor(object.name);
    var table = element('table', 'columns-table');
    var head = element('tr');
    ['Name', 'Type', 'Null'].forEach(function (word) { head.appendChild(element('th', '', word)); });
    table.appendChild(head);
    var columns = object.columns || [];
    var listed = 0;
    var list = function () {
      columns.slice(listed, listed + LISTED_COLUMNS).forEach(function (column) {
        var row = element('tr');
        var name = element('td', '', column.name);
        if (column.primary_key) name.appendChild(mark(' ⚿', 'key', 'primary key'));
        if (layer && layer.geometry_column === column.name) name.appendChild(mark(' ◆', 'geo', 'geometry'));
        row.appendChild(name);
        row.appendChild(element('td', column.declared_type ? '' : 'muted', column.declared_type || 'none declared'));
        row.appendChild(element('td', '', column.not_null ? 'No' : 'Yes'));
        table.appendChild(row);
      });
      listed = Math.min(columns.length, listed + LISTED_COLUMNS);
    };
    list();
    if (listed < columns.length && typeof IntersectionObserver === 'function') {
      var end = new IntersectionObserver(function (entries) {
        if (!entries.some(function (entry) { return entry.isIntersecting; })) return;
        end.unobserve(table.lastChild);
        list();
        if (listed < columns.length) end.observe(table.lastChild);
        else end.disconnect();
      }, { root: byId('prop-body'), rootMargin: '0px 0px 400px 0px' });
      end.observe(table.lastChild);
    } else {
      while (listed < columns.length) list();
    }
    return table;
  }

  function indexTable(object) {
    var host = element('div');
    if (!state.facts) {
      host.appendChild(element('p', 'prop-note', 'Reading the file.'));
      return host;
    }
    var indexes = (state.facts.indexes || []).filter(function (index) { return index.table === object.name; });
    var triggers = (state.facts.triggers || []).filter(function (trigger) { return trigger.table === object.name; });
    if (!indexes.length && !triggers.length) {
      host.appendChild(element('p', 'prop-note', 'No indexes or triggers on this table.'));
      return host;
    }
    var section = function (heading, lines) {
      if (!lines.length) return;
      host.appendChild(element('h3', '', heading));
      var list = element('ul');
      lines.forEach(function (line) { list.appendChild(element('li', '', line)); });
      host.appendChild(list);
    };
    section('Indexes', indexes.map(function (index) { return index.name + (index.unique ? '  unique' : ''); }));
    section('Triggers', triggers.map(function (trigger) { return trigger.name; }));
    return host;
  }

  function spatialFacts(object) {
    var layer = layerFor(object.name);
    if (!layer) return element('p', 'prop-note', 'This table is not a spatial layer.');
    var list = element('dl', 'spatial-facts');
    var pairs = [
      ['Geometry', layer.geometry_type || 'not registered'],
      ['Column', layer.geometry_column || 'not registered'],
      ['SRS', V.srsLabel(layer) || 'none'],
      ['Identifier', layer.identifier || layer.table_name]
    ];
    if (layer.description) pairs.push(['Description', layer.description]);
    listOf(list, pairs);
    return list;
  }

  // The columns list the properties show, for which object and layer: it stays while they stay
  // the same rather than being drawn again, as the properties are with most changes.
  var columnsShown = null;

  function drawProperties() {
    var facts = byId('prop-facts');
    var body = byId('prop-body');
    var emptyBody = function () {
      body.textContent = '';
      columnsShown = null;
    };
    facts.textContent = '';
    var mapShown = state.docTab === 'map';
    byId('prop-title').textContent = mapShown ? 'Map Properties' : 'Table Properties';
    byId('prop-tabs').hidden = mapShown;
    byId('map-basemap').hidden = !mapShown;
    if (state.id && mapShown && state.map && state.mapFor === state.id) listOf(facts, drawMapProperties());
    if (!state.id || mapShown) {
      emptyBody();
      return;
    }
    var object = state.object && state.picked && state.picked.name === state.object ? state.picked : null;
    if (object) {
      var layer = layerFor(object.name);
      var pairs = [
        ['Name', object.name],
        ['Type', object.kind === 'View' ? 'View' : layer ? 'Spatial layer' : 'Table'],
        ['Rows', rowsFact()],
        ['Columns', String((object.columns || []).length)]
      ];
      if (V.srsLabel(layer)) pairs.push(['SRS', V.srsLabel(layer)]);
      listOf(facts, pairs);
    } else {
      var head = [['Name', state.name], ['Type', state.db && state.db.geopackage ? 'GeoPackage' : 'SQLite database']];
      if (state.facts) head.push(['Size', V.fileSize(state.facts.bytes)]);
      listOf(facts, head);
      emptyBody();
      body.appendChild(element('p', 'prop-note', 'Choose a table to see what it holds.'));
      return;
    }
    if (state.prop === 'indexes' || state.prop === 'spatial') {
      emptyBody();
      body.appendChild(state.prop === 'indexes' ? indexTable(object) : spatialFacts(object));
      return;
    }
    var kept = columnsShown;
    if (kept && kept.object === object && kept.layer === layer && body.childNodes.length === 1 && body.firstChild === kept.table) return;
    emptyBody();
    columnsShown = { object: object, layer: layer, table: columnTable(object) };
    body.appendChild(columnsShown.table);
  }

  function showProp(which, quiet) {
    state.prop = which;
    if (!quiet) panel('properties', true);
    document.querySelectorAll('.prop-tab').forEach(function (tab) {
      var chosen = tab.getAttribute('data-prop') === which;
      tab.classList.toggle('active', chosen);
      tab.setAttribute('aria-selected', chosen ? 'true' : 'false');
    });
    drawProperties();
  }

  function paneHandles() {
    byId('objects-handle').hidden = byId('objects').hidden;
    byId('properties-handle').hidden = byId('properties').hidden;
  }

  function panel(name, showIt) {
    state.panels[name] = !!showIt;
    if (name === 'navigator') {
      byId('objects').hidden = !showIt;
      press('view-navigator', showIt);
    } else if (name === 'properties') {
      byId('properties').hidden = !showIt;
      press('view-properties', showIt);
    } else if (name === 'sql') {
      showConsole(showIt);
    }
    paneHandles();
    fitPanes();
  }

  function toggleTheme() {
    var root = document.documentElement;
    var dark = root.getAttribute('data-theme') !== 'dark';
    root.setAttribute('data-theme', dark ? 'dark' : 'light');
    press('view-theme', dark);
    // The map's picture holds the old theme's colours (label halos, selection) until drawn again.
    if (mapShows()) state.map.redraw();
  }

  function setUpPanes() {
    if (!window.Panes || typeof window.Panes.resizable !== 'function') return;
    var chosen = function (pane) { return function (width) { paneWidths[pane] = width; fitPanes(); }; };
    window.Panes.resizable({ handle: byId('objects-handle'), variable: '--pane-objects', key: 'dorix.objects', min: 180, max: 560, initial: 268,
      onChange: chosen('objects') });
    window.Panes.resizable({ handle: byId('properties-handle'), variable: '--pane-properties', key: 'dorix.properties', min: 220, max: 600, initial: 280, edge: 'end',
      onChange: chosen('properties') });
  }

  // Written only when it changes: paint draws the status bar too.
  function fact(id, text) {
    var item = byId(id);
    if (item.textContent !== (text || '')) item.textContent = text || '';
    item.hidden = !text;
  }

  function drawStatusBar() {
    var readOnly = !!(state.db && state.db.read_only);
    var dot = byId('sb-dot');
    var kind = 'sb-dot' + (!state.id ? '' : readOnly ? ' read-only' : ' on');
    if (dot.className !== kind) dot.className = kind;
    fact('sb-connected', !state.id ? 'No database open' : (readOnly ? 'Read-only: ' : 'Connected: ') + state.name);
    var facts = state.id ? state.facts : null;
    fact('sb-sqlite', facts && facts.sqlite ? 'SQLite ' + facts.sqlite : '');
    fact('sb-gpkg', facts && facts.geopackage ? 'GeoPackage ' + facts.geopackage : '');
    fact('sb-size', facts ? V.fileSize(facts.bytes) : '');
    // Only the shown table's own rows: none while they wait, and no count when they could not be read.
    var rows = '';
    if (tableShown() && !state.followed && !state.gridLeft) {
      if (state.readFailed) rows = 'rows not read';
      else if (knownTotal() !== null) rows = plural(knownTotal(), ' row', ' rows');
    }
    fact('sb-rows', rows);
    var layer = tableShown() ? layerFor(state.object) : null;
    fact('sb-srs', V.srsLabel(layer));
  }

  // ---------------------------------------------------------------------------------------------
  // Text fields

  // A one-line field holds at most its maxlength, or else the engine's own limit, and cuts what
  // is typed, pasted or dropped past it without a word. Text that would not fit is kept out
  // whole instead, and the field says why. (Text areas hold any length.)
  var FIELD_HOLDS = 524288;
  // The one-line kinds with a selection to measure what is replaced (an email field has none).
  var ONE_LINE = ['text', 'search', 'url', 'tel', 'password'];

  function fieldLimit(field) {
    var input = field instanceof HTMLInputElement && ONE_LINE.indexOf(field.type) >= 0;
    if (!input && !(field instanceof HTMLTextAreaElement)) return 0;
    return field.maxLength > 0 ? field.maxLength : input ? FIELD_HOLDS : 0;
  }

  function keepOutOverflow(event) {
    var field = event.target;
    var limit = fieldLimit(field);
    if (!limit || !/^insert/.test(event.inputType || '')) return;
    var text = typeof event.data === 'string' ? event.data : event.dataTransfer ? event.dataTransfer.getData('text/plain') : '';
    // A one-line field drops the line breaks at the end and makes the others spaces.
    if (field instanceof HTMLInputElement) text = text.replace(/[\r\n]+$/, '').replace(/\r\n/g, ' ');
    var length = field.value.length - Math.abs(field.selectionEnd - field.selectionStart) + text.length;
    if (length <= limit) return;
    event.preventDefault();
    var why = 'This field holds at most ' + V.thousands(limit) + ' characters, and with that text it would hold '
      + V.thousands(length) + ', so the text was not put in.';
    var dialog = field.closest('dialog');
    var line = dialog && dialog.querySelector('.dialog-error');
    if (line) {
      line.textContent = why;
      line.hidden = false;
    } else {
      problem(why);
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Keyboard

  function keyDown(event) {
    if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.key === 'k' || event.key === 'K')) {
      var search = byId('find-anything');
      if (search && !search.disabled) {
        event.preventDefault();
        search.focus();
        search.select();
      }
      return;
    }
    if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.key === 'a' || event.key === 'A')) {
      selectAll(event);
      return;
    }
    if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && (event.key === 'c' || event.key === 'C')) {
      var row = window.ContextMenu ? chosenRow() : null;
      if (row) {
        event.preventDefault();
        copyWhole(rowCells(row), function () { return rowText(row); });
      }
      return;
    }
    if (event.key === 'Escape' && backstageOpen()) {
      event.preventDefault();
      showBackstage(false);
    }
  }

  // Select All takes the focused field's text, else the grid's cells; never the whole interface.
  function selectAll(event) {
    var focused = document.activeElement;
    var field = focused && ((focused.nodeName === 'INPUT' && TEXTLESS_INPUTS.indexOf(focused.type) < 0)
      || focused.nodeName === 'TEXTAREA' || focused.isContentEditable);
    if (field) return;
    event.preventDefault();
    var grid = byId('rows').querySelector('table.grid');
    var selection = window.getSelection();
    selection.removeAllRanges();
    if (!grid || !grid.getClientRects().length || backstageOpen() || document.querySelector('dialog[open]')) return;
    var range = document.createRange();
    range.selectNodeContents(grid);
    selection.addRange(range);
  }

  var TEXTLESS_INPUTS = ['checkbox', 'radio', 'button', 'submit', 'reset', 'color', 'range', 'file', 'image'];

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
    document.querySelectorAll('.prop-tab').forEach(function (tab) {
      tab.addEventListener('click', function () { showProp(tab.getAttribute('data-prop')); });
    });
    on('backstage-back', 'click', function () { showBackstage(false); });
    on('banner-close', 'click', function () { say(''); });
    on('cmd-open', 'click', pickDatabase);
    on('no-db-open', 'click', pickDatabase);
    on('cmd-new', 'click', newProject);
    on('no-db-new', 'click', function () { byId('cmd-new').click(); });
    on('cmd-close', 'click', closeDatabase);
    on('cmd-save-sqlite', 'click', saveAsSqlite);
    on('cmd-checks', 'click', showIntegrity);
    on('cmd-columns', 'click', function () { showProp('columns'); });
    on('cmd-indexes', 'click', function () { showProp('indexes'); });
    on('cmd-triggers', 'click', function () { showProp('indexes'); });
    on('cmd-layers', 'click', function () {
      state.folded.layers = false;
      drawObjects();
      showProp('spatial');
    });
    on('cmd-prev', 'click', function () { step(-1); });
    on('cmd-next', 'click', function () { step(1); });
    on('page-first', 'click', function () {
      if (!tableShown() || state.followed) return;
      state.offset = 0;
      load();
    });
    on('page-size', 'change', function () {
      var size = parseInt(byId('page-size').value, 10);
      state.pageSize = isFinite(size) && size > 0 ? size : 100;
      state.offset = 0;
      load();
    });
    on('cmd-refresh', 'click', refresh);
    on('cmd-sort', 'click', sortTile);
    on('cmd-filter', 'click', toggleFilterBar);
    on('filter-apply', 'click', applyFilter);
    on('filter-off', 'click', showAll);
    on('filter-value', 'keydown', function (event) {
      if (event.key === 'Enter') {
        event.preventDefault();
        applyFilter();
      }
    });
    on('find-anything', 'input', function () { if (state.id) drawObjects(); });
    // Enter opens the first match; Down goes into the navigator's list.
    on('find-anything', 'keydown', function (event) {
      if (!state.id || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      var list = byId('object-list');
      var target = event.key === 'Enter' ? list.querySelector('.item:not(.flat)')
        : event.key === 'ArrowDown' ? list.querySelector('.section-head, .item') : null;
      if (!target) return;
      event.preventDefault();
      if (event.key === 'Enter') target.click();
      else target.focus();
    });
    on('view-navigator', 'click', function () { panel('navigator', !state.panels.navigator); });
    on('view-properties', 'click', function () {
      propsFoldedForRoom = false;
      panel('properties', !state.panels.properties);
    });
    on('cmd-edit', 'click', enableEditing);
    on('cmd-add-row', 'click', addRow);
    on('cmd-delete-row', 'click', deleteRow);
    on('cmd-apply', 'click', function () { saveStaged(); });
    on('cmd-discard', 'click', discardStaged);
    on('cmd-import', 'click', importIntoTable);
    on('cmd-import-new', 'click', importAsTable);
    on('cmd-export', 'click', exportCsv);
    on('cmd-vacuum', 'click', vacuum);
    on('cmd-add-column', 'click', offerAddColumn);
    on('cmd-new-table', 'click', offerNewTable);
    on('add-column-dialog', 'submit', stageColumn);
    on('add-column-required', 'change', addColumnNote);
    on('add-column-default', 'input', addColumnNote);
    on('new-table-dialog', 'submit', stageTable);
    on('new-table-add', 'click', function () {
      newTableRow('', 'TEXT', false).focus();
      newTableNote();
    });
    [['add-column-cancel', 'add-column-dialog'], ['add-column-close', 'add-column-dialog'],
      ['new-table-cancel', 'new-table-dialog'], ['new-table-close', 'new-table-dialog']].forEach(function (pair) {
      on(pair[0], 'click', function () { byId(pair[1]).close(); });
    });
    on('view-sql', 'click', toggleConsole);
    on('cmd-console', 'click', toggleConsole);
    on('cmd-run', 'click', runQuery);
    on('cmd-explain', 'click', explainQuery);
    on('cmd-format', 'click', formatQuery);
    on('cmd-clear-sql', 'click', clearQuery);
    on('cmd-history', 'click', showHistory);
    on('cmd-save-query', 'click', offerSaveQuery);
    on('sql', 'keydown', function (event) {
      if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        runQuery();
      }
    });
    on('save-query-dialog', 'submit', saveQuery);
    ['save-query-cancel', 'save-query-close'].forEach(function (id) {
      on(id, 'click', function () { byId('save-query-dialog').close(); });
    });
    on('view-theme', 'click', toggleTheme);
    document.addEventListener('keydown', keyDown);
    document.addEventListener('beforeinput', keepOutOverflow, true);
    document.addEventListener('copy', copySelection);
    on('rows', 'click', function (event) {
      var tr = event.target && event.target.closest ? event.target.closest('#rows table.grid tbody tr') : null;
      if (tr) clickedRow = tr;
    });
  }

  function installCloseGuard() {
    var guardPiece = window.TenoCloseGuard;
    if (!guardPiece || typeof guardPiece.install !== 'function') return;
    guardPiece.install({
      what: 'database',
      isDirty: function () { return !!state.id && (state.staged > 0 || state.pendingImport); },
      save: saveStaged
    });
  }

  function start() {
    bind();
    bindMap();
    watchBanner();
    installRowMenu();
    installCloseGuard();
    setUpTwins();
    setUpPanes();
    applyIcons();
    panel('navigator', true);
    panel('properties', true);
    fitStarted = true;
    fitPanes();
    drawTabs();
    drawStatusBar();
    drawProperties();
    drawGridBar();
    paint();
    if (!bridge()) return;
    call('launch_workspace').then(function (chosen) {
      if (chosen) return openById(chosen.id);
    }, problem);
  }

  // The update offer asks, through leaveStagedWork, about staged work before it restarts the program.
  window.TenoDorix = { toast: toast, leaveStagedWork: leaveStagedWork };
  start();
})();
