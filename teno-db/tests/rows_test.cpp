// Rows and values: the value record and its JSON, ordered pages, following a key, counting.
#include "fixture.hpp"
#include "held_reads.hpp"

#include "teno_db/edit/change.hpp"
#include "teno_db/open/db.hpp"
#include "teno_db/query/query.hpp"
#include "teno_db/rows/value.hpp"

#include "rows/row_order.hpp"
#include "sql/stmt.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <tuple>

namespace {

using teno_db::Access;
using teno_db::Db;
using teno_db::edit::Literal;

struct Rows : ::testing::Test {
    teno_testing::TempDir dir;

    Db open(const std::string& sql)
    {
        teno_db_test::make_db(dir / "r.db", sql);
        return teno_db_test::open_or_die(dir / "r.db", Access::Browse);
    }
};

nlohmann::json rows_json(const teno_db::Page& page) { return nlohmann::json::parse(teno_db::to_json(page))["rows"]; }

// Rows as the text of their JSON, which a failure prints readably.
std::string rows_text(const std::vector<std::vector<teno_db::Value>>& rows)
{
    return teno_db::to_json(teno_db::Page { {}, rows });
}

TEST_F(Rows, NullsComeLastInBothDirections)
{
    Db db = open("CREATE TABLE t(x); INSERT INTO t VALUES (1), (NULL), (3);");
    auto desc = db.rows_ordered("t", Db::Order { "x", true }, 0, 100);
    ASSERT_TRUE(desc) << desc.error().display();
    EXPECT_EQ(rows_json(*desc),
        nlohmann::json::parse(R"([[{"type":"Integer","value":3}],[{"type":"Integer","value":1}],[{"type":"Null"}]])"));
    auto asc = db.rows_ordered("t", Db::Order { "x", false }, 1, 1);
    ASSERT_TRUE(asc);
    EXPECT_EQ(rows_json(*asc), nlohmann::json::parse(R"([[{"type":"Integer","value":3}]])"));
    EXPECT_EQ(asc->offset, 1);
}

TEST_F(Rows, ValuesOfEveryKindAndTheirJson)
{
    Db db = open("CREATE TABLE t(v); INSERT INTO t VALUES (-5), (2.5), (9e999), (-9e999), ('plain'),"
                 " (CAST(X'61FF62' AS TEXT)),"
                 " (X'010203'), (X'47500001E61000000101000000000000000000F03F0000000000000040'), (NULL);");
    auto page = db.rows_ordered("t", std::nullopt, 0, 100);
    ASSERT_TRUE(page);
    EXPECT_EQ(teno_db::to_json(*page),
        R"({"columns":[{"name":"v","declared_type":"","not_null":false,"primary_key":false}],"rows":[)"
        R"([{"type":"Integer","value":-5}],[{"type":"Real","value":2.5}],[{"type":"Real","value":"Infinity"}],)"
        R"([{"type":"Real","value":"-Infinity"}],)"
        R"([{"type":"Text","value":"plain"}],[{"type":"Text","value":"a�b"}],)"
        R"([{"type":"Blob","value":{"bytes":3,"summary":"3 bytes"}}],)"
        R"([{"type":"Blob","value":{"bytes":29,"summary":"Point, 1 vertex, srs 4326"}}],[{"type":"Null"}]],"offset":0})");
}

TEST(ValueJson, ItsSizeIsWhatItWrites)
{
    using teno_db::Value;
    std::vector<Value> values = { Value {}, Value { std::int64_t { 0 } }, Value { std::int64_t { -5 } },
        Value { std::numeric_limits<std::int64_t>::min() }, Value { std::numeric_limits<std::int64_t>::max() },
        Value { 2.5 }, Value { 1e16 }, Value { -0.0 }, Value { 0.1 }, Value { 5e-324 },
        Value { -1.7976931348623157e308 }, Value { std::numeric_limits<double>::quiet_NaN() },
        Value { std::numeric_limits<double>::infinity() }, Value { -std::numeric_limits<double>::infinity() },
        Value { std::string() }, Value { std::string("a \"quoted\"\n\x01 \u20ac") },
        Value { Value::Blob { 123456, "Point, 1 vertex, srs 4326" } } };
    Value cut { std::string("start") };
    cut.cut = Value::Cut { 1234567 };
    values.push_back(cut);
    cut.cut = Value::Cut { 9, std::string("_rowid_"), -42 };
    values.push_back(cut);
    for (const Value& value : values) {
        std::string out;
        teno_db::JsonWriter json(out);
        teno_db::write_json(json, value);
        EXPECT_EQ(teno_db::json_size(value), out.size()) << out;
    }
}

// The page keeps a run of 16 or more digits as an exact integer, so a real never goes as one.
TEST_F(Rows, LargeRealsGoAsRealsAndReadBackExactly)
{
    Db db = open("CREATE TABLE t(v REAL); INSERT INTO t VALUES (1e15), (1e16), (9007199254740992.0), (1.5e20),"
                 " (-2e17), (1e300), (3.0), (1e-7), (0.30000000000000004), (123456789012345678.0);");
    auto page = db.rows_ordered("t", std::nullopt, 0, 100);
    ASSERT_TRUE(page);
    const char* expected[] = { "1e+15", "1e+16", "9007199254740992.0", "1.5e+20", "-2e+17", "1e+300", "3.0", "1e-07",
        "0.30000000000000004", "123456789012345680.0" };
    const std::string json = teno_db::to_json(*page);
    ASSERT_EQ(page->rows.size(), std::size(expected));
    for (std::size_t i = 0; i < page->rows.size(); ++i) {
        const std::string value = std::string(R"({"type":"Real","value":)") + expected[i] + "}";
        EXPECT_NE(json.find(value), std::string::npos) << value << " in " << json;
        EXPECT_EQ(nlohmann::json::parse(expected[i]).get<double>(), std::get<double>(page->rows[i][0].payload));
    }
}

TEST_F(Rows, RefusalsAndMissingTables)
{
    Db db = open("CREATE TABLE t(x);");
    auto wrong_case = db.rows_ordered("t", Db::Order { "X", false }, 0, 10);
    ASSERT_FALSE(wrong_case);
    EXPECT_EQ(wrong_case.error().display(), "t has no column X");
    auto no_column = db.rows_where("t", "y", Literal::integer(1), 10);
    ASSERT_FALSE(no_column);
    EXPECT_EQ(no_column.error().display(), "t has no column y");
    // A missing table is told one way, whichever read meets it.
    auto missing = db.rows_ordered("nowhere", std::nullopt, 0, 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "no such table: nowhere");
    auto where_missing = db.rows_where("nowhere", "x", Literal::integer(1), 10);
    ASSERT_FALSE(where_missing);
    EXPECT_EQ(where_missing.error().display(), "no such table: nowhere");
    auto value = db.whole_value("nowhere", "x", teno_db::edit::RowKey { "x", Literal::integer(1) });
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().display(), "no such table: nowhere");
    auto count = db.count("nowhere");
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error().display(), "no such table: nowhere");
}

