// Reading a layer's geometry within its bounds, its values for labels, and the unit of its system.
#include "fixture.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/geopackage/layer.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using teno_db::Access;
using teno_db::Db;
namespace gpkg = teno_db::geopackage;

// An SQL blob literal of a little-endian WKB LineString through the given points.
std::string line_literal(const std::vector<std::pair<double, double>>& points)
{
    // Byte order 1 marks little-endian, followed by the geometry type 2, LineString, as a
    // four-byte little-endian integer.
    std::vector<unsigned char> bytes = { 1, 2, 0, 0, 0 };
    // Writes the low byte first, so the blob is little-endian on any host; a count of 3 gives 03
    // 00 00 00.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // Copies the double's bits into an integer so they can be taken apart byte by byte, again low
    // byte first.
    auto put_double = [&](double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(points.size()));
    for (auto [x, y] : points) {
        put_double(x);
        put_double(y);
    }
    // Each byte becomes two hex digits, high half first, so the literal starts X'0102000000 for
    // every line.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "X'";
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out + "'";
}

// A line of n vertices along the x axis, starting at x = start.
std::string line_of(int n, double start = 0)
{
    // For example, line_of(3, 5) gives the vertices (5, 0), (6, 0) and (7, 0), which is the extent
    // checked in UndrawnFeaturesAreCountedNotListed.
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(start + i, 0);
    return line_literal(points);
}

// Each test gets its own temporary directory. Cases that build several files delete path first, so
// each file is made anew from the fixture.
struct Layer : ::testing::Test {
    teno_testing::TempDir dir;
    std::filesystem::path path = dir / "layer.gpkg";

    // The fixture GeoPackage with `extra_sql` run after it.
    Db open(const std::string& extra_sql = "")
    {
        // The fixture script and extra_sql run as one script, so extra_sql may rely on the
        // fixture's tables.
        teno_db_test::make_db(path, teno_db_test::fixture_sql("roads.gpkg.sql") + extra_sql);
        return teno_db_test::open_or_die(path, Access::Browse);
    }

    // A layer "lines" whose features are the given geometry literals, rowids from 1.
    Db open_lines(const std::vector<std::string>& geometries, const std::string& srs = "4326")
    {
        // The srs is spliced in as SQL text, so a caller may pass NULL. Geometries are inserted
        // without fid, so the table assigns rowids 1, 2, 3 in the order of the list.
        std::string sql = "CREATE TABLE lines (fid INTEGER PRIMARY KEY, geom BLOB, label TEXT);"
                          "INSERT INTO gpkg_geometry_columns VALUES ('lines','geom','LINESTRING',"
            + srs + ",0,0);";
        for (const auto& g : geometries)
            sql += "INSERT INTO lines (geom) VALUES (" + g + ");";
        return open(sql);
    }
};

// The error's text, or a note that the call succeeded.
template <class T>
std::string error_of(const teno_db::Result<T>& result)
{
    // Lets a test compare an expected error message even when the call succeeds, instead of
    // reading error() of a success.
    return result ? std::string("(no error)") : result.error().display();
}

std::vector<std::int64_t> rowids(const gpkg::LayerGeometry& layer)
{
    std::vector<std::int64_t> out;
    for (const auto& f : layer.features)
        out.push_back(f.rowid);
    return out;
}

// The fixture roads layer is expected to draw a point at rowid 1 and a line at rowid 3, counting
// one unreadable and two empty geometries. The extent [0, 0, 3, 4] is min x, min y, max x, max y
// over (1, 2), (0, 0) and (3, 4).
TEST_F(Layer, FixtureWithDefaultBounds)
{
    Db db = open();
    auto layer = gpkg::read_layer(db, "roads", gpkg::default_layer_features, gpkg::default_layer_vertices);
    ASSERT_TRUE(layer) << layer.error().display();
    EXPECT_EQ(gpkg::to_json(*layer),
        R"({"table":"roads","geometry_column":"geom","srs_id":4326,"srs_name":"WGS 84 geodetic","srs_units":"degree",)"
        R"("srs_web_mercator":false,"features":[[1,[{"kind":"point","parts":[[[1,2]]]}]],[3,[{"kind":"line","parts":[[[0,0],[3,4]]]}]]],)"
        R"("extent":[0.0,0.0,3.0,4.0],"unreadable":1,"empty":2,"truncated":false})");
}

