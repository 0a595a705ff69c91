// Staging, the statements and sentences changes become, and applying them all or none.
#include "teno_db/edit/staged.hpp"
#include "teno_testing/unprivileged.hpp"

#include "failing_writes.hpp"
#include "fixture.hpp"
#include "teno_db/csv/csv_import.hpp"
#include "teno_db/edit/vacuum.hpp"
#include "teno_db/files/project.hpp"
#include "teno_db/open/db.hpp"
#include "teno_testing/small_tmpfs.hpp"

#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <chrono>
#include <functional>
#include <csignal>
#include <thread>
#include <type_traits>
#include <utility>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace teno_db::edit;
using teno_db::Access;
using teno_db::Db;

Change change(const char* json)
{
    auto read = read_change(nlohmann::json::parse(json));
    EXPECT_TRUE(read) << json << ": " << read.error();
    return read ? *read : Change {};
}

Change update(std::string column, Literal key, Literal value)
{
    return { Update { "city", { "id", std::move(key) }, std::move(column), std::move(value) } };
}

TEST(Staged, ALaterEditOfACellOrDeletionOfARowReplacesTheEarlierOne)
{
    Staged staged;
    // Each push answers the place an earlier edit of the same cell (or deletion of the row) left.
    EXPECT_EQ(staged.push(update("name", Literal::integer(7), Literal::text("A"))), std::nullopt);
    EXPECT_EQ(staged.push(update("pop", Literal::integer(7), Literal::integer(1))), std::nullopt);
    EXPECT_EQ(staged.push(update("name", Literal::integer(7), Literal::text("B"))), 0u);
    EXPECT_EQ(staged.push(update("name", Literal::real(7), Literal::text("C"))), std::nullopt);    // another key value
    EXPECT_EQ(staged.push(update("Name", Literal::integer(7), Literal::text("D"))), std::nullopt); // another column
    const char* delete1 = R"({"Delete":{"table":"city","key":{"column":"id","value":{"type":"Integer","value":1}}}})";
    EXPECT_EQ(staged.push(change(delete1)), std::nullopt);
    EXPECT_EQ(staged.push(change(delete1)), 4u);
    EXPECT_EQ(staged.size(), 5u);
    EXPECT_EQ(staged.push(update("name", Literal::integer(7), Literal::text("B"))), 1u);
    staged.push(update("name", Literal::integer(7), Literal::text("B")));
    EXPECT_EQ(staged.describe(),
        (std::vector<std::string> {
            "Change pop to 1 in city, row id 7",
            "Change name to \u201CC\u201D in city, row id 7",
            "Change Name to \u201CD\u201D in city, row id 7",
            "Delete the row id 1 from city",
            "Change name to \u201CB\u201D in city, row id 7",
        }));
}

TEST(Staged, ReplacingStaysRightAfterClearingOrForAListMadeElsewhere)
{
    Staged staged;
    // Keys that are equal as values but not as text, and texts that only differ past a NUL.
    staged.push(update("pop", Literal::real(-0.0), Literal::integer(1)));
    staged.push(update("pop", Literal::real(0.0), Literal::integer(2)));
    staged.push(update("pop", Literal::text(std::string("a\0b", 3)), Literal::integer(3)));
    staged.push(update("pop", Literal::text(std::string("a\0c", 3)), Literal::integer(4)));
    EXPECT_EQ(staged.size(), 3u);
    staged.clear();
    staged.push(update("pop", Literal::integer(7), Literal::integer(5)));
    EXPECT_EQ(staged.size(), 1u);
    staged.clear();
    EXPECT_TRUE(staged.empty());

    Staged made({ update("pop", Literal::integer(8), Literal::integer(6)),
        update("pop", Literal::integer(9), Literal::integer(7)) });
    EXPECT_EQ(made.push(update("pop", Literal::integer(9), Literal::integer(8))), 1u);
    EXPECT_EQ(made.push(update("pop", Literal::integer(8), Literal::integer(9))), 0u);
    EXPECT_EQ(made.describe(),
        (std::vector<std::string> { "Change pop to 8 in city, row id 9", "Change pop to 9 in city, row id 8" }));
}

// The list is read through a view that cannot write it, so what Staged keeps beside the list
// (the staged cells, the findings) cannot fall out of step with it.
static_assert(std::is_same_v<decltype(std::declval<Staged&>().changes()), const std::vector<Change>&>);