// Another program in the middle of writing keeps readers out; each read says so in words.
TEST_F(Rows, AReadKeptOutByAnotherProgramsWriteSaysSo)
{
    Db db = open("CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "r.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (2)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db.connection(), 20); // the program waits 5 s; the outcome is the same
    auto page = db.rows_ordered("t", std::nullopt, 0, 10);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().display(), teno_db::busy_read_text);
    auto count = db.count("t");
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error().display(), teno_db::busy_read_text);
    auto query = db.query("SELECT * FROM t", 10);
    ASSERT_FALSE(query);
    EXPECT_EQ(query.error().display(), teno_db::busy_read_text);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(db.count("t"), 1);
}

TEST_F(Rows, FollowingAKeyAndCounting)
{
    Db db = open("CREATE TABLE city(id INTEGER PRIMARY KEY, name TEXT, pop REAL);"
                 "INSERT INTO city VALUES (1, 'Oslo', 7e5), (2, 'Bergen', NULL), (3, 'Oslo', 1.5);");
    auto oslo = db.rows_where("city", "name", Literal::text("Oslo"), 10);
    ASSERT_TRUE(oslo);
    EXPECT_EQ(oslo->rows.size(), 2u);
    EXPECT_EQ(oslo->offset, 0);
    EXPECT_EQ(db.rows_where("city", "name", Literal::text("Oslo"), 1)->rows.size(), 1u);
    EXPECT_EQ(db.rows_where("city", "pop", Literal::real(1.5), 10)->rows.size(), 1u);
    EXPECT_EQ(db.rows_where("city", "id", Literal::integer(2), 10)->rows.size(), 1u);
    EXPECT_TRUE(db.rows_where("city", "pop", Literal::null(), 10)->rows.empty());
    EXPECT_EQ(db.count("city"), 3);
    EXPECT_EQ(db.count("CITY"), 3);
}

TEST_F(Rows, GeneratedColumnsStayUnderTheirNames)
{
    Db db = open("CREATE TABLE g(a INTEGER, b INTEGER GENERATED ALWAYS AS (a * 10), c TEXT);"
                 "INSERT INTO g(a, c) VALUES (1, 'one');");
    auto page = db.rows_ordered("g", std::nullopt, 0, 10);
    ASSERT_TRUE(page) << page.error().display();
    ASSERT_EQ(page->columns.size(), 2u);
    EXPECT_EQ(page->columns[1].name, "c");
    EXPECT_EQ(page->rows[0][1], teno_db::Value { std::string("one") });
}

TEST_F(Rows, ViewsWithRepeatedColumnNamesPage)
{
    Db db = open("CREATE TABLE t(x); INSERT INTO t VALUES (4); CREATE VIEW vv AS SELECT x, x FROM t;");
    auto page = db.rows_ordered("vv", std::nullopt, 0, 10);
    ASSERT_TRUE(page) << page.error().display();
    ASSERT_EQ(page->rows.size(), 1u);
    EXPECT_EQ(page->rows[0].size(), 2u);
}

// A page past the middle is read backwards from the far end. Either way the pages hold the rows
// in the one order, each row once when read one after another: ties broken by the rowid, or by a
// WITHOUT ROWID table's key, in the sort's direction.
TEST_F(Rows, DeepPagesReadTheSameFromEitherEnd)
{
    // 3,000 rows with many ties and some NULLs; z has an index.
    Db db = open("CREATE TABLE t(id INTEGER PRIMARY KEY, x, label, z);"
                 "CREATE INDEX t_z ON t(z);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)"
                 "INSERT INTO t SELECT (i * 7919) % 3001, CASE WHEN i % 17 = 0 THEN NULL ELSE i % 13 END, 'r' || i,"
                 " CASE WHEN i % 11 = 0 THEN NULL ELSE i % 7 END FROM c;"
                 "CREATE TABLE w(k TEXT PRIMARY KEY, x) WITHOUT ROWID; INSERT INTO w SELECT label, x FROM t;");
    const std::tuple<const char*, const char*, const char*> sorts[] = { { "t", "x", "rowid" }, { "t", "z", "rowid" },
        { "w", "x", "k" } };
    for (const auto& [table, column, tie] : sorts) {
        for (const bool descending : { false, true }) {
            const std::string way = descending ? " DESC" : " ASC";
            const std::string order =
                std::string(" ORDER BY ") + column + " IS NULL, " + column + way + ", " + tie + way;
            auto all = db.query(std::string("SELECT * FROM ") + table + order, 5000);
            ASSERT_TRUE(all) << all.error().display();
            ASSERT_EQ(all->rows.size(), 3000u);
            for (const std::int64_t offset : { 0, 1000, 1499, 1501, 2500, 2993, 2999, 3000, 3005 }) {
                for (const std::int64_t limit : { 1, 7, 100 }) {
                    const std::string at = std::string(table) + "." + column + way + " at " + std::to_string(offset)
                        + ", " + std::to_string(limit);
                    auto page = db.rows_ordered(table, Db::Order { column, descending }, offset, limit);
                    ASSERT_TRUE(page) << at << ": " << page.error().display();
                    const auto from = all->rows.begin() + std::min<std::int64_t>(offset, 3000);
                    const std::vector<std::vector<teno_db::Value>> expected(from,
                        all->rows.begin() + std::min<std::int64_t>(offset + limit, 3000));
                    EXPECT_EQ(rows_text(page->rows), rows_text(expected)) << at;
                    EXPECT_EQ(page->offset, offset);
                }
            }
            std::vector<std::vector<teno_db::Value>> read_on;
            for (std::int64_t offset = 0; offset < 3000; offset += 250) {
                auto page = db.rows_ordered(table, Db::Order { column, descending }, offset, 250);
                ASSERT_TRUE(page) << page.error().display();
                read_on.insert(read_on.end(), page->rows.begin(), page->rows.end());
            }
            EXPECT_EQ(rows_text(read_on), rows_text(all->rows)) << table << "." << column << way;
        }
    }
}