TEST_F(Layer, RowLimitAndVertexBudget)
{
    struct Case {
        std::vector<int> vertices; // one line feature per entry
        std::uint64_t limit;
        std::uint64_t budget;
        std::vector<std::int64_t> kept;
        bool truncated;
    };
    // limit caps the features drawn, and budget caps their vertices. With { 8, 8, 8 } and budget
    // 10, 8 is within it but 8 + 8 = 16 is not; with { 5, 5 }, 5 + 5 = 10 equals the budget and
    // both are kept. Stopping with features left sets truncated, reaching the limit exactly does
    // not, and the largest limits are expected not to overflow.
    const Case cases[] = {
        { { 2, 2, 2 }, 2, 100, { 1, 2 }, true },
        { { 2, 2, 2 }, 3, 100, { 1, 2, 3 }, false },
        { { 2, 2, 2 }, 1, 100, { 1 }, true },
        { { 8, 8, 8 }, 10, 10, { 1 }, true },  // 8 fits; 16 would not
        { { 50, 2 }, 10, 10, { 1 }, true },    // the first drawn feature is kept whatever its size
        { { 5, 5 }, 10, 10, { 1, 2 }, false }, // exactly at the budget is within it
        { { 2 }, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(), { 1 }, false },
    };
    for (const Case& c : cases) {
        std::vector<std::string> geometries;
        for (int n : c.vertices)
            geometries.push_back(line_of(n));
        // Removes the previous case's file before the next one is built at the same path.
        std::filesystem::remove(path);
        Db db = open_lines(geometries);
        auto layer = gpkg::read_layer(db, "lines", c.limit, c.budget);
        ASSERT_TRUE(layer) << layer.error().display();
        EXPECT_EQ(rowids(*layer), c.kept) << "limit " << c.limit << ", budget " << c.budget;
        EXPECT_EQ(layer->truncated, c.truncated) << "limit " << c.limit << ", budget " << c.budget;
    }
}

TEST_F(Layer, UndrawnFeaturesAreCountedNotListed)
{
    // NULL, an empty point (NaN), a text, a broken blob, then one drawn line whose budget counts
    // only drawn vertices.
    Db db = open_lines({ "NULL", "X'0101000000000000000000F87F000000000000F87F'", "'text'", "X'0102'", line_of(3, 5) });
    // The line has three vertices against a budget of three, so it fits exactly.
    auto layer = gpkg::read_layer(db, "lines", 10, 3);
    ASSERT_TRUE(layer) << layer.error().display();
    EXPECT_EQ(rowids(*layer), std::vector<std::int64_t> { 5 });
    // NULL and the empty point count as empty; the text and the two-byte blob count as unreadable.
    EXPECT_EQ(layer->empty, 2u);
    EXPECT_EQ(layer->unreadable, 2u);
    EXPECT_FALSE(layer->truncated);
    EXPECT_EQ(layer->extent, (std::array<double, 4> { 5, 0, 7, 0 }));
}