TEST(Staged, StatementsSentencesAndPreviews)
{
    struct Case {
        const char* json;
        const char* sql;
        const char* preview;
        const char* sentence;
    };
    const Case cases[] = {
        { R"({"Update":{"table":"city","key":{"column":"id","value":{"type":"Integer","value":7}},"column":"name","value":{"type":"Text","value":"Oslo"}}})",
            R"(UPDATE "city" SET "name" = ? WHERE "id" = ?)", R"(UPDATE "city" SET "name" = 'Oslo' WHERE "id" = 7)",
            "Change name to \u201COslo\u201D in city, row id 7" },
        { R"({"Update":{"table":"t\"q","key":{"column":"what?","value":{"type":"Real","value":-0.0}},"column":"c'?","value":{"type":"Text","value":"it's ?"}}})",
            R"(UPDATE "t""q" SET "c'?" = ? WHERE "what?" = ?)",
            R"(UPDATE "t""q" SET "c'?" = 'it''s ?' WHERE "what?" = -0)",
            "Change c'? to \u201Cit's ?\u201D in t\"q, row what? -0" },
        { R"({"Insert":{"table":"city","columns":["id","name","pop","area"],"values":[{"type":"Integer","value":7},{"type":"Text","value":"Oslo"},{"type":"Null"},{"type":"Real","value":1e21}]}})",
            R"(INSERT INTO "city" ("id", "name", "pop", "area") VALUES (?, ?, ?, ?))",
            R"(INSERT INTO "city" ("id", "name", "pop", "area") VALUES (7, 'Oslo', NULL, 1000000000000000000000))",
            "Add a row to city: id 7, name \u201COslo\u201D, pop empty, \u2026" },
        { R"({"Insert":{"table":"t","columns":["a","b","c"],"values":[{"type":"Integer","value":1},{"type":"Integer","value":2},{"type":"Real","value":0.00001}]}})",
            R"(INSERT INTO "t" ("a", "b", "c") VALUES (?, ?, ?))",
            R"(INSERT INTO "t" ("a", "b", "c") VALUES (1, 2, 0.00001))", "Add a row to t: a 1, b 2, c 0.00001" },
        { R"({"Insert":{"table":"t","columns":["a","b","c","d"],"values":[{"type":"Integer","value":1},{"type":"Integer","value":2}]}})",
            R"(INSERT INTO "t" ("a", "b", "c", "d") VALUES (?, ?))",
            R"(INSERT INTO "t" ("a", "b", "c", "d") VALUES (1, 2))", "Add a row to t: a 1, b 2, \u2026" },
        { R"({"Insert":{"table":"t","columns":[],"values":[]}})", R"(INSERT INTO "t" () VALUES ())",
            R"(INSERT INTO "t" () VALUES ())", "Add a row to t" },
        { R"({"Delete":{"table":"city","key":{"column":"id","value":{"type":"Integer","value":-3}}}})",
            R"(DELETE FROM "city" WHERE "id" = ?)", R"(DELETE FROM "city" WHERE "id" = -3)",
            "Delete the row id -3 from city" },
        { R"({"AddColumn":{"table":"city","column":"pop","declared_type":"integer ","not_null":false,"default":{"type":"Integer","value":0}}})",
            R"(ALTER TABLE "city" ADD COLUMN "pop" INTEGER DEFAULT 0)",
            R"(ALTER TABLE "city" ADD COLUMN "pop" INTEGER DEFAULT 0)",
            "Add the column pop to city (integer), filled with 0" },
        { R"j({"AddColumn":{"table":"people","column":"who","declared_type":"varchar(20)","not_null":true,"default":{"type":"Text","value":"O'Brien"}}})j",
            R"(ALTER TABLE "people" ADD COLUMN "who" DEFAULT 'O''Brien' NOT NULL)",
            R"(ALTER TABLE "people" ADD COLUMN "who" DEFAULT 'O''Brien' NOT NULL)",
            "Add the column who to people, filled with \u201CO'Brien\u201D" },
        { R"({"AddColumn":{"table":"t","column":"r","declared_type":" Real","not_null":false,"default":{"type":"Real","value":2.0}}})",
            R"(ALTER TABLE "t" ADD COLUMN "r" REAL DEFAULT 2)", R"(ALTER TABLE "t" ADD COLUMN "r" REAL DEFAULT 2)",
            "Add the column r to t (real), filled with 2" },
        // Large reals keep their shortest digits; infinities are written so SQLite reads them back.
        { R"({"Update":{"table":"t","key":{"column":"k","value":{"type":"Real","value":"-Infinity"}},"column":"x","value":{"type":"Real","value":1e23}}})",
            R"(UPDATE "t" SET "x" = ? WHERE "k" = ?)",
            R"(UPDATE "t" SET "x" = 100000000000000000000000 WHERE "k" = -9e999)",
            "Change x to 100000000000000000000000 in t, row k -Infinity" },
        { R"({"AddColumn":{"table":"t","column":"r","declared_type":"","not_null":false,"default":{"type":"Real","value":"Infinity"}}})",
            R"(ALTER TABLE "t" ADD COLUMN "r" DEFAULT 9e999)", R"(ALTER TABLE "t" ADD COLUMN "r" DEFAULT 9e999)",
            "Add the column r to t, filled with Infinity" },
        { R"({"CreateTable":{"table":" towns ","columns":[{"name":" id ","declared_type":"INTEGER","not_null":true,"primary_key":true},{"name":"name","declared_type":"text","not_null":true}]}})",
            R"(CREATE TABLE "towns" ("id" INTEGER PRIMARY KEY, "name" TEXT NOT NULL))",
            R"(CREATE TABLE "towns" ("id" INTEGER PRIMARY KEY, "name" TEXT NOT NULL))",
            "Create the table  towns  with columns  id , name" },
        // A key that is not INTEGER is no rowid: SQLite would let it hold NULL, so "required" stays.
        { R"({"CreateTable":{"table":"codes","columns":[{"name":"code","declared_type":"TEXT","not_null":true,"primary_key":true},{"name":"n","declared_type":"int"}]}})",
            R"(CREATE TABLE "codes" ("code" TEXT PRIMARY KEY NOT NULL, "n"))",
            R"(CREATE TABLE "codes" ("code" TEXT PRIMARY KEY NOT NULL, "n"))",
            "Create the table codes with columns code, n" },
        { R"({"CreateTable":{"table":"pairs","columns":[{"name":"a","declared_type":"INTEGER","not_null":true,"primary_key":true},{"name":"b","declared_type":"TEXT","primary_key":true}]}})",
            R"(CREATE TABLE "pairs" ("a" INTEGER NOT NULL, "b" TEXT, PRIMARY KEY ("a", "b")))",
            R"(CREATE TABLE "pairs" ("a" INTEGER NOT NULL, "b" TEXT, PRIMARY KEY ("a", "b")))",
            "Create the table pairs with columns a, b" },
    };
    for (const Case& c : cases) {
        Change ch = change(c.json);
        EXPECT_EQ(ch.statement().sql, c.sql) << c.json;
        EXPECT_EQ(ch.statement().preview(), c.preview) << c.json;
        EXPECT_EQ(ch.describe(), c.sentence) << c.json;
    }
    EXPECT_EQ(known_type(" Text "), "TEXT");
    EXPECT_EQ(known_type("datetime"), "DATETIME");
    EXPECT_FALSE(known_type("int"));
    EXPECT_FALSE(known_type("text not null"));
    EXPECT_FALSE(known_type("  "));
}

