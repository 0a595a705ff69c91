// The change guard's rules on a plain file and on a GeoPackage.
#include "teno_db/edit/guard.hpp"

#include "fixture.hpp"
#include "teno_db/open/db.hpp"
#include "teno_db/edit/staged.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

namespace {

using namespace teno_db::guard;
using teno_db::edit::Change;

const char* geopackage_sql = R"sql(
PRAGMA application_id = 0x47504B47; PRAGMA user_version = 10300;
CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, organization TEXT NOT NULL,
  organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT);
CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT UNIQUE,
  description TEXT DEFAULT '', last_change DATETIME, min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER);
CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL, geometry_type_name TEXT NOT NULL,
  srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL, CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name));
CREATE TABLE roads (fid INTEGER PRIMARY KEY, geom BLOB, name TEXT);
INSERT INTO gpkg_contents(table_name, data_type, identifier, srs_id) VALUES ('roads', 'features', 'Roads', 4326);
INSERT INTO gpkg_geometry_columns VALUES ('roads', 'geom', 'GEOMETRY', 4326, 0, 0);
)sql";

// A file without the GeoPackage application id, holding a table, a view over it, and a table that
// only takes the name gpkg_contents; deleting from that table is expected to draw no caution here.
const char* plain_sql =
    "CREATE TABLE city(id INTEGER PRIMARY KEY, name TEXT); CREATE VIEW big AS SELECT name FROM city;"
    "CREATE TABLE gpkg_contents(table_name TEXT);";

// Members are built in declaration order, so dir exists before db's initializer opens a file
// inside it, and db is destroyed before dir.
struct File {
    teno_testing::TempDir dir;
    teno_db::Db db;
    explicit File(const std::string& sql) : db(open(dir / "f.db", sql)) { }
    static teno_db::Db open(const std::filesystem::path& path, const std::string& sql)
    {
        teno_db_test::make_db(path, sql);
        return std::move(*teno_db::Db::open(path, teno_db::Access::Browse));
    }
};

// Reads a change from the same JSON form that staged edits use, so every case below can be written
// as JSON text.
Change change(const std::string& json) { return *teno_db::edit::read_change(nlohmann::json::parse(json)); }

// Every key is fid = 1 and every value is the text x. gpkg_contents has no fid column, yet its
// update case expects only the contents caution, so the key plays no part in these findings.
std::string update(const std::string& table, const std::string& column)
{
    return R"({"Update":{"table":")" + table
        + R"(","key":{"column":"fid","value":{"type":"Integer","value":1}},"column":")" + column
        + R"(","value":{"type":"Text","value":"x"}}})";
}
std::string remove(const std::string& table)
{
    return R"({"Delete":{"table":")" + table + R"(","key":{"column":"fid","value":{"type":"Integer","value":1}}}})";
}
// An insert that names no columns leaves every column out, so each NOT NULL column without a
// default is expected as required. For gpkg_spatial_ref_sys that is four: srs_id is an INTEGER
// PRIMARY KEY, and description may be empty.
std::string insert(const std::string& table)
{
    return R"({"Insert":{"table":")" + table + R"(","columns":[],"values":[]}})";
}
// fallback is spliced in as raw JSON. The default null means no default, while one case passes an
// explicit Null value instead; with not_null set, both are expected to be refused for lacking a
// default.
std::string add_column(const std::string& table, const std::string& column, bool not_null,
    const char* fallback = "null")
{
    return R"({"AddColumn":{"table":")" + table + R"(","column":")" + column + R"(","declared_type":"","not_null":)"
        + (not_null ? "true" : "false") + R"(,"default":)" + fallback + "}}";
}
// Puts a comma before each column object but the first, so { a, b } gives two objects joined by
// one comma.
std::string create_table(const std::string& table, const std::vector<std::string>& columns)
{
    std::string list;
    for (const std::string& c : columns)
        list += std::string(list.empty() ? "" : ",") + R"({"name":")" + c + R"(","declared_type":""})";
    return R"({"CreateTable":{"table":")" + table + R"(","columns":[)" + list + "]}}";
}

// caution and refusal differ only in level. refused(), at the end of the GeoPackage test, tells a
// list holding a refusal from one holding only cautions.
Caution caution(std::string subject, std::string because)
{
    return { Level::Caution, std::move(subject), std::move(because) };
}
Caution refusal(std::string subject, std::string because)
{
    return { Level::Refused, std::move(subject), std::move(because) };
}
// A column that cannot be empty, left empty or left out.
Caution required(const std::string& table, const std::string& column)
{
    // The subject is table.column, e.g. person.name, so the same column in two tables gives two
    // different findings.
    return caution(table + "." + column,
        column + " in " + table + " cannot be empty, so applying this change would fail. Give it a value.");
}