TEST_F(Layer, ExtentSkipsPointsThatAreNotFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        // Every vertex has a non-finite coordinate, the last only in y, yet the extent is empty,
        // so a point is skipped whole rather than per coordinate. The feature is still drawn, and
        // the JSON gives extent null.
        Db db = open_lines({ line_literal({ { nan, 1 }, { inf, 2 }, { 3, -inf } }) });
        auto layer = gpkg::read_layer(db, "lines", 10, 10);
        ASSERT_TRUE(layer) << layer.error().display();
        EXPECT_EQ(layer->features.size(), 1u);
        EXPECT_FALSE(layer->extent);
        EXPECT_NE(gpkg::to_json(*layer).find(R"("extent":null)"), std::string::npos);
    }
    std::filesystem::remove(path);
    // Only (-2, 9) and (4, -1) are finite, which gives the extent [-2, -1, 4, 9].
    Db db = open_lines({ line_literal({ { nan, 1 }, { -2, 9 } }), line_literal({ { 4, -1 }, { inf, 0 } }) });
    auto layer = gpkg::read_layer(db, "lines", 10, 10);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->extent, (std::array<double, 4> { -2, -1, 4, 9 }));
}

TEST_F(Layer, JsonWrittenWhileReadingMatchesTheLayer)
{
    struct Case {
        std::vector<std::string> geometries;
        std::uint64_t limit;
        std::uint64_t budget;
    };
    // read_layer_json writes its JSON while reading, and for each case it must match to_json of
    // the read layer: undrawn rows, a cut by the budget, a cut by the row limit, and an empty
    // layer.
    const Case cases[] = {
        { { "NULL", "'text'", "X'0102'", line_of(3, 5), line_of(2) }, 10, 100 },
        { { line_of(50), line_of(2) }, 10, 10 },            // cut by the budget after a first oversized feature
        { { line_of(2), line_of(2), line_of(2) }, 2, 100 }, // cut by the row limit
        { {}, 10, 10 },
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        Db db = open_lines(c.geometries);
        auto layer = gpkg::read_layer(db, "lines", c.limit, c.budget);
        auto json = gpkg::read_layer_json(db, "lines", c.limit, c.budget);
        ASSERT_TRUE(layer && json);
        EXPECT_EQ(*json, gpkg::to_json(*layer)) << "limit " << c.limit << ", budget " << c.budget;
    }
    std::filesystem::remove(path);
    Db db = open_lines({});
    // The streaming form is expected to give the same not-a-layer error as read_layer; this file
    // has no table plain at all.
    EXPECT_EQ(error_of(gpkg::read_layer_json(db, "plain", 10, 10)),
        "plain is not a layer: it has no geometry column registered in gpkg_geometry_columns");
}

TEST_F(Layer, SpatialReferenceMayBeMissing)
{
    struct Case {
        std::string srs;
        nlohmann::json id, name, units;
    };
    // An srs_id is kept even when gpkg_spatial_ref_sys has no row for it (999), leaving name and
    // units null. NULL leaves all three null, and 0 is expected to find a name but no units.
    const Case cases[] = {
        { "25832", 25832, "ETRS89 / UTM 32N", "metre" },
        { "999", 999, nullptr, nullptr },
        { "NULL", nullptr, nullptr, nullptr },
        { "0", 0, "Undefined geographic SRS", nullptr },
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        // A NULL srs_id needs a table without the NOT NULL of the standard one.
        std::string sql =
            "DROP TABLE gpkg_geometry_columns; CREATE TABLE gpkg_geometry_columns (table_name, column_name,"
            " geometry_type_name, srs_id, z, m);"
            "CREATE TABLE lines (fid INTEGER PRIMARY KEY, geom BLOB);"
            "INSERT INTO gpkg_geometry_columns VALUES ('lines','geom','LINESTRING',"
            + c.srs + ",0,0);";
        Db db = open(sql);
        auto layer = gpkg::read_layer(db, "lines", 10, 10);
        ASSERT_TRUE(layer) << layer.error().display();
        auto json = nlohmann::json::parse(gpkg::to_json(*layer));
        EXPECT_EQ(json["srs_id"], c.id) << c.srs;
        EXPECT_EQ(json["srs_name"], c.name) << c.srs;
        EXPECT_EQ(json["srs_units"], c.units) << c.srs;
        // No rows were inserted, so features are empty and there is no extent.
        EXPECT_EQ(json["features"], nlohmann::json::array());
        EXPECT_EQ(json["extent"], nullptr);
    }
}