// A long text is shown cut where a page of rows cuts it, with the mark, in the sentence and the
// preview alike; a cut never splits a character or the two quotes that stand for one. The
// statement keeps the whole value.
TEST(Staged, ALongTextIsShownCutButStatedWhole)
{
    const std::size_t most = teno_db::longest_sent_text;
    const std::string start(most - 1, 'a');
    const std::string mark = "\u2026";
    struct Case {
        std::string text;
        std::string sentence; // between the quotation marks
        std::string preview;  // between the quotes
    };
    const Case cases[] = {
        { start + "b", start + "b", start + "b" },
        { start + "bc", start + "b" + mark, start + "b" + mark },
        { start + "b" + std::string(2 << 20, 'c'), start + "b" + mark, start + "b" + mark },
        { start + "\u20ac", start + mark, start + mark },
        { start + "'x", start + "'" + mark, start + "''" + mark },
    };
    for (const Case& c : cases) {
        const Change ch = update("name", Literal::integer(7), Literal::text(c.text));
        EXPECT_EQ(ch.describe(), "Change name to \u201C" + c.sentence + "\u201D in city, row id 7") << c.text.size();
        EXPECT_EQ(ch.statement().preview(), "UPDATE \"city\" SET \"name\" = '" + c.preview + "' WHERE \"id\" = 7")
            << c.text.size();
        EXPECT_EQ(ch.statement().params[0], Literal::text(c.text));
    }

    // A default is written into the statement itself; only its preview is cut, and where the
    // limit falls between two quotes that stand for one, before both.
    for (const std::string& text : { start + "b" + std::string(100, 'c'), start + "'" + std::string(100, 'c') }) {
        const Change added { AddColumn { "t", "c", "", false, Literal::text(text) } };
        const std::string sql = "ALTER TABLE \"t\" ADD COLUMN \"c\" DEFAULT ";
        EXPECT_EQ(added.statement().sql, sql + Literal::text(text).shown());
        EXPECT_EQ(added.statement().preview(),
            sql + "'" + text.substr(0, text[most - 1] == 'b' ? most : most - 1) + mark + "'");
        EXPECT_EQ(added.describe(),
            "Add the column c to t, filled with \u201C" + text.substr(0, most) + mark + "\u201D");
    }
}

// What the preview shows for a real is what SQLite reads back as that very number.
TEST(Staged, ThePreviewOfARealReadsBackAsTheSameNumber)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (double x : { HUGE_VAL, -HUGE_VAL, 1e23, 1e300, -0.1, 5e-324, 1.7976931348623157e308 }) {
        const std::string shown = Literal::real(x).shown();
        auto read = teno_db::Stmt::prepare(db, "SELECT " + shown);
        ASSERT_TRUE(read && read->step()) << shown;
        EXPECT_EQ(sqlite3_column_double(read->get(), 0), x) << shown;
    }
    sqlite3_close(db);
}

struct Database {
    teno_testing::TempDir dir;
    std::filesystem::path path = dir / "a.db";

    explicit Database(const std::string& sql) { teno_db_test::make_db(path, sql); }
    Db open(Access access = Access::Edit)
    {
        auto db = Db::open(path, access);
        EXPECT_TRUE(db) << db.error().display();
        return std::move(*db);
    }
    std::string dump()
    {
        Db db = open(Access::Browse);
        auto stmt = teno_db::Stmt::prepare(db.connection(),
            "SELECT group_concat(x, '|') FROM (SELECT quote(id) || ':' || quote(v) AS x FROM t ORDER BY id)");
        EXPECT_TRUE(stmt && stmt->step());
        return std::string(stmt->column_text(0));
    }
};

TEST(Apply, RunsEverythingInOneTransactionAndCountsOnlyRows)
{
    Database d("CREATE TABLE g(k, v); INSERT INTO g VALUES (1, 0), (1, 0), (1, 0), (2, 0)");
    Db db = d.open();
    Staged staged;
    EXPECT_EQ(staged.apply(db), (Applied { 0, 0 }));
    staged.push(change(
        R"({"Update":{"table":"g","key":{"column":"k","value":{"type":"Integer","value":1}},"column":"v","value":{"type":"Integer","value":9}}})"));
    staged.push(change(R"({"AddColumn":{"table":"g","column":"w","declared_type":"","not_null":false}})"));
    staged.push(change(R"({"CreateTable":{"table":"h","columns":[{"name":"x","declared_type":""}]}})"));
    auto applied = staged.apply(db);
    ASSERT_TRUE(applied) << applied.error().display();
    EXPECT_EQ(*applied, (Applied { 3, 3 }));
    EXPECT_EQ(teno_db::query_int64(db.connection(), "SELECT count(*) FROM g WHERE v = 9"), 3);
    EXPECT_EQ(staged.size(), 3u);
}

