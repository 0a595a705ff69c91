// Values from the database as text for the page, and typed text as the literals the program
// accepts. Pure functions only: no element, no command.
//
// Integers beyond the double's exact range reach the page as BigInt (the bridge keeps their
// digits), so nothing here ever rounds one.
(function () {
  'use strict';

  var PAGE = 50;
  var SAFE = BigInt(Number.MAX_SAFE_INTEGER);

  // The program sends a real that is not finite by its name: "Infinity", "-Infinity" or "NaN".
  var NON_FINITE = ['Infinity', '-Infinity', 'NaN'];

  function realText(number) {
    if (typeof number === 'string' && NON_FINITE.indexOf(number) >= 0) return number;
    if (typeof number !== 'number') return 'non-finite';
    if (number !== number) return 'NaN';
    if (number === Infinity) return 'Infinity';
    if (number === -Infinity) return '-Infinity';
    var text = Object.is(number, -0) ? '-0' : String(number);
    return /^-?\d+$/.test(text) ? text + '.0' : text;
  }

  function display(value) {
    var type = value && value.type;
    switch (type) {
      case 'Null': return { text: 'null', cls: 'null' };
      case 'Integer': return { text: String(value.value), cls: 'num' };
      case 'Real': return { text: realText(value.value), cls: 'num' };
      case 'Text': return { text: String(value.value), cls: '' };
      case 'Blob': return { text: String(value.summary !== undefined ? value.summary : (value.value && value.value.summary) || ''), cls: 'blob' };
      default: return { text: '', cls: '' };
    }
  }

  function rowSummary(offset, shown, total) {
    if (!shown) return total === 0 ? 'empty' : 'no rows here';
    var first = offset + 1;
    var last = offset + shown;
    var text = 'rows ' + first + ' to ' + last;
    if (total !== null && total !== undefined) text += ' of ' + String(total);
    return text;
  }

  function keyColumn(columns) {
    var keys = (columns || []).filter(function (column) { return column && column.primary_key; });
    return keys.length === 1 ? keys[0].name : null;
  }

  var DATE = /^\d{4}-\d{2}-\d{2}(?:[ T]\d{2}:\d{2}(?::\d{2})?)?$/;

  function literal(text, declaredType) {
    text = text === undefined || text === null ? '' : String(text);
    var type = String(declaredType || '').toUpperCase();
    var trimmed = text.trim();
    if (text === '') return { type: 'Null' };
    if (type.indexOf('INT') >= 0) {
      if (!/^-?\d+$/.test(trimmed)) return { error: 'that column holds whole numbers' };
      var big = BigInt(trimmed);
      if (big > SAFE || big < -SAFE) return { error: 'that number is too large to type here exactly' };
      return { type: 'Integer', value: Number(big) };
    }
    if (type.indexOf('DATE') >= 0 || type.indexOf('TIME') >= 0) {
      if (!DATE.test(trimmed)) return { error: 'that column holds dates, written like 2026-09-30' };
      return { type: 'Text', value: trimmed };
    }
    if (type.indexOf('BOOL') >= 0) {
      var word = trimmed.toLowerCase();
      if (['yes', 'y', 'true', '1'].indexOf(word) >= 0) return { type: 'Integer', value: 1 };
      if (['no', 'n', 'false', '0'].indexOf(word) >= 0) return { type: 'Integer', value: 0 };
      return { error: 'that column holds yes or no' };
    }
    if (['REAL', 'FLOA', 'DOUB', 'NUM'].some(function (part) { return type.indexOf(part) >= 0; })) {
      var number = Number(trimmed);
      if (trimmed === '' || !isFinite(number)) return { error: 'that column holds numbers' };
      return { type: 'Real', value: number };
    }
    if (type.indexOf('BLOB') >= 0) return { error: 'a blob cannot be typed in' };
    return { type: 'Text', value: text };
  }

  function remember(history, sql, ok, limit) {
    var list = (history || []).slice();
    var statement = String(sql === undefined || sql === null ? '' : sql).trim();
    if (!statement) return list;
    list = list.filter(function (entry) { return entry.sql !== statement; });
    list.unshift({ sql: statement, ok: !!ok });
    return list.slice(0, typeof limit === 'number' ? limit : 20);
  }

  function thousands(n) {
    if (typeof n === 'bigint') return n.toLocaleString('en-US');
    var number = Number(n);
    if (!isFinite(number) || n === null || n === '' || typeof n === 'boolean') return String(n);
    return number.toLocaleString('en-US', { maximumFractionDigits: 3 });
  }

  function fileSize(bytes) {
    var number = typeof bytes === 'bigint' ? Number(bytes) : bytes;
    if (typeof number !== 'number' || !isFinite(number) || number < 0) return '';
    if (number < 1024) return number + ' B';
    var units = ['KB', 'MB', 'GB', 'TB'];
    var unit = 0;
    number /= 1024;
    while (number >= 1024 && unit < units.length - 1) {
      number /= 1024;
      unit++;
    }
    var text = number >= 100 ? String(Math.round(number)) : String(Math.round(number * 10) / 10);
    return text + ' ' + units[unit];
  }

  // True when an Integer value cannot be named exactly by a double (so it cannot be sent back).
  function unsafeInteger(value) {
    return !!value && value.type === 'Integer' && (typeof value.value !== 'number' || !Number.isSafeInteger(value.value));
  }

  // Whether the page holds less than the value: an integer beyond 2^53, or a long text that came
  // cut to its start. Such a value cannot name a row.
  function inexact(value) {
    return unsafeInteger(value) || !!(value && value.cut);
  }

  // Clause words that start a line, the longer phrase first where two start at the same place.
  var CLAUSES = ['GROUP BY', 'ORDER BY', 'INNER JOIN', 'LEFT JOIN', 'RIGHT JOIN', 'FULL JOIN', 'CROSS JOIN',
    'UNION ALL', 'INSERT INTO', 'DELETE FROM', 'SELECT', 'FROM', 'WHERE', 'HAVING', 'LIMIT', 'OFFSET',
    'JOIN', 'UNION', 'VALUES', 'UPDATE', 'SET'];
  var CLAUSE = new RegExp('\\b(' + CLAUSES.map(function (words) { return words.replace(' ', '\\s+'); }).join('|') + ')\\b', 'gi');
  // Quoted text, quoted names and comments, which formatting leaves exactly as typed.
  var UNTOUCHED = /'(?:[^']|'')*'?|"(?:[^"]|"")*"?|`(?:[^`]|``)*`?|\[[^\]]*\]?|--[^\n]*\n?|\/\*[\s\S]*?(?:\*\/|$)/g;

  // A statement laid out one clause to a line: white space runs become one space and clause words
  // start a line in upper case, outside quotes and comments. A text transformation, not a parser.
  function formatSql(sql) {
    var out = '';
    var code = function (text) {
      var laid = text.replace(/\s+/g, ' ')
        .replace(CLAUSE, function (words) { return '\n' + words.toUpperCase().replace(/\s+/g, ' '); })
        .replace(/ ?\n ?/g, '\n');
      // After a line comment the line has already ended.
      out += /\n$/.test(out) ? laid.replace(/^[ \n]+/, '') : laid;
    };
    var at = 0;
    String(sql).replace(UNTOUCHED, function (kept, index) {
      code(String(sql).slice(at, index));
      out += kept;
      at = index + kept.length;
      return kept;
    });
    code(String(sql).slice(at));
    return out.trim();
  }

  // A text area keeps every line break as "\n". The way a text breaks its lines, to give back to
  // what an editor made of it: "\n", or "\r\n" or "\r" where it breaks every line so; null where it
  // mixes them, which an editor cannot keep apart.
  function lineBreaks(text) {
    var cr = 0;
    var lf = 0;
    var pairs = 0;
    for (var at = text.indexOf('\r'); at >= 0; at = text.indexOf('\r', at + 1)) {
      cr++;
      if (text.charCodeAt(at + 1) === 10) pairs++;
    }
    if (!cr) return '\n';
    for (at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lf++;
    if (!lf) return '\r';
    return pairs === cr && pairs === lf ? '\r\n' : null;
  }

  // A layer's coordinate system as the file names it: who numbers it and its number there
  // ("EPSG:4326", "ESRI:102100"), or the file's own srs_id where it names no one. Empty without a
  // system.
  function srsLabel(layer) {
    if (!layer || layer.srs_id === null || layer.srs_id === undefined) return '';
    var number = layer.srs_organization_id;
    if (typeof layer.srs_organization === 'string' && layer.srs_organization && number !== null && number !== undefined) {
      return layer.srs_organization + ':' + number;
    }
    return 'srs_id ' + layer.srs_id;
  }

  window.DorixValues = {
    lineBreaks: lineBreaks,
    srsLabel: srsLabel,
    formatSql: formatSql,
    PAGE: PAGE,
    display: display,
    rowSummary: rowSummary,
    keyColumn: keyColumn,
    literal: literal,
    remember: remember,
    thousands: thousands,
    fileSize: fileSize,
    unsafeInteger: unsafeInteger,
    inexact: inexact
  };
})();
