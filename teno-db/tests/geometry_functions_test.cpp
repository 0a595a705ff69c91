// The ST_ functions, alone and as a GeoPackage's spatial-index triggers call them.
#include "teno_db/geopackage/geometry_functions.hpp"

#include "fixture.hpp"
#include "teno_db/open/db.hpp"

#include "sql/stmt.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

// Tests the SQL functions ST_IsEmpty and ST_MinX/MaxX/MinY/MaxY in three settings: called directly
// on an in-memory connection, called from the spatial-index triggers a GeoPackage layer carries,
// and made available by Db::open, which registers them for a GeoPackage file but not for a plain
// one. Connection owns a raw sqlite3 handle. Its run returns "ok" or the error text, and its
// values flattens a query's first column into one string, so each case is a single string
// comparison.
struct Connection {
    sqlite3* db = nullptr;
    Connection() { sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); }
    ~Connection() { sqlite3_close_v2(db); }
    std::string run(const std::string& sql)
    {
        auto done = teno_db::exec(db, sql);
        return done ? "ok" : done.error().display();
    }
    // The first column of every row, NULL shown as "null", joined by "|".
    std::string values(const std::string& sql)
    {
        auto stmt = teno_db::Stmt::prepare(db, sql);
        if (!stmt)
            return stmt.error().display();
        std::string out;
        // step yields an error, false once the rows are done, or true with a row ready to read.
        while (true) {
            auto row = stmt->step();
            if (!row)
                return row.error().display();
            if (!*row)
                return out;
            if (!out.empty())
                out += '|';
            out += stmt->is_null(0) ? std::string("null") : std::string(stmt->column_text(0));
        }
    }
};

// A point (1 2) with a GeoPackage header, srs 4326.
const char* point_1_2 = "X'47500001E61000000101000000000000000000F03F0000000000000040'";
// A line (0 0, 3 4) as plain WKB.
const char* line_0_0_3_4 = "X'0102000000020000000000000000000000000000000000000000000000000008400000000000001040'";
// The empty-geometry flag with no WKB.
const char* empty_geometry = "X'47500011E6100000'";

TEST(GeometryFunctions, AnswerTheBoundsOfABlob)
{
    Connection c;
    // Before registration SQLite does not know the function, so the error text comes back in place
    // of values.
    ASSERT_EQ(c.values("SELECT ST_IsEmpty(X'00')"), "no such function: ST_IsEmpty");
    ASSERT_TRUE(teno_db::geopackage::register_geometry_functions(c.db));
    struct Case {
        std::string argument;
        const char* is_empty;
        const char* bounds;
    };
    // Anything that is not a readable geometry counts as empty with NULL bounds: a short blob, an
    // empty blob, text or an integer. Only a NULL argument makes ST_IsEmpty itself NULL.
    const Case cases[] = {
        { point_1_2, "0", "1.0|1.0|2.0|2.0" },
        { line_0_0_3_4, "0", "0.0|3.0|0.0|4.0" },
        { empty_geometry, "1", "null|null|null|null" },
        { "X'010203'", "1", "null|null|null|null" },
        { "X''", "1", "null|null|null|null" },
        { "'POINT(1 2)'", "1", "null|null|null|null" },
        { "42", "1", "null|null|null|null" },
        { "NULL", "null", "null|null|null|null" },
    };
    for (const Case& k : cases) {
        const std::string& g = k.argument;
        EXPECT_EQ(c.values("SELECT ST_IsEmpty(" + g + ")"), k.is_empty) << g;
        // UNION ALL keeps the four rows in the written order, so each expected string reads min x,
        // max x, min y, max y. SQLite prints the doubles as 1.0, not 1.
        EXPECT_EQ(c.values("SELECT ST_MinX(" + g + ") UNION ALL SELECT ST_MaxX(" + g + ") UNION ALL SELECT ST_MinY(" + g
                      + ") UNION ALL SELECT ST_MaxY(" + g + ")"),
            k.bounds)
            << g;
    }
}

// The spatial index and triggers a GeoPackage writer makes for the layer roads(geom).
const char* indexed_layer = R"sql(
CREATE TABLE roads (fid INTEGER PRIMARY KEY, geom BLOB, name TEXT);
CREATE VIRTUAL TABLE rtree_roads_geom USING rtree(id, minx, maxx, miny, maxy);
CREATE TRIGGER rtree_roads_geom_insert AFTER INSERT ON roads
  WHEN (new.geom NOT NULL AND NOT ST_IsEmpty(NEW.geom))
BEGIN
  INSERT OR REPLACE INTO rtree_roads_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom));
END;
CREATE TRIGGER rtree_roads_geom_update1 AFTER UPDATE OF geom ON roads
  WHEN OLD.fid = NEW.fid AND (NEW.geom NOTNULL AND NOT ST_IsEmpty(NEW.geom))
BEGIN
  INSERT OR REPLACE INTO rtree_roads_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom));
END;
CREATE TRIGGER rtree_roads_geom_update2 AFTER UPDATE OF geom ON roads
  WHEN OLD.fid = NEW.fid AND (NEW.geom ISNULL OR ST_IsEmpty(NEW.geom))
BEGIN
  DELETE FROM rtree_roads_geom WHERE id = OLD.fid;
END;
CREATE TRIGGER rtree_roads_geom_update3 AFTER UPDATE ON roads
  WHEN OLD.fid != NEW.fid AND (NEW.geom NOTNULL AND NOT ST_IsEmpty(NEW.geom))