// Pages of the file a read fetched (from the cache or the disk) since the last call.
int pages_fetched(sqlite3* connection)
{
    int fetched = 0;
    for (int counter : { SQLITE_DBSTATUS_CACHE_HIT, SQLITE_DBSTATUS_CACHE_MISS }) {
        int current = 0;
        int highest = 0;
        EXPECT_EQ(sqlite3_db_status(connection, counter, &current, &highest, 1), SQLITE_OK);
        fetched += current;
    }
    return fetched;
}

// What SQLite does for a statement, one line of its plan after another.
std::string query_plan(sqlite3* connection, const std::string& sql)
{
    auto stmt = teno_db::Stmt::prepare(connection, "EXPLAIN QUERY PLAN " + sql);
    EXPECT_TRUE(stmt) << sql;
    std::string plan;
    while (stmt) {
        auto row = stmt->step();
        if (!row || !*row)
            break;
        plan += std::string(stmt->column_text(3)) + "; ";
    }
    return plan;
}

// Every column is sorted with its NULLs last in either direction, ties broken in the sort's own
// direction by the rowid (or a WITHOUT ROWID table's key), and where the column has an index of
// its collation (or is the rowid) SQLite walks it both ways instead of sorting the whole table: a
// first page fetches a few of the file's pages instead of all of them. A column named "rowid" that
// is not the rowid, and a NOT NULL column of a file that holds NULLs in it all the same, are
// sorted like any other.
TEST_F(Rows, EveryColumnIsSortedWithNullsLastByItsIndexWhereItHasOne)
{
    Db db = open(R"(
        CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER NOT NULL, u TEXT NOT NULL UNIQUE, x INTEGER,
            active INTEGER NOT NULL, c TEXT COLLATE NOCASE, e TEXT, y INTEGER, pad TEXT);
        CREATE INDEX t_n ON t(n);
        CREATE INDEX t_x ON t(x);
        CREATE INDEX t_active ON t(active);
        CREATE INDEX t_c ON t(c);
        CREATE INDEX t_e ON t(e COLLATE NOCASE);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000)
        INSERT INTO t SELECT (i * 7919) % 20011, i / 2, printf('u%05d', (i * 31) % 20011),
            CASE WHEN i % 5 = 0 THEN NULL ELSE i % 97 END, i % 2,
            CASE WHEN i % 7 = 0 THEN NULL ELSE char(65 + i % 3 + (i % 2) * 32) END,
            CASE WHEN i % 7 = 0 THEN NULL ELSE char(65 + i % 3 + (i % 2) * 32) END,
            CASE WHEN i % 3 = 0 THEN NULL ELSE i % 11 END, printf('%.150c', 'p') FROM c;
        CREATE TABLE p(k TEXT PRIMARY KEY, pad TEXT);
        CREATE TABLE q(k INTEGER PRIMARY KEY DESC, pad TEXT);
        CREATE TABLE w(k TEXT, j INTEGER, x INTEGER, pad TEXT, PRIMARY KEY(k, j DESC)) WITHOUT ROWID;
        CREATE INDEX w_x ON w(x);
        CREATE TABLE rn("rowid" TEXT, pad TEXT);
        CREATE INDEX rn_rowid ON rn("rowid");
        CREATE TABLE h(rowid TEXT, oid TEXT, _rowid_ TEXT, id INTEGER PRIMARY KEY, x INTEGER, pad TEXT);
        CREATE INDEX h_x ON h(x);
        CREATE TABLE b(id INTEGER PRIMARY KEY, n INTEGER, pad TEXT);
        CREATE INDEX b_n ON b(n);
        INSERT INTO p SELECT CASE WHEN id % 7 = 0 THEN NULL ELSE u END, pad FROM t;
        INSERT INTO q SELECT CASE WHEN id % 7 = 0 THEN NULL ELSE id END, pad FROM t;
        INSERT INTO w SELECT substr(u, 1, 4), id, x, pad FROM t;
        INSERT INTO rn SELECT CASE WHEN id % 7 = 0 THEN NULL ELSE x END, pad FROM t;
        INSERT INTO h SELECT NULL, NULL, NULL, id, x, pad FROM t;
        INSERT INTO b SELECT id, x, pad FROM t;
        CREATE VIEW v AS SELECT id, n, pad FROM t;
        -- As older tools leave a file: a column declared NOT NULL that holds NULLs.
        PRAGMA writable_schema = ON;
        UPDATE sqlite_schema SET sql = replace(sql, 'n INTEGER,', 'n INTEGER NOT NULL,') WHERE name = 'b';)");
    struct Case {
        std::string table;
        std::string column;
        std::optional<std::string> index; // what SQLite walks for the order ("" the table itself)
        std::string tie;                  // what orders ties
        std::string stored;               // the table whose pages hold the rows
    };
    const Case cases[] = {
        { "t", "id", "", ", rowid ?", "t" },                    // the rowid
        { "t", "n", "t_n", ", rowid ?", "t" },                  // NOT NULL, a value twice
        { "t", "u", "sqlite_autoindex_t_1", ", rowid ?", "t" }, // NOT NULL UNIQUE
        { "t", "active", "t_active", ", rowid ?", "t" },        // NOT NULL, two values
        { "t", "x", "t_x", ", rowid ?", "t" },                  // NULLs, 97 values
        { "t", "c", "t_c", ", rowid ?", "t" },                  // NULLs, its collation's index
        { "t", "e", std::nullopt, ", rowid ?", "t" },           // NULLs, an index of another collation
        { "t", "y", std::nullopt, ", rowid ?", "t" },           // NULLs, no index
        { "p", "k", "sqlite_autoindex_p_1", ", rowid ?", "p" }, // a key that is not the rowid
        { "q", "k", "sqlite_autoindex_q_1", ", rowid ?", "q" }, // the same, its index descending
        { "w", "k", "", ", k ?, j !", "w" },                    // a WITHOUT ROWID table's key
        { "w", "x", "w_x", ", k ?, j !", "w" },
        { "rn", "rowid", "rn_rowid", ", _rowid_ ?", "rn" }, // a column that takes the rowid's name
        { "h", "x", "h_x", ", id ?", "h" },                 // the rowid under its INTEGER PRIMARY KEY alone
        { "b", "n", "b_n", ", rowid ?", "b" },              // NOT NULL, yet holding NULLs
        { "v", "id", "", "", "t" },                         // a view of the rowid
    };
    for (const auto& [table, column, index, tie, stored] : cases) {
        const std::string name = table + "." + column;
        const std::string quoted = "\"" + column + "\"";
        auto pages = db.query("SELECT count(*) FROM dbstat WHERE name = '" + stored + "'", 1);
        ASSERT_TRUE(pages) << pages.error().display();
        const auto table_pages = std::get<std::int64_t>(pages->rows.at(0).at(0).payload);
        ASSERT_GT(table_pages, 300) << name;
        auto columns = db.columns(table);
        ASSERT_TRUE(columns) << name;
        const auto sorted = std::find_if(columns->begin(), columns->end(), [&](auto& c) { return c.name == column; });
        ASSERT_NE(sorted, columns->end()) << name;
        for (const bool descending : { false, true }) {
            const std::string way = descending ? " DESC" : " ASC";
            // "?" is the sort's direction, "!" the other (a key column stored descending).
            std::string ties;
            for (const char c : tie)
                ties += c == '?' ? way : c == '!' ? (descending ? " ASC" : " DESC") : std::string(1, c);
            const std::string sql = "SELECT * FROM " + table;
            const auto order = teno_db::sort_order(db.connection(), table, *columns, *sorted, descending);
            for (const std::string& clause : { order.forward, order.backward }) {
                const std::string plan = query_plan(db.connection(), sql + clause + " LIMIT 10");
                if (!index) {
                    EXPECT_NE(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << name << way << plan;
                    continue;
                }
                EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << name << way << clause << ": " << plan;
                EXPECT_NE(plan.find(index->empty() ? "SCAN " + stored : " INDEX " + *index), std::string::npos)
                    << name << way << clause << ": " << plan;
            }
            for (const std::int64_t offset : { 0, 1, 17000, 19990 }) {
                const std::string at = name + way + " at " + std::to_string(offset);
                (void)pages_fetched(db.connection());
                auto page = db.rows_ordered(table, Db::Order { column, descending }, offset, 10);
                ASSERT_TRUE(page) << at << ": " << page.error().display();
                const int fetched = pages_fetched(db.connection());
                // A deep page counts the table first, which fetches all its pages either way.
                if (offset == 0 && index) {
                    EXPECT_LT(fetched, 100) << at;
                } else if (offset == 0) {
                    EXPECT_GE(fetched, table_pages) << at;
                }
                auto expected = db.query(sql + " ORDER BY " + quoted + " IS NULL, " + quoted + way + ties
                        + " LIMIT 10 OFFSET " + std::to_string(offset),
                    100);
                ASSERT_TRUE(expected) << at << ": " << expected.error().display();
                EXPECT_EQ(rows_text(page->rows), rows_text(expected->rows)) << at;
            }
        }
    }
}