TEST(Apply, AnyFailureLeavesTheFileAndTheListAsTheyWere)
{
    Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES (1, 'one');"
               "CREATE TABLE child(p REFERENCES t(id)); INSERT INTO child VALUES (1);");
    std::string before = d.dump();
    const char* insert2 = R"({"Insert":{"table":"t","columns":["id"],"values":[{"type":"Integer","value":2}]}})";
    const char* insert1 = R"({"Insert":{"table":"t","columns":["id"],"values":[{"type":"Integer","value":1}]}})";
    const char* update1 =
        R"({"Update":{"table":"t","key":{"column":"id","value":{"type":"Integer","value":1}},"column":"v","value":{"type":"Text","value":"x"}}})";
    const char* delete1 = R"({"Delete":{"table":"t","key":{"column":"id","value":{"type":"Integer","value":1}}}})";
    const char* add_twice = R"({"AddColumn":{"table":"t","column":"V","declared_type":"","not_null":false}})";
    const char* no_table =
        R"({"Delete":{"table":"nowhere","key":{"column":"id","value":{"type":"Integer","value":1}}}})";
    const char* uneven = R"({"Insert":{"table":"t","columns":["id","v"],"values":[{"type":"Integer","value":5}]}})";
    struct Case {
        std::vector<const char*> changes;
        const char* error;
    };
    const Case cases[] = {
        { { insert2, insert1, update1 }, "UNIQUE constraint failed: t.id" },
        { { update1, delete1 }, "FOREIGN KEY constraint failed" },
        { { update1, add_twice }, "duplicate column name: V" },
        { { insert2, no_table }, "no such table: nowhere" },
        { { insert2, uneven }, "1 values for 2 columns" },
    };
    for (const Case& c : cases) {
        Db db = d.open();
        Staged staged;
        for (const char* json : c.changes)
            staged.push(change(json));
        Staged kept = staged;
        auto applied = staged.apply(db);
        ASSERT_FALSE(applied) << c.error;
        EXPECT_NE(applied.error().display().find(c.error), std::string::npos) << applied.error().display();
        EXPECT_EQ(staged.changes(), kept.changes());
        EXPECT_EQ(d.dump(), before) << c.error;
    }
}

// SQLite tells a failed ALTER TABLE of the copy it works on; the answer names the user's table.
TEST(Apply, AColumnTooManyNamesTheTable)
{
    std::string sql = "CREATE TABLE w2000(c1";
    for (int i = 2; i <= 2000; ++i)
        sql += ", c" + std::to_string(i);
    Database d(sql + ")");
    Db db = d.open();
    Staged staged;
    staged.push(change(R"({"AddColumn":{"table":"w2000","column":"x","declared_type":"","not_null":false}})"));
    auto applied = staged.apply(db);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().display(),
        "Change 1 of 1 could not be applied (" + staged.describe()[0]
            + "): too many columns on w2000; nothing was written");
}

TEST(Apply, RefusesOnAReadOnlyHandle)
{
    Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
    Db db = d.open(Access::Browse);
    Staged staged;
    staged.push(change(R"({"Insert":{"table":"t","columns":["id"],"values":[{"type":"Integer","value":2}]}})"));
    auto applied = staged.apply(db);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().display(), "this database is open read-only: opened for browsing");
}

// A table or column that is not there is told as every read tells it, whichever change names it.
TEST(Apply, AMissingTableOrColumnIsToldAsReadsTellIt)
{
    Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES (1, 'one')");
    const std::string before = d.dump();
    struct Case {
        const char* change;
        const char* told;
    };
    const Case cases[] = {
        { R"({"Update":{"table":"t","key":{"column":"id","value":{"type":"Integer","value":1}},)"
          R"("column":"nosuch","value":{"type":"Integer","value":2}}})",
            "(Change nosuch to 2 in t, row id 1): t has no column nosuch; nothing was written" },
        { R"({"Update":{"table":"t","key":{"column":"nosuch","value":{"type":"Integer","value":1}},)"
          R"("column":"v","value":{"type":"Integer","value":2}}})",
            "(Change v to 2 in t, row nosuch 1): t has no column nosuch; nothing was written" },
        { R"({"Insert":{"table":"t","columns":["v","nosuch"],"values":[{"type":"Integer","value":2},)"
          R"({"type":"Integer","value":3}]}})",
            "(Add a row to t: v 2, nosuch 3): t has no column nosuch; nothing was written" },
        { R"({"Delete":{"table":"t","key":{"column":"nosuch","value":{"type":"Integer","value":1}}}})",
            "(Delete the row nosuch 1 from t): t has no column nosuch; nothing was written" },
        { R"({"Delete":{"table":"nosuch","key":{"column":"id","value":{"type":"Integer","value":1}}}})",
            "(Delete the row id 1 from nosuch): no such table: nosuch; nothing was written" },
        { R"({"Insert":{"table":"nosuch","columns":["id"],"values":[{"type":"Integer","value":1}]}})",
            "(Add a row to nosuch: id 1): no such table: nosuch; nothing was written" },
        { R"({"AddColumn":{"table":"nosuch","column":"w","declared_type":"","not_null":false}})",
            "(Add the column w to nosuch): no such table: nosuch; nothing was written" },
    };
    for (const Case& c : cases) {
        Db db = d.open();
        Staged staged;
        staged.push(change(R"({"Update":{"table":"t","key":{"column":"id","value":{"type":"Integer","value":1}},)"
                           R"("column":"v","value":{"type":"Text","value":"changed"}}})"));
        staged.push(change(c.change));
        auto applied = staged.apply(db);
        ASSERT_FALSE(applied) << c.told;
        EXPECT_EQ(applied.error().display(), "Change 2 of 2 could not be applied " + std::string(c.told));
        EXPECT_EQ(d.dump(), before);
    }
}