// These texts are shared by several expected findings. The comparisons are exact, so any change to
// this wording in the guard must be copied here.
const std::string contents_text =
    "gpkg_contents is the list of what this file holds. QGIS and everything else read it to find "
    "the layers; a row removed here hides a table that is still there, and a row edited wrongly "
    "points them at something that is not.";
const std::string unregister_text =
    "Removing a row here unregisters a layer. The table and its data stay, and every program "
    "that reads this file stops knowing the layer exists.";
const std::string geometry_text =
    "That column holds geometry, which is binary and is not something a cell editor can produce. "
    "Editing it as text would replace a shape with the words describing it.";
const std::string default_text =
    "A column that cannot be empty needs a default, because every row already in this table would "
    "have nothing in it. Give a default, or let the column be empty.";

// Adding NAME to the view big is expected to be refused twice: once because the view already shows
// a column called name, and once because it is a view. In create_table, a, A and a give two
// findings, A before a. a, b and ' a ' show that names are trimmed before they are compared, and
// two blank names give a single finding.
TEST(Guard, PlainFile)
{
    File f(plain_sql);
    // The expected message is the table name as written, followed by this text.
    const std::string sqlite_text =
        " belongs to SQLite itself, not to this file's contents. Changing it by hand corrupts the "
        "database rather than editing it.";
    struct Case {
        std::string change;
        std::vector<Caution> findings;
    };
    // The prefix sqlite_ is matched without regard to case (SQLITE_sequence) and needs its
    // underscore, so sqlite passes. A blank column name and a missing default are both reported,
    // in that order. An existing column or table is found ignoring case and surrounding spaces;
    // the name is trimmed in the text but kept whole in the subject.
    const Case cases[] = {
        { update("SQLITE_sequence", "seq"), { refusal("SQLITE_sequence", "SQLITE_sequence" + sqlite_text) } },
        { insert("sqlite_"), { refusal("sqlite_", "sqlite_" + sqlite_text) } },
        { insert("sqlite"), {} },
        { remove("gpkg_contents"), {} },
        { update("city", "name"), {} },
        { add_column("city", "   ", true),
            { refusal("city", "A column needs a name."), refusal("city.   ", default_text) } },
        { add_column("city", "pop", true, R"({"type":"Null"})"), { refusal("city.pop", default_text) } },
        { add_column("city", "pop", true, R"({"type":"Integer","value":0})"), {} },
        { add_column("city", "Name", false), { refusal("city.Name", "city already has a column called Name.") } },
        { add_column("big", "NAME", false),
            { refusal("big.NAME", "big already has a column called NAME."),
                refusal("big",
                    "big is a view, which holds no columns of its own: it shows the columns of whatever it selects. "
                    "Add the column to the table underneath it.") } },
        { create_table("t", { "a", "A", "a" }),
            { refusal("t", "Two columns are called A."), refusal("t", "Two columns are called a.") } },
        { create_table("t", { "a", "b", " a " }), { refusal("t", "Two columns are called a.") } },
        { create_table("t", { "a", " ", "" }), { refusal("t", "Every column needs a name.") } },
        { create_table("  ", {}),
            { refusal("  ", "A table needs a name."), refusal("  ", "A table needs at least one column.") } },
        { create_table(" CITY ", { "x" }),
            { refusal(" CITY ", "This file already has a table or view called CITY.") } },
        { create_table("Big", { "x" }), { refusal("Big", "This file already has a table or view called Big.") } },
    };
    // Each change is reviewed alone. Streaming c.change names the failing case's JSON.
    for (const Case& c : cases)
        EXPECT_EQ(review(f.db, change(c.change)), c.findings) << c.change;
}