TEST_F(Rows, BlobsTooLargeToDescribeAreSummarisedBySize)
{
    // A point's bytes, then 70 MB more: a describer reading it would call it a point.
    Db db = open(
        "CREATE VIEW big AS SELECT CAST(X'47500001E61000000101000000000000000000F03F0000000000000040' "
        "|| zeroblob(70000000) AS BLOB) AS b, X'47500001E61000000101000000000000000000F03F0000000000000040' AS small;");
    auto page = db.rows_ordered("big", std::nullopt, 0, 10);
    ASSERT_TRUE(page) << page.error().display();
    EXPECT_EQ(rows_json(*page),
        nlohmann::json::parse(R"([[{"type":"Blob","value":{"bytes":70000029,"summary":"70000029 bytes"}},)"
                              R"({"type":"Blob","value":{"bytes":29,"summary":"Point, 1 vertex, srs 4326"}}]])"));
}

// Texts around the cut: 64 KiB exactly, one byte more, and a three- and a four-byte character
// that the 64 KiB line would split. Ids 1 to 4, then two megabytes of mixed characters as id 5.
const char* const long_texts_sql = R"(
CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT, n INTEGER);
INSERT INTO t VALUES
  (1, printf('%.65536c', 'a'), 1),
  (2, printf('%.65537c', 'a'), 2),
  (3, printf('%.65535c', 'a') || char(8364) || 'b', 3),
  (4, printf('%.65534c', 'a') || char(128512) || 'z', 4),
  (5, replace(hex(zeroblob(200000)), '00', 'x' || char(233, 8364, 128512)), 5);
CREATE VIEW v AS SELECT * FROM t;
CREATE TABLE w(id INTEGER PRIMARY KEY, body TEXT, n INTEGER) WITHOUT ROWID;
INSERT INTO w SELECT * FROM t;
)";