// A database in a folder this user may not write, or on a read-only file system, may be open for
// writing (its write bits say so); every write into it names the file and the system's reason
// rather than SQLite's "attempt to write a readonly database", and writes nothing.
TEST(Apply, WritesTheSystemRefusesNameTheFileAndWriteNothing)
{
    const char* sql = "CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES (1, 'one')";
    const auto writes = [](const std::filesystem::path& path) {
        std::string told;
        auto db = Db::open(path, Access::Edit);
        if (!db)
            return db.error().display();
        if (db->read_only())
            return std::string("(opened read-only)");
        auto saved = teno_db::project::save_query(*db, "q", "SELECT 1", "1");
        told += (saved ? std::string("(saved)") : saved.error().display()) + "\n";
        const teno_db::csv::Rows rows { { "id", "v" }, { "3", "x" } };
        auto imported = db->import_csv("t", rows);
        told += (imported ? std::string("(imported)") : imported.error().display()) + "\n";
        auto vacuumed = vacuum(*db);
        told += (vacuumed ? std::string("(vacuumed)") : vacuumed.error().display()) + "\n";
        Staged staged;
        staged.push(change(R"({"Insert":{"table":"t","columns":["id"],"values":[{"type":"Integer","value":2}]}})"));
        auto applied = staged.apply(*db);
        told += applied ? std::string("(applied)") : applied.error().display();
        return told;
    };
    const auto told = [](const std::string& file, const std::string& reason) {
        const std::string refused = file + " could not be written: " + reason + "; nothing was written";
        return refused + "\n" + refused + "\n" + refused + "\n"
            + "Change 1 of 1 could not be applied (Add a row to t: id 2): " + refused;
    };

    {
        Database d(sql);
        const std::string before = teno_testing::read_file(d.path);
        // The folder's group may write it, not its owner, who runs the writes.
        ASSERT_EQ(::chmod(d.dir.path().c_str(), 0575), 0);
        const std::string answer = teno_testing::as_unprivileged_user(d.dir.path(), [&] { return writes(d.path); });
        ::chmod(d.dir.path().c_str(), 0755);
        EXPECT_EQ(answer, told("a.db", "Permission denied"));
        EXPECT_EQ(teno_testing::read_file(d.path), before);
        EXPECT_FALSE(std::filesystem::exists(d.path.native() + "-journal"));
    }

    const teno_testing::SmallTmpfs disk("256k");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    teno_db_test::make_db(disk / "r.db", sql);
    const std::string before = teno_testing::read_file(disk / "r.db");
    disk.make_read_only();
    EXPECT_EQ(writes(disk / "r.db"), told("r.db", "Read-only file system"));
    EXPECT_EQ(teno_testing::read_file(disk / "r.db"), before);
}

