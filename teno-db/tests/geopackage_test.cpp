// GeoPackage detection, layers, format tables and the consistency checks.
#include "fixture.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/geopackage/geopackage.hpp"

#include "sql/stmt.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using teno_db::Access;
using teno_db::Db;
namespace gpkg = teno_db::geopackage;

// Tests GeoPackage support on files built from the roads.gpkg.sql fixture plus extra SQL, or from
// extra SQL alone. It covers detection by application id or by both registry tables, the layer
// list joined with each layer's reference system, the format tables in schema order, the reported
// versions, and the findings of checks. The GeoPackage fixture writes the file at path and opens
// it with Browse access, so each test shapes the file first and then queries the handle.
struct GeoPackage : ::testing::Test {
    teno_testing::TempDir dir;
    std::filesystem::path path = dir / "roads.gpkg";

    Db open(const std::string& extra_sql = "", bool with_fixture = true)
    {
        // make_db extends an existing file, so each test calls open only once, on a fresh path.
        teno_db_test::make_db(path, (with_fixture ? teno_db_test::fixture_sql("roads.gpkg.sql") : "") + extra_sql);
        return teno_db_test::open_or_die(path, Access::Browse);
    }
};

TEST_F(GeoPackage, FixtureOpensAsGeoPackageWithItsLayer)
{
    Db db = open();
    EXPECT_TRUE(db.geopackage());
    auto layers = gpkg::layers(db);
    ASSERT_TRUE(layers) << layers.error().display();
    EXPECT_EQ(nlohmann::ordered_json(*layers).dump(),
        R"([{"table_name":"roads","data_type":"features","identifier":"Roads","description":"","srs_id":4326,)"
        R"("geometry_column":"geom","geometry_type":"GEOMETRY","srs_organization":"EPSG","srs_organization_id":4326}])");
    EXPECT_EQ(db.versions()->geopackage, "1.3.0");
    auto checks = gpkg::checks(db);
    // A consistent fixture makes checks succeed with no findings.
    ASSERT_TRUE(checks);
    EXPECT_TRUE(checks->empty());
}

TEST_F(GeoPackage, FormatTablesFollowSchemaOrder)
{
    Db db = open();
    auto tables = gpkg::format_tables(db);
    ASSERT_TRUE(tables) << tables.error().display();
    std::vector<std::string> expected;
    // The expected list comes from sqlite_master in rowid order, which is the schema order
    // format_tables has to keep.
    auto stmt = teno_db::Stmt::prepare(db.connection(),
        "SELECT name FROM sqlite_master WHERE type = 'table' AND (name LIKE 'gpkg%' OR name LIKE 'rtree_roads_geom%') "
        "ORDER BY rowid");
    ASSERT_TRUE(stmt->each_row([&](const teno_db::Stmt& row) { expected.emplace_back(row.column_text(0)); }));
    EXPECT_EQ(*tables, expected);
    // Four of the seven are the rtree virtual table and the shadow tables SQLite creates for it.
    EXPECT_EQ(tables->size(), 7u);
    EXPECT_EQ(std::count_if(tables->begin(), tables->end(), [](auto& n) { return n.starts_with("rtree_roads_geom"); }),
        4);
}

TEST_F(GeoPackage, DetectionByApplicationIdOrBothTables)
{
    struct Case {
        std::string sql;
        bool geopackage;
    };
    // Any of the three listed application ids is enough. Without one, both registry names must
    // exist as tables, so one table alone, or a view in place of the second, fails detection.
    const Case cases[] = {
        { "PRAGMA application_id = 0x47504B47", true },
        { "PRAGMA application_id = 0x47503130", true },
        { "PRAGMA application_id = 0x47503131", true },
        { "CREATE TABLE gpkg_contents(x); CREATE TABLE gpkg_spatial_ref_sys(y)", true },
        { "CREATE TABLE gpkg_contents(x)", false },
        { "CREATE TABLE gpkg_contents(x); CREATE VIEW gpkg_spatial_ref_sys AS SELECT 1", false },
        { "PRAGMA application_id = 7; CREATE TABLE t(x)", false },
    };
    for (const auto& c : cases) {
        // A fresh directory per case keeps each file made from that case's SQL alone.
        teno_testing::TempDir fresh;
        teno_db_test::make_db(fresh / "f.db", c.sql);
        auto db = Db::open(fresh / "f.db", Access::Browse);
        ASSERT_TRUE(db);
        EXPECT_EQ(db->geopackage(), c.geopackage) << c.sql;
    }
}

