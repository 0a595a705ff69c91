// CSV fields and cells, and exporting a statement's result.
#include "fixture.hpp"

#include "teno_db/csv/csv_export.hpp"
#include "teno_db/open/db.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace {

using teno_db::Value;

struct StringSink : teno_db::ByteSink {
    std::string text;
    int fail_after = -1; // writes allowed before ENOSPC; -1 never fails
    teno_db::Result<void> write(std::string_view bytes) override
    {
        // The count is checked before it is decremented, so fail_after = 2 lets exactly two writes
        // through and refuses the third and every later one without appending anything.
        if (fail_after == 0)
            return teno_db::fail(teno_db::Error::io(ENOSPC));
        if (fail_after > 0)
            --fail_after;
        text.append(bytes);
        return {};
    }
};

// The cases show that a field is quoted when it holds a comma, a double quote, a line feed or a
// carriage return, or when it starts or ends with a space. A leading tab alone stays bare, an
// embedded quote is doubled, and empty input gives empty output.
TEST(CsvField, QuotesOnlyWhereNeeded)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "plain", "plain" },
        { " a", "\" a\"" },
        { "a ", "\"a \"" },
        { "\ta", "\ta" },
        { "a\"b", "\"a\"\"b\"" },
        { "x,y", "\"x,y\"" },
        { "line\nbreak", "\"line\nbreak\"" },
        { "cr\r", "\"cr\r\"" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(teno_db::csv::field(in), out) << in;
}

TEST(CsvCell, NumbersNeverUseExponentsAndIntegralRealsKeepAPoint)
{
    const std::pair<Value, std::string> cases[] = {
        { Value {}, "" },
        { Value { std::int64_t { -3 } }, "-3" },
        { Value { 2.0 }, "2.0" },
        { Value { -0.0 }, "-0.0" },
        { Value { 1e15 }, "1000000000000000" },
        { Value { 0.5 }, "0.5" },
        { Value { 1e-7 }, "0.0000001" },
        { Value { 1.5e20 }, "150000000000000000000" },
        { Value { HUGE_VAL }, "" },
        { Value { NAN }, "" },
        { Value { std::string("a,b") }, "\"a,b\"" },
        { Value { Value::Blob { 12, "12 bytes" } }, "12 bytes" },
        { Value { Value::Blob { 29, "Point, 1 vertex, srs 4326" } }, "\"Point, 1 vertex, srs 4326\"" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(teno_db::csv::cell(value), text);
}

// dir is declared before db, so the lambda runs after the temporary directory exists. It builds
// e.db with table t holding x = 1 and x = 2, then opens it for browsing.
struct Export : ::testing::Test {
    teno_testing::TempDir dir;
    teno_db::Db db = [this] {
        teno_db_test::make_db(dir / "e.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2);");
        return teno_db_test::open_or_die(dir / "e.db", teno_db::Access::Browse);
    }();
};

// Column aliases form the header, and the alias c,d is quoted again as a CSV field. NULL gives an
// empty cell. The blob x'010203' is written as 3 bytes and counted in described_blobs. rows counts
// data rows only, not the header.
TEST_F(Export, WritesTheExactBytes)
{
    StringSink sink;
    auto done =
        db.export_csv("SELECT 2.0 AS r, 1e15 AS big, ' a' AS sp, 'a\"b' AS q, NULL AS n, x'010203' AS b, 7 AS i, "
                      "'x,y' AS \"c,d\"",
            sink);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(sink.text, "r,big,sp,q,n,b,i,\"c,d\"\n2.0,1000000000000000,\" a\",\"a\"\"b\",,3 bytes,7,\"x,y\"\n");
    EXPECT_EQ(done->rows, 1u);
    EXPECT_EQ(done->described_blobs, 1u);
}

TEST_F(Export, RefusalsAndFailures)
{
    StringSink empty;
    // A result with no rows still writes the header, so the output names its columns.
    ASSERT_TRUE(db.export_csv("SELECT * FROM t WHERE x > 5", empty));
    EXPECT_EQ(empty.text, "x\n");

    struct Case {
        std::string sql, error, written;
    };
    // Every refusal leaves the sink empty: splitting into statements, the read-only check,
    // parameter binding and table lookup all fail before the header is written. The first message
    // gives the second statement's position in the text.
    const Case cases[] = {
        { "SELECT 1; SELECT 2", "there is more than one statement here; the second begins at character 10.", "" },
        { "DELETE FROM t", "that statement changes the database, so it does not run here.", "" },
        { "BEGIN", "that statement changes the database, so it does not run here.", "" },
        { "SELECT ?1 AS p", "Wrong number of parameters passed to query. Got 0, needed 1", "" },
        { "SELECT * FROM nowhere", "no such table: nowhere", "" },
    };
    for (const auto& c : cases) {
        StringSink sink;
        auto result = db.export_csv(c.sql, sink);
        ASSERT_FALSE(result) << c.sql;
        EXPECT_EQ(result.error().display(), c.error);
        EXPECT_EQ(sink.text, c.written) << c.sql;
    }

    // The output x\n1\n after two allowed writes shows that the header and each row go out as one
    // write each. The second row fails with ENOSPC, and the rows already written stay in the sink.
    StringSink full;
    full.fail_after = 2;
    auto failed = db.export_csv("SELECT * FROM t", full);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "No space left on device (os error 28)");
    EXPECT_EQ(full.text, "x\n1\n");
}

// out starts as keep me with mode 0640. That content must survive a refused export and a failed
// export, while a successful one replaces the content but keeps the mode.
TEST_F(Export, FileSinkReplacesTheFileOnlyWhenTheExportIsComplete)
{
    auto out = dir / "out.csv";
    teno_testing::write_file(out, "keep me");
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    // Refused before anything is written, or failed on the second row: the old file stays as it was.
    for (const char* sql : { "DELETE FROM t", "SELECT ?1",
             "SELECT CASE WHEN x < 2 THEN x ELSE abs(-9223372036854775807 - 1) END FROM t" }) {
        teno_db::FileSink sink(out);
        ASSERT_FALSE(db.export_csv(sql, sink)) << sql;
    }
    EXPECT_EQ(teno_testing::read_file(out), "keep me");
    // Only e.db and out.csv remain, so a failed export leaves no other file behind in the
    // directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no partial file is left";
    teno_db::FileSink sink(out);
    ASSERT_TRUE(db.export_csv("SELECT x, x * 2 AS y FROM t", sink));
    // The file is read only after finish() has succeeded.
    ASSERT_TRUE(sink.finish());
    EXPECT_EQ(teno_testing::read_file(out), "x,y\n1,2\n2,4\n");
    struct stat facts { };
    ASSERT_EQ(::stat(out.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
    // A FIFO is refused with a message naming its path, rather than being opened and written to.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    teno_db::FileSink fifo(dir / "fifo");
    auto not_regular = db.export_csv("SELECT 1", fifo);
    ASSERT_FALSE(not_regular);
    EXPECT_EQ(not_regular.error().display(),
        (dir / "fifo").string() + " is not a regular file, so nothing is written to it");
    // A missing parent folder surfaces as the operating system's ENOENT error text.
    teno_db::FileSink nowhere(dir / "no-such-folder" / "x.csv");
    auto refused = db.export_csv("SELECT 1", nowhere);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "No such file or directory (os error 2)");
}

}
