// Fixture files for page tests, made with tdb-probe from SQL text in a test's own folder.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const top = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export const SQL = {
  'shop.sqlite': `
    CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL, born DATE);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)
      INSERT INTO customers SELECT i, 'customer ' || i, '1990-01-' || printf('%02d', i) FROM n;
    CREATE TABLE orders(id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), total REAL, note TEXT, channel TEXT);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250)
      INSERT INTO orders SELECT i, (i % 12) + 1, i * 1.5, CASE WHEN i % 10 = 0 THEN NULL ELSE 'order number ' || i || ' placed by post' END,
        CASE WHEN i % 4 = 0 THEN 'shop' ELSE 'web' END FROM n;
    CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 300;
    CREATE INDEX orders_by_customer ON orders(customer_id);
    CREATE UNIQUE INDEX customers_by_name ON customers(name);
    CREATE TRIGGER orders_touch AFTER UPDATE ON orders BEGIN SELECT 1; END;
    CREATE TABLE pairs(a INTEGER, b INTEGER, note TEXT, PRIMARY KEY (a, b));
    INSERT INTO pairs VALUES (1, 1, 'one');
    CREATE TABLE big(id INTEGER PRIMARY KEY, label TEXT, ratio REAL);
    INSERT INTO big VALUES (9007199254740993, 'beyond the double', 1e308 * 10), (-9223372036854775808, 'lowest', 0.1 + 0.2), (3, 'small', 3.0),
      (4, 'sixteen digits', 1e16), (5, 'two to the 53', 9007199254740992.0), (6, 'large', 1.5e20), (7, 'below', -2e17),
      (8, 'huge', 1e300), (9, 'lowest real', -1e308 * 10);
    CREATE TABLE big_ref(id INTEGER PRIMARY KEY, big_id INTEGER REFERENCES big(id));
    INSERT INTO big_ref VALUES (1, 9007199254740993);
  `,
  'evil.sqlite': `
    CREATE TABLE "<img src=x onerror=""window.__pwned=1"">"("<b>c</b>" TEXT, "it's ""quoted""" TEXT, "new
line" TEXT);
    INSERT INTO "<img src=x onerror=""window.__pwned=1"">" VALUES ('<script>window.__pwned=2</script>', 'a "quote" and '' an apostrophe', 'two
lines');
    CREATE TABLE "a]b"(x INTEGER PRIMARY KEY);
    CREATE TABLE "gpkg_my_data"(x TEXT);
  `,
};

export function makeDatabase(probe, folder, name, sql = SQL[name]) {
  const script = join(folder, `${name}.sql`);
  const path = join(folder, name);
  writeFileSync(script, sql);
  execFileSync(probe, ['make-db', path, script]);
  return path;
}

// The test GeoPackage in two coordinate systems (towns in degrees, areas in metres), with more SQL
// run after it when given.
export function makeGeoPackage(probe, folder, name = 'parks.gpkg', more = '') {
  const sql = readFileSync(join(top, 'teno-db', 'tests', 'fixtures', 'two-systems.gpkg.sql'), 'utf8');
  return makeDatabase(probe, folder, name, sql + more);
}

// The demo GeoPackage of samples/, as `make run` shows it.
export function makeDemo(probe, folder, name = 'demo.gpkg') {
  return makeDatabase(probe, folder, name, readFileSync(join(top, 'samples', 'demo.gpkg.sql'), 'utf8'));
}

// Two contents rows whose tables are gone: a GeoPackage with two findings.
export const FLAWS = `
  INSERT INTO gpkg_contents(table_name, data_type, identifier, srs_id) VALUES ('gone', 'features', 'gone', 4326);
  INSERT INTO gpkg_contents(table_name, data_type, identifier, srs_id) VALUES ('lost', 'attributes', 'lost', NULL);
`;

export function makeWorkspace(probe, folder, name, databases, queries = []) {
  const path = join(folder, name);
  execFileSync(probe, ['workspace-save', path, '2026-01-01T00:00:00Z', JSON.stringify({ databases, queries })]);
  return path;
}