TEST_F(GeoPackage, IdOnlyFileHasNoLayersButStillOpens)
{
    // Only the application id and no tables: detection passes, layers and checks fail on the
    // missing tables, and format_tables succeeds with an empty list.
    Db db = open("PRAGMA application_id = 0x47504B47;", false);
    EXPECT_TRUE(db.geopackage());
    auto layers = gpkg::layers(db);
    ASSERT_FALSE(layers);
    EXPECT_EQ(layers.error().display(), "no such table: gpkg_contents");
    EXPECT_FALSE(gpkg::checks(db));
    EXPECT_EQ(gpkg::format_tables(db), std::vector<std::string>());
}

TEST_F(GeoPackage, VersionFromUserVersionOrApplicationId)
{
    struct Case {
        std::string sql;
        std::optional<std::string> version;
    };
    // user_version 10201 splits into 1, 02, 01, giving 1.2.1. With user_version 0 under the first
    // id, or under the two other ids, the version follows the id. A file that is not a GeoPackage
    // gets no version, whatever its user_version.
    const Case cases[] = {
        { "PRAGMA application_id = 0x47504B47; PRAGMA user_version = 0", "1.0" },
        { "PRAGMA application_id = 0x47504B47; PRAGMA user_version = 10201", "1.2.1" },
        { "PRAGMA application_id = 0x47503130", "1.0" },
        { "PRAGMA application_id = 0x47503131", "1.1" },
        { "PRAGMA user_version = 10300; CREATE TABLE t(x)", std::nullopt },
    };
    for (const auto& c : cases) {
        teno_testing::TempDir fresh;
        teno_db_test::make_db(fresh / "f.db", c.sql);
        auto db = Db::open(fresh / "f.db", Access::Browse);
        ASSERT_TRUE(db);
        auto versions = db->versions();
        ASSERT_TRUE(versions);
        EXPECT_EQ(versions->geopackage, c.version) << c.sql;
        // The versions also report the linked SQLite library and the file's size in bytes.
        EXPECT_EQ(versions->sqlite, sqlite3_libversion());
        EXPECT_EQ(versions->bytes, std::filesystem::file_size(fresh / "f.db"));
    }
}

TEST_F(GeoPackage, TilesWithoutGeometryRegistryStillListContents)
{
    // These registry tables lack gpkg_geometry_columns, yet layers still lists the tiles row. Its
    // NULL identifier and description come out as empty strings, and its srs and geometry fields
    // as null.
    Db db = open(
        "PRAGMA application_id = 0x47504B47;"
        "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT,"
        " description TEXT, srs_id INTEGER);"
        "CREATE TABLE gpkg_spatial_ref_sys (srs_id INTEGER PRIMARY KEY);"
        "CREATE TABLE tiles(id INTEGER PRIMARY KEY);"
        "INSERT INTO gpkg_contents VALUES ('tiles', 'tiles', NULL, NULL, NULL);",
        false);
    auto layers = gpkg::layers(db);
    ASSERT_TRUE(layers) << layers.error().display();
    EXPECT_EQ(nlohmann::ordered_json(*layers).dump(),
        R"([{"table_name":"tiles","data_type":"tiles","identifier":"","description":"","srs_id":null,)"
        R"("geometry_column":null,"geometry_type":null,"srs_organization":null,"srs_organization_id":null}])");
    EXPECT_EQ(gpkg::format_tables(db), (std::vector<std::string> { "gpkg_contents", "gpkg_spatial_ref_sys" }));
    auto checks = gpkg::checks(db);
    // checks reads gpkg_geometry_columns, so it fails here while layers succeeds.
    ASSERT_FALSE(checks);
    EXPECT_EQ(checks.error().display(), "no such table: gpkg_geometry_columns");
}

TEST_F(GeoPackage, LayersListEveryContentsRowByTableName)
{
    Db db =
        open("CREATE TABLE tiles_t(id INTEGER PRIMARY KEY);"
             "INSERT INTO gpkg_contents(table_name,data_type,identifier,srs_id) VALUES ('Zeta','attributes',NULL,NULL);"
             "INSERT INTO gpkg_contents(table_name,data_type,identifier,description,srs_id) VALUES "
             "('tiles_t','tiles','T','d',0);");
    auto layers = gpkg::layers(db);
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->size(), 3u);
    EXPECT_EQ((*layers)[0].table_name, "Zeta"); // byte order: upper case first
    EXPECT_EQ((*layers)[1].table_name, "roads");
    // tiles_t has no geometry column or type, and its srs 0 resolves to organization NONE with id
    // 0.
    EXPECT_EQ((*layers)[2], (gpkg::Layer { "tiles_t", "tiles", "T", "d", 0, std::nullopt, std::nullopt, "NONE", 0 }));
}

