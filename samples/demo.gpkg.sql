-- The demo GeoPackage: the Orrin Isles, an invented archipelago in the open Atlantic, in WGS 84
-- degrees. Islands (one with a lake), towns, roads and ferry routes are map layers; operators
-- and sailings are tables without shapes. Foreign keys tie them together: a sailing runs on a
-- route, a route has an operator and joins two towns, a town lies on an island.
--
-- The shapes are computed here rather than stored: each coastline is a wobbly ellipse (a sum of
-- sines), and the helper tables below turn every coordinate into the bytes of a little-endian
-- double, so the blobs need no geometry functions. The helpers are dropped at the end.
PRAGMA application_id = 0x47504B47;
PRAGMA user_version = 10300;

CREATE TABLE gpkg_spatial_ref_sys (
  srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, organization TEXT NOT NULL,
  organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT);
INSERT INTO gpkg_spatial_ref_sys VALUES
 ('Undefined cartesian SRS', -1, 'NONE', -1, 'undefined', 'undefined cartesian coordinate reference system'),
 ('Undefined geographic SRS', 0, 'NONE', 0, 'undefined', 'undefined geographic coordinate reference system'),
 ('WGS 84 geodetic', 4326, 'EPSG', 4326, 'GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4326"]]', 'longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid');

CREATE TABLE gpkg_contents (
  table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT UNIQUE,
  description TEXT DEFAULT '', last_change DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER,
  CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id));

CREATE TABLE gpkg_geometry_columns (
  table_name TEXT NOT NULL, column_name TEXT NOT NULL, geometry_type_name TEXT NOT NULL,
  srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL,
  CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name),
  CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name),
  CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id));

-- The data.
CREATE TABLE islands (
  fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom POLYGON,
  name TEXT NOT NULL UNIQUE, area_km2 REAL, highest_point_m INTEGER);
CREATE TABLE towns (
  fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom POINT,
  name TEXT NOT NULL, island_id INTEGER NOT NULL REFERENCES islands(fid),
  population INTEGER, founded INTEGER, harbour INTEGER NOT NULL DEFAULT 0);
CREATE TABLE roads (
  fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom LINESTRING,
  name TEXT NOT NULL, from_town INTEGER NOT NULL REFERENCES towns(fid),
  to_town INTEGER NOT NULL REFERENCES towns(fid), surface TEXT);
CREATE TABLE operators (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, founded INTEGER, phone TEXT);
CREATE TABLE routes (
  fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom LINESTRING,
  name TEXT NOT NULL, from_town INTEGER NOT NULL REFERENCES towns(fid),
  to_town INTEGER NOT NULL REFERENCES towns(fid), operator_id INTEGER REFERENCES operators(id),
  minutes INTEGER);
CREATE TABLE sailings (
  id INTEGER PRIMARY KEY, route_id INTEGER NOT NULL REFERENCES routes(fid),
  departs TEXT NOT NULL, days TEXT, vessel TEXT);

CREATE INDEX towns_by_island ON towns(island_id);
CREATE INDEX sailings_by_route ON sailings(route_id);

CREATE VIEW island_towns AS
  SELECT i.name AS island, count(t.fid) AS towns, sum(t.population) AS people
    FROM islands i LEFT JOIN towns t ON t.island_id = i.fid
   GROUP BY i.fid ORDER BY people DESC;

-- Each island's outline: a centre, half-widths in degrees, a vertex count and a seed for the
-- wobble. Ring 2 of the first island is its lake, a smaller smooth ellipse run the other way.
CREATE TEMP TABLE shore (fid INTEGER, ring INTEGER, cx REAL, cy REAL, rx REAL, ry REAL, n INTEGER, seed REAL, rough REAL);
INSERT INTO shore VALUES
 (1, 1, -35.30, 45.10, 1.15, 0.62, 360, 0.3, 1.0),
 (1, 2, -35.47, 45.19, 0.13, 0.07, 40, 1.1, 0.3),
 (2, 1, -33.40, 45.72, 0.42, 0.25, 160, 2.2, 1.0),
 (3, 1, -33.95, 44.30, 0.52, 0.30, 200, 4.0, 1.0),
 (4, 1, -36.85, 45.80, 0.22, 0.13, 70, 5.3, 0.9),
 (5, 1, -33.12, 44.88, 0.07, 0.045, 36, 6.1, 0.6);

INSERT INTO islands (fid, name, highest_point_m) VALUES
 (1, 'Aldermoor', 912), (2, 'Kestrel Isle', 388), (3, 'Brannock', 540), (4, 'Little Tern', 121), (5, 'Gull Rock', 34);

