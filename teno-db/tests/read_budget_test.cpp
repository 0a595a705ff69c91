// Reads made for the page stop once their time budget has run out, with the budget's own text,
// instead of holding the handle (and the program waiting for it) forever.
#include "fixture.hpp"
#include "held_reads.hpp"

#include "teno_db/edit/change.hpp"
#include "teno_db/csv/csv_export.hpp"
#include "teno_db/open/db.hpp"
#include "teno_db/query/query.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <tuple>

namespace {

using namespace std::chrono_literals;
using teno_db::Access;
using teno_db::Db;

struct NeverEnding : ::testing::Test {
    teno_testing::TempDir dir;
    Db db = [this] {
        teno_db_test::make_db(dir / "v.db",
            "CREATE TABLE t(x); INSERT INTO t VALUES (1);"
            "CREATE VIEW forever AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x FROM r;"
            "CREATE VIEW rowless AS SELECT x FROM forever WHERE x < 0;");
        Db opened = teno_db_test::open_or_die(dir / "v.db", Access::Browse);
        opened.set_read_budgets({ .page = 200ms, .csv_export = 300ms });
        return opened;
    }();
};

// Each says what can be done where it was asked: a table view cannot narrow its read or give it a
// LIMIT as a console query can.
TEST_F(NeverEnding, EveryPageReadStopsWithTheBudgetsText)
{
    const std::string stopped =
        "this read was stopped after 200 milliseconds, which is as long as a read may take here; ";
    using Read = std::function<std::optional<teno_db::Error>()>;
    const std::tuple<const char*, Read, std::string> reads[] = {
        { "count",
            [&] {
                auto r = db.count("forever");
                return r ? std::nullopt : std::optional(r.error());
            },
            "forever is too large to count in that time" },
        { "ordered page",
            [&] {
                auto r = db.rows_ordered("forever", Db::Order { "x", true }, 0, 100);
                return r ? std::nullopt : std::optional(r.error());
            },
            "sorting a very large table by a column without an index takes that long: show it unsorted, or sort it by "
            "an indexed column" },
        { "first page",
            [&] {
                auto r = db.rows_ordered("rowless", std::nullopt, 0, 100);
                return r ? std::nullopt : std::optional(r.error());
            },
            "a very large table, or a view that never ends, does this: query it in the console with a LIMIT" },
        { "deep page",
            [&] {
                auto r = db.rows_ordered("forever", std::nullopt, std::int64_t { 1 } << 40, 100);
                return r ? std::nullopt : std::optional(r.error());
            },
            "a very large table, or a view that never ends, does this: show an earlier page, or query it in the "
            "console with a LIMIT" },
        { "following a key",
            [&] {
                auto r = db.rows_where("forever", "x", teno_db::edit::Literal::integer(0), 10);
                return r ? std::nullopt : std::optional(r.error());
            },
            "looking for a value in a very large table by a column without an index takes that long: filter by an "
            "indexed column instead" },
        { "query",
            [&] {
                auto r = db.query("SELECT max(x) FROM forever", 10);
                return r ? std::nullopt : std::optional(r.error());
            },
            "a very large table, or a view or query that never ends, does this: narrow a query or give it a LIMIT" },
    };
    for (const auto& [name, read, advice] : reads) {
        const auto started = std::chrono::steady_clock::now();
        auto error = read();
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->display(), stopped + advice) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << name;
    }
    // The handle is whole again: the handler went with the read.
    EXPECT_EQ(db.count("t"), 1);
    EXPECT_EQ(teno_db::over_budget_text(15s).substr(0, 39), "this read was stopped after 15 seconds,");
    EXPECT_EQ(teno_db::over_budget_text(300ms), teno_db::over_budget_text(300ms, teno_db::BudgetedRead::Query));
}

// A sort stopped by its budget never advises an index the column has: one that SQLite walks for
// the order leaves only the depth of the page to blame, and one of another collation cannot give
// the order.
TEST(SortStopped, AdvisesOnlyWhatTheColumnLacks)
{
    teno_testing::TempDir dir;
    teno_db_test::make_db(dir / "s.db",
        "CREATE TABLE t(id INTEGER PRIMARY KEY, x INTEGER, n INTEGER NOT NULL, plain TEXT, e TEXT);"
        "CREATE INDEX t_x ON t(x); CREATE INDEX t_n ON t(n); CREATE INDEX t_e ON t(e COLLATE NOCASE);"
        "INSERT INTO t VALUES (1, NULL, 1, 'a', 'a'), (2, 5, 1, 'b', 'B');");
    Db db = teno_db_test::open_or_die(dir / "s.db", Access::Browse);
    db.set_read_budgets({ .page = 0ms });
    const std::string stopped = "this read was stopped after 0 seconds, which is as long as a read may take here; ";
    const std::string first = "a very large table, or a view that never ends, does this: query it in the console with "
                              "a LIMIT";
    const std::string deeper = "a very large table, or a view that never ends, does this: show an earlier page, or "
                               "query it in the console with a LIMIT";
    const std::string unindexed = "sorting a very large table by a column without an index takes that long: show it "
                                  "unsorted, or sort it by an indexed column";
    const std::string other_order = "this column's index cannot give its order (it holds another collation, or only "
                                    "some of the rows), and sorting a very large table without it takes that long: "
                                    "show it unsorted";
    const std::tuple<std::optional<Db::Order>, std::int64_t, std::string> reads[] = {
        { std::nullopt, 0, first },
        { std::nullopt, 1, deeper },
        { Db::Order { "id", true }, 0, first },
        { Db::Order { "x", false }, 0, first },
        { Db::Order { "x", true }, 1, deeper },
        { Db::Order { "n", true }, 0, first },
        { Db::Order { "plain", false }, 0, unindexed },
        { Db::Order { "e", false }, 1, other_order },
    };
    for (const auto& [order, offset, advice] : reads) {
        auto page = db.rows_ordered("t", order, offset, 10);
        const std::string read = (order ? order->column : "unsorted") + " at " + std::to_string(offset);
        ASSERT_FALSE(page) << read;
        EXPECT_EQ(page.error().display(), stopped + advice) << read;
    }
}

