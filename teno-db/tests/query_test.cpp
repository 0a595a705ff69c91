// The read-only console query: one statement, nothing that changes the file or the connection.
#include "fixture.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/query/query.hpp"

#include "query/read_only_query.hpp"
#include "sql/stmt.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace {

using teno_db::Access;
using teno_db::Db;

TEST(SecondStatement, FindsTheSecondStatementInCharacters)
{
    struct Case {
        std::string sql;
        std::optional<std::size_t> at;
    };
    const Case cases[] = {
        { "SELECT 1; SELECT 2", 10 },
        { "SELECT 1;", std::nullopt },
        { "SELECT 1;  -- c", std::nullopt },
        { "SELECT 1; -- c\n SELECT 2", 16 },
        { "SELECT ';';", std::nullopt },
        { "SELECT 1; /* a */ SELECT 2", 18 },
        { "SELECT [a;b]", std::nullopt },
        { "SELECT \"a;b\"", std::nullopt },
        { "SELECT `a;b`", std::nullopt },
        { "SELECT 'it''s;'", std::nullopt },
        { "SELECT 'é'; SELECT 2", 12 },
        { "SELECT 1; /*/ SELECT 2", std::nullopt },
        { "SELECT 1; /**/ x", 15 },
        { "SELECT 1;\u3000\u00A0", std::nullopt },
        { "SELECT 1;;; ", std::nullopt },
        { "; SELECT 1", 2 },
        { "SELECT 1 - 2; -", 14 },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(teno_db::query::second_statement(c.sql), c.at) << c.sql;
}

struct Query : ::testing::Test {
    teno_testing::TempDir dir;
    Db db = [this] {
        teno_db_test::make_db(dir / "q.db",
            "CREATE TABLE t(x); CREATE INDEX t_x ON t(x); INSERT INTO t VALUES (1), (2), (3), (4);");
        return teno_db_test::open_or_die(dir / "q.db", Access::Edit);
    }();

    std::string refusal(const std::string& sql)
    {
        auto result = db.query(sql, 10);
        return result ? "(ran)" : result.error().display();
    }
};

TEST_F(Query, LimitAndTruncation)
{
    auto four = db.query("SELECT * FROM t", 3);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->rows.size(), 3u);
    EXPECT_TRUE(four->truncated);
    auto three = db.query("SELECT * FROM t WHERE x < 4", 3);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->rows.size(), 3u);
    EXPECT_FALSE(three->truncated);
    EXPECT_EQ(three->columns, std::vector<std::string> { "x" });
    auto json = nlohmann::json::parse(teno_db::query::to_json(*three));
    EXPECT_EQ(json["rows"][2][0]["value"], 3);
    EXPECT_EQ(json["truncated"], false);
    EXPECT_TRUE(json["elapsed_ms"].is_number_unsigned());
}

TEST_F(Query, RefusesWritesAndConnectionChangesAndChangesNothing)
{
    const std::string changes(teno_db::query::changes_the_database);
    for (const char* sql : { "DELETE FROM t", "INSERT INTO t VALUES (5)", "CREATE TABLE u(y)", "DROP TABLE t", "VACUUM",
             "BEGIN", "BEGIN IMMEDIATE", "COMMIT", "SAVEPOINT s", "RELEASE s", "ATTACH ':memory:' AS m", "DETACH m",
             "PRAGMA foreign_keys=OFF", "PRAGMA ignore_check_constraints=1", "PRAGMA writable_schema=ON",
             "PRAGMA optimize", "PRAGMA wal_checkpoint", "REINDEX", "PRAGMA user_version=3", "PRAGMA journal_mode=WAL",
             "PRAGMA main.journal_mode = delete" })
        EXPECT_EQ(refusal(sql), changes) << sql;
    EXPECT_EQ(teno_db::query_int64(db.connection(), "SELECT count(*) FROM t"), 4);
    EXPECT_EQ(teno_db::query_int64(db.connection(), "PRAGMA foreign_keys"), 1);
    EXPECT_NE(sqlite3_get_autocommit(db.connection()), 0);
    // The authorizer is gone afterwards: the layer's own statements still run.
    EXPECT_TRUE(teno_db::exec(db.connection(), "BEGIN; ROLLBACK"));
}