-- Towns lie on their island at an angle (degrees) and a fraction of the distance from its centre
-- to its shore at that angle.
CREATE TEMP TABLE site (fid INTEGER, island INTEGER, angle REAL, frac REAL, name TEXT, population INTEGER, founded INTEGER, harbour INTEGER);
INSERT INTO site VALUES
 (1, 1, 350, 0.88, 'Port Alder', 48210, 1642, 1),
 (2, 1, 20, 0.15, 'Highcross', 9130, 1710, 0),
 (3, 1, 95, 0.85, 'Northwold', 6342, 1688, 1),
 (4, 1, 200, 0.86, 'Saltmarsh', 12875, 1655, 1),
 (5, 1, 250, 0.55, 'Wickham Ford', 4120, 1731, 0),
 (6, 1, 300, 0.85, 'Ravensby', 7590, 1702, 1),
 (7, 1, 150, 0.60, 'Mereside', 2210, 1790, 0),
 (8, 2, 200, 0.85, 'Kestrel Haven', 5480, 1698, 1),
 (9, 2, 40, 0.50, 'Northcliff', 1320, 1760, 0),
 (10, 3, 80, 0.85, 'Brannock Town', 8820, 1671, 1),
 (11, 3, 230, 0.85, 'Seal Cove', 960, 1812, 1),
 (12, 3, 330, 0.50, 'Ashby Point', 1405, 1744, 0),
 (13, 4, 0, 0.80, 'Tern Landing', 312, 1833, 1),
 (14, 5, 90, 0.30, 'Gull Rock Light', 4, 1851, 1);
INSERT INTO towns (fid, name, island_id, population, founded, harbour) SELECT fid, name, island, population, founded, harbour FROM site;

-- Points around the islands: the shores at every vertex, the towns at their angle. The lake runs
-- the other way round, as a hole does.
CREATE TEMP TABLE around (layer TEXT, fid INTEGER, ring INTEGER, seq INTEGER, island INTEGER, a REAL, scale REAL);
WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 400)
INSERT INTO around
  SELECT 'islands', s.fid, s.ring, k.i, s.fid, (CASE s.ring WHEN 1 THEN 1 ELSE -1 END) * 2 * pi() * (k.i % s.n) / s.n, 1
    FROM shore s JOIN k ON k.i <= s.n;
INSERT INTO around SELECT 'towns', fid, 1, 0, island, radians(angle), frac FROM site;

-- The vertices of every shape: layer, feature, ring (part of a shape), order, x, y. A shore's
-- distance from its centre wobbles as a sum of sines.
CREATE TEMP TABLE vertex (layer TEXT, fid INTEGER, ring INTEGER, seq INTEGER, x REAL, y REAL);
WITH wobble AS (
  SELECT p.*, s.cx, s.cy, s.rx, s.ry, 1 + s.rough * (0.16 * sin(2 * p.a + s.seed) + 0.11 * sin(3 * p.a + 2 * s.seed)
    + 0.07 * sin(7 * p.a + 3 * s.seed) + 0.05 * sin(13 * p.a + 5 * s.seed) + 0.03 * sin(29 * p.a + 7 * s.seed)
    + 0.015 * sin(53 * p.a + 11 * s.seed)) AS r
    FROM around p JOIN shore s ON s.fid = p.island AND s.ring = (CASE p.layer WHEN 'towns' THEN 1 ELSE p.ring END))
INSERT INTO vertex SELECT layer, fid, ring, seq, round(cx + rx * r * scale * cos(a), 5), round(cy + ry * r * scale * sin(a), 5) FROM wobble;