// A real disk that fills while a query is saved (the project tables made first, then a long
// statement) or the file is vacuumed: before the answer, which says nothing was written, the file
// is byte for byte as it was, with no journal beside it.
TEST(Apply, ASavedQueryOrAVacuumOnAFullDiskLeavesTheFileAsItWas)
{
    const teno_testing::SmallTmpfs disk("1m");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const auto path = disk / "d.db";
    teno_db_test::make_db(path,
        "CREATE TABLE t(v); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        "INSERT INTO t SELECT randomblob(400) FROM n; DELETE FROM t WHERE rowid % 2 = 0;");
    const std::string before = teno_testing::read_file(path);
    const auto journal = path.native() + "-journal";
    disk.fill_leaving(32768);
    const std::string long_statement = "SELECT '" + std::string(3 << 20, 'x') + "'";
    for (const bool vacuuming : { false, true }) {
        auto db = Db::open(path, Access::Edit);
        ASSERT_TRUE(db) << db.error().display();
        auto written = vacuuming ? vacuum(*db) : teno_db::project::save_query(*db, "q", long_statement, "1");
        ASSERT_FALSE(written) << vacuuming;
        EXPECT_EQ(written.error().display(), "d.db could not be written: No space left on device; nothing was written");
        EXPECT_FALSE(std::filesystem::exists(journal)) << vacuuming;
        EXPECT_TRUE(teno_testing::read_file(path) == before) << "the file changed " << vacuuming;
    }
}

// Once the file at the path is another one (renamed over, moved away, deleted), every write on the
// handle that opened the first says so in one form and writes nothing, neither to the file it
// opened nor to the one now at its path, whichever journal the file keeps. A write SQLite itself
// finds moved away is told in the same words.
TEST(Apply, AFileReplacedOnDiskSinceItWasOpenedIsNeverWritten)
{
    namespace fs = std::filesystem;
    const std::string replaced =
        "a.db was replaced on disk since it was opened: open it again to see the new file; nothing was written";
    struct Case {
        const char* name;
        const char* journal;
        std::function<void(const fs::path& path, const fs::path& other)> replace;
    };
    const Case cases[] = {
        { "renamed over", "delete", [](const fs::path& path, const fs::path& other) { fs::rename(other, path); } },
        { "renamed over, write-ahead log", "wal",
            [](const fs::path& path, const fs::path& other) { fs::rename(other, path); } },
        { "moved away", "delete",
            [](const fs::path& path, const fs::path&) { fs::rename(path, path.native() + ".moved"); } },
        { "deleted", "delete", [](const fs::path& path, const fs::path&) { fs::remove(path); } },
    };
    for (const Case& c : cases) {
        Database d(std::string("PRAGMA journal_mode = ") + c.journal
            + "; CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES (1, 'one')");
        const fs::path other = d.dir / "b.db";
        teno_db_test::make_db(other, "CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES (7, 'theirs')");
        Db db = d.open();
        // Read once, so a log beside the file is in use.
        ASSERT_EQ(db.count("t"), 1) << c.name;
        c.replace(d.path, other);

        std::string told;
        const teno_db::csv::Rows rows { { "id", "v" }, { "3", "x" } };
        auto imported = db.import_csv("t", rows);
        told += (imported ? std::string("(imported)") : imported.error().display()) + "\n";
        auto vacuumed = vacuum(db);
        told += (vacuumed ? std::string("(vacuumed)") : vacuumed.error().display()) + "\n";
        Staged staged;
        staged.push(change(R"({"Insert":{"table":"t","columns":["id"],"values":[{"type":"Integer","value":2}]}})"));
        auto applied = staged.apply(db);
        told += applied ? std::string("(applied)") : applied.error().display();
        EXPECT_EQ(told, replaced + "\n" + replaced + "\n" + replaced) << c.name;
        EXPECT_EQ(db.count("t"), 1) << c.name << ": the file that was opened changed";
        if (fs::exists(d.path)) {
            Db now = d.open(Access::Browse);
            EXPECT_EQ(teno_db::query_int64(now.connection(), "SELECT count(*) FROM t WHERE id = 7"), 1) << c.name;
            EXPECT_EQ(now.count("t"), 1) << c.name << ": the file now at the path changed";
        }
        // Past the handle's own look, SQLite's refusal of a journal for a file moved away.
        if (std::string(c.journal) == "delete") {
            auto raw = teno_db::exec(db.connection(), "INSERT INTO t VALUES (4, 'raw')");
            ASSERT_FALSE(raw) << c.name;
            EXPECT_TRUE(teno_db::moved_away(raw.error())) << c.name << ": " << raw.error().display();
            EXPECT_EQ(teno_db::write_error(raw.error(), d.path).display(), replaced) << c.name;
        }
    }
}

// A disk that fills while an import writes: the answer names the file, says nothing was written,
// and the file is as it was, for an import into a table and one that makes a new table.
TEST(Import, AFullDiskNamesTheFileAndSaysNothingWasWritten)
{
    Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
               "INSERT INTO t SELECT i, printf('%0100d', i) FROM n;");
    const std::string before = teno_testing::read_file(d.path);
    std::string text = "v\n";
    for (int i = 0; i < 200; ++i)
        text += std::string(20000, 'n') + "\n";
    auto parsed = teno_db::csv::parse(std::move(text));
    ASSERT_TRUE(parsed) << parsed.error();
    const teno_db::csv::Rows& rows = *parsed;
    for (const bool new_table : { false, true }) {
        teno_db_test::FailingWrites disk;
        {
            Db db = d.open();
            ASSERT_TRUE(teno_db::exec(db.connection(), "PRAGMA cache_size = 2"));
            auto planned = db.plan_new_table("u", rows);
            ASSERT_TRUE(planned) << planned.error().display();
            disk.fail_after(20);
            auto imported = new_table ? db.import_csv_new(*planned, rows) : db.import_csv("t", rows);
            ASSERT_FALSE(imported);
            ASSERT_TRUE(disk.failed()) << "the disk should fill up while the file is written";
            EXPECT_EQ(imported.error().display(),
                "a.db could not be written: No space left on device; nothing was written");
            EXPECT_TRUE(teno_testing::read_file(d.path) == before) << "the file changed " << new_table;
            disk.mend();
        }
        EXPECT_FALSE(std::filesystem::exists(d.path.native() + "-journal"));
        EXPECT_TRUE(teno_testing::read_file(d.path) == before) << "the file changed " << new_table;
    }
}

// Another program holding its lock past the busy time-out, whether it writes or only reads (a
// long read keeps a write from committing): the apply says what is known, that another program is
// using the file, and what to do, with nothing changed, and so do both CSV imports.
TEST(Apply, AFileAnotherProgramIsUsingSaysSoAndChangesNothing)
{
    const std::string told = "another program is using this database and kept it locked for 5 seconds: try again"
                             " once it is done; nothing was changed";
    for (const char* theirs : { "BEGIN IMMEDIATE; INSERT INTO t VALUES (7, 'theirs')", "BEGIN; SELECT * FROM t" }) {
        Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES (1, 'one')");
        std::string before = d.dump();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(d.path.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, theirs, nullptr, nullptr, nullptr), SQLITE_OK);
        Db db = d.open();
        sqlite3_busy_timeout(db.connection(), 20); // the program waits 5 s; the outcome is the same
        Staged staged;
        staged.push(change(R"({"Insert":{"table":"t","columns":["id"],"values":[{"type":"Integer","value":2}]}})"));
        auto applied = staged.apply(db);
        ASSERT_FALSE(applied) << theirs;
        EXPECT_EQ(applied.error().display(), told) << theirs;

        const teno_db::csv::Rows rows { { "id", "v" }, { "3", "x" } };
        auto imported = db.import_csv("t", rows);
        ASSERT_FALSE(imported) << theirs;
        EXPECT_EQ(imported.error().display(), told) << theirs;
        auto planned = db.plan_new_table("u", rows);
        ASSERT_TRUE(planned) << planned.error().display();
        auto made = db.import_csv_new(*planned, rows);
        ASSERT_FALSE(made) << theirs;
        EXPECT_EQ(made.error().display(), told) << theirs;

        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(d.dump(), before) << theirs;
    }
}