BEGIN
  DELETE FROM rtree_roads_geom WHERE id = OLD.fid;
  INSERT OR REPLACE INTO rtree_roads_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom));
END;
CREATE TRIGGER rtree_roads_geom_update4 AFTER UPDATE ON roads
  WHEN OLD.fid != NEW.fid AND (NEW.geom ISNULL OR ST_IsEmpty(NEW.geom))
BEGIN
  DELETE FROM rtree_roads_geom WHERE id IN (OLD.fid, NEW.fid);
END;
CREATE TRIGGER rtree_roads_geom_delete AFTER DELETE ON roads
  WHEN old.geom NOT NULL
BEGIN
  DELETE FROM rtree_roads_geom WHERE id = OLD.fid;
END;
)sql";

TEST(GeometryFunctions, KeepASpatialIndexCurrent)
{
    Connection c;
    ASSERT_EQ(c.run(indexed_layer), "ok");
    std::string insert_point = std::string("INSERT INTO roads VALUES (1, ") + point_1_2 + ", 'a')";
    // The insert trigger's WHEN clause calls ST_IsEmpty, so without registration the whole INSERT
    // fails and no row is stored.
    ASSERT_EQ(c.run(insert_point), "no such function: ST_IsEmpty");

    ASSERT_TRUE(teno_db::geopackage::register_geometry_functions(c.db));
    const char* index =
        "SELECT id || ':' || minx || ',' || maxx || ',' || miny || ',' || maxy FROM rtree_roads_geom ORDER BY id";
    EXPECT_EQ(c.run(insert_point), "ok");
    EXPECT_EQ(c.run(std::string("INSERT INTO roads VALUES (2, ") + line_0_0_3_4 + ", 'b')"), "ok");
    EXPECT_EQ(c.run(std::string("INSERT INTO roads VALUES (3, ") + empty_geometry + ", 'c')"), "ok");
    // Row 4's blob counts as empty and row 5's geometry is NULL, so the insert trigger's condition
    // fails for both and neither gets an index entry.
    EXPECT_EQ(c.run("INSERT INTO roads VALUES (4, X'010203', 'unreadable'), (5, NULL, 'none')"), "ok");
    EXPECT_EQ(c.values(index), "1:1.0,1.0,2.0,2.0|2:0.0,3.0,0.0,4.0");

    // Trace: fid 2 becomes empty, so update2 deletes entry 2. fid 4 gains the line, so update1
    // adds it. fid 1 moving to 10 fires update3, which deletes entry 1 and inserts 10 with the
    // same bounds.
    EXPECT_EQ(c.run(std::string("UPDATE roads SET geom = ") + empty_geometry + " WHERE fid = 2"), "ok");
    EXPECT_EQ(c.run(std::string("UPDATE roads SET geom = ") + line_0_0_3_4 + " WHERE fid = 4"), "ok");
    EXPECT_EQ(c.run("UPDATE roads SET fid = 10 WHERE fid = 1"), "ok");
    EXPECT_EQ(c.values(index), "4:0.0,3.0,0.0,4.0|10:1.0,1.0,2.0,2.0");
    // The delete trigger removes entry 10, leaving only the line of row 4.
    EXPECT_EQ(c.run("DELETE FROM roads WHERE fid = 10"), "ok");
    EXPECT_EQ(c.values(index), "4:0.0,3.0,0.0,4.0");
}

TEST(GeometryFunctions, GeoPackagesOpenWithThem)
{
    teno_testing::TempDir dir;
    auto path = dir / "layer.gpkg";
    teno_db_test::make_db(path,
        std::string("PRAGMA application_id = 0x47504B47;"
                    "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, "
                    "organization TEXT NOT NULL,"
                    "  organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT);"
                    "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, "
                    "identifier TEXT UNIQUE,"
                    "  description TEXT DEFAULT '', last_change DATETIME, min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, "
                    "max_y DOUBLE,  srs_id INTEGER);")
            + indexed_layer);
    const char* insert =
        "INSERT INTO roads VALUES (1, X'47500001E61000000101000000000000000000F03F0000000000000040', 'a')";

    // Edit access is needed because the insert below writes. The insert only succeeds if opening
    // registered the functions, since the triggers call them.
    auto db = teno_db::Db::open(path, teno_db::Access::Edit);
    ASSERT_TRUE(db) << db.error().display();
    ASSERT_TRUE(db->geopackage());
    auto inserted = teno_db::exec(db->connection(), insert);
    ASSERT_TRUE(inserted) << inserted.error().display();
    // The rtree holds the point's maximum y as 2.0, which reads back as the integer 2.
    EXPECT_EQ(teno_db::query_int64(db->connection(), "SELECT maxy FROM rtree_roads_geom WHERE id = 1"), 2);

    // A plain SQLite file gets no geometry functions.
    auto plain = dir / "plain.db";
    teno_db_test::make_db(plain, "CREATE TABLE t(x)");
    auto other = teno_db::Db::open(plain, teno_db::Access::Browse);
    ASSERT_TRUE(other) << other.error().display();
    // If ST_IsEmpty existed this query would yield 1. The falsy result means the query failed
    // because the function is unknown.
    EXPECT_FALSE(teno_db::query_int64(other->connection(), "SELECT ST_IsEmpty(NULL) IS NULL"));
}

}
