// tdb-probe as a user runs it: the printed answer and the exit status for real files.
#include "fixture.hpp"

#include "sql/stmt.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// What one run of the probe gave: its standard output and standard error together, and its exit
// status. The status stays -1 when the process could not be started or did not exit normally.
struct Outcome {
    std::string out;
    int status = -1;
};

// Wraps an argument in single quotes for the shell and turns each quote inside into '\'' (close,
// escaped quote, reopen), so it's.db becomes 'it'\''s.db'.
std::string shell_quote(const std::string& arg)
{
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs the built binary named by TDB_PROBE through popen, with every argument quoted and 2>&1
// added, so anything printed to either stream lands in out.
Outcome probe(const std::vector<std::string>& args)
{
    std::string command = shell_quote(TDB_PROBE);
    for (const auto& arg : args)
        command += " " + shell_quote(arg);
    command += " 2>&1";
    Outcome run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t n;
    // Reads to end of file before pclose waits for the child, so the child is never left blocked
    // on a full pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    int status = ::pclose(pipe);
    // Only a normal exit gives a status. A run killed by a signal maps to -1, which fails any test
    // expecting 0 or 1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Expects success, and parses without exceptions: an answer that is not JSON becomes a discarded
// value, which fails the comparisons after it instead of aborting the test.
nlohmann::json answer(const Outcome& run)
{
    EXPECT_EQ(run.status, 0) << run.out;
    return nlohmann::json::parse(run.out, nullptr, false);
}

TEST(Probe, NotSqliteAndMissingFiles)
{
    teno_testing::TempDir dir;
    // Fifteen bytes are shorter than the 16-byte SQLite header, so the file is refused by name as
    // not a SQLite database.
    teno_testing::write_file(dir / "x15", "fifteen bytes!!");
    Outcome x15 = probe({ "open", (dir / "x15").string(), "browse" });
    EXPECT_EQ(x15.status, 1);
    EXPECT_EQ(x15.out, "error: " + (dir / "x15").string() + " is not a SQLite database\n");
    Outcome missing = probe({ "open", (dir / "missing.db").string(), "browse" });
    EXPECT_EQ(missing.status, 1);
    // Browsing a missing path creates nothing. The system's error text comes through with its
    // number.
    EXPECT_EQ(missing.out, "error: No such file or directory (os error 2)\n");
}

TEST(Probe, ReadOnlyReasons)
{
    using teno_db_test::OtherProcess;
    auto reason = [](const std::filesystem::path& path, const char* access) {
        return answer(probe({ "open", path.string(), access }))["read_only"];
    };
    {
        teno_testing::TempDir dir;
        auto a = dir / "a.db";
        teno_db_test::make_db(a, "CREATE TABLE t(x)");
        // While holder exists, the -shm and -wal files must be present. Edit access then reports
        // the other-program reason, and browse gives its own.
        OtherProcess holder(a, OtherProcess::Mode::HoldOpen);
        EXPECT_TRUE(std::filesystem::exists(dir / "a.db-shm"));
        EXPECT_TRUE(std::filesystem::exists(dir / "a.db-wal"));
        EXPECT_EQ(reason(a, "edit"), "another program appears to have this database open");
        EXPECT_EQ(reason(a, "browse"), "opened for browsing");
    }
    {
        teno_testing::TempDir dir;
        auto a = dir / "a.db";
        teno_db_test::make_db(a, "CREATE TABLE t(x)");
        // An unnamed temporary that lives only for this statement. Removing the -shm afterwards
        // leaves the -wal file that the edit reason below reports.
        OtherProcess(a, OtherProcess::Mode::CrashAfterWrite);
        std::filesystem::remove(dir / "a.db-shm");
        EXPECT_EQ(reason(a, "edit"), "there is an unfinished write-ahead log beside this database");
        ::chmod(a.c_str(), 0444);
        // After chmod 0444, edit reports the permission reason rather than the leftover log.
        EXPECT_EQ(reason(a, "edit"), "the file or its folder is not writable");
        EXPECT_EQ(reason(a, "browse"), "opened for browsing");
        // force is the only access in this block that yields no read-only reason, so it gives
        // null.
        EXPECT_EQ(reason(a, "force"), nullptr);
    }
}

TEST(Probe, ObjectsListTablesThenViews)
{
    teno_testing::TempDir dir;
    auto path = dir / "o.db";
    // The schema holds a quoted uppercase table, a view over a table that was then dropped, and a
    // row inserted through writable_schema whose name begins with SQLITE_.
    teno_db_test::make_db(path,
        "CREATE TABLE \"B\"(x); CREATE TABLE a(y); CREATE VIEW v AS SELECT y FROM a;"
        "CREATE TABLE t2(z); CREATE VIEW over_dropped AS SELECT z FROM t2; DROP TABLE t2;"
        "PRAGMA writable_schema=ON;"
        "INSERT INTO sqlite_master VALUES ('table','SQLITE_x','SQLITE_x',0,'CREATE TABLE SQLITE_x(q)');");
    auto objects = answer(probe({ "objects", path.string() }));
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& o : objects)
        named.emplace_back(o["name"], o["kind"]);
    // Tables come before views, and each group is in byte order of name, so "B" (0x42) precedes
    // "a" (0x61) and over_dropped precedes v. The SQLITE_x row does not appear.
    EXPECT_EQ(named,
        (std::vector<std::pair<std::string, std::string>> { { "B", "Table" }, { "a", "Table" },
            { "over_dropped", "View" }, { "v", "View" } }));
    // objects[2] is over_dropped, whose table no longer exists, so it lists no columns instead of
    // failing the whole command.
    EXPECT_TRUE(objects[2]["columns"].empty());
}

TEST(Probe, GeoPackageOpen)
{
    teno_testing::TempDir dir;
    auto path = dir / "roads.gpkg";
    teno_db_test::make_db(path, teno_db_test::fixture_sql("roads.gpkg.sql"));
    EXPECT_EQ(answer(probe({ "open", path.string(), "browse" }))["geopackage"], true);
    Outcome layers = probe({ "layers", path.string() });
    EXPECT_EQ(layers.status, 0);
    // The answer is compared byte for byte, so the key order of each layer and the newline that
    // main adds are part of what is tested.
    EXPECT_EQ(layers.out,
        R"([{"table_name":"roads","data_type":"features","identifier":"Roads","description":"","srs_id":4326,)"
        R"("geometry_column":"geom","geometry_type":"GEOMETRY","srs_organization":"EPSG","srs_organization_id":4326}])"
        "\n");
    EXPECT_EQ(answer(probe({ "versions", path.string() }))["geopackage"], "1.3.0");
    auto tables = answer(probe({ "format-tables", path.string() }));
    // format-tables lists the GeoPackage's own tables, including the four rtree_roads_geom tables.
    EXPECT_EQ(tables,
        nlohmann::json({ "gpkg_spatial_ref_sys", "gpkg_contents", "gpkg_geometry_columns", "rtree_roads_geom",
            "rtree_roads_geom_rowid", "rtree_roads_geom_node", "rtree_roads_geom_parent" }));
}

TEST(Probe, LayerRead)
{
    teno_testing::TempDir dir;
    auto path = dir / "roads.gpkg";
    teno_db_test::make_db(path, teno_db_test::fixture_sql("roads.gpkg.sql"));
    Outcome whole = probe({ "read-layer", path.string(), "roads" });
    EXPECT_EQ(whole.status, 0);
    // The fixture gives two drawn features, one unreadable and two empty. The extent covers only
    // the point (1,2) and the line from (0,0) to (3,4).
    EXPECT_EQ(whole.out,
        R"({"table":"roads","geometry_column":"geom","srs_id":4326,"srs_name":"WGS 84 geodetic","srs_units":"degree",)"
        R"("srs_web_mercator":false,)"
        R"("features":[[1,[{"kind":"point","parts":[[[1,2]]]}]],[3,[{"kind":"line","parts":[[[0,0],[3,4]]]}]]],)"
        R"("extent":[0.0,0.0,3.0,4.0],"unreadable":1,"empty":2,"truncated":false})"
        "\n");
    auto first = answer(probe({ "read-layer", path.string(), "roads", "1" }));
    EXPECT_EQ(first["features"].size(), 1u);
    // A limit of 1 stops after one feature and sets truncated.
    EXPECT_EQ(first["truncated"], true);
    auto none = answer(probe({ "read-layer", path.string(), "roads", "0" }));
    // bound lifts 0 to 1, so a limit of 0 never means no features.
    EXPECT_EQ(none["features"].size(), 1u) << "a limit of 0 reads one feature";

    // read-layer-values takes LIMIT as its fourth argument. Here it returns two entries for fid,
    // each with its typed value.
    EXPECT_EQ(probe({ "read-layer-values", path.string(), "roads", "fid", "2" }).out,
        R"([[1,{"type":"Integer","value":1}],[2,{"type":"Integer","value":2}]])"
        "\n");
    // The column Name is refused with the reader's own message and status 1.
    Outcome wrong_case = probe({ "read-layer-values", path.string(), "roads", "Name" });
    EXPECT_EQ(wrong_case.status, 1);
    EXPECT_EQ(wrong_case.out, "error: roads has no column Name\n");

    auto plain = dir / "plain.db";
    teno_db_test::make_db(plain, "CREATE TABLE t(x)");
    // On a plain database, read-layer stops at the GeoPackage check with its sentence.
    EXPECT_EQ(probe({ "read-layer", plain.string(), "t" }).out,
        "error: this file is not a GeoPackage, so it has no layers to draw\n");
}

TEST(Probe, BadInputNeverCrashesOrHangs)
{
    teno_testing::TempDir dir;
    teno_testing::write_file(dir / "text.txt", "Dear diary, today I learnt about file headers.\n");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The 16-byte header string followed by 4080 filler bytes makes 4096 bytes. The file gets past
    // the header check and fails later, with SQLite's own message.
    std::string corrupt = std::string("SQLite format 3\0", 16) + std::string(4080, '\x55');
    teno_testing::write_file(dir / "malformed.db", corrupt);
    // A virtual table whose module this program does not load. Listing objects must still succeed,
    // while reading that table's columns fails.
    teno_db_test::make_db(dir / "vt.db",
        "CREATE TABLE ok(x); PRAGMA writable_schema=ON;"
        "INSERT INTO sqlite_master VALUES ('table','idx','idx',0,"
        "'CREATE VIRTUAL TABLE idx USING VirtualSpatialIndex()');");
    struct Case {
        std::string file;
        int status;
        std::string starts;
    };
    const std::string d = dir.path().string();
    // Each case gives the exit status and how the output must begin. Only vt.db succeeds, and it
    // lists idx with no columns.
    const Case cases[] = {
        { "missing.db", 1, "error: No such file or directory (os error 2)" },
        { "folder", 1, "error: Is a directory (os error 21)" },
        { "fifo", 1, "error: " + d + "/fifo is not a SQLite database" },
        { "text.txt", 1, "error: " + d + "/text.txt is not a SQLite database" },
        { "malformed.db", 1, "error: file is not a database" },
        { "vt.db", 0, R"([{"name":"idx","kind":"Table","columns":[]},{"name":"ok")" },
    };
    for (const auto& c : cases) {
        // Every file goes through the same objects command, so each kind of bad input meets the
        // same open path.
        Outcome run = probe({ "objects", (dir / c.file).string() });
        EXPECT_EQ(run.status, c.status) << c.file << ": " << run.out;
        EXPECT_TRUE(run.out.starts_with(c.starts)) << c.file << ": " << run.out;
    }
    Outcome columns = probe({ "columns", (dir / "vt.db").string(), "idx" });
    EXPECT_EQ(columns.out, "error: no such module: VirtualSpatialIndex\n");
    // A CSV or SQL path that is a FIFO or a device is refused at once, never read forever.
    const std::string fifo = (dir / "fifo").string();
    // A FIFO or /dev/zero given as the data file is refused by its kind before any read, so these
    // runs return instead of blocking.
    EXPECT_EQ(probe({ "import-new", (dir / "vt.db").string(), "t", fifo }).out,
        "error: " + fifo + " is not a regular file, so it is not read\n");
    EXPECT_EQ(probe({ "plan-import", (dir / "vt.db").string(), "ok", "/dev/zero" }).out,
        "error: /dev/zero is not a regular file, so it is not read\n");
    // make-db reads each script through read_regular_file, so a FIFO script fails with status 1
    // rather than hanging.
    EXPECT_EQ(probe({ "make-db", (dir / "new.db").string(), fifo }).status, 1);
}

TEST(Probe, RowsQueriesAndExport)
{
    teno_testing::TempDir dir;
    auto path = (dir / "t.db").string();
    teno_db_test::make_db(path, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (NULL), (3), (4);");
    // OFFSET 0 and LIMIT 3, ordered by x descending, give 4, 3 and 1. SQLite sorts NULL last in
    // descending order, so NULL falls past the limit.
    auto page = answer(probe({ "read-rows", path, "t", "0", "3", "x", "desc" }));
    EXPECT_EQ(page["rows"],
        nlohmann::json::parse(
            R"([[{"type":"Integer","value":4}],[{"type":"Integer","value":3}],[{"type":"Integer","value":1}]])"));
    EXPECT_EQ(probe({ "count", path, "t" }).out, "4\n");
    // Four rows against a limit of three are truncated. x < 4 matches only 1 and 3, two rows under
    // the limit, so that answer is not truncated.
    EXPECT_EQ(answer(probe({ "query", path, "SELECT * FROM t", "3" }))["truncated"], true);
    EXPECT_EQ(answer(probe({ "query", path, "SELECT * FROM t WHERE x < 4", "3" }))["truncated"], false);
    // query refuses any statement that would change the database, and BEGIN is one of them.
    Outcome begin = probe({ "query", path, "BEGIN" });
    EXPECT_EQ(begin.status, 1);
    EXPECT_TRUE(begin.out.starts_with("error: that statement changes the database")) << begin.out;
    // The second statement's start is counted from 0: in "SELECT 1; SELECT 2", the second SELECT
    // begins at character 10.
    EXPECT_EQ(probe({ "query", path, "SELECT 1; SELECT 2" }).out,
        "error: there is more than one statement here; the second begins at character 10. Run them one at a time, so "
        "that what you see is what ran.\n");
    auto out = (dir / "out.csv").string();
    // One row exercises each CSV rule. A real keeps its .0, 1e15 is written in full, and a leading
    // space, an inner quote or a comma forces quoting. NULL is written as empty and a blob as its
    // size.
    auto exported = answer(probe({ "export-csv", path,
        "SELECT 2.0 AS r, 1e15 AS big, ' a' AS sp, 'a\"b' AS q, NULL AS n, x'010203' AS b, 7 AS i, 'x,y' AS \"c,d\"",
        out }));
    // described_blobs counts the blobs that were written as a size instead of their bytes, here
    // the one three-byte blob.
    EXPECT_EQ(exported, nlohmann::json::parse(R"({"rows":1,"described_blobs":1})"));
    EXPECT_EQ(teno_testing::read_file(out),
        "r,big,sp,q,n,b,i,\"c,d\"\n2.0,1000000000000000,\" a\",\"a\"\"b\",,3 bytes,7,\"x,y\"\n");
}

TEST(Probe, DemoFilesDescribeThemselves)
{
    // These counts and names pin the contents of the demo files, so changing a demo file means
    // changing them here.
    const std::filesystem::path demo = TENO_DEMO_DIR;
    auto db = answer(probe({ "describe", (demo / "demo.db").string() }));
    EXPECT_EQ(db["geopackage"], false);
    EXPECT_EQ(db["objects"].size(), 8u);
    EXPECT_EQ(db["triggers"][0]["name"], "books_price_log");
    // foreign_keys is an object keyed by table name, and each table holds its keys as write_json
    // writes them.
    EXPECT_EQ(db["foreign_keys"]["placements"][0]["composite"], true);

    auto gpkg = answer(probe({ "describe", (demo / "demo.gpkg").string() }));
    EXPECT_EQ(gpkg["geopackage"], true);
    EXPECT_EQ(gpkg["geopackage_version"], "1.3.0");
    EXPECT_EQ(gpkg["layers"].size(), 6u);
    for (const auto& layer : gpkg["layers"])
        EXPECT_TRUE(layer["srs_id"] == 4326 || layer["srs_id"].is_null()) << layer["table_name"];
    // For this file the expected checks answer is an empty list.
    EXPECT_EQ(gpkg["checks"], nlohmann::json::array());
    EXPECT_EQ(gpkg["foreign_keys"]["sailings"][0]["to_table"], "routes");
}

TEST(Probe, ProjectFilesAndPlainCopies)
{
    teno_testing::TempDir dir;
    auto path = (dir / "new.db").string();
    // project-create answers the path exactly as it was given, which this string comparison relies
    // on.
    EXPECT_EQ(probe({ "project-create", path }).out, "{\"path\":\"" + path + "\"}\n");
    EXPECT_EQ(answer(probe({ "project", path })),
        nlohmann::json::parse(R"({"is_project":true,"own_tables":["tenodorix_query","tenodorix_layout"]})"));
    auto again = probe({ "project-create", path });
    EXPECT_EQ(again.status, 1);
    // A second create on the same path fails with status 1 and explains that it never writes over
    // a file.
    EXPECT_EQ(again.out, "error: " + path + " is already there. Creating a project never writes over a file.\n");
    // CREATED is given, but the queries listing shows only title and sql.
    answer(probe({ "save-query", path, "Daily", "SELECT 1", "1700000000" }));
    EXPECT_EQ(probe({ "queries", path }).out, "[{\"title\":\"Daily\",\"sql\":\"SELECT 1\"}]\n");

    // The apostrophe in the copy's name goes through shell_quote and through the copy path
    // unchanged.
    auto copy = (dir / "it's.db").string();
    answer(probe({ "save-as-sqlite", path, copy }));
    // save-as-sqlite writes a plain copy: it is not a project, it has no saved queries and it
    // lists no objects, so the project's own tables are not carried over.
    EXPECT_EQ(answer(probe({ "project", copy }))["is_project"], false);
    EXPECT_EQ(answer(probe({ "queries", copy })), nlohmann::json::array());
    auto objects = answer(probe({ "describe", copy }))["objects"];
    EXPECT_EQ(objects, nlohmann::json::array());
}

TEST(Probe, WorkspaceBytesAndShapes)
{
    teno_testing::TempDir dir;
    auto path = (dir / "ws.tdrx").string();
    const std::string workspace = R"({"databases":["/d/a.db","/d/b.db"],"queries":[{"title":"Q","sql":"SELECT 1"}]})";
    // The answer counts the two databases that were kept and reports that none were dropped.
    EXPECT_EQ(probe({ "workspace-save", path, "1700000000", workspace }).out,
        "{\"path\":\"" + path + "\",\"databases\":2,\"dropped_paths\":0}\n");
    auto first = teno_testing::read_file(path);
    answer(probe({ "workspace-save", path, "1700000000", workspace }));
    // Saving again with the same SAVED_AT gives identical bytes, so the file depends only on its
    // inputs.
    EXPECT_EQ(teno_testing::read_file(path), first);
    // Opening returns the same workspace JSON that was saved, with a null problem.
    EXPECT_EQ(answer(probe({ "workspace-open", path })),
        nlohmann::json::parse(R"({"workspace":)" + workspace + R"(,"problem":null})"));
    EXPECT_EQ(probe({ "shape", path }).out, "\"workspace\"\n");
    // A missing file has the shape unknown rather than an error.
    EXPECT_EQ(probe({ "shape", (dir / "none").string() }).out, "\"unknown\"\n");

    teno_testing::write_file(dir / "text.tdrx", "plain text\n");
    // A file that is not a zip archive fails to open as a workspace document, with status 1.
    EXPECT_EQ(probe({ "workspace-open", (dir / "text.tdrx").string() }).out,
        "error: not a document: Not a zip archive\n");
}

TEST(Probe, BlobSummaries)
{
    struct Case {
        const char* hex;
        const char* summary;
    };
    // Each hex blob maps to exactly one printed summary line. A hex string with an odd number of
    // digits is refused before any reading.
    const Case cases[] = {
        { "47500001E61000000101000000000000000000F03F0000000000000040", "Point, 1 vertex, srs 4326\n" },
        { "47500011E6100000", "empty geometry, srs 4326\n" },
        { "4750000300000000000000000000000000000000", "20 bytes, truncated\n" },
        { "010203", "3 bytes\n" },
        { "01020", "error: the hex text has an odd number of digits\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe({ "describe-blob", c.hex }).out, c.summary) << c.hex;

    // 200,000 collections nested around a point: unreadable, never a crash.
    teno_testing::TempDir dir;
    std::string hex;
    // Repeats one 18-digit piece 200,000 times, then adds one 42-digit piece at the end.
    for (int i = 0; i < 200000; ++i)
        hex += "010700000001000000";
    hex += "0101000000000000000000F03F0000000000000040";
    teno_testing::write_file(dir / "deep.hex", hex);
    // Too long for a command line: the hex goes through standard input.
    std::string command = shell_quote(TDB_PROBE) + " describe-blob - < " + shell_quote((dir / "deep.hex").string());
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[64] = {};
    // Only the first line is read, because the summary is expected on that line.
    std::string out = std::fgets(line, sizeof line, pipe) ? line : "";
    // A pclose result of 0 means the run exited normally with status 0 and was not killed by a
    // signal.
    EXPECT_EQ(::pclose(pipe), 0);
    // 200,000 × 18 + 42 = 3,600,042 hex digits, which make 1,800,021 bytes. The geometry is
    // unreadable, so only the size is reported.
    EXPECT_EQ(out, "1800021 bytes\n");
}

TEST(Probe, StagingAndApplying)
{
    teno_testing::TempDir dir;
    auto fk = dir / "fk.db";
    teno_db_test::make_db(fk,
        "CREATE TABLE p(id INTEGER PRIMARY KEY); CREATE TABLE c(p REFERENCES p(id));"
        "INSERT INTO p VALUES(1); INSERT INTO c VALUES(1);");
    // The delete would break c's reference to p(1), so apply fails and reports that nothing was
    // written.
    Outcome refused = probe({ "apply", fk.string(),
        R"([{"Delete":{"table":"p","key":{"column":"id","value":{"type":"Integer","value":1}}}}])" });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out,
        "error: Change 1 of 1 could not be applied (Delete the row id 1 from p): FOREIGN KEY constraint failed; "
        "nothing was written\n");
    // The copy beside the file is made before the database is opened for editing, so it exists
    // even though the change failed.
    EXPECT_TRUE(std::filesystem::exists(dir / "fk.db.before-edit"));

    auto city = dir / "city.db";
    teno_db_test::make_db(city,
        "CREATE TABLE city(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO city VALUES (7, 'x')");
    // Two updates of the same cell, followed by an added column.
    auto staged = answer(probe({ "stage", city.string(),
        R"([{"Update":{"table":"city","key":{"column":"id","value":{"type":"Integer","value":7}},"column":"name","value":{"type":"Text","value":"Oslo"}}},)"
        R"({"Update":{"table":"city","key":{"column":"id","value":{"type":"Integer","value":7}},"column":"name","value":{"type":"Text","value":"Bergen"}}},)"
        R"({"AddColumn":{"table":"city","column":"pop","declared_type":"integer ","not_null":false,"default":{"type":"Integer","value":0}}}])" }));
    // The two updates of one cell end up as a single staged change, so three changes count as two
    // and the later value, Bergen, is kept.
    EXPECT_EQ(staged["count"], 2);
    EXPECT_EQ(staged["sentences"],
        nlohmann::json({ "Change name to \u201CBergen\u201D in city, row id 7",
            "Add the column pop to city (integer), filled with 0" }));
    // Previews are the SQL each change would run. The declared type "integer " with its trailing
    // space comes out as INTEGER.
    EXPECT_EQ(staged["previews"],
        nlohmann::json({ R"(UPDATE "city" SET "name" = 'Bergen' WHERE "id" = 7)",
            R"(ALTER TABLE "city" ADD COLUMN "pop" INTEGER DEFAULT 0)" }));

    auto t = dir / "t.db";
    teno_db_test::make_db(t, "CREATE TABLE t(id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1)");
    std::string insert = R"({"Insert":{"table":"t","columns":["id"],"values":[{"type":"Integer","value":N}]}})";
    auto with = [&](char n) {
        std::string s = insert;
        s[s.find('N')] = n;
        return s;
    };
    // The second of three inserts clashes with the existing id 1. The check below then finds only
    // the original row, so the insert of 2 before it did not stay either.
    Outcome clash = probe({ "apply", t.string(), "[" + with('2') + "," + with('1') + "," + with('3') + "]" });
    EXPECT_EQ(clash.out,
        "error: Change 2 of 3 could not be applied (Add a row to t: id 1): UNIQUE constraint failed: t.id; "
        "nothing was written\n");
    sqlite3* check = nullptr;
    ASSERT_EQ(sqlite3_open_v2(t.c_str(), &check, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // group_concat over a single remaining id gives 1, which query_int64 reads as an integer.
    EXPECT_EQ(teno_db::query_int64(check, "SELECT group_concat(id) FROM t"), 1);
    sqlite3_close_v2(check);

    auto g = dir / "g.db";
    teno_db_test::make_db(g, "CREATE TABLE g(k, v); INSERT INTO g VALUES (1, 0), (1, 0), (1, 0)");
    Outcome counted = probe({ "apply", g.string(),
        R"([{"Update":{"table":"g","key":{"column":"k","value":{"type":"Integer","value":1}},"column":"v","value":{"type":"Integer","value":9}}},)"
        R"({"AddColumn":{"table":"g","column":"w","declared_type":"","not_null":false}}])" });
    // rows adds up the affected rows. The update touches all three rows with k = 1 and the added
    // column touches none, across two statements.
    EXPECT_EQ(counted.out, "{\"statements\":2,\"rows\":3}\n");

    auto roads = dir / "roads.gpkg";
    teno_db_test::make_db(roads, teno_db_test::fixture_sql("roads.gpkg.sql"));
    // Text for the geometry column is refused at staging, even though the column is named GEOM
    // here and geom in the layer.
    Outcome geometry = probe({ "stage", roads.string(),
        R"([{"Update":{"table":"roads","key":{"column":"fid","value":{"type":"Integer","value":1}},"column":"GEOM","value":{"type":"Text","value":"x"}}}])" });
    EXPECT_EQ(geometry.out,
        "error: That column holds geometry, which is binary and is not something a cell editor can "
        "produce. Editing it as text would replace a shape with the words describing it.\n");
    auto contents = answer(probe({ "stage", roads.string(),
        R"([{"Delete":{"table":"GPKG_Contents","key":{"column":"table_name","value":{"type":"Text","value":"roads"}}}}])" }));
    // Deleting from GPKG_Contents, written here in mixed case, gives two cautions, and the second
    // one explains that a layer is unregistered. The delete is still not refused.
    ASSERT_EQ(contents["cautions"].size(), 2u);
    EXPECT_EQ(contents["cautions"][1]["because"].get<std::string>().substr(0, 40),
        "Removing a row here unregisters a layer.");
    EXPECT_EQ(contents["refused"], false);
}

}

namespace {

// Importing CSV into an existing table and into a new one, covering planning, typing errors and
// name matching.
TEST(Probe, CsvImportIntoTablesOldAndNew)
{
    teno_testing::TempDir dir;
    const std::string db = (dir / "p.db").string();
    teno_db_test::make_db(db, "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, age INTEGER, email TEXT)");
    auto csv = [&](const std::string& name, const std::string& text) {
        teno_testing::write_file(dir / name, text);
        return (dir / name).string();
    };
    // CRLF line endings, a blank line and spaces around 41 are all accepted, so two rows are
    // planned. Columns absent from the CSV are left to the database.
    const std::string good = csv("good.csv", "name,age\r\nAda,36\r\n\r\nBob, 41 \r\n");
    EXPECT_EQ(answer(probe({ "plan-import", db, "people", good }))["sentence"],
        "2 row(s) into people, filling name, age. id, email left to the database");
    // import prints only the number of rows added.
    EXPECT_EQ(probe({ "import", db, "people", good }).out, "2\n");
    EXPECT_NE(probe({ "query", db, "SELECT group_concat(age) AS a FROM people" }).out.find("36,41"), std::string::npos);
    EXPECT_EQ(probe({ "count", db, "people" }).out, "2\n");
    // A real in an integer column fails the whole import with its line and column, and the count
    // stays at 2.
    const Outcome fraction = probe({ "import", db, "people", csv("b.csv", "name,age\nCy,4.0\n") });
    EXPECT_EQ(fraction.status, 1);
    EXPECT_EQ(fraction.out, "error: line 2, column age: \"4.0\" is not a whole number\n");
    EXPECT_EQ(probe({ "count", db, "people" }).out, "2\n");
    // Headers are matched by name, so Name does not find the table's name column, and nothing
    // falls back to matching by position.
    EXPECT_EQ(probe({ "import", db, "people", csv("c.csv", "Name,age\n") }).out,
        "error: people has no column called Name. Nothing is matched by position, because putting the right values "
        "in the wrong columns is the one mistake an import must not make.\n");

    const std::string sales = csv("s.csv", "Region,Total\nNorth,12\nSouth,7.5\n");
    // "2024 Sales" becomes t_2024_sales. Total holds 7.5, so it is typed REAL, and an id primary
    // key is added ahead of the CSV's columns.
    auto planned = answer(probe({ "plan-new-table", db, "2024 Sales", sales }));
    EXPECT_EQ(planned["name"], "t_2024_sales");
    EXPECT_EQ(planned["statement"],
        R"(CREATE TABLE "t_2024_sales" ("id" INTEGER PRIMARY KEY, "Region" TEXT, "Total" REAL))");
    EXPECT_EQ(planned["plan"]["sentence"],
        "A new table t_2024_sales with Region (text), Total (numbers), and 2 row(s). An "
        "id column is added so each row can be edited");
    EXPECT_EQ(probe({ "import-new", db, "2024 Sales", sales }).out,
        R"({"table":"t_2024_sales","rows":2})"
        "\n");
    EXPECT_EQ(probe({ "count", db, "t_2024_sales" }).out, "2\n");
    // A quote that opens after a space, at character 3 counted from 0, is an error at that
    // position.
    EXPECT_EQ(probe({ "plan-import", db, "people", csv("q.csv", "a, \"b\"") }).out,
        "error: a quote in the middle of a field, at character 3\n");
}

}