// person.id is an INTEGER PRIMARY KEY, which SQLite fills itself, and code has a default, so only
// name must be given. tag.code is a TEXT primary key, which is not a rowid alias, so it must be
// given too.
TEST(Guard, EmptyingACellThatMustNotBeEmptyIsCautioned)
{
    File f("CREATE TABLE person(id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, note TEXT,"
           " code TEXT NOT NULL DEFAULT 'x');"
           "CREATE TABLE tag(code TEXT PRIMARY KEY NOT NULL, n INTEGER);");
    // Builds an update of row 1 of person. The value is spliced in as raw JSON, so Null and text
    // can be passed alike.
    const auto set = [](const char* column, const char* value) {
        return R"({"Update":{"table":"person","key":{"column":"id","value":{"type":"Integer","value":1}},"column":")"
            + std::string(column) + R"(","value":)" + value + "}}";
    };
    const std::string null = R"({"type":"Null"})";
    const std::string text = R"({"type":"Text","value":"Ada"})";
    // Sets id, name and note to Null explicitly. Only name is expected to be reported: a Null id
    // gets a rowid, and note may be empty.
    const std::string add_empty = R"({"Insert":{"table":"person","columns":["id","name","note"],"values":[)" + null
        + "," + null + "," + null + "]}}";
    const Caution empty_name = required("person", "name");
    struct Case {
        std::string change;
        std::vector<Caution> findings;
    };
    // NAME is matched to name ignoring case, in updates and inserts alike.
    const Case cases[] = {
        { set("name", null.c_str()), { empty_name } },
        { set("NAME", null.c_str()), { empty_name } },
        { set("name", text.c_str()), {} },
        { set("note", null.c_str()), {} },
        { add_empty, { empty_name } },
        // Left out: the rowid and a column with a default fill themselves, a required column does not.
        { R"({"Insert":{"table":"person","columns":["note"],"values":[{"type":"Text","value":"n"}]}})",
            { empty_name } },
        { R"({"Insert":{"table":"person","columns":["NAME"],"values":[{"type":"Text","value":"Ada"}]}})", {} },
        { R"({"Insert":{"table":"tag","columns":["n"],"values":[{"type":"Integer","value":1}]}})",
            { required("tag", "code") } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(review(f.db, change(c.change)), c.findings) << c.change;
    // Edits of one column share their findings only when none of them empties it.
    EXPECT_EQ(review_all(f.db, { change(set("name", text.c_str())), change(set("name", null.c_str())) }),
        std::vector { empty_name });
    // Inserts one row that names only the given column, so add("note") leaves name out.
    const auto add = [](const char* column) {
        return change(R"({"Insert":{"table":"person","columns":[")" + std::string(column)
            + R"("],"values":[{"type":"Text","value":"v"}]}})");
    };
    // One insert names name and one leaves it out; in either order, the result is the single
    // empty_name finding.
    EXPECT_EQ(review_all(f.db, { add("name"), add("note") }), std::vector { empty_name });
    EXPECT_EQ(review_all(f.db, { add("note"), add("name") }), std::vector { empty_name });
}