TEST_F(Query, ActingPragmaFunctionsAreRefusedAndNothingCanWrite)
{
    ASSERT_TRUE(teno_db::exec(db.connection(),
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300) INSERT INTO t SELECT i FROM c"));
    const std::string changes(teno_db::query::changes_the_database);
    for (const char* sql : { "SELECT * FROM pragma_optimize", "SELECT * FROM pragma_optimize(0x10002)",
             "SELECT * FROM PRAGMA_OPTIMIZE(-1)" })
        EXPECT_EQ(refusal(sql), changes) << sql;
    EXPECT_FALSE(teno_db::has_table(db.connection(), "sqlite_stat1"));

    // Should a writing statement get past the checks, the write itself fails while the user's
    // statement runs; the connection writes again afterwards.
    {
        teno_db::query::ReadOnlyRun read_only(db.connection());
        auto refused = teno_db::exec(db.connection(), "INSERT INTO t VALUES (0)");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), "attempt to write a readonly database");
    }
    EXPECT_TRUE(teno_db::exec(db.connection(), "INSERT INTO t VALUES (0)"));
    EXPECT_EQ(teno_db::query_int64(db.connection(), "PRAGMA query_only"), 0);
}

TEST_F(Query, ReadingStatementsAndPragmasRun)
{
    for (const char* sql : { "SELECT 1", "WITH c(n) AS (SELECT 1) SELECT n FROM c", "PRAGMA foreign_keys",
             "PRAGMA table_info(t)", "SELECT * FROM pragma_table_info('t')", "PRAGMA integrity_check",
             "EXPLAIN SELECT 1", "VALUES (1), (2)", "SELECT * FROM pragma_journal_mode" })
        EXPECT_EQ(refusal(sql), "(ran)") << sql;
    // Asked without a value, the journal mode is only read, though SQLite counts the pragma as a write.
    for (const char* sql : { "PRAGMA journal_mode", "pragma MAIN.Journal_Mode;" }) {
        auto mode = db.query(sql, 10);
        ASSERT_TRUE(mode) << sql << ": " << mode.error().display();
        EXPECT_EQ(nlohmann::json::parse(teno_db::query::to_json(*mode))["rows"][0][0]["value"], "delete") << sql;
    }
}

TEST_F(Query, OtherRefusalsAndEmptySql)
{
    EXPECT_EQ(refusal("SELECT 1; SELECT 2"),
        "there is more than one statement here; the second begins at character 10. Run them one at a time, so that "
        "what you see is what ran.");
    EXPECT_EQ(refusal("SELECT ?1"), "Wrong number of parameters passed to query. Got 0, needed 1");
    EXPECT_EQ(refusal("SELECT * FROM nowhere"), "no such table: nowhere");
    for (const char* sql : { "", "-- x", ";", "  /* nothing */ " }) {
        auto empty = db.query(sql, 10);
        ASSERT_TRUE(empty) << sql;
        EXPECT_TRUE(empty->columns.empty());
        EXPECT_TRUE(empty->rows.empty());
        EXPECT_FALSE(empty->truncated);
    }
}

TEST_F(Query, LimitedQueriesKeepTheirColumnsOrderAndTruncation)
{
    struct Case {
        std::string sql;
        std::vector<std::string> columns;
        std::vector<std::int64_t> firsts;
        bool truncated;
    };
    const Case cases[] = {
        { "SELECT x AS a, x * 10 AS a FROM t ORDER BY x DESC", { "a", "a" }, { 4, 3 }, true },
        { "select x from t order by x -- newest last", { "x" }, { 1, 2 }, true },
        { "  /* c */ WITH d AS (SELECT x FROM t) SELECT x FROM d ORDER BY x DESC LIMIT 2 ;  ", { "x" }, { 4, 3 },
            false },
        { "VALUES (9), (8)", { "column1" }, { 9, 8 }, false },
        { "SELECT x FROM t UNION ALL SELECT x FROM t ORDER BY 1", { "x" }, { 1, 1 }, true },
        { "PRAGMA table_info(t)", { "cid", "name", "type", "notnull", "dflt_value", "pk" }, { 0 }, false },
    };
    for (const Case& c : cases) {
        auto result = db.query(c.sql, 2);
        ASSERT_TRUE(result) << c.sql << ": " << result.error().display();
        EXPECT_EQ(result->columns, c.columns) << c.sql;
        std::vector<std::int64_t> firsts;
        for (const auto& row : result->rows)
            firsts.push_back(std::get<std::int64_t>(row[0].payload));
        EXPECT_EQ(firsts, c.firsts) << c.sql;
        EXPECT_EQ(result->truncated, c.truncated) << c.sql;
    }
}

TEST_F(Query, RunsOnABrowsingHandle)
{
    auto browse = teno_db_test::open_or_die(dir / "q.db", Access::Browse);
    auto result = browse.query("SELECT count(*) FROM t", 5);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rows[0][0], teno_db::Value { std::int64_t { 4 } });
}

}
