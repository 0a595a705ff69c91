-- The demo GeoPackage: towns as points in WGS 84, and a road, a park and a lake (with an
-- island) in ETRS89 / UTM zone 32N. Each layer has an R*Tree spatial index with the standard
-- triggers. The index rows are written directly and the triggers created last, so the file can
-- be built by an engine without the ST_ functions. Blobs are single X'..' literals.
PRAGMA application_id = 0x47504B47;
PRAGMA user_version = 10300;

CREATE TABLE gpkg_spatial_ref_sys (
  srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, organization TEXT NOT NULL,
  organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT);
INSERT INTO gpkg_spatial_ref_sys VALUES
 ('Undefined cartesian SRS', -1, 'NONE', -1, 'undefined', 'undefined cartesian coordinate reference system'),
 ('Undefined geographic SRS', 0, 'NONE', 0, 'undefined', 'undefined geographic coordinate reference system'),
 ('WGS 84 geodetic', 4326, 'EPSG', 4326, 'GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4326"]]', 'longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid'),
 ('ETRS89 / UTM zone 32N', 25832, 'EPSG', 25832, 'PROJCS["ETRS89 / UTM zone 32N",GEOGCS["ETRS89",DATUM["European_Terrestrial_Reference_System_1989",SPHEROID["GRS 1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",9],PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1],AUTHORITY["EPSG","25832"]]', NULL);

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

CREATE TABLE gpkg_extensions (
  table_name TEXT, column_name TEXT, extension_name TEXT NOT NULL, definition TEXT NOT NULL,
  scope TEXT NOT NULL, CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name));

CREATE TABLE places (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom POINT, name TEXT NOT NULL, population INTEGER);
CREATE TABLE areas (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom GEOMETRY, name TEXT NOT NULL, kind TEXT);

INSERT INTO gpkg_contents (table_name, data_type, identifier, description, last_change, min_x, min_y, max_x, max_y, srs_id) VALUES
 ('places', 'features', 'Towns', 'Five towns with their population', '2024-05-01T12:00:00.000Z', 5.3221, 58.97, 18.9553, 69.6492, 4326),
 ('areas', 'features', 'Areas', 'A road, a park and a lake', '2024-05-01T12:00:00.000Z', 597000.0, 6642000.0, 599900.0, 6643900.0, 25832);
INSERT INTO gpkg_geometry_columns VALUES ('places', 'geom', 'POINT', 4326, 0, 0), ('areas', 'geom', 'GEOMETRY', 25832, 0, 0);

INSERT INTO places VALUES (1, X'47500001E61000000101000000371AC05B208125403EE8D9ACFAF44D40', 'Oslo', 697010);
INSERT INTO places VALUES (2, X'47500001E61000000101000000992A1895D449154060764F1E16324E40', 'Bergen', 285911);
INSERT INTO places VALUES (3, X'47500001E61000000101000000984C158C4ACA2440C976BE9F1AB74F40', 'Trondheim', 212660);
INSERT INTO places VALUES (4, X'47500001E6100000010100000058CA32C4B1EE16405C8FC2F5287C4D40', 'Stavanger', 144699);
INSERT INTO places VALUES (5, X'47500001E610000001010000006ADE718A8EF432400B24287E8C695140', 'Tromsø', 77544);
INSERT INTO areas VALUES (1, X'47500003E8640000000000001038224100000000984B2241000000004E575941000000002F5859410102000000040000000000000010382241000000004E57594100000000503E224100000000B25759410000000090442241000000009957594100000000984B2241000000002F585941', 'Ring road', 'road');
INSERT INTO areas VALUES (2, X'47500003E864000000000000A039224100000000183F2241000000005456594100000000EA5659410103000000010000000500000000000000A0392241000000005456594100000000183F2241000000005456594100000000183F224100000000EA56594100000000A039224100000000EA56594100000000A03922410000000054565941', 'Town park', 'park');
INSERT INTO areas VALUES (3, X'47500003E8640000000000002046224100000000B84E2241000000006D565941000000004E575941010300000002000000050000000000000020462241000000008656594100000000604C2241000000006D56594100000000B84E224100000000035759410000000078482241000000004E5759410000000020462241000000008656594105000000000000004049224100000000B856594100000000D04A224100000000B856594100000000D04A224100000000EA565941000000004049224100000000EA565941000000004049224100000000B8565941', 'Mill lake', 'water');

CREATE VIRTUAL TABLE rtree_places_geom USING rtree(id, minx, maxx, miny, maxy);
CREATE VIRTUAL TABLE rtree_areas_geom USING rtree(id, minx, maxx, miny, maxy);
INSERT INTO gpkg_extensions VALUES
 ('places', 'geom', 'gpkg_rtree_index', 'http://www.geopackage.org/spec120/#extension_rtree', 'write-only'),
 ('areas', 'geom', 'gpkg_rtree_index', 'http://www.geopackage.org/spec120/#extension_rtree', 'write-only');