TEST_F(Layer, TablesThatAreNotLayers)
{
    // gone is registered but has no table. odd "name is registered with a column it lacks, and its
    // name holds a double quote, doubled in the SQL.
    Db db = open("CREATE TABLE plain (x); CREATE TABLE \"odd \"\"name\" (fid INTEGER PRIMARY KEY, shape BLOB);"
                 "INSERT INTO gpkg_geometry_columns VALUES ('gone','geom','POINT',4326,0,0),"
                 " ('odd \"name','nope','POINT',4326,0,0);");
    const std::string not_a_layer = " is not a layer: it has no geometry column registered in gpkg_geometry_columns";
    EXPECT_EQ(error_of(gpkg::read_layer(db, "plain", 10, 10)), "plain" + not_a_layer);
    // The fixture registers roads, and Roads is not accepted, so the registry is matched exactly
    // in case.
    EXPECT_EQ(error_of(gpkg::read_layer(db, "Roads", 10, 10)), "Roads" + not_a_layer);
    EXPECT_EQ(error_of(gpkg::read_layer_values(db, "plain", "x", 10)), "plain" + not_a_layer);
    // A registered table or column that is missing surfaces as the database's own error text, not
    // as not-a-layer.
    EXPECT_EQ(error_of(gpkg::read_layer(db, "gone", 10, 10)), "no such table: gone");
    EXPECT_EQ(error_of(gpkg::read_layer(db, "odd \"name", 10, 10)), "no such column: odd \"name.nope");

    // A file with no gpkg_geometry_columns table at all still gives the not-a-layer error rather
    // than an SQL error.
    std::filesystem::path plain_path = dir / "plain.db";
    teno_db_test::make_db(plain_path, "CREATE TABLE t (geom BLOB)");
    Db plain = teno_db_test::open_or_die(plain_path, Access::Browse);
    EXPECT_EQ(error_of(gpkg::read_layer(plain, "t", 10, 10)), "t" + not_a_layer);
    EXPECT_EQ(error_of(gpkg::read_layer_values(plain, "t", "geom", 10)), "t" + not_a_layer);
}

TEST_F(Layer, ValuesForLabels)
{
    Db db = open();
    // Values come back as (rowid, value) pairs, at most the limit given, two here.
    auto values = gpkg::read_layer_values(db, "roads", "name", 2);
    ASSERT_TRUE(values) << values.error().display();
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ((*values)[0].first, 1);
    EXPECT_EQ((*values)[0].second, teno_db::Value { std::string("point (1 2), GP header, srs 4326") });
    auto geometry = gpkg::read_layer_values(db, "roads", "geom", 100);
    ASSERT_TRUE(geometry);
    // With a limit of 100, all five rows come back. A geometry value is summarised as a Blob with
    // its byte count, and row 4's NULL stays Null.
    auto json = nlohmann::json::parse(gpkg::to_json(*geometry));
    ASSERT_EQ(json.size(), 5u);
    EXPECT_EQ(json[0],
        nlohmann::json::parse(R"([1,{"type":"Blob","value":{"bytes":29,"summary":"Point, 1 vertex, srs 4326"}}])"));
    EXPECT_EQ(json[3], nlohmann::json::parse(R"([4,{"type":"Null"}])"));
    // Column names are matched exactly: Name is not name.
    EXPECT_EQ(error_of(gpkg::read_layer_values(db, "roads", "Name", 10)), "roads has no column Name");
}

