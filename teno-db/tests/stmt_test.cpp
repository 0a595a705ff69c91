// Statements, the error texts and the transaction guard on a real connection.
#include "teno_db/open/error.hpp"
#include "teno_db/files/file_text.hpp"

#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

#include <teno_testing/german_locale.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

namespace {

// An in-memory SQLite connection that lives for one test, so each test starts from its own empty
// database; sqlite3_close_v2 releases it when the test's scope ends.
struct Memory {
    sqlite3* db = nullptr;
    Memory() { sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); }
    ~Memory() { sqlite3_close_v2(db); }
};

// These are the texts users see. An I/O error gives the system message with its number appended, a
// byte that is not UTF-8 in a path shows as U+FFFD, and a read-only error joins its general text
// to its reason with a colon.
TEST(Error, DisplayTexts)
{
    EXPECT_EQ(teno_db::Error::io(2).display(), "No such file or directory (os error 2)");
    EXPECT_EQ(teno_db::Error::io(21).display(), "Is a directory (os error 21)");
    EXPECT_EQ(teno_db::Error::not_sqlite("/tmp/a\xFF.db").display(), "/tmp/a\uFFFD.db is not a SQLite database");
    EXPECT_EQ(teno_db::Error::read_only(teno_db::ReadOnlyBecause::InUseElsewhere).display(),
        "this database is open read-only: another program appears to have this database open");
    EXPECT_EQ(teno_db::Error::message("done.").display(), "done.");
}

// System messages can follow the locale, so under a German locale these must still give the
// English texts, both from Error::io directly and from a failed file read.
TEST(Error, SystemTextsStayEnglishUnderAGermanLocale)
{
    teno_testing::GermanLocale german;
    // The test is skipped, with the helper's reason, where the German locale is not available; an
    // empty reason means the locale is in effect.
    if (!german.unavailable().empty())
        GTEST_SKIP() << german.unavailable();
    EXPECT_EQ(teno_db::Error::io(ENOENT).display(), "No such file or directory (os error 2)");
    // The directory does not exist, so the read fails with ENOENT, which tests the error path of
    // file reading and not just Error::io.
    auto missing = teno_db::read_regular_file("/nonexistent/teno-db/file.csv");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "No such file or directory (os error 2)");
}

TEST(Stmt, BindsStepsAndReadsColumns)
{
    Memory m;
    // exec must accept a comment after the last statement instead of reporting the leftover text
    // as an error.
    ASSERT_TRUE(teno_db::exec(m.db, "CREATE TABLE t(i, r, s, b); -- trailing comment"));
    auto insert = teno_db::Stmt::prepare(m.db, "INSERT INTO t VALUES (?1, ?2, ?3, ?4)");
    ASSERT_TRUE(insert) << insert.error().display();
    const unsigned char bytes[] = { 0, 1, 2 };
    // 1 << 40 does not fit in 32 bits, so a bind or column read that narrowed the value to int
    // would lose it.
    ASSERT_TRUE(insert->bind(1, std::int64_t { 1 } << 40));
    ASSERT_TRUE(insert->bind(2, 2.5));
    // The text holds a NUL at index 1 and is 3 bytes long; binding and reading must go by the
    // size, not by a terminator, or only "a" would come back.
    ASSERT_TRUE(insert->bind(3, std::string_view("a\0b", 3)));
    ASSERT_TRUE(insert->bind_blob(4, bytes));
    ASSERT_TRUE(insert->run());

    auto select = teno_db::Stmt::prepare(m.db, "SELECT i, r, s, b, typeof(b) FROM t");
    ASSERT_TRUE(select);
    // step answers true while a row is ready and false once the statement is done, so the second
    // call below also shows that the single inserted row is the only one.
    ASSERT_EQ(select->step(), true);
    EXPECT_EQ(select->column_int64(0), std::int64_t { 1 } << 40);
    EXPECT_EQ(select->column_double(1), 2.5);
    EXPECT_EQ(select->column_text(2), std::string_view("a\0b", 3));
    EXPECT_EQ(select->column_blob(3).size(), 3u);
    EXPECT_EQ(select->column_text(4), "blob");
    EXPECT_EQ(select->column_name(1), "r");
    EXPECT_EQ(select->step(), false);
}