TEST(Guard, GeoPackage)
{
    File f(geopackage_sql);
    // The cautions below depend on the file being recognised as a GeoPackage.
    ASSERT_TRUE(f.db.geopackage());
    struct Case {
        std::string change;
        std::vector<Caution> findings;
    };
    // Table and column names are matched ignoring case, and the subject keeps the spelling given.
    // Deleting a gpkg_contents row adds the unregister caution to the contents caution, while
    // editing one gives only the contents caution. A geometry cell is refused rather than
    // cautioned, and ordinary rows of a layer pass.
    const Case cases[] = {
        { remove("GPKG_Contents"),
            { caution("GPKG_Contents", contents_text), caution("GPKG_Contents", unregister_text) } },
        { update("gpkg_contents", "identifier"), { caution("gpkg_contents", contents_text) } },
        { update("ROADS", "GEOM"), { refusal("ROADS.GEOM", geometry_text) } },
        { update("roads", "name"), {} },
        { remove("roads"), {} },
        { insert("gpkg_spatial_ref_sys"),
            { caution("gpkg_spatial_ref_sys",
                  "gpkg_spatial_ref_sys holds the coordinate systems every layer refers to by number. Removing one a "
                  "layer uses leaves that layer with no coordinate system, which does not show up until something "
                  "tries to reproject it."),
                required("gpkg_spatial_ref_sys", "srs_name"), required("gpkg_spatial_ref_sys", "organization"),
                required("gpkg_spatial_ref_sys", "organization_coordsys_id"),
                required("gpkg_spatial_ref_sys", "definition") } },
        { add_column("gpkg_extensions", "x", false),
            { caution("gpkg_extensions",
                "gpkg_extensions records the parts of this file that need a reader to understand something extra. "
                "Editing it does not change what the file contains, only what other programs are told to expect.") } },
        { remove("gpkg_geometry_columns"),
            { caution("gpkg_geometry_columns",
                "gpkg_geometry_columns says which column of which table holds geometry. Changed wrongly, a layer opens "
                "and draws nothing, and no error says why.") } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(review(f.db, change(c.change)), c.findings) << c.change;

    // Two deletions keyed the same each keep their own two cautions, four in all. By contrast, the
    // two edits of the same geometry cell below give one refusal.
    std::vector<Change> two_deletes { change(remove("gpkg_contents")), change(remove("gpkg_contents")) };
    EXPECT_EQ(review_all(f.db, two_deletes),
        (std::vector<Caution> { caution("gpkg_contents", contents_text), caution("gpkg_contents", unregister_text),
            caution("gpkg_contents", contents_text), caution("gpkg_contents", unregister_text) }));
    std::vector<Change> two_geometry_edits { change(update("roads", "geom")), change(update("roads", "geom")) };
    EXPECT_EQ(review_all(f.db, two_geometry_edits), (std::vector<Caution> { refusal("roads.geom", geometry_text) }));
    // The insert comes first, yet the expected list puts the geometry refusal ahead of the
    // insert's cautions.
    std::vector<Change> mixed { change(insert("gpkg_contents")), change(update("roads", "geom")) };
    auto all = review_all(f.db, mixed);
    EXPECT_EQ(all,
        (std::vector<Caution> { refusal("roads.geom", geometry_text), caution("gpkg_contents", contents_text),
            required("gpkg_contents", "table_name"), required("gpkg_contents", "data_type") }));
    // refused is true when the list holds any refusal, and false for cautions alone and for an
    // empty list.
    EXPECT_TRUE(refused(all));
    EXPECT_FALSE(refused(review(f.db, change(remove("gpkg_contents")))));
    EXPECT_FALSE(refused({}));
    // A finding serialises with its keys in the order level, subject, because, with the level
    // written as its name; ordered_json keeps that order in the dump.
    EXPECT_EQ(nlohmann::ordered_json(all[0]).dump(),
        R"({"level":"Refused","subject":"roads.geom","because":")" + geometry_text + "\"}");
}

TEST(Guard, AStagedListKeepsTheFindingsOfItsWholeReview)
{
    File f(geopackage_sql);
    // Pushed one at a time with its own review, the list's findings are those of review_all,
    // also after an edit of a cell or a deletion of a row moves to the end, and for a list made elsewhere.
    const std::vector<std::string> pushes { remove("gpkg_contents"), update("gpkg_extensions", "x"),
        update("roads", "name"), remove("gpkg_contents"), update("gpkg_extensions", "x"),
        insert("gpkg_spatial_ref_sys"), update("gpkg_contents", "x") };
    teno_db::edit::Staged staged;
    for (const std::string& json : pushes) {
        Change c = change(json);
        auto own = review(f.db, c);
        staged.push(std::move(c), std::move(own));
        // findings() stays engaged while every change pushed so far has come with its own review.
        ASSERT_TRUE(staged.findings()) << json;
        EXPECT_EQ(*staged.findings(), review_all(f.db, staged.changes())) << json;
    }
    // The second deletion of the row took the place of the first; the new row leaves out four
    // columns that cannot be empty.
    EXPECT_EQ(staged.findings()->size(), 9u);
    // A list built from changes without their findings has none to give, and a later push with an
    // empty review does not supply them.
    teno_db::edit::Staged made({ change(remove("gpkg_contents")) });
    made.push(change(update("roads", "name")), {});
    EXPECT_EQ(made.findings(), std::nullopt);
    // After clear, a push with no findings leaves the list without findings, whereas a cleared,
    // empty list has an empty finding list rather than none.
    staged.clear();
    staged.push(change(remove("gpkg_extensions")));
    EXPECT_EQ(staged.findings(), std::nullopt);
    staged.clear();
    EXPECT_EQ(staged.findings(), std::vector<Caution> {});
}

// With no gpkg_geometry_columns table, nothing marks geom as geometry, so editing it draws no
// finding even though the file is a GeoPackage.
TEST(Guard, GeoPackageWithoutAGeometryRegistry)
{
    // The application id alone is enough for geopackage() to be true.
    File f("PRAGMA application_id = 0x47504B47; CREATE TABLE roads(fid INTEGER PRIMARY KEY, geom BLOB)");
    ASSERT_TRUE(f.db.geopackage());
    EXPECT_EQ(review(f.db, change(update("roads", "geom"))), std::vector<Caution> {});
}

}