TEST(UnitsOf, ReadsTheLastLengthUnit)
{
    struct Case {
        const char* definition;
        std::optional<std::string> units;
    };
    // Geographic systems, including lower-case and WKT2 keywords, are expected to give degree
    // whatever unit they carry. For projected ones, the last UNIT or LENGTHUNIT wins over a nested
    // GEOGCS unit; Meter, metres and M become metre, other names are kept as written, and an empty
    // name stays empty. Leading ASCII and Unicode spaces are skipped. No length unit, an
    // unterminated one, LOCAL_CS, or text that is not a definition gives nothing.
    const Case cases[] = {
        { R"(GEOGCS["WGS 84",UNIT["degree",0.0174532925199433]])", "degree" },
        { R"(geogcrs["x",ANGLEUNIT["degree",1]])", "degree" },
        { R"(GEODCRS["x"])", "degree" },
        { R"(GEOGRAPHICCRS["x",LENGTHUNIT["foot",0.3]])", "degree" },
        { R"(PROJCS["x",GEOGCS["y",UNIT["degree",0.01]],UNIT["Meter",1]])", "metre" },
        { R"(PROJCS["x",GEOGCS["y",UNIT["degree",0.01]],UNIT["US survey foot",0.3048006096012192]])",
            "US survey foot" },
        { " \n\tPROJCS[\"x\",UNIT[\"metres\",1]]", "metre" },
        { "\u00a0\u2003PROJCS[\"x\",UNIT[\"M\",1]]", "metre" },
        { R"(PROJCRS["x",BASEGEOGCRS["y",ANGLEUNIT["degree",0.01]],CS[Cartesian,2],LENGTHUNIT["metre",1]])", "metre" },
        { R"(projectedcrs["x",angleunit["grad",1]])", std::nullopt },
        { R"(PROJCS["x",UNIT["",1]])", "" },
        { R"(PROJCS["x",UNIT["feet)", std::nullopt },
        { R"(PROJCS["x"])", std::nullopt },
        { R"(LOCAL_CS["x",UNIT["metre",1]])", std::nullopt },
        { "", std::nullopt },
        { "PROJ", std::nullopt },
        { "undefined", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(gpkg::units_of(c.definition), c.units) << c.definition;
}

TEST(LayerSystem, WebMercatorByCodeOrDefinition)
{
    struct Case {
        const char* organization;
        std::optional<std::int64_t> code;
        const char* definition;
        bool web_mercator;
    };
    // A code counts only with its own organization, which is matched ignoring case: 102100 under
    // EPSG and 3857 under ESRI are not web mercator. With organization NONE and code 0, the
    // definition decides: a Pseudo-Mercator name, the Popular Visualisation method,
    // Mercator_Auxiliary_Sphere or a Web_Mercator name is enough. World Mercator and
    // Transverse_Mercator are not, though World Mercator also uses Mercator_1SP.
    const Case cases[] = {
        { "EPSG", 3857, "", true },
        { "epsg", 3785, "", true },
        { "EPSG", 900913, "", true },
        { "ESRI", 102100, "", true },
        { "ESRI", 102113, "", true },
        { "EPSG", 102100, "", false },
        { "ESRI", 3857, "", false },
        { "EPSG", std::nullopt, "", false },
        { "NONE", 0, R"(PROJCS["WGS 84 / Pseudo-Mercator",PROJECTION["Mercator_1SP"]])", true },
        { "NONE", 0, R"(PROJCRS["x",CONVERSION["y",METHOD["Popular Visualisation Pseudo Mercator"]]])", true },
        { "NONE", 0, R"(PROJCS["x",PROJECTION["Mercator_Auxiliary_Sphere"]])", true },
        { "NONE", 0, R"(PROJCS["WGS_1984_Web_Mercator",PROJECTION["Mercator"]])", true },
        { "EPSG", 3395, R"(PROJCS["WGS 84 / World Mercator",PROJECTION["Mercator_1SP"]])", false },
        { "EPSG", 25832, R"(PROJCS["ETRS89 / UTM zone 32N",PROJECTION["Transverse_Mercator"]])", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(gpkg::is_web_mercator(c.organization, c.code, c.definition), c.web_mercator)
            << c.organization << " " << c.code.value_or(-1) << " " << c.definition;
}

}