// A default string_view's data pointer is null, and SQLite binds a null text pointer as SQL NULL,
// so both bind forms must still pass an empty text for typeof to report text.
TEST(Stmt, EmptyTextBindsAsEmptyNotNull)
{
    Memory m;
    auto select = teno_db::Stmt::prepare(m.db, "SELECT typeof(?1), typeof(?2)");
    ASSERT_TRUE(select);
    ASSERT_TRUE(select->bind(1, std::string_view {}));
    ASSERT_TRUE(select->bind_borrowed(2, std::string_view {}));
    ASSERT_EQ(select->step(), true);
    EXPECT_EQ(select->column_text(0), "text");
    EXPECT_EQ(select->column_text(1), "text");
}

TEST(Stmt, EmptySqlAndErrors)
{
    Memory m;
    // SQL that holds only whitespace and a comment prepares to no statement: prepare succeeds,
    // empty() reports it, and step returns false at once instead of failing.
    auto empty = teno_db::Stmt::prepare(m.db, "  -- nothing");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(empty->step(), false);

    auto missing = teno_db::Stmt::prepare(m.db, "SELECT * FROM nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "no such table: nowhere");
    EXPECT_EQ(missing.error().kind(), teno_db::Error::Kind::Sqlite);
    // kind and sqlite_code keep an SQLite error apart from other kinds, and its display text is
    // SQLite's own message.
    EXPECT_EQ(missing.error().sqlite_code(), SQLITE_ERROR);

    ASSERT_TRUE(teno_db::exec(m.db, "CREATE TABLE u(x UNIQUE); INSERT INTO u VALUES (1)"));
    auto duplicate = teno_db::exec(m.db, "INSERT INTO u VALUES (1)");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().display(), "UNIQUE constraint failed: u.x");
    // This is the extended result code, not the primary SQLITE_CONSTRAINT, so a UNIQUE violation
    // can be told apart from other constraint failures.
    EXPECT_EQ(duplicate.error().sqlite_code(), SQLITE_CONSTRAINT_UNIQUE);
}

TEST(Transaction, RollsBackUnlessCommitted)
{
    Memory m;
    ASSERT_TRUE(teno_db::exec(m.db, "CREATE TABLE t(x)"));
    {
        auto tx = teno_db::Transaction::begin(m.db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(teno_db::exec(m.db, "INSERT INTO t VALUES (1)"));
    }
    // The guard was dropped without commit, so the insert was rolled back; a non-zero autocommit
    // also shows that no transaction was left open.
    EXPECT_EQ(teno_db::query_int64(m.db, "SELECT count(*) FROM t"), 0);
    EXPECT_NE(sqlite3_get_autocommit(m.db), 0);
    {
        // Immediate mode starts the transaction with a write lock already taken; the commit that
        // follows must make the row persist after the guard goes.
        auto tx = teno_db::Transaction::begin(m.db, teno_db::Transaction::Mode::Immediate);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(teno_db::exec(m.db, "INSERT INTO t VALUES (2)"));
        ASSERT_TRUE(tx->commit());
    }
    EXPECT_EQ(teno_db::query_int64(m.db, "SELECT count(*) FROM t"), 1);
}

TEST(Transaction, GuardSurvivesATransactionSqliteAlreadyEnded)
{
    Memory m;
    ASSERT_TRUE(teno_db::exec(m.db, "CREATE TABLE t(x)"));
    auto tx = teno_db::Transaction::begin(m.db);
    ASSERT_TRUE(tx);
    // SQL ends the transaction behind the guard's back. rollback must see that the connection is
    // already in autocommit and succeed, because SQLite rejects a ROLLBACK when no transaction is
    // active.
    ASSERT_TRUE(teno_db::exec(m.db, "ROLLBACK"));
    EXPECT_TRUE(tx->rollback()); // must not send a second ROLLBACK into an error
    EXPECT_NE(sqlite3_get_autocommit(m.db), 0);
    // A second transaction can begin.
    EXPECT_TRUE(teno_db::Transaction::begin(m.db));
}

}
