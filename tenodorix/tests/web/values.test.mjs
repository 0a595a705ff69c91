// Value display and typed input, run on the page's own script in a vm context.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadScripts } from './load.mjs';

const { DorixValues: V } = loadScripts('tenodorix/web/values.js');
const plain = (value) => JSON.parse(JSON.stringify(value));

test('display gives each value kind its text and class', () => {
  const cases = [
    [{ type: 'Null' }, 'null', 'null'],
    [{ type: 'Text', value: 'NULL' }, 'NULL', ''],
    [{ type: 'Text', value: '' }, '', ''],
    [{ type: 'Text', value: '<img src=x onerror=alert(1)>' }, '<img src=x onerror=alert(1)>', ''],
    [{ type: 'Integer', value: 42 }, '42', 'num'],
    [{ type: 'Integer', value: -7 }, '-7', 'num'],
    [{ type: 'Integer', value: 9007199254740993n }, '9007199254740993', 'num'],
    [{ type: 'Integer', value: -9223372036854775808n }, '-9223372036854775808', 'num'],
    [{ type: 'Real', value: 3 }, '3.0', 'num'],
    [{ type: 'Real', value: -0 }, '-0.0', 'num'],
    [{ type: 'Real', value: 0.1 + 0.2 }, '0.30000000000000004', 'num'],
    [{ type: 'Real', value: 1e21 }, '1e+21', 'num'],
    [{ type: 'Real', value: 2.5e-7 }, '2.5e-7', 'num'],
    [{ type: 'Real', value: Infinity }, 'Infinity', 'num'],
    [{ type: 'Real', value: -Infinity }, '-Infinity', 'num'],
    [{ type: 'Real', value: NaN }, 'NaN', 'num'],
    // The program sends a non-finite real by its name; anything else unreadable never reads as 0.
    [{ type: 'Real', value: 'Infinity' }, 'Infinity', 'num'],
    [{ type: 'Real', value: '-Infinity' }, '-Infinity', 'num'],
    [{ type: 'Real', value: 'NaN' }, 'NaN', 'num'],
    [{ type: 'Real', value: null }, 'non-finite', 'num'],
    [{ type: 'Real', value: 'Infinityx' }, 'non-finite', 'num'],
    [{ type: 'Blob', value: { bytes: 12, summary: '12 bytes' } }, '12 bytes', 'blob'],
    [{ type: 'Other', value: 1 }, '', ''],
    [null, '', ''],
  ];
  for (const [value, text, cls] of cases) {
    assert.deepEqual(plain(V.display(value)), { text, cls }, JSON.stringify(value, (k, v) => typeof v === 'bigint' ? `${v}n` : v));
  }
});

test('the row summary', () => {
  assert.equal(V.rowSummary(0, 0, 0), 'empty');
  assert.equal(V.rowSummary(100, 0, null), 'no rows here');
  assert.equal(V.rowSummary(100, 0, 500), 'no rows here');
  assert.equal(V.rowSummary(100, 50, 1234), 'rows 101 to 150 of 1234');
  assert.equal(V.rowSummary(0, 100, null), 'rows 1 to 100');
  assert.equal(V.rowSummary(0, 1, 1), 'rows 1 to 1 of 1');
});

test('the key column is the one primary-key column, else none', () => {
  const column = (name, key) => ({ name, declared_type: 'INTEGER', not_null: false, primary_key: key });
  assert.equal(V.keyColumn([column('a', false), column('id', true)]), 'id');
  assert.equal(V.keyColumn([column('a', true), column('b', true)]), null);
  assert.equal(V.keyColumn([column('a', false)]), null);
  assert.equal(V.keyColumn([]), null);
  assert.equal(V.keyColumn(undefined), null);
});

test('typed text becomes the literal its column takes, or a refusal', () => {
  const whole = 'that column holds whole numbers';
  const dates = 'that column holds dates, written like 2026-09-30';
  const cases = [
    ['', 'INTEGER', { type: 'Null' }],
    ['', 'TEXT', { type: 'Null' }],
    [' 42 ', 'INTEGER', { type: 'Integer', value: 42 }],
    ['-17', 'bigint', { type: 'Integer', value: -17 }],
    ['4.2', 'INTEGER', { error: whole }],
    ['abc', 'INTEGER', { error: whole }],
    ['1e3', 'INTEGER', { error: whole }],
    [' ', 'INTEGER', { error: whole }],
    ['3', 'POINT', { type: 'Integer', value: 3 }],
    ['9007199254740991', 'INTEGER', { type: 'Integer', value: 9007199254740991 }],
    // Beyond the double's exact range the page cannot send the number without rounding it.
    ['9007199254740993', 'INTEGER', { error: 'that number is too large to type here exactly' }],
    ['-9007199254740993', 'INTEGER', { error: 'that number is too large to type here exactly' }],
    ['2026-09-30T12:05', 'DATETIME', { type: 'Text', value: '2026-09-30T12:05' }],
    [' 2026-09-30 12:05:59 ', 'TIMESTAMP', { type: 'Text', value: '2026-09-30 12:05:59' }],
    ['2026-09-30', 'DATE', { type: 'Text', value: '2026-09-30' }],
    ['2026/09/30', 'DATE', { error: dates }],
    ['2026-09-30T12:05Z', 'DATETIME', { error: dates }],
    ['Y', 'BOOLEAN', { type: 'Integer', value: 1 }],
    ['true', 'bool', { type: 'Integer', value: 1 }],
    [' No ', 'BOOLEAN', { type: 'Integer', value: 0 }],
    ['0', 'BOOLEAN', { type: 'Integer', value: 0 }],
    ['maybe', 'BOOLEAN', { error: 'that column holds yes or no' }],
    ['1e3', 'REAL', { type: 'Real', value: 1000 }],
    ['0x1A', 'DOUBLE', { type: 'Real', value: 26 }],
    ['-2.5', 'NUMERIC', { type: 'Real', value: -2.5 }],
    [' ', 'REAL', { error: 'that column holds numbers' }],
    ['Infinity', 'FLOAT', { error: 'that column holds numbers' }],
    ['12abc', 'REAL', { error: 'that column holds numbers' }],
    ['x', 'BLOB', { error: 'a blob cannot be typed in' }],
    [' ', 'TEXT', { type: 'Text', value: ' ' }],
    ['  padded  ', 'VARCHAR(10)', { type: 'Text', value: '  padded  ' }],
    ['1.5', 'DECIMAL', { type: 'Text', value: '1.5' }],
    ['anything', '', { type: 'Text', value: 'anything' }],
    ['anything', undefined, { type: 'Text', value: 'anything' }],
  ];
  for (const [text, type, expected] of cases) {
    assert.deepEqual(plain(V.literal(text, type)), expected, `${JSON.stringify(text)} for ${type}`);
  }
});

