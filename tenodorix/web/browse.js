// Drawing what a database holds: the navigator's sections and the grid of one page of rows.
// It knows nothing of the program: it draws what it is given and reports through callbacks.
// Every name and value from a file reaches the document as text, never as markup or a selector.
(function () {
  'use strict';

  var V = window.DorixValues;

  // The page's one way to make an element; text goes in as text, never as markup.
  function element(tag, className, text) {
    var made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined && text !== null) made.textContent = String(text);
    return made;
  }

  // ---------------------------------------------------------------------------------------------
  // Navigator

  var SECTIONS = [
    ['tables', 'Tables'], ['views', 'Views'], ['layers', 'Spatial Layers'], ['indexes', 'Indexes'],
    ['triggers', 'Triggers'], ['format', 'GPKG info'], ['project', 'Dorix info']
  ];

  function layerOf(db, name) {
    var layers = (db && db.layers) || [];
    for (var i = 0; i < layers.length; i++) if (layers[i].table_name === name) return layers[i];
    return null;
  }

  function objectNamed(db, name) {
    var objects = (db && db.objects) || [];
    for (var i = 0; i < objects.length; i++) if (objects[i].name === name) return objects[i];
    return null;
  }

  function shapeClass(type) {
    var upper = String(type || '').toUpperCase();
    if (upper.indexOf('POINT') >= 0) return 'point';
    if (upper.indexOf('LINE') >= 0) return 'line';
    return 'area';
  }

  function sectionRows(db) {
    var formats = (db.format_tables || []);
    var projects = (db.project_tables || []);
    var objects = db.objects || [];
    var named = function (list, object) { return list.indexOf(object.name) >= 0; };
    return {
      tables: objects.filter(function (o) { return o.kind !== 'View' && !named(formats, o) && !named(projects, o); }),
      views: objects.filter(function (o) { return o.kind === 'View'; }),
      layers: db.layers || [],
      indexes: db.indexes || [],
      triggers: db.triggers || [],
      format: objects.filter(function (o) { return o.kind !== 'View' && named(formats, o); }),
      project: objects.filter(function (o) { return o.kind !== 'View' && !named(formats, o) && named(projects, o); })
    };
  }

  // Up and Down (Home and End) move the focus through the items of a list that match selector;
  // true when the key was one of them.
  function stepFocus(event, list, selector) {
    var keys = { ArrowDown: 1, ArrowUp: -1, Home: -Infinity, End: Infinity };
    if (!(event.key in keys) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return false;
    var items = Array.prototype.slice.call(list.querySelectorAll(selector));
    if (!items.length) return false;
    event.preventDefault();
    var step = keys[event.key];
    var at = items.indexOf(document.activeElement);
    var next = step === -Infinity ? 0 : step === Infinity ? items.length - 1 : at < 0 ? 0 : at + step;
    items[Math.max(0, Math.min(items.length - 1, next))].focus();
    return true;
  }

  // The navigator's items that the keys move through, in order.
  var FOCUSABLE = '.section-head, .item';

  // Rows that open something on Enter or a click.
  var OPENS = '.item:not(.flat)';

  function showObjects(list, db, onPick, folded, current) {
    // Drawing the list again keeps the focus on the same head or row.
    var focused = list.contains(document.activeElement) ? document.activeElement.getAttribute('data-key') : null;
    list.textContent = '';
    if (!db) return;
    var rows = sectionRows(db);
    var redraw = function () { showObjects(list, db, onPick, folded, current); };
    var keyed = function (node, key) {
      node.setAttribute('data-key', key);
      node.addEventListener('keydown', function (event) {
        if (stepFocus(event, list, FOCUSABLE)) return;
        if ((event.key === 'Enter' || event.key === ' ') && node.matches(OPENS)) {
          event.preventDefault();
          node.click();
        }
      });
    };

    function activate(row, object) {
      list.querySelectorAll('.item.active').forEach(function (other) { other.classList.remove('active'); });
      row.classList.add('active');
      current = object.name;
      if (onPick) onPick(object);
    }

    SECTIONS.forEach(function (section) {
      var key = section[0];
      var items = rows[key];
      if (!items.length) return;
      var isFolded = !!folded[key];
      var group = element('div', 'section-group');
      group.setAttribute('data-section', key);
      var head = element('div', 'section section-head');
      head.setAttribute('role', 'button');
      head.setAttribute('tabindex', '0');
      keyed(head, key);
      head.setAttribute('aria-expanded', isFolded ? 'false' : 'true');
      head.appendChild(element('span', 'twist', isFolded ? '▶' : '▼'));
      head.appendChild(element('span', 'heading', section[1]));
      head.appendChild(element('span', 'count', items.length));
      var flip = function () {
        folded[key] = !folded[key];
        redraw();
        var again = list.querySelector('.section-group[data-section="' + key + '"] .section-head');
        if (again) again.focus();
      };
      head.addEventListener('click', flip);
      head.addEventListener('keydown', function (event) {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          flip();
        }
      });
      group.appendChild(head);
      if (!isFolded) {
        items.forEach(function (item) { group.appendChild(rowFor(key, item)); });
      }
      list.appendChild(group);
    });
    if (focused !== null) {
      var again = Array.prototype.find.call(list.querySelectorAll(FOCUSABLE), function (node) {
        return node.getAttribute('data-key') === focused;
      });
      if (again) again.focus();
    }

    function rowFor(key, item) {
      var row = rowOf(key, item);
      row.setAttribute('tabindex', '-1');
      keyed(row, key + '\n' + (key === 'layers' ? item.table_name : item.name));
      return row;
    }

    function rowOf(key, item) {
      var row;
      if (key === 'indexes' || key === 'triggers') {
        row = element('div', 'item flat');
        row.appendChild(element('span', 'name', item.name));
        row.appendChild(element('span', 'kind', item.unique ? 'unique  ' + item.table : item.table));
        row.setAttribute('title', item.name);
        return row;
      }
      if (key === 'layers') {
        row = element('div', 'item layer');
        row.appendChild(element('span', 'geom ' + shapeClass(item.geometry_type)));
        row.appendChild(element('span', 'name', item.identifier || item.table_name));
        row.appendChild(element('span', 'shape-word', item.geometry_type ? String(item.geometry_type).toLowerCase() : 'layer'));
        row.setAttribute('title', item.table_name);
        if (item.table_name === current) row.classList.add('active');
        row.addEventListener('click', function () {
          var object = objectNamed(db, item.table_name);
          if (object) activate(row, object);
        });
        return row;
      }
      row = element('div', 'item');
      row.appendChild(element('span', 'name', item.name));
      var layer = layerOf(db, item.name);
      if (layer) row.appendChild(element('span', 'shape-word', layer.geometry_type ? String(layer.geometry_type).toLowerCase() : 'layer'));
      else row.appendChild(element('span', 'kind', item.kind === 'View' ? 'view' : 'table'));
      row.setAttribute('title', item.name);
      if (item.name === current) row.classList.add('active');
      row.addEventListener('click', function () { activate(row, item); });
      return row;
    }
  }

  function showFindings(host, findings) {
    host.textContent = '';
    if (!findings || !findings.length) {
      host.appendChild(element('p', 'rows-note', 'Nothing to report: the file describes what it holds.'));
      return;
    }
    var list = element('ul', 'findings');
    findings.forEach(function (finding) {
      list.appendChild(element('li', '', String(finding.subject) + ': ' + String(finding.problem)));
    });
    host.appendChild(list);
  }

  // ---------------------------------------------------------------------------------------------
  // Rows

  // A cell shows at most the start of a long text, short enough that in most texts it fits the
  // span (no wider than 320px): laying out whole texts of tens of kilobytes held the page for
  // seconds, and the engine's own ellipsis, for a text wider than its span, made laying out a page
  // of such rows several times slower. The whole text stays with the span, for copying, editing
  // and the tooltip.
  var SHOWN_CHARS = 40;
  var wholeTexts = new WeakMap();
  // Spans of long texts that came cut to their start: what the controller needs to read them whole.
  var cutValues = new WeakMap();

  function valueSpan(text, cut) {
    if (text.length <= SHOWN_CHARS && !cut) return element('span', 'v', text);
    var end = Math.min(SHOWN_CHARS, text.length);
    var last = text.charCodeAt(end - 1);
    if (last >= 0xd800 && last <= 0xdbff) end--; // never half of a pair
    var span = element('span', 'v', text.slice(0, end) + '\u2026');
    wholeTexts.set(span, text);
    if (cut) cutValues.set(span, cut);
    return span;
  }

  // The whole text of a cell, also where it shows only its start; of a cut value, the start the
  // page holds until setWhole gives it the rest.
  function cellText(td) {
    var span = td.querySelector('.v');
    if (!span) return td.textContent;
    return wholeTexts.has(span) ? wholeTexts.get(span) : span.textContent;
  }

  // For a cell whose value came cut: { value, column, row } (the row's values); else null.
  function cutOf(td) {
    var span = td.querySelector('.v');
    return (span && cutValues.get(span)) || null;
  }

  // Gives a cut cell its whole text, read on demand.
  function setWhole(td, text) {
    var span = td.querySelector('.v');
    if (!span || !cutValues.has(span)) return;
    cutValues.delete(span);
    wholeTexts.set(span, text);
  }

  // The text a copy of `selection` gives: the engine's own text of it with each cell that shows
  // only the start of its text, and whose shown text the selection holds whole, put back whole, in
  // document order. Null when the selection holds no such cell, so the engine's copy stands.
  function copiedText(selection) {
    var cut = spansHeldWhole(selection);
    if (!cut.length) return null;
    var text = String(selection);
    var out = '';
    var at = 0;
    var put = 0;
    cut.forEach(function (span) {
      var shown = shownPattern(span.textContent);
      shown.lastIndex = at;
      var found = shown.exec(text);
      if (!found) return;
      out += text.slice(at, found.index) + wholeTexts.get(span);
      at = found.index + found[0].length;
      put++;
    });
    return put ? out + text.slice(at) : null;
  }

  // The spans showing only the start of their text whose shown text `selection` holds whole.
  function spansHeldWhole(selection) {
    var held = [];
    if (!selection || selection.isCollapsed || !selection.rangeCount) return held;
    for (var r = 0; r < selection.rangeCount; r++) {
      var range = selection.getRangeAt(r);
      var common = range.commonAncestorContainer;
      if (common.nodeType === 9) common = common.documentElement;
      else if (common.nodeType !== 1) common = common.parentNode;
      if (!common) continue;
      var inside = common.closest('.v');
      var spans = inside ? [inside] : common.querySelectorAll('.v');
      for (var i = 0; i < spans.length; i++) {
        var node = spans[i].firstChild;
        if (!wholeTexts.has(spans[i]) || !node) continue;
        if (range.isPointInRange(node, 0) && range.isPointInRange(node, node.length)) held.push(spans[i]);
      }
    }
    return held;
  }

  // The cells of cut values that a copy of `selection` holds whole.
  function cutCellsIn(selection) {
    return spansHeldWhole(selection).filter(function (span) { return cutValues.has(span); }).map(function (span) {
      return span.closest('td');
    }).filter(Boolean);
  }

  // A cell's text as the engine renders it: runs of white space fold to one space, or to none at
  // the start of the line.
  function shownPattern(shown) {
    return new RegExp(shown.split(/[ \t\n\r\f]+/).map(function (part) {
      return part.replace(/[\\^$.*+?()[\]{}|\/-]/g, '\\$&');
    }).join('[ \\t\\n\\r\\f]*'), 'g');
  }

  function keyText(value) {
    if (value && typeof value === 'object') {
      return JSON.stringify(value, function (key, v) { return typeof v === 'bigint' ? v.toString() : v; });
    }
    return String(value);
  }

  // A cell whose editor is open: { kept, text }, what the editor puts back when it closes and
  // the text the cell showed before it opened.
  var openEditors = new WeakMap();

  // A cell staged while its editor is open again (a second edit made before the first one's
  // answer came) keeps that editor: the mark goes to what the editor puts back.
  function markEdited(cell, text) {
    var open = openEditors.get(cell);
    if (!cell.hasAttribute('data-was')) cell.setAttribute('data-was', open ? open.text : cellText(cell));
    var was = cell.getAttribute('data-was');
    if (open) {
      open.kept = [valueSpan(text)];
    } else {
      cell.textContent = '';
      cell.appendChild(valueSpan(text));
    }
    cell.classList.add('staged');
    cell.setAttribute('title', 'Changed from ' + (was === '' ? 'empty' : was) + '. Written when you apply.');
  }

  function markDeleted(row) {
    row.classList.add('deleting');
    row.setAttribute('title', 'Deleted when you apply');
  }

  var MIXED_BREAKS = 'This text breaks its lines in more than one way (carriage returns and line feeds), which the editor would '
    + 'make all alike, so it cannot be edited here.';

  // The most lines the cell editor shows at once; a longer text scrolls in it.
  var EDITOR_LINES = 6;

  // The text area's height in lines: the text's own, up to EDITOR_LINES.
  function editorLines(text) {
    var lines = 1;
    for (var at = text.indexOf('\n'); at >= 0 && lines < EDITOR_LINES; at = text.indexOf('\n', at + 1)) lines++;
    return lines;
  }

  // Puts a text area over a cell, as high as the text's lines: unlike a text input it holds any
  // length and every line break. Enter commits, Shift+Enter types a line break (the area grows
  // with it), Escape abandons, leaving commits, Tab (when `onTab` is given) commits and calls it.
  // Only the first of these counts. Enter that ends an input method's composition is the
  // composition's own. `done(committed, text)`, the text with the start's own line breaks. A start
  // that mixes line breaks opens nothing: answers false.
  function cellEditor(td, start, done, onTab) {
    var breaks = V.lineBreaks(start);
    if (!breaks) return false;
    var open = { kept: Array.prototype.slice.call(td.childNodes), text: cellText(td) };
    openEditors.set(td, open);
    var input = element('textarea', 'cell-edit');
    input.wrap = 'off';
    input.value = start;
    input.rows = editorLines(input.value);
    input.setAttribute('spellcheck', 'false');
    td.textContent = '';
    td.appendChild(input);
    var finished = false;
    var finish = function (commit) {
      if (finished) return;
      finished = true;
      var text = breaks === '\n' ? input.value : input.value.replace(/\n/g, breaks);
      openEditors.delete(td);
      td.textContent = '';
      open.kept.forEach(function (node) { td.appendChild(node); });
      done(commit, text);
    };
    input.addEventListener('input', function () { input.rows = editorLines(input.value); });
    input.addEventListener('keydown', function (event) {
      if (event.isComposing) return;
      if (event.key === 'Enter' && !event.shiftKey) {
        event.preventDefault();
        finish(true);
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        finish(false);
      } else if (event.key === 'Tab' && !event.shiftKey && onTab) {
        event.preventDefault();
        finish(true);
        onTab();
      }
    });
    input.addEventListener('blur', function () { finish(true); });
    input.addEventListener('click', function (event) { event.stopPropagation(); });
    input.focus();
    input.select();
    return true;
  }

  // The blank entry row: typed texts by column name in draft.values, draft.onChange after each.
  function draftRow(columns, draft, view) {
    var tr = element('tr', 'draft');
    var refresh = function () { tr.classList.toggle('empty', !Object.keys(draft.values).length); };
    var open = function (index) {
      if (index >= columns.length) return;
      var td = view.reveal(tr, index);
      if (td.querySelector('.cell-edit')) return;
      var name = columns[index].name;
      tr.classList.remove('empty');
      var has = Object.prototype.hasOwnProperty.call(draft.values, name);
      cellEditor(td, has ? draft.values[name] : '', function (commit, text) {
        if (commit) {
          if (text === '') delete draft.values[name];
          else draft.values[name] = text;
          td.querySelector('.v').textContent = text;
        }
        refresh();
        if (commit && draft.onChange) draft.onChange();
      }, function () { open(index + 1); });
    };
    view.add(tr, function (index) {
      var column = columns[index];
      var td = element('td', 'editable');
      if (index === 0) td.setAttribute('data-hint', '+ New row, click a cell to type');
      var has = Object.prototype.hasOwnProperty.call(draft.values, column.name);
      td.appendChild(element('span', 'v', has ? draft.values[column.name] : ''));
      td.addEventListener('click', function () { open(index); });
      return td;
    });
    refresh();
    return tr;
  }

  var AT_ONCE_CELLS = 500;
  var SLICE_CELLS = 1000;
  // A grid wider than this many views draws the columns in sight and half a view's width of them
  // either side, and the others as they are scrolled to: a page of a thousand columns is a
  // hundred thousand cells, which took seconds to lay out and seconds more to take away again.
  var WINDOWED_VIEWS = 2;
  // A column's width: its longest shown text, within these pixels, borders and padding in; a
  // column that later rows widen gets ROOM_TO_SPARE more.
  var NARROWEST_CELL = 40;
  var WIDEST_CELL = 337;
  var ROOM_TO_SPARE = 16;
  // A row's height in pixels before one is laid out.
  var GUESSED_ROW = 21;

  // The cells of the rows of grids: a row's cells by column, built as they come in sight, and
  // the maker of one.
  var rowParts = new WeakMap();

  // Every cell of a row in column order, also those of a wide grid's row that are not in sight
  // (built now where they were not yet).
  function rowCells(tr) {
    var parts = rowParts.get(tr);
    if (!parts) return Array.prototype.slice.call(tr.children);
    var cells = [];
    for (var index = 0; index < parts.cells.length; index++) {
      cells.push(parts.cells[index] || (parts.cells[index] = parts.make(index)));
    }
    return cells;
  }

  // The widths of a grid's characters as it sets them: those of the printable ASCII characters
  // (and the ellipsis) measured in a probe once a grid, any other character with a canvas when it
  // is first met. A face for the names in the head, one for texts, a bold one for key columns and
  // an italic one for nulls.
  var PROBED = ' !"#$%&\'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\u2026';

  function probeFace(into) {
    var spans = [];
    for (var i = 0; i < PROBED.length; i++) {
      var span = into.appendChild(element('span', '', PROBED[i]));
      // A space alone keeps its width.
      span.style.whiteSpace = 'pre';
      spans.push(span);
    }
    return function () {
      var style = getComputedStyle(spans[0]);
      var font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(' ');
      var widths = spans.map(function (span) { return span.getBoundingClientRect().width; });
      var others = new Map();
      var canvas = null;
      return {
        ascii: widths,
        ellipsis: widths[PROBED.length - 1],
        // Other characters are measured alone, which may take them as a little wider than in a
        // run (kerning): a column is never narrower than its texts.
        other: function (character) {
          var known = others.get(character);
          if (known !== undefined) return known;
          if (!canvas) {
            canvas = document.createElement('canvas').getContext('2d');
            canvas.font = font;
          }
          known = canvas ? canvas.measureText(character).width : widths[0] * 2;
          others.set(character, known);
          return known;
        }
      };
    };
  }

  // How wide `text` is as a cell shows it (at most its first SHOWN_CHARS characters and an
  // ellipsis, see valueSpan); white space and control characters as a space.
  function textWidth(face, text, cut) {
    var shown = text.length <= SHOWN_CHARS && !cut ? text.length : Math.min(SHOWN_CHARS, text.length);
    var width = shown < text.length || cut ? face.ellipsis : 0;
    for (var i = 0; i < shown; i++) {
      var code = text.charCodeAt(i);
      if (code < 127) {
        width += face.ascii[code < 32 ? 0 : code - 32];
      } else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
        width += face.other(text.slice(i, i + 2));
        i++;
      } else {
        width += face.other(text[i]);
      }
    }
    return width;
  }

  // How a grid sizes its columns, measured once: `width(index, rows, from)` gives a column's
  // width in pixels from its name and its texts as shown in rows[from..], wide enough for the
  // widest; it touches no element, so later rows are measured without laying out the page.
  function columnMeasure(host, columns, sortable, keys) {
    var probe = element('table', 'grid');
    var head = element('th', sortable ? 'sortable' : '');
    var arrow = element('span', 'arrow', '⇅');
    var plain = element('td');
    var key = element('td', 'pk');
    var none = element('td', 'null');
    var row = probe.appendChild(element('tbody')).appendChild(element('tr'));
    probe.insertBefore(element('thead'), probe.firstChild).appendChild(element('tr')).appendChild(head);
    var faces = {
      head: probeFace(head),
      text: probeFace(row.appendChild(plain).appendChild(element('span', 'v'))),
      key: probeFace(row.appendChild(key).appendChild(element('span', 'v'))),
      none: probeFace(row.appendChild(none).appendChild(element('span', 'v')))
    };
    head.appendChild(arrow);
    probe.style.position = 'absolute';
    probe.style.visibility = 'hidden';
    host.appendChild(probe);
    Object.keys(faces).forEach(function (name) { faces[name] = faces[name](); });
    var style = getComputedStyle(plain);
    var frame = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight) + parseFloat(style.borderRightWidth);
    // The arrow, its margin and the space before it.
    var arrowWidth = sortable ? arrow.getBoundingClientRect().width + parseFloat(getComputedStyle(arrow).marginLeft) + faces.head.ascii[0] : 0;
    host.removeChild(probe);
    var widest = WIDEST_CELL - frame - 1;
    return function width(index, rows, from) {
      var column = columns[index];
      var most = textWidth(faces.head, String(column.name)) + arrowWidth;
      // A reference's mark takes room of its own.
      var mark = keys[column.name] ? 16 : 0;
      var face = column.primary_key ? faces.key : faces.text;
      for (var r = from || 0; r < rows.length && most < widest; r++) {
        var value = rows[r][index];
        var type = value && value.type;
        var text = type === 'Text' && typeof value.value === 'string' ? value.value
          : type === 'Integer' ? String(value.value) : V.display(value).text;
        most = Math.max(most, textWidth(type === 'Null' ? faces.none : face, text, !!(value && value.cut)) + mark);
      }
      return Math.max(NARROWEST_CELL, Math.min(WIDEST_CELL, Math.ceil(most + frame + 1)));
    };
  }

  // Which cells a grid draws, at fixed widths from its names and texts (columnMeasure): a row
  // added to a grid laid out from its cells' contents lays out every row again, so a page drawn a
  // few rows a frame cost as much a frame as the rows already in. It draws only the cells in sight
  // and half a view's worth either side: where its host scrolls rows, a row out of sight is a row
  // as high as the others with no cells; where the grid reaches well past the view, the head and
  // the rows in sight hold the columns in sight, with one cell standing for the columns before
  // them and one for those after. A page of hundreds of rows or columns was tens of thousands of
  // cells, laid out in frames of seconds. It draws again as it is scrolled or resized.
  // `add(tr, make, tag)` gives a row its cells, `make(index)` making the one of a column (`tag` is
  // 'th' for the head's); `reveal(tr, index)` brings a cell in sight and answers it; `drawn()` is
  // how many columns are drawn; `widen()` makes room for the texts of rows added since.
  function columnView(host, table, columns, rows, sortable, keys, typed) {
    var count = columns.length;
    var head = null;
    var added = [];
    var start = 0;
    var end = count;
    var top = 0;
    var bottom = Infinity;
    // A row's height, once a row with cells is laid out; until then a guess.
    var rowHeight = 0;
    // A cell standing for columns out of sight; in the head, one whose text is empty.
    var gap = function (tag) {
      var made = element(tag, 'gap');
      if (tag === 'th') made.appendChild(document.createTextNode(''));
      return made;
    };
    var fill = function (tr, at) {
      var parts = rowParts.get(tr);
      tr.textContent = '';
      if (at !== undefined && (at < top || at >= bottom)) {
        tr.style.height = (rowHeight || GUESSED_ROW) + 'px';
        return;
      }
      tr.style.height = '';
      if (start > 0) tr.appendChild(gap(parts.tag));
      for (var index = start; index < end; index++) {
        tr.appendChild(parts.cells[index] || (parts.cells[index] = parts.make(index)));
      }
      if (end < count) tr.appendChild(gap(parts.tag));
    };
    var width = columnMeasure(host, columns, sortable, keys);
    var sized = rows.concat(typed || []);
    var widths = columns.map(function (column, index) { return width(index, sized); });
    var lefts = [0];
    widths.forEach(function (each, index) { lefts.push(lefts[index] + each); });
    // Columns are drawn as they come in sight where they reach well past the view, and rows
    // where the host scrolls them.
    var windowed = lefts[count] > WINDOWED_VIEWS * Math.max(host.clientWidth, 1);
    var scrolls = /^(auto|scroll)$/.test(getComputedStyle(host).overflowY);
    // A wide grid's columns out of sight are measured against later rows once they come in
    // sight: how many of `rows` each column was measured against.
    var measured = columns.map(function () { return rows.length; });
    // Every change of a width lays out every row again: a column that later rows widen gets
    // ROOM_TO_SPARE more, so that it is not widened again for every few rows.
    var measureDrawn = function () {
      var grew = false;
      for (var index = start; index < end; index++) {
        if (measured[index] >= rows.length) continue;
        var needed = width(index, rows, measured[index]);
        measured[index] = rows.length;
        if (needed <= widths[index]) continue;
        widths[index] = Math.min(WIDEST_CELL, needed + ROOM_TO_SPARE);
        grew = true;
      }
      if (grew) widths.forEach(function (each, index) { lefts[index + 1] = lefts[index] + each; });
      return grew;
    };
    var columnAt = function (x) {
      var low = 0;
      var high = count;
      while (low < high) {
        var middle = (low + high) >> 1;
        if (lefts[middle + 1] <= x) low = middle + 1;
        else high = middle;
      }
      return low;
    };
    var cols = element('colgroup');
    table.classList.add('fixed');
    if (windowed) table.classList.add('windowed');
    table.appendChild(cols);
    var size = function () {
      table.style.width = lefts[count] + 'px';
      cols.textContent = '';
      var col = function (width) {
        var made = element('col');
        made.style.width = width + 'px';
        cols.appendChild(made);
      };
      if (start > 0) col(lefts[start]);
      for (var index = start; index < end; index++) col(widths[index]);
      if (end < count) col(lefts[count] - lefts[end]);
    };
    var placeColumns = function (from, to) {
      start = Math.max(0, from);
      end = Math.min(count, to);
      measureDrawn();
      size();
      if (head) fill(head);
      added.forEach(fill);
    };
    var placeRows = function (from, to) {
      var was = [top, bottom];
      top = Math.max(0, from);
      bottom = to;
      added.forEach(function (tr, at) {
        var inside = at >= top && at < bottom;
        if (inside !== (at >= was[0] && at < was[1])) fill(tr, at);
      });
    };
    // The columns in sight and half a view's width either side of them.
    var columnsInSight = function () {
      if (!windowed) return [0, count];
      var view = Math.max(host.clientWidth, 1);
      return [columnAt(host.scrollLeft - view / 2), columnAt(host.scrollLeft + 1.5 * view) + 1];
    };
    // The rows in sight and half a view's height either side of them.
    var rowsInSight = function () {
      if (!scrolls) return [0, Infinity];
      var height = rowHeight || GUESSED_ROW;
      var view = Math.max(host.clientHeight, height);
      var first = Math.floor((host.scrollTop - view / 2) / height);
      return [first, Math.ceil((host.scrollTop + 1.5 * view) / height) + 1];
    };
    var measureRow = function () {
      if (rowHeight) return;
      var shown = added.filter(function (tr) { return tr.firstChild; })[0];
      if (shown) rowHeight = shown.getBoundingClientRect().height;
    };
    // Drawn again once the view comes within a quarter of its size of the edge of what is
    // drawn; not while a cell is edited, which would take its editor away.
    var follow = function () {
      if (table.parentNode !== host) {
        host.removeEventListener('scroll', follow);
        resized.disconnect();
        return;
      }
      if (table.querySelector('.cell-edit')) return;
      var view = host.clientWidth;
      var left = host.scrollLeft;
      if ((start > 0 && left - view / 4 < lefts[start]) || (end < count && left + 1.25 * view > lefts[end])) {
        var wanted = columnsInSight();
        placeColumns(wanted[0], wanted[1]);
      }
      measureRow();
      var height = rowHeight || GUESSED_ROW;
      var tall = host.clientHeight;
      var y = host.scrollTop;
      if ((top > 0 && y - tall / 4 < top * height) || (bottom < added.length && y + 1.25 * tall > bottom * height)) {
        var rowsWanted = rowsInSight();
        placeRows(rowsWanted[0], rowsWanted[1]);
      }
    };
    // A change of size is followed after its frame: drawing in the observer's own turn changes
    // sizes the engine is still reporting.
    var resized = new ResizeObserver(function () { requestAnimationFrame(follow); });
    if (windowed || scrolls) {
      resized.observe(host);
      host.addEventListener('scroll', follow);
    }
    var first = columnsInSight();
    placeColumns(first[0], first[1]);
    var firstRows = rowsInSight();
    placeRows(firstRows[0], firstRows[1]);
    var self = {
      add: function (tr, make, tag) {
        rowParts.set(tr, { cells: new Array(count), make: make, tag: tag || 'td', view: self, columns: columns });
        if (tag === 'th') {
          head = tr;
          fill(tr);
          return;
        }
        added.push(tr);
        fill(tr, added.length - 1);
      },
      reveal: function (tr, index) {
        if (index < start || index >= end) {
          var view = host.clientWidth;
          host.scrollLeft = Math.max(0, lefts[index] - view / 3);
          var wanted = columnsInSight();
          placeColumns(Math.min(wanted[0], index), Math.max(wanted[1], index + 1));
        }
        var at = added.indexOf(tr);
        if (at >= 0 && (at < top || at >= bottom)) {
          var height = rowHeight || GUESSED_ROW;
          host.scrollTop = Math.max(0, at * height - host.clientHeight / 3);
          var rowsWanted = rowsInSight();
          placeRows(Math.min(rowsWanted[0], at), Math.max(rowsWanted[1], at + 1));
        }
        var parts = rowParts.get(tr);
        return parts.cells[index] || (parts.cells[index] = parts.make(index));
      },
      drawn: function () { return end - start; },
      // Rows added to `rows` since widen the columns drawn that their texts need more room in;
      // the others are measured against them once they are drawn.
      widen: function () {
        if (!measureDrawn()) return;
        size();
        follow();
      }
    };
    return self;
  }

  // A row's cell of the column named `name`, brought in sight (the grid draws only the cells in
  // sight); null where the row has no such column.
  function cellOf(tr, name) {
    var parts = rowParts.get(tr);
    if (!parts) return null;
    var index = parts.columns.map(function (column) { return column.name; }).indexOf(name);
    return index < 0 ? null : parts.view.reveal(tr, index);
  }

  // Draws a page of rows into host; the table is aria-busy until its last row is in.
  function showRows(host, page, onEdit, onRow, draft, onFollow) {
    host.textContent = '';
    var columns = page.columns || [];
    var keys = page.keys || {};
    var sort = page.sort || null;
    var keyIndex = -1;
    columns.forEach(function (column, index) { if (page.key && column.name === page.key) keyIndex = index; });
    var edits = page.edits || {};
    var deleted = page.deleted || {};
    var isDeleted = function (text) { return deleted instanceof Set ? deleted.has(text) : !!deleted[text]; };

    var rows = (page.rows || []).slice();
    var table = element('table', 'grid');
    table.setAttribute('aria-busy', 'true');
    host.appendChild(table);
    // Rows added but not yet applied are sized for too.
    var typed = (page.pending || []).map(function (values) {
      return columns.map(function (column) {
        var has = Object.prototype.hasOwnProperty.call(values, column.name);
        return { type: 'Text', value: has ? String(values[column.name]) : 'default' };
      });
    });
    var view = columnView(host, table, columns, rows, !!page.onSort, keys, typed);
    var head = element('thead');
    var headRow = element('tr');
    view.add(headRow, function (index) {
      var column = columns[index];
      var th = element('th', '', column.name);
      th.setAttribute('title', column.declared_type ? column.declared_type : 'no declared type');
      if (page.onSort) {
        th.classList.add('sortable');
        var sorted = sort && sort.column === column.name;
        th.appendChild(document.createTextNode(' '));
        th.appendChild(element('span', 'arrow', sorted ? (sort.descending ? '▼' : '▲') : '⇅'));
        th.addEventListener('click', function () {
          page.onSort(column.name, sorted && !sort.descending);
        });
      }
      return th;
    }, 'th');
    head.appendChild(headRow);
    table.appendChild(head);

    var body = element('tbody');
    // A row's cells; in `tr`, a row kept for it (see keepRows), when given.
    var rowOf = function (values, tr) {
      tr = tr || element('tr');
      tr.style.height = '';
      var key = keyIndex >= 0 ? { column: page.key, value: values[keyIndex] } : null;
      var keyString = key ? keyText(key.value) : null;
      if (key && isDeleted(keyString)) markDeleted(tr);
      if (key) {
        tr.addEventListener('click', function () {
          body.querySelectorAll('tr.current').forEach(function (other) { other.classList.remove('current'); });
          tr.classList.add('current');
          if (onRow) onRow(key);
        });
      }
      view.add(tr, function (index) {
        var column = columns[index];
        var value = values[index];
        var shown = V.display(value);
        var td = element('td', shown.cls);
        if (column.primary_key) td.classList.add('pk');
        var cut = value && value.cut ? { value: value, column: column.name, row: values } : null;
        td.appendChild(valueSpan(shown.text, cut));
        if (shown.text.length > 24) td.setAttribute('title', cut ? shown.text + '\u2026' : shown.text);
        var fk = keys[column.name];
        var type = value && value.type;
        if (fk && type !== 'Null' && type !== 'Blob' && type) {
          td.classList.add('has-fk');
          var mark;
          if (fk.composite) {
            mark = element('span', 'fk', '⋯');
            mark.setAttribute('title', 'part of a key over several columns, so following this one alone would answer a different question');
          } else {
            mark = element('span', 'fk', '→');
            mark.setAttribute('title', 'go to ' + fk.to_table);
            mark.setAttribute('role', 'button');
            mark.addEventListener('click', function (event) {
              event.stopPropagation();
              if (onFollow) onFollow({ to_table: fk.to_table, to_column: fk.to_column, value: value });
            });
          }
          td.appendChild(mark);
        }
        if (key) {
          var edited = edits[keyString + '\u0000' + column.name];
          if (edited !== undefined) markEdited(td, edited);
        }
        if (onEdit && key && type !== 'Blob') {
          td.classList.add('editable');
          var edit = function () {
            if (!td.isConnected || td.querySelector('.cell-edit')) return;
            var start = type === 'Null' && !td.classList.contains('staged') ? '' : cellText(td);
            var opened = cellEditor(td, start, function (commit, text) {
              if (!commit || text === start) return;
              onEdit({ key: key, column: column.name, declared_type: column.declared_type || '', text: text, cell: td });
            });
            if (!opened && page.refuse) page.refuse(MIXED_BREAKS);
          };
          td.addEventListener('dblclick', function () {
            if (td.querySelector('.cell-edit') || td.classList.contains('reading')) return;
            if (!cutOf(td)) {
              edit();
              return;
            }
            // Only the whole text is ever edited: a cut one is read first, or not edited at all.
            if (!page.readWhole) return;
            td.classList.add('reading');
            page.readWhole(td).then(function () {
              td.classList.remove('reading');
              if (!cutOf(td)) edit();
            }, function () { td.classList.remove('reading'); });
          });
        }
        return td;
      });
      return tr;
    };
    var finish = function () {
      (page.pending || []).forEach(function (typed) {
        var tr = element('tr', 'pending');
        tr.setAttribute('title', 'Added, waiting to be applied');
        view.add(tr, function (index) {
          var has = Object.prototype.hasOwnProperty.call(typed, columns[index].name);
          return element('td', has ? '' : 'default', has ? typed[columns[index].name] : 'default');
        });
        body.appendChild(tr);
      });
      if (onEdit && keyIndex >= 0 && draft) body.appendChild(draftRow(columns, draft, view));
      table.removeAttribute('aria-busy');
    };
    // While a page's rows come, the grid keeps a row as high as the others, with no cells, for
    // each it expects (`page.expected`) and has not got, which the rows take as they come: a grid
    // that grows draws all it shows again, every frame a slice goes in. Those that no row took
    // go once the page is whole.
    var kept = [];
    var keeping = false;
    var keepRows = function () {
      var expected = Math.max(rows.length, page.expected || 0);
      var last = body.lastElementChild;
      if (keeping || !last || !more || expected <= body.rows.length) return;
      keeping = true;
      var height = last.getBoundingClientRect().height + 'px';
      var part = document.createDocumentFragment();
      for (var at = body.rows.length; at < expected; at++) {
        var tr = part.appendChild(element('tr'));
        tr.style.height = height;
        kept[at] = tr;
      }
      body.appendChild(part);
    };
    var unkeep = function () {
      kept.forEach(function (tr) { if (!rowParts.has(tr)) body.removeChild(tr); });
      kept = [];
    };
    table.appendChild(body);

    // The first rows (AT_ONCE_CELLS drawn cells) go in at once; the rest a slice of at most
    // SLICE_CELLS drawn cells at a time, after which the page rests as long as the slice and its
    // frame took: the rows a slice adds are laid out in its frame and those already in are not
    // laid out again, so however large the page, about half of the time is left for what the
    // user does. A larger page starts after the next frame, so reading its answer and laying out
    // its first rows are two frames, not one long one. A page that comes in several answers
    // (`page.more`, the promise of the next one's rows and its own `more`) gets each answer's
    // rows in the same way as they come, its drawn columns widened in the same frame. A grid
    // that another took the place of stops.
    var next = 0;
    var more = page.more || null;
    var afterAFrame = function (then) {
      requestAnimationFrame(function () { setTimeout(function () { if (table.parentNode === host) then(); }, 0); });
    };
    var drawn = function () {
      keepRows();
      if (!more) {
        unkeep();
        finish();
        return;
      }
      var coming = more;
      more = null;
      coming().then(function (part) {
        if (table.parentNode !== host) return;
        more = part.more || null;
        Array.prototype.push.apply(rows, part.rows || []);
        if (page.answered) page.answered(part);
        afterAFrame(function () {
          view.widen();
          slice();
        });
      }, function (reason) {
        if (table.parentNode !== host) return;
        unkeep();
        finish();
        if (page.unread) page.unread(reason);
      });
    };
    var slice = function (most) {
      var began = performance.now();
      var cells = 0;
      var wanted = most || SLICE_CELLS;
      var part = document.createDocumentFragment();
      while (next < rows.length && cells < wanted) {
        var tr = kept[next];
        cells += (tr ? rowOf(rows[next++], tr) : part.appendChild(rowOf(rows[next++]))).childElementCount || 1;
      }
      body.appendChild(part);
      if (next >= rows.length) {
        drawn();
        return;
      }
      afterAFrame(function () {
        setTimeout(function () { if (table.parentNode === host) slice(); }, performance.now() - began);
      });
    };
    var start = function () { slice(AT_ONCE_CELLS); };
    if (rows.length * view.drawn() > AT_ONCE_CELLS) afterAFrame(start);
    else start();
    return table;
  }

  window.DorixBrowse = {
    element: element,
    showObjects: showObjects,
    stepFocus: stepFocus,
    showFindings: showFindings,
    showRows: showRows,
    keyText: keyText,
    cellText: cellText,
    cutOf: cutOf,
    setWhole: setWhole,
    copiedText: copiedText,
    cutCellsIn: cutCellsIn,
    markEdited: markEdited,
    markDeleted: markDeleted,
    rowCells: rowCells,
    cellOf: cellOf
  };
})();