INSERT INTO rtree_places_geom VALUES (1, 10.7522, 10.7522, 59.9139, 59.9139);
INSERT INTO rtree_places_geom VALUES (2, 5.3221, 5.3221, 60.3913, 60.3913);
INSERT INTO rtree_places_geom VALUES (3, 10.3951, 10.3951, 63.4305, 63.4305);
INSERT INTO rtree_places_geom VALUES (4, 5.7331, 5.7331, 58.97, 58.97);
INSERT INTO rtree_places_geom VALUES (5, 18.9553, 18.9553, 69.6492, 69.6492);
INSERT INTO rtree_areas_geom VALUES (1, 597000.0, 599500.0, 6643000.0, 6643900.0);
INSERT INTO rtree_areas_geom VALUES (2, 597200.0, 597900.0, 6642000.0, 6642600.0);
INSERT INTO rtree_areas_geom VALUES (3, 598800.0, 599900.0, 6642100.0, 6643000.0);

CREATE TRIGGER rtree_places_geom_insert AFTER INSERT ON places WHEN (new.geom NOT NULL AND NOT ST_IsEmpty(NEW.geom))
BEGIN
  INSERT OR REPLACE INTO rtree_places_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom));
END;
CREATE TRIGGER rtree_places_geom_update1 AFTER UPDATE OF geom ON places
  WHEN OLD.fid = NEW.fid AND (NEW.geom NOTNULL AND NOT ST_IsEmpty(NEW.geom))
BEGIN
  INSERT OR REPLACE INTO rtree_places_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom));
END;
CREATE TRIGGER rtree_places_geom_update2 AFTER UPDATE OF geom ON places
  WHEN OLD.fid = NEW.fid AND (NEW.geom ISNULL OR ST_IsEmpty(NEW.geom))
BEGIN
  DELETE FROM rtree_places_geom WHERE id = OLD.fid;
END;
CREATE TRIGGER rtree_places_geom_update3 AFTER UPDATE ON places
  WHEN OLD.fid != NEW.fid AND (NEW.geom NOTNULL AND NOT ST_IsEmpty(NEW.geom))
BEGIN
  DELETE FROM rtree_places_geom WHERE id = OLD.fid;
  INSERT OR REPLACE INTO rtree_places_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom));
END;
CREATE TRIGGER rtree_places_geom_update4 AFTER UPDATE ON places
  WHEN OLD.fid != NEW.fid AND (NEW.geom ISNULL OR ST_IsEmpty(NEW.geom))
BEGIN
  DELETE FROM rtree_places_geom WHERE id IN (OLD.fid, NEW.fid);
END;
CREATE TRIGGER rtree_places_geom_delete AFTER DELETE ON places WHEN old.geom NOT NULL
BEGIN
  DELETE FROM rtree_places_geom WHERE id = OLD.fid;
END;

CREATE TRIGGER rtree_areas_geom_insert AFTER INSERT ON areas WHEN (new.geom NOT NULL AND NOT ST_IsEmpty(NEW.geom))
BEGIN
  INSERT OR REPLACE INTO rtree_areas_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom));
END;
CREATE TRIGGER rtree_areas_geom_update1 AFTER UPDATE OF geom ON areas
  WHEN OLD.fid = NEW.fid AND (NEW.geom NOTNULL AND NOT ST_IsEmpty(NEW.geom))
BEGIN
  INSERT OR REPLACE INTO rtree_areas_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom));
END;
CREATE TRIGGER rtree_areas_geom_update2 AFTER UPDATE OF geom ON areas
  WHEN OLD.fid = NEW.fid AND (NEW.geom ISNULL OR ST_IsEmpty(NEW.geom))
BEGIN
  DELETE FROM rtree_areas_geom WHERE id = OLD.fid;
END;
CREATE TRIGGER rtree_areas_geom_update3 AFTER UPDATE ON areas
  WHEN OLD.fid != NEW.fid AND (NEW.geom NOTNULL AND NOT ST_IsEmpty(NEW.geom))
BEGIN
  DELETE FROM rtree_areas_geom WHERE id = OLD.fid;
  INSERT OR REPLACE INTO rtree_areas_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom));
END;
CREATE TRIGGER rtree_areas_geom_update4 AFTER UPDATE ON areas
  WHEN OLD.fid != NEW.fid AND (NEW.geom ISNULL OR ST_IsEmpty(NEW.geom))
BEGIN
  DELETE FROM rtree_areas_geom WHERE id IN (OLD.fid, NEW.fid);
END;
CREATE TRIGGER rtree_areas_geom_delete AFTER DELETE ON areas WHEN old.geom NOT NULL
BEGIN
  DELETE FROM rtree_areas_geom WHERE id = OLD.fid;
END;