struct Shown {
    std::size_t bytes;
    std::optional<std::uint64_t> whole; // the cut mark's size, none when whole
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> shown_texts(const std::vector<std::vector<teno_db::Value>>& rows)
{
    std::vector<Shown> shown;
    for (const auto& row : rows) {
        const teno_db::Value& body = row.at(1);
        EXPECT_EQ(body.kind(), teno_db::Value::Kind::Text);
        EXPECT_EQ(row.at(2).cut, std::nullopt);
        shown.push_back(
            { std::get<std::string>(body.payload).size(), body.cut ? std::optional(body.cut->bytes) : std::nullopt });
    }
    return shown;
}

TEST_F(Rows, LongTextsComeCutBetweenCharactersWithTheirSize)
{
    Db db = open(long_texts_sql);
    const std::vector<Shown> expected = { { 65536, std::nullopt }, { 65536, 65537 }, { 65535, 65539 }, { 65534, 65539 },
        { 65536, 2000000 } };
    // A rowid table reads only the start of each long text; a view, a WITHOUT ROWID table and a
    // query read it whole and cut it: the same texts either way.
    for (const char* table : { "t", "v", "w" }) {
        auto page = db.rows_ordered(table, Db::Order { "id", false }, 0, 10);
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_EQ(shown_texts(page->rows), expected) << table;
        const std::string& mixed = std::get<std::string>(page->rows[4][1].payload);
        std::string start;
        while (start.size() + 10 <= 65536)
            start += "x\u00e9\u20ac\U0001F600";
        // Here the cut falls between two characters already.
        EXPECT_EQ(mixed, start + "x\u00e9\u20ac") << table;
    }
    auto result = db.query("SELECT * FROM t ORDER BY id", 10);
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(shown_texts(result->rows), expected);
    auto followed = db.rows_where("t", "n", Literal::integer(4), 10);
    ASSERT_TRUE(followed);
    EXPECT_EQ(shown_texts(followed->rows), (std::vector<Shown> { { 65534, 65539 } }));

    // The mark names the row by rowid only where the page was read by it.
    auto page = db.rows_ordered("t", std::nullopt, 1, 1);
    ASSERT_TRUE(page);
    EXPECT_EQ(rows_json(*page)[0][1]["cut"],
        nlohmann::json::parse(R"({"bytes":65537,"key":{"column":"rowid","value":{"type":"Integer","value":2}}})"));
    auto view = db.rows_ordered("v", std::nullopt, 1, 1);
    ASSERT_TRUE(view);
    EXPECT_EQ(rows_json(*view)[0][1]["cut"], nlohmann::json::parse(R"({"bytes":65537})"));
}

TEST_F(Rows, APageWrittenAsItIsReadIsThePagesJson)
{
    // Long texts after longer, shorter and missing ones in the same column (each read into the
    // room of the one before), and a deep page, which is read backwards.
    Db db = open(std::string(long_texts_sql) + R"(
        CREATE TABLE m(id INTEGER PRIMARY KEY, body, other);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1500)
        INSERT INTO m SELECT i, CASE WHEN i BETWEEN 20 AND 1390 THEN i WHEN i % 4 = 0 THEN printf('%.*c', 65537 + i, 'q')
            WHEN i % 4 = 1 THEN 'short' WHEN i % 4 = 2 THEN NULL ELSE X'0102' END,
            CASE WHEN i % 3 = 0 AND i NOT BETWEEN 20 AND 1390 THEN printf('%.*c', 70000 - i, 'r') END FROM c;)");
    const std::tuple<const char*, std::int64_t, std::int64_t> pages[] = { { "t", 0, 10 }, { "v", 0, 10 },
        { "w", 0, 10 }, { "m", 0, 12 }, { "m", 1400, 40 }, { "m", 1499, 5 }, { "m", 1600, 5 } };
    for (const auto& [table, offset, limit] : pages) {
        for (const bool descending : { false, true }) {
            const Db::Order order { "id", descending };
            auto page = db.rows_ordered(table, order, offset, limit);
            ASSERT_TRUE(page) << page.error().display();
            auto written = db.rows_ordered_json(table, order, offset, limit);
            ASSERT_TRUE(written) << written.error().display();
            EXPECT_TRUE(*written == teno_db::to_json(*page)) << table << " " << offset << " " << descending;
        }
    }
    auto missing = db.rows_ordered_json("nothing", std::nullopt, 0, 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "no such table: nothing");
}

// The JSON of a page as the program sends it, which stays within its bound.
std::string bounded_json(const teno_db::Page& page)
{
    std::string json = teno_db::to_json(page);
    EXPECT_LE(json.size(), teno_db::largest_rows_answer);
    return json;
}

TEST_F(Rows, APageStaysWithinItsAnswerItsLongestTextsCutFirst)
{
    // Sixty rows of a text of 100 KB, one of 30 KB and a short one: sent at 64 KiB each as before,
    // 5.7 MB. The longest are cut to one length, the rest stay whole.
    Db db = open(R"(
        CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT, n INTEGER);
        WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 60)
        INSERT INTO t SELECT i, printf('%.*c', 100000 + i, 'a'), printf('%.30000c', 'b'), 'short ' || i, 7 FROM k;
        CREATE VIEW v AS SELECT * FROM t;
        CREATE TABLE w(id INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT, n INTEGER) WITHOUT ROWID;
        INSERT INTO w SELECT * FROM t;)");
    const auto check = [](const std::vector<std::vector<teno_db::Value>>& rows, bool by_rowid, const std::string& json,
                           const std::string& what) {
        ASSERT_EQ(rows.size(), 60u) << what;
        // The room is used, not just kept to.
        EXPECT_GT(json.size(), teno_db::largest_rows_answer - 1024) << what;
        const std::size_t kept = std::get<std::string>(rows[0][1].payload).size();
        EXPECT_GT(kept, 30000u) << what;
        EXPECT_LT(kept, teno_db::longest_sent_text) << what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& a = rows[i][1];
            EXPECT_EQ(std::get<std::string>(a.payload), std::string(kept, 'a')) << what << " " << i;
            ASSERT_TRUE(a.cut) << what << " " << i;
            EXPECT_EQ(a.cut->bytes, 100001 + i) << what;
            EXPECT_EQ(a.cut->rowid_name.has_value(), by_rowid) << what;
            EXPECT_EQ(rows[i][2], teno_db::Value { std::string(30000, 'b') }) << what << " " << i;
            EXPECT_EQ(rows[i][3], teno_db::Value { "short " + std::to_string(i + 1) }) << what << " " << i;
        }
    };
    for (const char* table : { "t", "v", "w" }) {
        auto page = db.rows_ordered(table, Db::Order { "id", false }, 0, 100);
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_FALSE(page->full);
        check(page->rows, std::string(table) == "t", bounded_json(*page), table);
    }
    auto followed = db.rows_where("t", "n", Literal::integer(7), 100);
    ASSERT_TRUE(followed);
    check(followed->rows, true, bounded_json(*followed), "followed");
    auto result = db.query("SELECT * FROM t ORDER BY id", 500);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->truncated);
    const std::string json = teno_db::query::to_json(*result);
    EXPECT_LE(json.size(), teno_db::largest_rows_answer);
    check(result->rows, false, json, "query");
}

