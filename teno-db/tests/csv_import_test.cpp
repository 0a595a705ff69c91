// The CSV reader, the field converter, and imports into existing and new tables.
#include "teno_db/csv/csv_import.hpp"

#include "fixture.hpp"
#include "teno_db/open/db.hpp"

#include "sql/stmt.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

namespace {

using teno_db::Access;
using teno_db::Db;
using teno_db::edit::Literal;
namespace csv = teno_db::csv;
using Table = std::vector<std::vector<std::string>>;

// Copies each row of Rows in order into plain string vectors, so whole parse results can be
// compared with EXPECT_EQ.
Table table_of(const csv::Rows& rows)
{
    Table out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.push_back(rows.row(i));
    return out;
}

// A refused parse records a test failure with the parser's message and returns empty Rows, so the
// calling test carries on.
csv::Rows parsed(std::string_view text)
{
    auto rows = csv::parse(std::string(text));
    EXPECT_TRUE(rows) << text << ": " << rows.error();
    return rows ? std::move(*rows) : csv::Rows {};
}

// The cases show that CRLF, a lone CR and a lone LF each end a row. Empty rows are dropped, but a
// row holding only spaces is kept. Quoted fields keep commas and line breaks, and a doubled quote
// inside them becomes one quote. Text after a closing quote is joined to the field, so "ab"c reads
// as abc. One leading marker sequence is removed, but a second one is kept as data. A stray byte
// is replaced.
TEST(CsvParse, ReadsRowsAsWritten)
{
    struct Case {
        std::string text;
        Table rows;
    };
    const Case cases[] = {
        { "", {} },
        { "a,b\r\n1,2\r\n", { { "a", "b" }, { "1", "2" } } },
        { "a\rb\nc", { { "a" }, { "b" }, { "c" } } },
        { "a\n\n\r\nb\n", { { "a" }, { "b" } } },
        { "a\n   \n", { { "a" }, { "   " } } },
        { "\"x\"\"y\"", { { "x\"y" } } },
        { "\"a,b\nc\r\nd\",e", { { "a,b\nc\r\nd", "e" } } },
        { "\"ab\"c", { { "abc" } } },
        { "a,,\n,", { { "a", "", "" }, { "", "" } } },
        { "\"\"", { { "" } } },
        { "\xEF\xBB\xBF"
          "name\n",
            { { "name" } } },
        { "\xEF\xBB\xBF\xEF\xBB\xBF"
          "x",
            { { "\xEF\xBB\xBF"
                "x" } } },
        { "a\xFF"
          "b",
            { { "a\xEF\xBF\xBD"
                "b" } } },
        { "\xEF\xBB\xBF\"a\"\"b\",c\r\n\xFF,\"\xC3\xA9\"\n", { { "a\"b", "c" }, { "\xEF\xBF\xBD", "\xC3\xA9" } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(table_of(parsed(c.text)), c.rows) << c.text;
}

// Positions are zero-based character counts over the whole text, line breaks included, taken after
// the leading marker is dropped. In x\ny" the quote is at 3, and each multi-byte character or
// stray byte counts as one. A doubled quote just before the end, as in "ab"", leaves the value
// open.
TEST(CsvParse, RefusesBrokenQuoting)
{
    const std::pair<std::string, std::string> cases[] = {
        { "a, \"b\"", "a quote in the middle of a field, at character 3" },
        { "x\ny\"", "a quote in the middle of a field, at character 3" },
        { "\"ab\"\"", "the file ends inside a quoted value" },
        { "\"ab\"c\"", "a quote in the middle of a field, at character 5" },
        // Positions count characters, not bytes.
        { "\xC3\xA9\xC3\xA9,a\"", "a quote in the middle of a field, at character 4" },
        { "a\n\"b", "the file ends inside a quoted value" },
        // Counted in the text as read, not in the fields already unquoted over it.
        { "\xEF\xBB\xBF"
          "a\"",
            "a quote in the middle of a field, at character 1" },
        { "\"a\"\"b\",c\"", "a quote in the middle of a field, at character 8" },
        { "\xFF\xFF,a\"", "a quote in the middle of a field, at character 4" },
    };
    for (const auto& [text, message] : cases) {
        auto rows = csv::parse(text);
        ASSERT_FALSE(rows) << text;
        EXPECT_EQ(rows.error(), message) << text;
    }
}

// The cases show that an empty field is null for every declared type. A type containing int in any
// case, so POINT and interval too, reads a whole number after trimming spaces, with an optional
// sign. NUMERIC and double precision read a real. DECIMAL(5) and an empty type keep the text
// unchanged, spaces included.
TEST(CsvConvert, ByDeclaredType)
{
    const std::tuple<std::string, std::string, Literal> cases[] = {
        { "", "INTEGER", Literal::null() },
        { "", "TEXT", Literal::null() },
        { "", "BLOB", Literal::null() },
        { " 42 ", "INTEGER", Literal::integer(42) },
        { "-7", "POINT", Literal::integer(-7) },
        { "+3", "interval", Literal::integer(3) },
        { "2.5", "NUMERIC", Literal::real(2.5) },
        { "1e3", "double precision", Literal::real(1000) },
        { "2.5", "DECIMAL(5)", Literal::text("2.5") },
        { " x ", "", Literal::text(" x ") },
        { "9223372036854775807", "int", Literal::integer(9223372036854775807) },
    };
    for (const auto& [text, type, value] : cases) {
        auto got = csv::convert(text, type);
        ASSERT_TRUE(got) << text << " " << type << ": " << got.error();
        EXPECT_EQ(*got, value) << text << " " << type;
    }
    // 4.0 is not coerced to an integer, and one past the 64-bit maximum is refused rather than
    // wrapped. The message quotes the text with the quote, the backslash, the tab and control
    // bytes escaped. A comma decimal is not a number, and a non-empty BLOB field is refused.
    const std::tuple<std::string, std::string, std::string> refusals[] = {
        { "4.0", "INTEGER", "\"4.0\" is not a whole number" },
        { "9223372036854775808", "INTEGER", "\"9223372036854775808\" is not a whole number" },
        { "a\"b\\\t\x1b", "INT", "\"a\\\"b\\\\\\t\\u{1b}\" is not a whole number" },
        { "1,5", "REAL", "\"1,5\" is not a number" },
        { "x", "BLOB", "a blob cannot be read from a CSV" },
    };
    for (const auto& [text, type, message] : refusals) {
        auto got = csv::convert(text, type);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error(), message);
    }
}

// Each test gets a fresh people table with a rowid key and a CHECK that rejects the name bad. It
// holds the single row Old, 90, and each test opens it with the access it needs.
struct People : ::testing::Test {
    teno_testing::TempDir dir;
    std::filesystem::path path = dir / "p.db";
    void SetUp() override
    {
        teno_db_test::make_db(path,
            "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, age INTEGER, email TEXT, photo BLOB,"
            " CHECK (name <> 'bad'));"
            "INSERT INTO people(name, age) VALUES ('Old', 90);");
    }
    // Reading through quote() tells NULL apart from text, giving rows such as 2|'Ada'|36|NULL|.
    // Rows come in rowid order so lists compare exactly, and photo is not read.
    std::vector<std::string> dump(const Db& db)
    {
        auto stmt = teno_db::Stmt::prepare(db.connection(),
            "SELECT quote(id), quote(name), quote(age), quote(email) FROM people ORDER BY rowid");
        std::vector<std::string> rows;
        EXPECT_TRUE(stmt->each_row([&](const teno_db::Stmt& s) {
            std::string row;
            for (int c = 0; c < 4; ++c)
                row += std::string(s.column_text(c)) + "|";
            rows.push_back(row);
        }));
        return rows;
    }
    // Returns either imported N or the error's display text, so successes and failures compare as
    // one string.
    std::string error_of(const Db& db, std::string_view text)
    {
        auto done = db.import_csv("people", parsed(text));
        return done ? "imported " + std::to_string(*done) : done.error().display();
    }
};

// Planning writes nothing, so browsing access suffices. Header names must match columns exactly,
// case and spaces included. Only non-empty data rows are counted, and the remaining columns are
// listed as unfilled in table order.
TEST_F(People, PlanNamesWhatIsFilledAndWhatIsLeft)
{
    Db db = teno_db_test::open_or_die(path, Access::Browse);
    auto plan = db.plan_import("people", parsed("name,age\r\nAda,36\r\n\r\nBob, 41 \r\n"));
    ASSERT_TRUE(plan) << plan.error().display();
    EXPECT_EQ(plan->sentence, "2 row(s) into people, filling name, age. id, email, photo left to the database");
    EXPECT_EQ(plan->columns, (std::vector<std::string> { "name", "age" }));
    EXPECT_EQ(plan->unfilled, (std::vector<std::string> { "id", "email", "photo" }));
    EXPECT_EQ(plan->rows, 2u);
    auto all = db.plan_import("people", parsed("photo,email,age,name,id\n"));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->sentence, "0 row(s) into people, filling photo, email, age, name, id");

    const std::pair<std::string, std::string> refusals[] = {
        { "Name,age,x,x\n",
            "people has no column called Name, x, x. Nothing is matched by position, because putting "
            "the right values in the wrong columns is the one mistake an import must not make." },
        { "name ,age\n",
            "people has no column called name . Nothing is matched by position, because putting "
            "the right values in the wrong columns is the one mistake an import must not make." },
        { "name,age,name\n", "the header names name twice" },
        { "name,age\na,1\n\nb\n", "line 3 has 1 field(s) and the header has 2" },
        { "", "that file has no header row, so nothing names the columns" },
    };
    for (const auto& [text, message] : refusals) {
        auto refused = db.plan_import("people", parsed(text));
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error().display(), message);
    }
    // An unknown table reports the engine's own no such table message.
    EXPECT_EQ(db.plan_import("nobody", parsed("a\n")).error().display(), "no such table: nobody");
}

// The row ,\n under email,photo holds two nulls and still inserts a row (id 4). A header with no
// data imports 0 rows.
TEST_F(People, ImportConvertsByColumnTypeInOneTransaction)
{
    Db db = teno_db_test::open_or_die(path, Access::Edit);
    EXPECT_EQ(error_of(db, "name,age\r\nAda,36\r\n\r\nBob, 41 \r\n"), "imported 2");
    EXPECT_EQ(error_of(db, "email,photo\n,\n"), "imported 1");
    EXPECT_EQ(error_of(db, "name\n"), "imported 0");
    const auto before = dump(db);
    EXPECT_EQ(before,
        (std::vector<std::string> { "1|'Old'|90|NULL|", "2|'Ada'|36|NULL|", "3|'Bob'|41|NULL|", "4|NULL|NULL|NULL|" }));

    // Each failing file leaves the table exactly as before, including the rows that preceded the
    // failure, so an import is all or nothing. A conversion error names the counted line and the
    // column. Constraint failures carry the engine's message.
    const std::pair<std::string, std::string> failures[] = {
        { "name,age\nCy,1\n\nDi,4.0\n", "line 3, column age: \"4.0\" is not a whole number" },
        { "name,photo\nCy,\nDi,x\n", "line 3, column photo: a blob cannot be read from a CSV" },
        { "name,id\nCy,10\nDi,1\n", "UNIQUE constraint failed: people.id" },
        { "name\nCy\nbad\n", "CHECK constraint failed: name <> 'bad'" },
    };
    for (const auto& [text, message] : failures) {
        EXPECT_EQ(error_of(db, text), message);
        EXPECT_EQ(dump(db), before) << text;
    }

    Db browsing = teno_db_test::open_or_die(path, Access::Browse);
    // A connection opened for browsing refuses to import, with a read-only message.
    EXPECT_EQ(error_of(browsing, "name\nZed\n"), "this database is open read-only: opened for browsing");
}

// The cases show that a name is lowercased, with spaces becoming underscores and a t_ prefix added
// before a leading digit. A name with nothing usable left becomes imported, and underscores
// already inside a name are kept. A name taken by any table, view or index, compared without case,
// gets the next free suffix from 2, so sales skips the view Sales and the index sales_2 to become
// sales_3.
TEST_F(People, NewTableNamesAreFreeAndPlain)
{
    // Adds a view and an index to the fixture's database, so their names count as taken.
    teno_db_test::make_db(path, "CREATE VIEW Sales AS SELECT 1; CREATE INDEX sales_2 ON people(name);");
    Db db = teno_db_test::open_or_die(path, Access::Browse);
    const std::pair<std::string, std::string> cases[] = {
        { "2024 Sales", "t_2024_sales" },
        { "---", "imported" },
        { " ___ ", "imported" },
        { "\xC3\x9C"
          "bersicht",
            "bersicht" },
        { "People", "people_2" },
        { "sales", "sales_3" },
        { "\xE2\x84\xAA"
          "elvin \xC4\xB0x",
            "kelvin_i_x" },
        { "a__b", "a__b" },
    };
    for (const auto& [proposed, name] : cases)
        EXPECT_EQ(db.unused_table_name(proposed), name) << proposed;
}

// Types are inferred from the data, and empty values are ignored. All whole numbers give INTEGER
// and a mix with reals gives REAL. Any other text, or a column that is entirely empty, gives TEXT.
// A header id holding whole numbers becomes the INTEGER PRIMARY KEY itself, otherwise an id key is
// added, but an ID column holding text gets none. Names are trimmed and quoted with inner quotes
// doubled.
TEST_F(People, NewTablePlanInfersTypesAndAddsAKey)
{
    Db db = teno_db_test::open_or_die(path, Access::Browse);
    struct Case {
        std::string text;
        std::string statement;
        std::string sentence;
    };
    const Case cases[] = {
        { "Region,Total\nNorth,12\nSouth,7.5\n",
            R"(CREATE TABLE "t_2024_sales" ("id" INTEGER PRIMARY KEY, "Region" TEXT, "Total" REAL))",
            "A new table t_2024_sales with Region (text), Total (numbers), and 2 row(s). An id column is added so "
            "each row can be edited" },
        { " id ,a,b,c\n1,1,1,\n2,2,x,\n3,,2.5,\n",
            R"(CREATE TABLE "t_2024_sales" ("id" INTEGER PRIMARY KEY, "a" INTEGER, "b" TEXT, "c" TEXT))",
            "A new table t_2024_sales with id (whole numbers), a (whole numbers), b (text), c (text), and 3 row(s)" },
        { "ID,\"q\"\"x\"\na1,1\n", R"(CREATE TABLE "t_2024_sales" ("ID" TEXT, "q""x" INTEGER))",
            "A new table t_2024_sales with ID (text), q\"x (whole numbers), and 1 row(s)" },
    };
    for (const Case& c : cases) {
        auto plan = db.plan_new_table("2024 Sales", parsed(c.text));
        ASSERT_TRUE(plan) << plan.error().display();
        EXPECT_EQ(plan->name(), "t_2024_sales");
        EXPECT_EQ(plan->statement(), c.statement);
        EXPECT_EQ(plan->plan().sentence, c.sentence);
        EXPECT_TRUE(plan->plan().unfilled.empty());
    }
    // Header names are compared after trimming and without case, so Name and " name" clash, and a
    // name that trims to nothing is refused.
    const std::pair<std::string, std::string> refusals[] = {
        { "", "that file has no header row, so nothing names the columns" },
        { "a, ,b\n", "a column in the header row has no name" },
        { "Name,x, name\n", "the header names name twice" },
        { "a,b\n1,2\n3\n", "line 3 has 1 field(s) and the header has 2" },
    };
    for (const auto& [text, message] : refusals) {
        auto refused = db.plan_new_table("x", parsed(text));
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error().display(), message);
    }
}