-- Roads and ferry routes bend away from the straight line between their towns by `bend` degrees
-- at the middle.
CREATE TEMP TABLE link (layer TEXT, fid INTEGER, a INTEGER, b INTEGER, bend REAL, name TEXT, surface TEXT, operator INTEGER, minutes INTEGER);
INSERT INTO link VALUES
 ('roads', 1, 1, 2, 0.03, 'Harbour Road', 'asphalt', NULL, NULL),
 ('roads', 2, 2, 3, -0.04, 'North Road', 'asphalt', NULL, NULL),
 ('roads', 3, 2, 4, 0.05, 'Old Coach Road', 'asphalt', NULL, NULL),
 ('roads', 4, 4, 5, -0.03, 'Marsh Lane', 'gravel', NULL, NULL),
 ('roads', 5, 5, 6, 0.04, 'Ford Road', 'asphalt', NULL, NULL),
 ('roads', 6, 6, 1, -0.03, 'Coast Road', 'asphalt', NULL, NULL),
 ('roads', 7, 3, 7, 0.06, 'Mere Track', 'gravel', NULL, NULL),
 ('roads', 8, 8, 9, 0.02, 'Cliff Road', 'gravel', NULL, NULL),
 ('roads', 9, 10, 11, -0.05, 'Seal Road', 'asphalt', NULL, NULL),
 ('roads', 10, 10, 12, 0.03, 'Point Road', 'gravel', NULL, NULL),
 ('routes', 1, 1, 8, 0.12, 'Alder to Kestrel', NULL, 1, 95),
 ('routes', 2, 1, 10, -0.15, 'Alder to Brannock', NULL, 1, 110),
 ('routes', 3, 4, 13, 0.10, 'Saltmarsh to Little Tern', NULL, 2, 80),
 ('routes', 4, 10, 14, 0.06, 'Brannock to Gull Rock', NULL, 2, 45),
 ('routes', 5, 8, 10, -0.10, 'Kestrel to Brannock', NULL, 3, 70);

WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 16),
ends AS (
  SELECT l.layer, l.fid, l.bend, a.x AS ax, a.y AS ay, b.x AS bx, b.y AS by, sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)) AS len
    FROM link l JOIN vertex a ON a.layer = 'towns' AND a.fid = l.a JOIN vertex b ON b.layer = 'towns' AND b.fid = l.b)
INSERT INTO vertex
  SELECT layer, fid, 1, i,
    round(ax + (bx - ax) * i / 16.0 - (by - ay) / len * bend * sin(pi() * i / 16.0), 5),
    round(ay + (by - ay) * i / 16.0 + (bx - ax) / len * bend * sin(pi() * i / 16.0), 5)
    FROM ends JOIN k;
INSERT INTO operators VALUES
 (1, 'Orrin Sound Ferries', 1921, '+000 555 0101'),
 (2, 'Tern Boat Company', 1958, '+000 555 0144'),
 (3, 'Kestrel Shipping', 1987, NULL);
INSERT INTO roads (fid, name, from_town, to_town, surface) SELECT fid, name, a, b, surface FROM link WHERE layer = 'roads';
INSERT INTO routes (fid, name, from_town, to_town, operator_id, minutes) SELECT fid, name, a, b, operator, minutes FROM link WHERE layer = 'routes';
INSERT INTO sailings (route_id, departs, days, vessel) VALUES
 (1, '07:15', 'daily', 'Morning Star'), (1, '12:40', 'daily', 'Morning Star'), (1, '18:05', 'weekdays', 'Alder Queen'),
 (2, '08:00', 'daily', 'Alder Queen'), (2, '16:30', 'daily', 'Alder Queen'),
 (3, '09:20', 'Mon Wed Fri', 'Little Auk'), (3, '15:10', 'Sat', 'Little Auk'),
 (4, '10:00', 'Tue Thu', 'Puffin'),
 (5, '06:50', 'weekdays', 'Kestrel II'), (5, '17:45', 'daily', 'Kestrel II');

-- Every coordinate as the 16 hex digits of its little-endian double: the exponent from log2
-- (nudged by one where rounding put it off), the 52 bits of fraction from the scaled value.
CREATE TEMP VIEW vertex_bytes AS
WITH axis AS (
  SELECT layer, fid, ring, seq, 0 AS xy, x AS v FROM vertex UNION ALL SELECT layer, fid, ring, seq, 1, y FROM vertex),
guess AS (SELECT *, CAST(floor(log2(abs(v))) AS INTEGER) AS e0 FROM axis WHERE v <> 0),
exact AS (SELECT *, e0 - (abs(v) / pow(2, e0) < 1) + (abs(v) / pow(2, e0) >= 2) AS e FROM guess),
bits AS (
  SELECT layer, fid, ring, seq, xy, printf('%016X', ((v < 0) << 63) | ((e + 1023) << 52)
    | CAST((abs(v) / pow(2, e) - 1) * 4503599627370496 AS INTEGER)) AS h FROM exact
  UNION ALL SELECT layer, fid, ring, seq, xy, '0000000000000000' FROM axis WHERE v = 0)
SELECT layer, fid, ring, seq, group_concat(substr(h, 15, 2) || substr(h, 13, 2) || substr(h, 11, 2) || substr(h, 9, 2)
  || substr(h, 7, 2) || substr(h, 5, 2) || substr(h, 3, 2) || substr(h, 1, 2), '' ORDER BY xy) AS hex
  FROM bits GROUP BY layer, fid, ring, seq;