// Another program that ends its write within the busy time-out: the apply and both imports wait
// for it and then write, even though each reads the file before its first write.
TEST(Apply, AWriteWaitsForAnotherProgramsWriteToEnd)
{
    Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES (1, 'one')");
    Db db = d.open();
    const teno_db::csv::Rows rows { { "id", "v" }, { "3", "x" } };
    auto planned = db.plan_new_table("u", rows);
    ASSERT_TRUE(planned) << planned.error().display();

    int theirs = 100;
    const auto while_another_writes = [&](const auto& write) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(d.path.c_str(), &other), SQLITE_OK);
        const std::string insert = "BEGIN IMMEDIATE; INSERT INTO t VALUES (" + std::to_string(++theirs) + ", 'theirs')";
        ASSERT_EQ(sqlite3_exec(other, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread ends([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
        write();
        ends.join();
        sqlite3_close(other);
    };

    while_another_writes([&] {
        Staged staged;
        staged.push(change(R"({"Insert":{"table":"t","columns":["id"],"values":[{"type":"Integer","value":2}]}})"));
        auto applied = staged.apply(db);
        EXPECT_TRUE(applied) << applied.error().display();
    });
    while_another_writes([&] {
        auto imported = db.import_csv("t", rows);
        EXPECT_TRUE(imported) << imported.error().display();
    });
    while_another_writes([&] {
        auto made = db.import_csv_new(*planned, rows);
        EXPECT_TRUE(made) << made.error().display();
    });
    EXPECT_NE(d.dump().find("103"), std::string::npos) << "the other program's last write is kept";
}

// A disk that fills up once the engine has begun writing the file itself, at the commit or when
// a small page cache spills in the middle of a statement: the answer says nothing was written, so
// the file must be byte for byte as it was, with no journal beside it, before the answer is given
// and after the handle is closed.
TEST(Apply, AFullDiskLeavesTheFileByteForByteWithNoJournal)
{
    Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
               "INSERT INTO t SELECT i, printf('%0100d', i) FROM n;");
    const std::string before = teno_testing::read_file(d.path);
    const auto journal = d.path.native() + "-journal";
    // The disk fills at the commit, or while a statement spills the cache: early, where the
    // journal is still growing, or later, where the file itself grows by the pages the inserts
    // add (SQLite then leaves them in the file, with the journal, until a later read).
    const std::pair<bool, int> cases[] = { { false, 3 }, { true, 3 }, { true, 20 } };
    for (const auto& [spill, writes] : cases) {
        teno_db_test::FailingWrites disk;
        {
            Db db = d.open();
            if (spill) {
                ASSERT_TRUE(teno_db::exec(db.connection(), "PRAGMA cache_size = 2"));
            }
            Staged staged;
            staged.push(change(R"({"Update":{"table":"t","key":{"column":"id","value":{"type":"Integer","value":7}},)"
                               R"("column":"v","value":{"type":"Text","value":"changed"}}})"));
            for (int i = 0; i < (spill ? 200 : 1); ++i)
                staged.push({ Insert { "t", { "v" }, { Literal::text(std::string(20000, 'n')) } } });
            disk.fail_after(writes);
            auto applied = staged.apply(db);
            ASSERT_FALSE(applied);
            ASSERT_TRUE(disk.failed()) << "the disk should fill up while the file is written";
            const std::string told = applied.error().display();
            EXPECT_TRUE(told.starts_with(spill ? "Change " : "The changes could not be applied together: ")) << told;
            EXPECT_TRUE(told.ends_with(": a.db could not be written: No space left on device; nothing was written"))
                << told;
            EXPECT_FALSE(std::filesystem::exists(journal)) << spill << " " << writes;
            EXPECT_TRUE(teno_testing::read_file(d.path) == before) << "the file changed " << spill << " " << writes;
            disk.mend();
        }
        EXPECT_FALSE(std::filesystem::exists(journal)) << spill << " " << writes;
        EXPECT_TRUE(teno_testing::read_file(d.path) == before) << "the file changed " << spill << " " << writes;
    }
}

// When the disk breaks, the file cannot be put back at once either: the answer does not claim
// that nothing was written, and the next opening for editing finishes the work.
TEST(Apply, AFailedPuttingBackIsToldAsItIs)
{
    Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
               "INSERT INTO t SELECT i, printf('%0100d', i) FROM n;");
    const std::string before = d.dump();
    {
        teno_db_test::FailingWrites disk;
        Db db = d.open();
        Staged staged;
        staged.push({ Insert { "t", { "v" }, { Literal::text(std::string(20000, 'n')) } } });
        disk.fail_after(3, teno_db_test::FailingWrites::Failure::Broken);
        auto applied = staged.apply(db);
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error().display(),
            "The changes could not be applied together: disk I/O error. Undoing what was written failed"
            " too (disk I/O error), so the file is not as it was yet: the -journal beside it holds the"
            " way back, and opening the file for editing again finishes undoing it");
        EXPECT_TRUE(std::filesystem::exists(d.path.native() + "-journal"));
    }
    Db db = d.open();
    EXPECT_EQ(teno_db::query_int64(db.connection(), "SELECT count(*) FROM t"), 2000);
    EXPECT_FALSE(std::filesystem::exists(d.path.native() + "-journal"));
    EXPECT_EQ(d.dump(), before);
}

// The child's update hook: once enough rows are written, tell the parent and wait to be killed.
int rows_before_kill = 0;
int ready_fd = -1;
void hold_mid_apply(void*, int, const char*, const char*, sqlite3_int64)
{
    if (--rows_before_kill != 0)
        return;
    char byte = 1;
    (void)!::write(ready_fd, &byte, 1);
    for (;;)
        ::pause();
}