TEST_F(People, NewTableImportMatchesTrimmedNamesAndLeavesNothingOnFailure)
{
    Db db = teno_db_test::open_or_die(path, Access::Edit);
    // people is taken, so the plan names people_2. The header is trimmed after the leading marker
    // is dropped, " 1" converts to 1 and the empty field to null. The check is then sum(n) 1 +
    // count 2 * 10 + max(id) 2 = 23.
    csv::Rows rows = parsed("\xEF\xBB\xBF"
                            " name , n\nAda, 1\nBob,\n");
    auto plan = db.plan_new_table("people", rows);
    ASSERT_TRUE(plan);
    auto done = db.import_csv_new(*plan, rows);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(*done, 2u);
    EXPECT_EQ(teno_db::query_int64(db.connection(),
                  "SELECT sum(n) + count(*) * 10 + max(id) FROM people_2 WHERE name IS NOT NULL"),
        23);

    // The key column is inferred from the file, and the last row repeats a key.
    csv::Rows broken = parsed("id,v\n1,a\n1,b\n");
    auto doomed = db.plan_new_table("numbers", broken);
    ASSERT_TRUE(doomed);
    EXPECT_EQ(doomed->statement(), R"(CREATE TABLE "numbers" ("id" INTEGER PRIMARY KEY, "v" TEXT))");
    auto failed = db.import_csv_new(*doomed, broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "UNIQUE constraint failed: numbers.id");
    // The table created for the failed import is gone as well, so creating and filling succeed or
    // fail together.
    EXPECT_EQ(teno_db::query_int64(db.connection(), "SELECT count(*) FROM sqlite_master WHERE name = 'numbers'"), 0);

    // Creating fails when the name was taken meanwhile; the other table stays.
    teno_db_test::make_db(path, "CREATE TABLE numbers(y)");
    auto taken = db.import_csv_new(*doomed, broken);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().display(), "table \"numbers\" already exists");
    EXPECT_EQ(teno_db::query_int64(db.connection(), "SELECT count(*) FROM sqlite_master WHERE name = 'numbers'"), 1);

    Db browsing = teno_db_test::open_or_die(path, Access::Browse);
    // A plan made on an editing connection is still refused by a browsing one.
    EXPECT_EQ(browsing.import_csv_new(*doomed, broken).error().display(),
        "this database is open read-only: opened for browsing");
}

}