// A layer's system is named as the file names it, whoever numbers it; a system the file does not
// list, or lists in other types, is named by nobody.
TEST_F(GeoPackage, LayersNameTheirSystemAsTheFileDoes)
{
    // 'Odd' gives its coordsys id as text, and 'd' points at srs 55, which is not listed, so both
    // c and d get no organization. The layers come out as a, b, c, d and then the fixture's roads.
    Db db = open("INSERT INTO gpkg_spatial_ref_sys VALUES ('Web Mercator', 102100, 'ESRI', 102100, 'undefined', NULL),"
                 " ('Local', 900, 'city', 7, 'undefined', NULL), ('Odd', 901, 'EPSG', 'four', 'undefined', NULL);"
                 "INSERT INTO gpkg_contents(table_name, data_type, srs_id) VALUES ('a', 'features', 102100),"
                 " ('b', 'features', 900), ('c', 'features', 901), ('d', 'features', 55);");
    auto layers = gpkg::layers(db);
    ASSERT_TRUE(layers) << layers.error().display();
    std::vector<std::pair<std::optional<std::string>, std::optional<std::int64_t>>> named;
    for (const auto& layer : *layers)
        named.emplace_back(layer.srs_organization, layer.srs_organization_id);
    using Named = decltype(named)::value_type;
    EXPECT_EQ(named,
        (decltype(named) { Named { "ESRI", 102100 }, Named { "city", 7 }, Named {}, Named {},
            Named { "EPSG", 4326 } }));
}

TEST_F(GeoPackage, NullTableNameFailsLayers)
{
    // gpkg_contents is rebuilt without NOT NULL so that a row with a NULL table_name can be
    // stored. layers reports that row as a Sqlite-kind error.
    Db db = open("CREATE TABLE c2 AS SELECT * FROM gpkg_contents; DROP TABLE gpkg_contents;"
                 "CREATE TABLE gpkg_contents (table_name TEXT, data_type TEXT, identifier TEXT, description TEXT, "
                 "srs_id INTEGER);INSERT INTO gpkg_contents VALUES (NULL, 'features', NULL, NULL, NULL);");
    auto layers = gpkg::layers(db);
    ASSERT_FALSE(layers);
    EXPECT_EQ(layers.error().kind(), teno_db::Error::Kind::Sqlite);
}

TEST_F(GeoPackage, ChecksFindMissingTablesColumnsAndReferenceSystems)
{
    // Planted problems: parks registers 'Geom' while its column is geom, and uses srs -7, which is
    // not listed. The view seen stands in for a table and draws no finding. Dropping roads leaves
    // its contents row and its column registration behind.
    Db db =
        open("CREATE TABLE parks(fid INTEGER PRIMARY KEY, geom BLOB);"
             "INSERT INTO gpkg_contents(table_name,data_type,identifier,srs_id) VALUES ('parks','features','Parks',-7);"
             "INSERT INTO gpkg_geometry_columns VALUES ('parks','Geom','POLYGON',-7,0,0);"
             "CREATE VIEW seen AS SELECT 1 AS geom;"
             "INSERT INTO gpkg_contents(table_name,data_type,identifier,srs_id) VALUES ('seen','features','Seen',4326);"
             "DROP TABLE roads;");
    auto findings = gpkg::checks(db);
    ASSERT_TRUE(findings) << findings.error().display();
    // Findings come grouped: missing tables first, then geometry columns, then reference systems.
    // parks.Geom shows that the column check distinguishes case.
    const std::vector<gpkg::Finding> expected = {
        { "roads", "listed in gpkg_contents but the table itself is gone" },
        // Registrations come in the order SQLite reads them: here its primary-key index.
        { "parks.Geom", "registered as the geometry column but that column does not exist" },
        { "roads.geom", "registered as the geometry column but that column does not exist" },
        { "parks", "uses srs_id -7, which is not in gpkg_spatial_ref_sys" },
    };
    EXPECT_EQ(*findings, expected);
    // A finding serialises as an object with subject then problem.
    EXPECT_EQ(nlohmann::ordered_json(expected[0]).dump(),
        R"({"subject":"roads","problem":"listed in gpkg_contents but the table itself is gone"})");
}

}