test('remembering a statement moves it first, keeps failures and the limit', () => {
  const history = ['a', 'b', 'c', 'd'].map((sql) => ({ sql, ok: true }));
  const moved = V.remember(history, '  c ', false);
  assert.deepEqual(plain(moved).map((entry) => [entry.sql, entry.ok]), [['c', false], ['a', true], ['b', true], ['d', true]]);
  assert.equal(history.length, 4, 'the history given is not changed');
  assert.deepEqual(plain(V.remember(history, '   ', true)), plain(history));
  let full = [];
  for (let i = 1; i <= 21; i++) full = V.remember(full, `select ${i}`, true);
  assert.equal(full.length, 20);
  assert.equal(full[0].sql, 'select 21');
  assert.equal(full[19].sql, 'select 2');
  assert.equal(V.remember(full, 'select 99', true, 3).length, 3);
});

test('digit grouping and file sizes', () => {
  const grouped = [[1247, '1,247'], [0, '0'], [1234567.891234, '1,234,567.891'], ['1247', '1,247'],
    ['not a number', 'not a number'], [9007199254740993n, '9,007,199,254,740,993']];
  for (const [value, text] of grouped) assert.equal(V.thousands(value), text);
  const sizes = [[0, '0 B'], [512, '512 B'], [1023, '1023 B'], [1024, '1 KB'], [1536, '1.5 KB'], [1048575, '1024 KB'],
    [1048576, '1 MB'], [157286400, '150 MB'], [5 * 1024 ** 4 * 1024, '5120 TB'], [-1, ''], [NaN, ''], ['12', ''], [null, '']];
  for (const [bytes, text] of sizes) assert.equal(V.fileSize(bytes), text, String(bytes));
});

test('the follow and filter page is 50 rows', () => {
  assert.equal(V.PAGE, 50);
});

test('formatSql starts each clause on its own line and leaves quotes and comments as typed', () => {
  const cases = [
    ['select a from t where b = 1 order by a', 'SELECT a\nFROM t\nWHERE b = 1\nORDER BY a'],
    ['select * from a left outer join b on a.x = b.x', 'SELECT *\nFROM a left outer\nJOIN b on a.x = b.x'],
    ['select a from t left   join u using (a) union all select 1', 'SELECT a\nFROM t\nLEFT JOIN u using (a)\nUNION ALL\nSELECT 1'],
    ["select 'from  where' from t", "SELECT 'from  where'\nFROM t"],
    ["select 'it''s from' from t", "SELECT 'it''s from'\nFROM t"],
    ['select "order  by" from t /* from\n  where */ group  by 1', 'SELECT "order  by"\nFROM t /* from\n  where */\nGROUP BY 1'],
    ['select 1 -- from here\n  from t', 'SELECT 1 -- from here\nFROM t'],
    ['select from_date, [from], `set` from t', 'SELECT from_date, [from], `set`\nFROM t'],
    ["select 'never closed from", "SELECT 'never closed from"],
    ['  \n ', ''],
  ];
  for (const [sql, laid] of cases) assert.equal(V.formatSql(sql), laid, JSON.stringify(sql));
});

test('lineBreaks names the one kind of line break a text uses, or none where it mixes them', () => {
  const cases = [
    ['', '\n'], ['one line', '\n'], ['a\nb\n', '\n'], ['a\r\nb\r\n', '\r\n'], ['a\rb\r', '\r'], ['\r\n', '\r\n'],
    ['a\r\nb\nc', null], ['a\r\nb\rc', null], ['a\rb\nc', null], ['a\n\rb', null], ['a\r\r\nb', null],
  ];
  for (const [text, breaks] of cases) assert.equal(V.lineBreaks(text), breaks, JSON.stringify(text));
});

test('a layer\'s coordinate system is named as the file names it', () => {
  const cases = [
    [{ srs_id: 4326, srs_organization: 'EPSG', srs_organization_id: 4326 }, 'EPSG:4326'],
    [{ srs_id: 102100, srs_organization: 'ESRI', srs_organization_id: 102100 }, 'ESRI:102100'],
    [{ srs_id: 900, srs_organization: 'city', srs_organization_id: 7 }, 'city:7'],
    // The file lists no organisation for it: its own number, claiming none.
    [{ srs_id: 55, srs_organization: null, srs_organization_id: null }, 'srs_id 55'],
    [{ srs_id: null, srs_organization: null, srs_organization_id: null }, ''],
    [null, ''],
  ];
  for (const [layer, label] of cases) assert.equal(V.srsLabel(layer), label, JSON.stringify(layer));
});