TEST_F(Rows, APagesLongTextsAreReadWalkingEachRowOnce)
{
    teno_db_test::HeldReads reads;
    // Five rows of eight texts of 400 KB, 16 MB in all, more than SQLite keeps of a file: the
    // start of each text, read on its own, walked the row's pages from its start again (56 MB).
    Db db = open(R"(
        CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT, d TEXT, e TEXT, f TEXT, g TEXT, h TEXT);
        WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 5)
        INSERT INTO t SELECT i, printf('%.409600c', 'a'), printf('%.409600c', 'b'), printf('%.409600c', 'c'),
            printf('%.409600c', 'd'), printf('%.409600c', 'e'), printf('%.409600c', 'f'), printf('%.409600c', 'g'),
            printf('%.409600c', 'h') FROM k;)");
    const std::uint64_t file = std::filesystem::file_size(dir / "r.db");
    for (const bool descending : { false, true }) {
        const std::uint64_t before = reads.read_bytes();
        auto page = db.rows_ordered("t", Db::Order { "id", descending }, 0, 100);
        ASSERT_TRUE(page) << page.error().display();
        ASSERT_EQ(page->rows.size(), 5u);
        for (std::size_t r = 0; r < 5; ++r) {
            const auto& row = page->rows[r];
            EXPECT_EQ(row[0], teno_db::Value { static_cast<std::int64_t>(descending ? 5 - r : r + 1) });
            for (std::size_t column = 1; column <= 8; ++column) {
                const std::string& start = std::get<std::string>(row[column].payload);
                EXPECT_EQ(start, std::string(teno_db::longest_sent_text, static_cast<char>('a' + column - 1)));
                EXPECT_EQ(row[column].cut,
                    (teno_db::Value::Cut { 409600, "rowid", std::get<std::int64_t>(row[0].payload) }));
            }
        }
        EXPECT_LT(reads.read_bytes() - before, file + file / 4) << "of a file of " << file << " bytes";
    }
}

TEST_F(Rows, APageOfHundredsOfColumnsReadsEachRowOnce)
{
    teno_db_test::HeldReads reads;
    // Rows of 1,200 numbers of six bytes, whose header runs on past the row's first page: SQLite
    // read the header again for each column past those it had read, about 800 KB a row.
    std::string create = "CREATE TABLE t(id INTEGER PRIMARY KEY";
    std::string values = "i";
    for (int i = 1; i < 1200; ++i) {
        create += ", c" + std::to_string(i) + " INTEGER";
        values += ", i * 100000000007 + " + std::to_string(i);
    }
    Db db = open(create + ");\nWITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 10) "
        + "INSERT INTO t SELECT " + values + " FROM k;");
    const std::uint64_t file = std::filesystem::file_size(dir / "r.db");
    const std::uint64_t before = reads.read_bytes();
    auto page = db.rows_ordered("t", std::nullopt, 0, 10);
    ASSERT_TRUE(page) << page.error().display();
    ASSERT_EQ(page->rows.size(), 10u);
    EXPECT_EQ(page->rows[9][1199], teno_db::Value { std::int64_t { 10 * 100000000007 + 1199 } });
    EXPECT_LT(reads.read_bytes() - before, file) << "of a file of " << file << " bytes";
}

TEST_F(Rows, TextsCutForThePageEndBetweenCharactersAndReadWhole)
{
    // Forty rows of three texts of 60 KB, each under the 64 KiB a cell keeps: 7.2 MB sent whole.
    // An 'x' before characters of two, three and four bytes puts no character on one line.
    Db db = open(R"(
        CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT);
        WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 40)
        INSERT INTO t SELECT i, 'x' || replace(hex(zeroblob(20000)), '00', char(8364)),
            'x' || replace(hex(zeroblob(15000)), '00', char(128512)), 'x' || replace(hex(zeroblob(30000)), '00', char(233))
        FROM k;
        CREATE VIEW v AS SELECT * FROM t;)");
    const std::pair<std::string, std::size_t> texts[] = { { "\u20ac", 20000 }, { "\U0001F600", 15000 },
        { "\u00e9", 30000 } };
    for (const char* table : { "t", "v" }) {
        auto page = db.rows_ordered(table, std::nullopt, 0, 100);
        ASSERT_TRUE(page) << page.error().display();
        ASSERT_EQ(page->rows.size(), 40u) << table;
        EXPECT_FALSE(page->full) << table;
        bounded_json(*page);
        for (const auto& row : page->rows) {
            for (std::size_t column = 1; column <= 3; ++column) {
                const auto& [character, count] = texts[column - 1];
                const std::string& start = std::get<std::string>(row[column].payload);
                ASSERT_TRUE(row[column].cut) << table << " " << column;
                EXPECT_EQ(row[column].cut->bytes, 1 + count * character.size()) << table;
                // Whole characters only: 'x' and then a run of them, never a replacement.
                ASSERT_GT(start.size(), teno_db::shortest_cut_text) << table;
                ASSERT_LT(start.size(), 1 + count * character.size()) << table;
                EXPECT_EQ(start.size() % character.size(), 1u % character.size()) << table << " " << column;
                std::string expected = "x";
                while (expected.size() < start.size())
                    expected += character;
                EXPECT_EQ(start, expected) << table << " " << column;
            }
        }
    }
    // The whole value of a text cut for the page is read on demand.
    auto whole = db.whole_value("t", "b", teno_db::edit::RowKey { "id", Literal::integer(40) });
    ASSERT_TRUE(whole) << whole.error().display();
    std::string stored = "x";
    for (int i = 0; i < 15000; ++i)
        stored += "\U0001F600";
    EXPECT_EQ(std::get<std::string>(whole->payload), stored);
    EXPECT_EQ(whole->cut, std::nullopt);
}