TEST_F(NeverEnding, AReadEndsAsSoonAsStopOrCancelIsSet)
{
    // Budgets far longer than the wait below: only the flag can end these reads in time.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    const auto out = dir / "stopped.csv";
    const std::pair<const char*, std::function<bool()>> reads[] = {
        { "count", [&] { return db.count("forever").has_value(); } },
        { "export",
            [&] {
                teno_db::FileSink sink(out);
                return db.export_csv("SELECT x FROM forever", sink).has_value();
            } },
    };
    for (bool cancel : { false, true }) {
        teno_db::ReadBudgets budgets { .page = 30s, .csv_export = 30s };
        (cancel ? budgets.cancel : budgets.stop) = flag;
        db.set_read_budgets(budgets);
        for (const auto& [name, read] : reads) {
            flag->store(false);
            auto running = std::async(std::launch::async, read);
            flag->store(true);
            ASSERT_EQ(running.wait_for(10s), std::future_status::ready) << name << " went on, cancel " << cancel;
            EXPECT_FALSE(running.get()) << name << ", cancel " << cancel;
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << "a stopped export leaves no file";
        flag->store(false);
        EXPECT_EQ(db.count("t"), 1);
    }
}

// A table's count is one step of SQLite's, in which no progress handler runs: it stops all the
// same when it should not start, and the handle's next read is whole.
TEST_F(NeverEnding, ATablesCountDoesNotStartOnceStopped)
{
    auto set = std::make_shared<std::atomic<bool>>(true);
    const std::pair<const char*, teno_db::ReadBudgets> stopped[] = {
        { "stop", { .page = 30s, .stop = set } },
        { "cancel", { .page = 30s, .cancel = set } },
        { "budget spent", { .page = 0ms } },
    };
    for (const auto& [name, budgets] : stopped) {
        db.set_read_budgets(budgets);
        auto counted = db.count("t");
        ASSERT_FALSE(counted) << name;
        if (budgets.page == 0ms) {
            EXPECT_EQ(counted.error().display(), teno_db::over_budget_text(0ms, teno_db::BudgetedRead::Count, "t"));
        }
        db.set_read_budgets({});
        EXPECT_EQ(db.count("t"), 1) << name;
    }
}

// Another thread stops a table's count within its one step (held here in a read of its pages
// until the connection is interrupted); the handle's next count is whole.
TEST(Interrupter, StopsATablesCountWithinItsStep)
{
    teno_db_test::HeldReads held; // before the handle, which reads through it
    teno_testing::TempDir dir;
    teno_db_test::make_db(dir / "t.db",
        "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT);"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
        "INSERT INTO t SELECT i, printf('%.200c', 'x') FROM k;");
    Db db = teno_db_test::open_or_die(dir / "t.db", Access::Browse);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto interrupter = std::make_shared<teno_db::Interrupter>();
    db.set_read_budgets({ .cancel = cancel, .interrupter = interrupter });
    held.hold(db.connection(), 16 * 4096, 10s);
    auto counting = std::async(std::launch::async, [&] { return db.count("t"); });
    ASSERT_TRUE(held.wait_held(10s)) << "the count never read its pages";
    ASSERT_TRUE(interrupter->deadline()) << "the count runs under its budget";
    cancel->store(true);
    interrupter->interrupt();
    ASSERT_EQ(counting.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(counting.get()) << "the count went on";
    EXPECT_FALSE(interrupter->deadline()) << "no read runs";

    cancel->store(false);
    EXPECT_EQ(db.count("t"), 3000);
}

TEST_F(NeverEnding, ExportStopsAndLeavesNoFile)
{
    const auto out = dir / "out.csv";
    teno_testing::write_file(out, "an older export");
    {
        teno_db::FileSink sink(out);
        auto exported = db.export_csv("SELECT x FROM forever", sink);
        ASSERT_FALSE(exported);
        EXPECT_EQ(exported.error().display(), teno_db::over_budget_text(300ms));
    }
    EXPECT_EQ(teno_testing::read_file(out), "an older export");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2u) << "only v.db and out.csv";
}

}