TEST(Apply, AKilledProcessLeavesAllOrNone)
{
    Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, k, v);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
               "INSERT INTO t SELECT i, 1, printf('%0200d', i) FROM n;");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto db = Db::open(d.path, Access::Edit);
        if (!db)
            ::_exit(2);
        // A small page cache makes the engine write into the file itself before the commit.
        sqlite3_exec(db->connection(), "PRAGMA cache_size = 8", nullptr, nullptr, nullptr);
        Staged staged;
        staged.push(change(
            R"({"Update":{"table":"t","key":{"column":"k","value":{"type":"Integer","value":1}},"column":"v","value":{"type":"Text","value":"changed"}}})"));
        for (int i = 0; i < 500; ++i)
            staged.push(
                { Insert { "t", { "k", "v" }, { Literal::integer(2), Literal::text(std::string(300, 'n')) } } });
        rows_before_kill = 15000;
        ready_fd = ready[1];
        sqlite3_update_hook(db->connection(), hold_mid_apply, nullptr);
        (void)staged.apply(*db);
        ::_exit(3); // not reached when the hook holds
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child ended before it was mid-apply";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    struct stat journal { };
    EXPECT_EQ(::stat((d.path.native() + "-journal").c_str(), &journal), 0) << "the kill should find a write under way";

    Db db = d.open(Access::Edit);
    sqlite3* c = db.connection();
    auto check = teno_db::Stmt::prepare(c, "PRAGMA integrity_check");
    ASSERT_TRUE(check && check->step());
    EXPECT_EQ(check->column_text(0), "ok");
    auto changed = teno_db::query_int64(c, "SELECT count(*) FROM t WHERE v = 'changed'");
    auto added = teno_db::query_int64(c, "SELECT count(*) FROM t WHERE k = 2");
    ASSERT_TRUE(changed && added);
    EXPECT_TRUE((*changed == 0 && *added == 0) || (*changed == 20000 && *added == 500)) << *changed << " " << *added;
}

TEST(CopyBeside, MadeOnceWithTheSameBytesAndMode)
{
    Database d("CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    ASSERT_EQ(::chmod(d.path.c_str(), 0640), 0);
    auto copy = copy_beside(d.path);
    ASSERT_TRUE(copy) << copy.error().display();
    EXPECT_EQ(*copy, d.dir / "a.db.before-edit");
    EXPECT_EQ(teno_testing::read_file(*copy), teno_testing::read_file(d.path));
    struct stat facts { };
    ASSERT_EQ(::stat(copy->c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);

    std::string first = teno_testing::read_file(*copy);
    teno_db_test::make_db(d.path, "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(copy_beside(d.path));
    EXPECT_EQ(teno_testing::read_file(*copy), first);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(d.dir.path()))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "a.db", "a.db.before-edit" })) << "no temporary file is left";
}

TEST(CopyBeside, AnythingAlreadyThereIsKept)
{
    Database d("CREATE TABLE t(x)");
    std::filesystem::create_directory(d.dir / "a.db.before-edit");
    auto copy = copy_beside(d.path);
    ASSERT_TRUE(copy) << copy.error().display();
    EXPECT_TRUE(std::filesystem::is_directory(*copy));
    EXPECT_TRUE(std::filesystem::is_empty(*copy));

    auto missing = copy_beside(d.dir / "missing.db");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "missing.db could not be read: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(d.dir / "missing.db.before-edit"));
}

TEST(CopyBeside, FailsInAFolderItCannotWrite)
{
    Database d("CREATE TABLE t(x)");
    ASSERT_EQ(::chmod(d.dir.path().c_str(), 0555), 0);
    const auto answer = teno_testing::as_unprivileged_user(d.dir.path(), [&] {
        auto copy = copy_beside(d.path);
        return copy ? "copied to " + copy->string() : copy.error().display();
    });
    ::chmod(d.dir.path().c_str(), 0755);
    EXPECT_EQ(answer, "a.db.before-edit could not be written: Permission denied");
}

TEST(CopyBeside, IncludesCommittedChangesStillInTheLog)
{
    Database d("CREATE TABLE t(x)");
    ASSERT_EQ(::chmod(d.path.c_str(), 0604), 0);
    {
        teno_db_test::OtherProcess crashed(d.path, teno_db_test::OtherProcess::Mode::CrashAfterWrite);
    }
    struct stat log { };
    ASSERT_EQ(::stat((d.path.native() + "-wal").c_str(), &log), 0);
    ASSERT_GT(log.st_size, 0);

    auto copy = copy_beside(d.path);
    ASSERT_TRUE(copy) << copy.error().display();
    struct stat facts { };
    ASSERT_EQ(::stat(copy->c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0604u);
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy->c_str(), &c, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(teno_db::query_int64(c, "SELECT count(*) FROM log_filler"), 1);
    sqlite3_close_v2(c);
}

// Beside a hot journal the file's bytes are half written: the copy is the file as it was before
// the unfinished transaction, not those bytes.
TEST(CopyBeside, IsTheFileAsItWasBeforeAWriterThatDied)
{
    Database d("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
               " INSERT INTO t SELECT i, zeroblob(900) FROM n;");
    teno_db_test::leave_hot_journal(d.path, "UPDATE t SET v = randomblob(900);");
    auto copy = copy_beside(d.path);
    ASSERT_TRUE(copy) << copy.error().display();
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy->c_str(), &c, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(teno_db::query_int64(c, "SELECT count(*) FROM t WHERE v = zeroblob(900)"), 200);
    sqlite3_close_v2(c);
    EXPECT_FALSE(std::filesystem::exists(d.dir / "a.db.before-edit-journal"));
}

}