-- A count as the 8 hex digits of a little-endian 32-bit integer.
CREATE TEMP TABLE count_bytes (n INTEGER PRIMARY KEY, hex TEXT);
WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < 1000)
INSERT INTO count_bytes SELECT n, substr(printf('%08X', n), 7, 2) || substr(printf('%08X', n), 5, 2) || substr(printf('%08X', n), 3, 2) || substr(printf('%08X', n), 1, 2) FROM k;

-- The rings of each shape: their vertex count and bytes.
CREATE TEMP TABLE part AS
  SELECT layer, fid, ring, count(*) AS n, group_concat(hex, '' ORDER BY seq) AS hex FROM vertex_bytes GROUP BY layer, fid, ring;

-- GeoPackage blobs: "GP", version 0, flags 1 (little-endian, no envelope), srs 4326, then the WKB.
UPDATE islands SET geom = (
  SELECT unhex('47500001E6100000' || '0103000000'
    || (SELECT hex FROM count_bytes WHERE n = (SELECT count(*) FROM part q WHERE q.layer = 'islands' AND q.fid = islands.fid))
    || group_concat((SELECT hex FROM count_bytes c WHERE c.n = p.n) || p.hex, '' ORDER BY p.ring))
    FROM part p WHERE p.layer = 'islands' AND p.fid = islands.fid);
UPDATE towns SET geom = (SELECT unhex('47500001E6100000' || '0101000000' || hex) FROM part p WHERE p.layer = 'towns' AND p.fid = towns.fid);
UPDATE roads SET geom = (
  SELECT unhex('47500001E6100000' || '0102000000' || (SELECT hex FROM count_bytes c WHERE c.n = p.n) || p.hex)
    FROM part p WHERE p.layer = 'roads' AND p.fid = roads.fid);
UPDATE routes SET geom = (
  SELECT unhex('47500001E6100000' || '0102000000' || (SELECT hex FROM count_bytes c WHERE c.n = p.n) || p.hex)
    FROM part p WHERE p.layer = 'routes' AND p.fid = routes.fid);

-- Areas on the ground from the outline less the lake: degrees scaled to kilometres at each
-- island's latitude (near enough at this size).
WITH edge AS (
  SELECT fid, ring, x * lead(y) OVER w - lead(x) OVER w * y AS twice, y FROM vertex WHERE layer = 'islands'
  WINDOW w AS (PARTITION BY fid, ring ORDER BY seq)),
shoelace AS (SELECT fid, sum(twice) / 2 AS deg2, avg(y) AS lat FROM edge WHERE twice IS NOT NULL GROUP BY fid)
UPDATE islands SET area_km2 = (SELECT round(deg2 * 111.32 * cos(radians(lat)) * 110.57, 1) FROM shoelace s WHERE s.fid = islands.fid);

INSERT INTO gpkg_contents (table_name, data_type, identifier, description, last_change, min_x, min_y, max_x, max_y, srs_id)
  SELECT layer, 'features', title, about, '2026-05-01T12:00:00.000Z', min(x), min(y), max(x), max(y), 4326
    FROM vertex JOIN (SELECT 'islands' AS name, 'Islands' AS title, 'The five Orrin Isles; Aldermoor has a lake' AS about
      UNION ALL SELECT 'routes', 'Ferry routes', 'Ferries between the islands'
      UNION ALL SELECT 'roads', 'Roads', 'Roads between towns'
      UNION ALL SELECT 'towns', 'Towns', 'Towns and harbours with their population') AS layers ON layers.name = layer
   GROUP BY layer;
INSERT INTO gpkg_contents (table_name, data_type, identifier, description, last_change) VALUES
 ('operators', 'attributes', 'Operators', 'Ferry companies', '2026-05-01T12:00:00.000Z'),
 ('sailings', 'attributes', 'Sailings', 'The timetable of each ferry route', '2026-05-01T12:00:00.000Z');
INSERT INTO gpkg_geometry_columns VALUES
 ('islands', 'geom', 'POLYGON', 4326, 0, 0), ('towns', 'geom', 'POINT', 4326, 0, 0),
 ('roads', 'geom', 'LINESTRING', 4326, 0, 0), ('routes', 'geom', 'LINESTRING', 4326, 0, 0);

DROP TABLE part;
DROP TABLE count_bytes;
DROP VIEW vertex_bytes;
DROP TABLE link;
DROP TABLE vertex;
DROP TABLE around;
DROP TABLE site;
DROP TABLE shore;