TEST_F(Rows, TextsThatGrowAsJsonAreCutForWhatTheyWrite)
{
    // A control character takes six bytes in JSON and a quote two: the first 64 KiB of a text of
    // each in twenty rows would be 10 MB.
    Db db = open(R"(
        CREATE TABLE e(id INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT);
        WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 20)
        INSERT INTO e SELECT i, replace(printf('%.100000c', 'x'), 'x', char(1)), replace(printf('%.70000c', 'x'), 'x', '"'), 'end' FROM k;
        CREATE VIEW v AS SELECT * FROM e;)");
    for (const char* table : { "e", "v" }) {
        auto page = db.rows_ordered(table, std::nullopt, 0, 100);
        ASSERT_TRUE(page) << page.error().display();
        ASSERT_EQ(page->rows.size(), 20u);
        bounded_json(*page);
        for (const auto& row : page->rows) {
            const std::string& a = std::get<std::string>(row[1].payload);
            EXPECT_FALSE(a.empty());
            EXPECT_EQ(a, std::string(a.size(), '\x01'));
            ASSERT_TRUE(row[1].cut && row[2].cut);
            EXPECT_EQ(row[1].cut->bytes, 100000u);
            EXPECT_EQ(row[2].cut->bytes, 70000u);
            EXPECT_EQ(row[3], teno_db::Value { std::string("end") });
        }
    }
    auto result = db.query("SELECT * FROM e", 100);
    ASSERT_TRUE(result);
    EXPECT_LE(teno_db::query::to_json(*result).size(), teno_db::largest_rows_answer);
}

TEST_F(Rows, RowsTooWideForOneAnswerComeInAnswersOfTheirFirstRows)
{
    // 1,100 columns of numbers (past what SQLite's result can hold with each column's size), and
    // 150 columns of 1 KB texts: neither holds a page of 100 rows in 4 MiB; and 300 columns of
    // digits, whose page of 100 rows is 1 MB but 30,000 cells.
    std::string numbers = "CREATE TABLE numbers(id INTEGER PRIMARY KEY";
    std::string values = "i";
    for (int i = 1; i < 1100; ++i) {
        numbers += ", c" + std::to_string(i) + " INTEGER";
        values += ", i * 100000000007";
    }
    std::string texts = "CREATE TABLE texts(id INTEGER PRIMARY KEY";
    std::string text_values = "i";
    for (int i = 1; i < 150; ++i) {
        texts += ", t" + std::to_string(i) + " TEXT";
        text_values += ", printf('%.1000c', char(96 + " + std::to_string(i % 26 + 1) + "))";
    }
    std::string digits = "CREATE TABLE digits(id INTEGER PRIMARY KEY";
    std::string digit_values = "i";
    for (int i = 1; i < 300; ++i) {
        digits += ", d" + std::to_string(i) + " INTEGER";
        digit_values += ", i % 7";
    }
    Db db = open(numbers + ");\n" + texts + ");\n" + digits
        + ");\nWITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 120) "
        + "INSERT INTO digits SELECT " + digit_values + " FROM k;\n"
        + "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 120) "
        + "INSERT INTO numbers SELECT " + values + " FROM k;\n"
        + "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 120) INSERT INTO texts SELECT "
        + text_values + " FROM k;");
    // One read in its own order, one ordered from its end.
    const std::pair<const char*, std::optional<Db::Order>> tables[] = { { "numbers", std::nullopt },
        { "texts", Db::Order { "id", true } }, { "digits", std::nullopt } };
    for (const auto& [table, order] : tables) {
        // Each page read from where the one before ended, as the page reads on.
        std::vector<std::int64_t> ids;
        std::int64_t offset = 0;
        std::size_t full = 0;
        for (;;) {
            auto page = db.rows_ordered(table, order, offset, 100);
            ASSERT_TRUE(page) << table << ": " << page.error().display();
            bounded_json(*page);
            EXPECT_LE(page->rows.size() * page->columns.size(), teno_db::most_page_cells) << table;
            full += page->full ? 1 : 0;
            for (const auto& row : page->rows)
                ids.push_back(std::get<std::int64_t>(row[0].payload));
            offset += static_cast<std::int64_t>(page->rows.size());
            if (page->rows.empty() || (!page->full && page->rows.size() < 100))
                break;
            // A cut text keeps its start for the grid while rows can go to the next answer.
            for (const auto& row : page->rows) {
                for (const auto& cell : row) {
                    if (cell.cut) {
                        EXPECT_GE(std::get<std::string>(cell.payload).size(), teno_db::shortest_cut_text);
                    }
                }
            }
        }
        ASSERT_EQ(ids.size(), 120u) << table;
        for (std::int64_t i = 0; i < 120; ++i)
            EXPECT_EQ(ids[static_cast<std::size_t>(i)], order ? 120 - i : i + 1) << table;
        EXPECT_GE(full, 1u) << table;
    }
    auto result = db.query("SELECT * FROM numbers", 500);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->truncated);
    EXPECT_LT(result->rows.size(), 120u);
    EXPECT_LE(teno_db::query::to_json(*result).size(), teno_db::largest_rows_answer);

    // Column names that alone take more than an answer holds are refused, never sent.
    Db named = open("CREATE TABLE named(\"" + std::string(teno_db::largest_rows_answer, 'n')
        + "\" INTEGER); INSERT INTO named VALUES (1);");
    auto page = named.rows_ordered("named", std::nullopt, 0, 10);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().display(), "the names of named's columns alone take more than an answer may hold (4 MiB)");
    auto named_result = named.query("SELECT * FROM named", 10);
    ASSERT_FALSE(named_result);
    EXPECT_EQ(named_result.error().display(),
        "the names of this result's columns alone take more than an answer may hold (4 MiB)");
}

TEST_F(Rows, TheWholeValueIsReadByKeyOrRowidExactly)
{
    Db db = open(std::string(long_texts_sql) + R"(
        CREATE TABLE r(rowid TEXT, body TEXT);
        INSERT INTO r VALUES ('first', printf('%.70000c', 'r'));
        CREATE TABLE twice(k INTEGER, body TEXT);
        INSERT INTO twice VALUES (1, 'a'), (1, 'b');)");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir / "r.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "SELECT body FROM t WHERE id = 5", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const std::string stored(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
        static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close_v2(raw);

    using teno_db::edit::RowKey;
    for (const RowKey& key : { RowKey { "id", Literal::integer(5) }, RowKey { "rowid", Literal::integer(5) } }) {
        auto whole = db.whole_value("t", "body", key);
        ASSERT_TRUE(whole) << key.column << ": " << whole.error().display();
        EXPECT_EQ(std::get<std::string>(whole->payload), stored) << key.column;
        EXPECT_EQ(whole->cut, std::nullopt);
    }
    auto by_key = db.whole_value("w", "body", RowKey { "id", Literal::integer(3) });
    ASSERT_TRUE(by_key);
    EXPECT_EQ(std::get<std::string>(by_key->payload), std::string(65535, 'a') + "\u20ac" + "b");

    // Where a column takes the name rowid, the mark names the rowid by another of its names.
    auto page = db.rows_ordered("r", std::nullopt, 0, 1);
    ASSERT_TRUE(page);
    const auto& cut = page->rows[0][1].cut;
    ASSERT_TRUE(cut && cut->rowid_name);
    EXPECT_EQ(*cut->rowid_name, "_rowid_");
    auto named = db.whole_value("r", "body", RowKey { *cut->rowid_name, Literal::integer(cut->rowid) });
    ASSERT_TRUE(named);
    EXPECT_EQ(std::get<std::string>(named->payload), std::string(70000, 'r'));

    const std::pair<RowKey, std::string> refusals[] = {
        { { "id", Literal::integer(99) }, "that row is no longer in t" },
        { { "ID", Literal::integer(1) }, "t has no column ID" },
        { { "rowid", Literal::text("first") }, "that row is no longer in t" },
    };
    for (const auto& [key, text] : refusals) {
        auto refused = db.whole_value("t", "body", key);
        ASSERT_FALSE(refused) << key.column;
        EXPECT_EQ(refused.error().display(), text);
    }
    auto no_column = db.whole_value("t", "nope", RowKey { "id", Literal::integer(1) });
    ASSERT_FALSE(no_column);
    EXPECT_EQ(no_column.error().display(), "t has no column nope");
    auto two = db.whole_value("twice", "body", RowKey { "k", Literal::integer(1) });
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().display(), "more than one row of twice has that k");
    auto view_rowid = db.whole_value("v", "body", RowKey { "rowid", Literal::integer(1) });
    ASSERT_FALSE(view_rowid);
    EXPECT_EQ(view_rowid.error().display(), "v has no column rowid");
}

TEST_F(Rows, CutTextsOfTablesOfAnyWidthAndEncodingNameTheirRow)
{
    // Tables of 1,000 columns (too wide for each column to come with its size) and of 2,000 (as
    // wide as a result may be), neither with a key of one column, and a UTF-16 file: each text
    // over 64 KiB names its row by rowid in its mark and is read whole by it.
    const auto table = [](int width) {
        std::string sql = "CREATE TABLE w" + std::to_string(width) + "(c0 TEXT";
        for (int i = 1; i < width; ++i)
            sql += ", c" + std::to_string(i) + " TEXT";
        sql += ");\n";
        for (int row = 1; row <= 3; ++row) {
            sql += "INSERT INTO w" + std::to_string(width) + "(rowid, c0, c1, c" + std::to_string(width - 1)
                + ") VALUES (" + std::to_string(10 * row)
                + ", printf('%.70000c', 'a'), 'short', printf('%.*c', 70000 + " + std::to_string(row) + ", 'z'));\n";
        }
        return sql;
    };
    Db db = open(table(1000) + table(2000));
    teno_db_test::make_db(dir / "u.db", R"(
        PRAGMA encoding = 'UTF-16le';
        CREATE TABLE u(a TEXT, b TEXT, PRIMARY KEY (a, b));
        INSERT INTO u(rowid, a, b) VALUES (10, 'k', printf('%.70000c', 'y') || char(8364)))");
    Db utf16 = teno_db_test::open_or_die(dir / "u.db", Access::Browse);

    struct Case {
        const Db& db;
        std::string table;
        std::string last;
        std::size_t rows;
    };
    for (const Case& c :
        { Case { db, "w1000", "c999", 3 }, Case { db, "w2000", "c1999", 3 }, Case { utf16, "u", "b", 1 } }) {
        auto page = c.db.rows_ordered(c.table, std::nullopt, 0, 10);
        ASSERT_TRUE(page) << c.table << ": " << page.error().display();
        ASSERT_EQ(page->rows.size(), c.rows) << c.table;
        for (std::size_t r = 0; r < c.rows; ++r) {
            const auto& row = page->rows[r];
            const teno_db::Value& last = row.back();
            ASSERT_TRUE(last.cut) << c.table;
            ASSERT_TRUE(last.cut->rowid_name) << c.table << " row " << r;
            EXPECT_EQ(*last.cut->rowid_name, "rowid") << c.table;
            EXPECT_EQ(last.cut->rowid, static_cast<std::int64_t>(10 * (r + 1))) << c.table;
            if (c.rows > 1) {
                EXPECT_EQ(row[0].cut, (teno_db::Value::Cut { 70000, "rowid", last.cut->rowid })) << c.table;
                EXPECT_EQ(row[1], teno_db::Value { std::string("short") }) << c.table;
                EXPECT_EQ(last.cut->bytes, 70001 + r) << c.table;
            }
            auto whole = c.db.whole_value(c.table, c.last,
                teno_db::edit::RowKey { *last.cut->rowid_name, Literal::integer(last.cut->rowid) });
            ASSERT_TRUE(whole) << c.table << ": " << whole.error().display();
            const std::string expected = c.rows > 1 ? std::string(70001 + r, 'z') : std::string(70000, 'y') + "\u20ac";
            EXPECT_EQ(std::get<std::string>(whole->payload), expected) << c.table;
        }
    }
}

TEST_F(Rows, LongBlobsStayTheirSizeAndSummary)
{
    Db db = open("CREATE TABLE b(id INTEGER PRIMARY KEY, data BLOB); INSERT INTO b VALUES (1, zeroblob(100000));");
    auto page = db.rows_ordered("b", std::nullopt, 0, 1);
    ASSERT_TRUE(page);
    EXPECT_EQ(rows_json(*page)[0][1],
        nlohmann::json::parse(R"({"type":"Blob","value":{"bytes":100000,"summary":"100000 bytes"}})"));
}
}
