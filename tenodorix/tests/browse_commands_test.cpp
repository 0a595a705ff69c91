#include <sys/stat.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <tuple>

#include "../src/map_access.hpp"
#include "teno_testing/descriptors.hpp"
#include "fixture.hpp"
#include "harness.hpp"
#include "held_reads.hpp"

using dorix_test::Answer;
using dorix_test::Harness;
using dorix_test::json;
using dorix_test::refusal;

namespace {

// 2000 numbered rows, a child table pointing at them, an index and a trigger.
const char* const numbers_sql = R"(
CREATE TABLE n(id INTEGER PRIMARY KEY, label TEXT);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) INSERT INTO n SELECT i, 'row ' || i FROM k;
CREATE TABLE child(id INTEGER PRIMARY KEY, n_id INTEGER REFERENCES n(id));
INSERT INTO child VALUES (1, 7), (2, 7), (3, 8);
CREATE UNIQUE INDEX child_pair ON child(id, n_id);
CREATE TRIGGER child_stamp AFTER INSERT ON child BEGIN SELECT 1; END;
)";

std::int64_t first_id(const json& page) { return page["rows"][0][0]["value"].get<std::int64_t>(); }

}

TEST(BrowseCommands, ReadRowsKeepsItsBounds)
{
    Harness h;
    std::string id = h.open_new("n.db", numbers_sql);
    struct Case {
        json args;
        std::size_t rows;
        std::int64_t first;
    };
    const Case cases[] = {
        { { { "offset", -5 }, { "limit", 0 } }, 1, 1 },
        { { { "offset", 0 }, { "limit", 5000 } }, 1000, 1 },
        { { { "offset", 0 }, { "limit", 100000 } }, 1000, 1 },
        { { { "offset", 1995 }, { "limit", 10 } }, 5, 1996 },
        { { { "offset", 0 }, { "limit", 3 }, { "descending", true } }, 3, 1 },
        { { { "offset", 0 }, { "limit", 3 }, { "order", "id" } }, 3, 1 },
        { { { "offset", 0 }, { "limit", 3 }, { "order", "id" }, { "descending", true } }, 3, 2000 },
        { { { "offset", 0 }, { "limit", 3 }, { "order", nullptr }, { "descending", nullptr } }, 3, 1 },
    };
    for (const Case& c : cases) {
        json args = c.args;
        args["id"] = id;
        args["object"] = "n";
        json page = h.ok("read_rows", args);
        EXPECT_EQ(page["rows"].size(), c.rows) << args.dump();
        EXPECT_EQ(first_id(page), c.first) << args.dump();
    }
    std::string bad = h.err("read_rows", { { "id", "a" }, { "object", "n" }, { "offset", "10" }, { "limit", 5 } });
    EXPECT_TRUE(bad.starts_with("invalid args `offset` for command `read_rows`: ")) << bad;
    EXPECT_FALSE(h.err("read_rows", { { "id", id }, { "object", "nope" }, { "offset", 0 }, { "limit", 5 } }).empty());
}

TEST(BrowseCommands, QueriesFollowingAndCounting)
{
    Harness h;
    std::string id = h.open_new("n.db", numbers_sql);
    EXPECT_EQ(h.ok("count_rows", { { "id", id }, { "object", "n" } }), 2000);
    EXPECT_EQ(h.ok("list_objects", { { "id", id } }).size(), 2u);
    json keys = h.ok("foreign_keys", { { "id", id }, { "table", "child" } });
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]["from_column"], "n_id");

    json seven = { { "type", "Integer" }, { "value", 7 } };
    EXPECT_EQ(h.ok("follow_key",
                   { { "id", id }, { "table", "child" }, { "column", "n_id" }, { "value", seven },
                       { "limit", 51 } })["rows"]
                  .size(),
        2u);
    EXPECT_EQ(h.ok("follow_key",
                   { { "id", id }, { "table", "child" }, { "column", "n_id" }, { "value", seven },
                       { "limit", 0 } })["rows"]
                  .size(),
        1u);
    EXPECT_TRUE(h.err("follow_key",
                     { { "id", id }, { "table", "child" }, { "column", "n_id" }, { "value", 7 }, { "limit", 5 } })
                    .starts_with("invalid args `value` for command `follow_key`: "));

    const char* all = "SELECT a.id FROM n a, (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) b";
    json big = h.ok("run_query", { { "id", id }, { "sql", all }, { "limit", 100000 } });
    EXPECT_EQ(big["rows"].size(), 5000u);
    EXPECT_EQ(big["truncated"], true);
    EXPECT_EQ(h.ok("run_query", { { "id", id }, { "sql", all }, { "limit", -3 } })["rows"].size(), 1u);
    // Statements that would change the file or the connection do not run here.
    for (const char* sql : { "DELETE FROM n", "ATTACH 'other.db' AS o", "PRAGMA user_version = 3", "BEGIN" })
        EXPECT_TRUE(h.err("run_query", { { "id", id }, { "sql", sql }, { "limit", 10 } })
                        .starts_with("that statement changes the database"))
            << sql;
    EXPECT_EQ(h.ok("count_rows", { { "id", id }, { "object", "n" } }), 2000);
    EXPECT_FALSE(std::filesystem::exists(h / "other.db"));
}

TEST(BrowseCommands, LongTextsComeCutAndTheirWholeValueOnDemand)
{
    Harness h;
    std::string id = h.open_new("long.db", R"(
        CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);
        INSERT INTO notes VALUES (1, 'short'), (2, printf('%.65535c', 'a') || char(8364) || printf('%.100000c', 'b'));)");
    const std::string whole = std::string(65535, 'a') + "\u20ac" + std::string(100000, 'b');
    json page = h.ok("read_rows", { { "id", id }, { "object", "notes" }, { "offset", 0 }, { "limit", 10 } });
    EXPECT_EQ(page["rows"][0][1], json({ { "type", "Text" }, { "value", "short" } }));
    const json& cut = page["rows"][1][1];
    EXPECT_EQ(cut["value"], std::string(65535, 'a'));
    EXPECT_EQ(cut["cut"]["bytes"], whole.size());

    // The mark's key names the row; a key column does too.
    json by_mark = { { "id", id }, { "table", "notes" }, { "column", "body" }, { "key", cut["cut"]["key"] } };
    EXPECT_EQ(h.ok("read_value", by_mark), json({ { "type", "Text" }, { "value", whole } }));
    json by_key = by_mark;
    by_key["key"] = { { "column", "id" }, { "value", { { "type", "Integer" }, { "value", 2 } } } };
    EXPECT_EQ(h.ok("read_value", by_key)["value"], whole);

    json query = h.ok("run_query", { { "id", id }, { "sql", "SELECT body FROM notes ORDER BY id" }, { "limit", 10 } });
    EXPECT_EQ(query["rows"][1][0]["value"], std::string(65535, 'a'));
    EXPECT_EQ(query["rows"][1][0]["cut"], json({ { "bytes", whole.size() } }));

    json gone = by_key;
    gone["key"]["value"]["value"] = 3;
    EXPECT_EQ(h.err("read_value", gone), "that row is no longer in notes");
    json no_key = by_mark;
    no_key.erase("key");
    EXPECT_TRUE(h.err("read_value", no_key).starts_with("invalid args `key` for command `read_value`: "));
    json bad_key = by_mark;
    bad_key["key"] = 2;
    EXPECT_TRUE(h.err("read_value", bad_key).starts_with("invalid args `key` for command `read_value`: "));
}

TEST(BrowseCommands, AnswersHoldingRowsStayWithinTheirBound)
{
    // Six texts of 200 KB a row: 64 KiB of each made twelve rows 4.7 MB, a page of 100 rows 39 MB.
    Harness h;
    std::string id = h.open_new("six.db", R"(
        CREATE TABLE six(id INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT, d TEXT, e TEXT, f TEXT, g INTEGER);
        WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 12)
        INSERT INTO six SELECT i, printf('%.200000c', 'a'), printf('%.200000c', 'b'), printf('%.200000c', 'c'),
            printf('%.200000c', 'd'), printf('%.200000c', 'e'), printf('%.200000c', 'f'), 1 FROM k;)");
    const std::pair<const char*, json> reads[] = {
        { "read_rows", { { "id", id }, { "object", "six" }, { "offset", 0 }, { "limit", 100 } } },
        { "follow_key",
            { { "id", id }, { "table", "six" }, { "column", "g" },
                { "value", { { "type", "Integer" }, { "value", 1 } } }, { "limit", 51 } } },
        { "run_query", { { "id", id }, { "sql", "SELECT * FROM six" }, { "limit", 500 } } },
    };
    for (const auto& [command, args] : reads) {
        Answer answer = h.call(command, args);
        ASSERT_EQ(answer.kind, Answer::Kind::Success) << command << ": " << answer.text;
        EXPECT_LE(answer.text.size(), 4u * 1024 * 1024) << command;
        // Every row, each of its six texts cut (counted in the text: parsing 4 MiB is slow here).
        std::size_t marks = 0;
        for (auto at = answer.text.find(R"("cut":{"bytes":200000)"); at != std::string::npos;
             at = answer.text.find(R"("cut":{"bytes":200000)", at + 1))
            ++marks;
        EXPECT_EQ(marks, 12u * 6) << command;
    }
    json rowid = { { "column", "rowid" }, { "value", { { "type", "Integer" }, { "value", 12 } } } };
    EXPECT_EQ(h.ok("read_value", { { "id", id }, { "table", "six" }, { "column", "f" }, { "key", rowid } }),
        json({ { "type", "Text" }, { "value", std::string(200000, 'f') } }));
}

// A table or column that is not there is told in one text, whichever read meets it.
TEST(BrowseCommands, MissingTablesAndColumnsAreToldAlike)
{
    Harness h;
    std::string id = h.open_new("n.db", std::string(numbers_sql) + "CREATE VIEW v AS SELECT * FROM n;");
    const json key = { { "column", "id" }, { "value", { { "type", "Integer" }, { "value", 1 } } } };
    const json null = { { "type", "Null" } };
    const std::tuple<const char*, json, std::string> calls[] = {
        { "foreign_keys", { { "table", "nosuch" } }, "no such table: nosuch" },
        { "read_rows", { { "object", "nosuch" }, { "offset", 0 }, { "limit", 5 } }, "no such table: nosuch" },
        { "count_rows", { { "object", "nosuch" } }, "no such table: nosuch" },
        { "follow_key", { { "table", "nosuch" }, { "column", "x" }, { "value", null }, { "limit", 5 } },
            "no such table: nosuch" },
        { "read_value", { { "table", "nosuch" }, { "column", "x" }, { "key", key } }, "no such table: nosuch" },
        { "read_rows", { { "object", "child" }, { "offset", 0 }, { "limit", 5 }, { "order", "nosuch" } },
            "child has no column nosuch" },
        { "follow_key", { { "table", "child" }, { "column", "nosuch" }, { "value", null }, { "limit", 5 } },
            "child has no column nosuch" },
        { "read_value", { { "table", "child" }, { "column", "nosuch" }, { "key", key } },
            "child has no column nosuch" },
    };
    for (const auto& [name, args, text] : calls) {
        json with_id = args;
        with_id["id"] = id;
        EXPECT_EQ(h.err(name, with_id), text) << name << " " << args.dump();
    }
    const std::string layers = h.open_new("roads.gpkg", teno_db_test::fixture_sql("roads.gpkg.sql"));
    EXPECT_EQ(h.err("read_layer_values", { { "id", layers }, { "layer", "roads" }, { "column", "nosuch" } }),
        "roads has no column nosuch");
    // A table without keys, and a view, still answer an empty list.
    EXPECT_EQ(h.ok("foreign_keys", { { "id", id }, { "table", "n" } }), json::array());
    EXPECT_EQ(h.ok("foreign_keys", { { "id", id }, { "table", "v" } }), json::array());
}

TEST(BrowseCommands, ACountThatNeverEndsStopsWhenTheProgramCloses)
{
    Harness h;
    for (bool editing : { false, true }) {
        std::string id = h.open_new(editing ? "e.db" : "b.db",
            "CREATE VIEW forever AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x FROM r;",
            editing);
        h.app.closing->store(false);
        auto counting = std::async(std::launch::async, [&] {
            return h.call("count_rows", { { "id", id }, { "object", "forever" } });
        });
        h.app.closing->store(true);
        // Well before the read's own 15 second budget.
        ASSERT_EQ(counting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << editing;
        EXPECT_EQ(counting.get().kind, Answer::Kind::Failure) << editing;
    }
}

// Leaving a view stops its reads from outside the queue: the never-ending count of the view left
// answers at once and the next table's rows come behind it; reads of other views are untouched.
TEST(BrowseCommands, LeavingAViewStopsItsReadsAndOnlyThose)
{
    using namespace std::chrono_literals;
    Harness h;
    const std::string forever =
        "CREATE VIEW forever AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x FROM r;";
    std::string id = h.open_new("v.db", numbers_sql + forever);
    const json count_forever = { { "id", id }, { "object", "forever" }, { "view", "left" } };
    webhost::CommandQueue queue([](std::function<void()> run) { run(); });
    auto counted = h.send(queue, "count_rows", count_forever);
    auto rows = h.send(queue, "read_rows",
        { { "id", id }, { "object", "n" }, { "offset", 0 }, { "limit", 3 }, { "view", "next" } });
    // Sent without a view: leaving one never stops it.
    auto unnamed = h.send(queue, "count_rows", { { "id", id }, { "object", "n" } });
    EXPECT_EQ(h.ok("leave_view", { { "view", "left" } }), nullptr);

    // Well before the count's own 15 second budget.
    ASSERT_EQ(counted.wait_for(10s), std::future_status::ready) << "the count went on after its view was left";
    Answer stopped = counted.get();
    EXPECT_EQ(stopped.kind, Answer::Kind::Failure);
    EXPECT_EQ(stopped.text, "this read was stopped: the page moved on from what it was for");
    ASSERT_EQ(rows.wait_for(10s), std::future_status::ready);
    Answer page = rows.get();
    ASSERT_EQ(page.kind, Answer::Kind::Success) << page.text;
    EXPECT_EQ(json::parse(page.text)["rows"].size(), 3u);
    EXPECT_EQ(unnamed.get().text, "2000");

    // A read for the left view sent later does not start; one for another view reads as usual.
    EXPECT_EQ(h.err("count_rows", count_forever), stopped.text);
    EXPECT_EQ(h.ok("count_rows", { { "id", id }, { "object", "n" }, { "view", "next" } }), 2000);
    json query =
        h.ok("run_query", { { "id", id }, { "sql", "SELECT count(*) FROM n" }, { "limit", 1 }, { "view", "next" } });
    EXPECT_EQ(query["rows"][0][0]["value"], 2000);
}

// A read for a view that ends abnormally puts the database's budgets back all the same: the left
// view's stop flag never stays on the database.
TEST(BrowseCommands, AViewReadThatThrowsLeavesTheBudgetsAsTheyWere)
{
    Harness h;
    std::string id = h.open_new("t.db", numbers_sql);
    teno_db::Db* db = h.app.maps.open.lock()->find(id);
    ASSERT_NE(db, nullptr);
    const teno_db::ReadBudgets before = db->read_budgets();
    EXPECT_THROW((void)tenodorix::with_view_read(h.app, id, std::string("left"),
                     [](teno_db::Db&) -> teno_db::Result<int> { throw std::runtime_error("a read that breaks"); }),
        std::runtime_error);
    // Open is unusable now; the database is still there, as it was.
    EXPECT_EQ(db->read_budgets().cancel, before.cancel);
    EXPECT_EQ(db->read_budgets().stop, before.stop);
}

// A table's count is one step of SQLite's, in which no progress handler runs. Leaving its view,
// its budget running out and the program closing each stop it within that step (held here in a
// read of its pages until its connection, the one it opened for itself, is interrupted), and the
// next count is whole.
TEST(BrowseCommands, ATablesCountStopsWithinItsOneStep)
{
    using namespace std::chrono_literals;
    teno_db_test::HeldReads held; // before the harness, whose handles read through it
    Harness h;
    struct Case {
        const char* name;
        json view;
        std::chrono::milliseconds budget;
        std::function<void()> stop;
        std::string text;
    };
    const Case cases[] = {
        { "leaving its view", "left", 15s,
            [&] {
                h.ok("leave_view", { { "view", "left" } });
            },
            std::string(tenodorix::left_view_text) },
        { "its budget", nullptr, 300ms, [] {}, teno_db::over_budget_text(300ms, teno_db::BudgetedRead::Count, "t") },
        { "the program closing", nullptr, 15s, [&] { tenodorix::stop_reads(h.app); }, "interrupted" },
    };
    int file = 0;
    for (const auto& [name, view, budget, stop, text] : cases) {
        h.app.closing->store(false);
        // Each on a file of its own, whose pages no earlier count has brought into the cache.
        const std::string id = h.open_new("t" + std::to_string(++file) + ".db",
            "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT);"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
            "INSERT INTO t SELECT i, printf('%.200c', 'x') FROM k;");
        {
            auto open = h.app.maps.open.lock();
            teno_db::Db* db = open.value().find(id);
            teno_db::ReadBudgets budgets = db->read_budgets();
            budgets.page = budget;
            db->set_read_budgets(budgets);
        }
        held.hold_any(16 * 4096, 10s);
        webhost::CommandQueue queue([](std::function<void()> run) { run(); });
        json args = { { "id", id }, { "object", "t" } };
        if (!view.is_null())
            args["view"] = view;
        auto counted = h.send(queue, "count_rows", args);
        ASSERT_TRUE(held.wait_held(10s)) << name << ": the count never read its pages";
        stop();
        ASSERT_EQ(counted.wait_for(30s), std::future_status::ready) << name;
        Answer answer = counted.get();
        EXPECT_EQ(answer.kind, Answer::Kind::Failure) << name << ": " << answer.text;
        EXPECT_EQ(answer.text, text) << name;

        h.app.closing->store(false);
        EXPECT_EQ(h.ok("count_rows", { { "id", id }, { "object", "t" }, { "view", "next" } }), 3000) << name;
    }
}

// A count that cannot end by itself (its read held until it is interrupted) holds up nothing
// done on its table: a page, a sort, a filter, Allow Editing and staging each answer while it
// still runs.
TEST(BrowseCommands, NothingDoneOnATableWaitsForItsCount)
{
    using namespace std::chrono_literals;
    teno_db_test::HeldReads held; // before the harness, whose handles read through it
    Harness h;
    const std::string id = h.open_new("t.db",
        "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT);"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
        "INSERT INTO t SELECT i, printf('%.200c', 'x') FROM k;");
    webhost::CommandQueue queue([](std::function<void()> run) { run(); });
    held.hold_any(16 * 4096, 60s);
    auto counted = h.send(queue, "count_rows", { { "id", id }, { "object", "t" }, { "view", "shown" } });
    ASSERT_TRUE(held.wait_held(10s)) << "the count never read its pages";

    const json page = { { "id", id }, { "object", "t" }, { "offset", 100 }, { "limit", 100 }, { "view", "shown" } };
    json sorted = page;
    sorted["order"] = "id";
    sorted["descending"] = true;
    const json update = { { "Update",
        { { "table", "t" }, { "key", { { "column", "id" }, { "value", { { "type", "Integer" }, { "value", 1 } } } } },
            { "column", "body" }, { "value", { { "type", "Text" }, { "value", "new" } } } } } };
    const struct {
        const char* name;
        json args;
        std::function<void(const json&)> check;
    } cases[] = {
        { "read_rows", page, [](const json& rows) { EXPECT_EQ(first_id(rows), 101); } },
        { "read_rows", sorted, [](const json& rows) { EXPECT_EQ(first_id(rows), 2900); } },
        { "follow_key",
            { { "id", id }, { "table", "t" }, { "column", "id" },
                { "value", { { "type", "Integer" }, { "value", 7 } } }, { "limit", 50 }, { "view", "shown" } },
            [](const json& rows) { EXPECT_EQ(first_id(rows), 7); } },
        { "enable_editing", { { "id", id }, { "force", false } },
            [](const json& editing) { EXPECT_EQ(editing["read_only"], nullptr); } },
        { "stage_change", { { "id", id }, { "change", update } },
            [](const json& step) { EXPECT_EQ(step["count"], 1); } },
    };
    for (const auto& [name, args, check] : cases) {
        auto answer = h.send(queue, name, args);
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << name << " waited for the count";
        Answer got = answer.get();
        ASSERT_EQ(got.kind, Answer::Kind::Success) << name << ": " << got.text;
        check(json::parse(got.text));
    }
    EXPECT_EQ(counted.wait_for(0s), std::future_status::timeout) << "the count ended before the rest was done";

    h.ok("leave_view", { { "view", "shown" } });
    EXPECT_EQ(counted.get().text, tenodorix::left_view_text);
}

// A count waits for a write of its file under way, which would otherwise wait for it; a count
// of another file, or one whose view is left meanwhile, does not.
TEST(BrowseCommands, ACountWaitsForAWriteOfItsFileUnderWay)
{
    using namespace std::chrono_literals;
    Harness h;
    const std::string id = h.open_new("n.db", numbers_sql);
    const std::string other = h.open_new("o.db", numbers_sql);
    std::future<Answer> counted;
    std::future<Answer> left;
    {
        const tenodorix::ViewReads::Write write(h.app.view_reads, tenodorix::file_of(h.app, id));
        counted = std::async(std::launch::async, [&] {
            return h.call("count_rows", { { "id", id }, { "object", "n" } });
        });
        left = std::async(std::launch::async, [&] {
            return h.call("count_rows", { { "id", id }, { "object", "n" }, { "view", "gone" } });
        });
        EXPECT_EQ(h.ok("count_rows", { { "id", other }, { "object", "child" } }), 3);
        EXPECT_EQ(counted.wait_for(300ms), std::future_status::timeout) << "a count started while its file was written";
        h.ok("leave_view", { { "view", "gone" } });
        EXPECT_EQ(left.get().text, tenodorix::left_view_text);
    }
    EXPECT_EQ(counted.get().text, "2000");
}

// A table's count keeps its handle beside the database while the database is open, rather than
// opening one (and reading the whole schema) for every count, and the handle closes with it.
TEST(BrowseCommands, ACountKeepsItsHandleBesideUntilTheFileIsClosed)
{
    Harness h;
    const std::string id = h.open_new("n.db", numbers_sql);
    const auto descriptors = [&] { return teno_testing::descriptors_on(h / "n.db"); };
    EXPECT_EQ(descriptors(), 1);
    for (const char* table : { "n", "child", "n" })
        h.ok("count_rows", { { "id", id }, { "object", table } });
    EXPECT_EQ(descriptors(), 2);
    h.ok("close_database", { { "id", id } });
    EXPECT_EQ(descriptors(), 0);
}

// Every database command answers in the order sent: a count sent behind an apply that waits
// counts what the apply wrote.
TEST(BrowseCommands, ACountAnswersAfterTheCommandsSentBeforeIt)
{
    Harness h;
    std::string id = h.open_new("n.db", numbers_sql, true);
    h.ok("stage_change",
        { { "id", id },
            { "change",
                { { "Insert",
                    { { "table", "n" }, { "columns", { "label" } },
                        { "values", { { { "type", "Text" }, { "value", "new" } } } } } } } } });
    webhost::CommandQueue queue([](std::function<void()> run) { run(); });
    std::future<Answer> applied;
    std::future<Answer> counted;
    {
        // Another command holds the staged list for a while; the apply waits for it.
        auto held = h.app.maps.pending.lock();
        applied = h.send(queue, "apply_changes", { { "id", id } });
        counted = h.send(queue, "count_rows", { { "id", id }, { "object", "n" } });
        EXPECT_NE(counted.wait_for(std::chrono::milliseconds(300)), std::future_status::ready)
            << "the count overtook the apply";
    }
    EXPECT_EQ(applied.get().text, "\"1 statement(s) applied, 1 row(s) changed\"");
    EXPECT_EQ(counted.get().text, "2001");
}

TEST(BrowseCommands, FileFactsAreWholeOrAnError)
{
    Harness h;
    std::string id = h.open_new("n.db", numbers_sql);
    json facts = h.ok("file_facts", { { "id", id } });
    EXPECT_EQ(facts["indexes"], json::parse(R"([{"name":"child_pair","table":"child","unique":true}])"));
    EXPECT_EQ(facts["triggers"], json::parse(R"([{"name":"child_stamp","table":"child","unique":false}])"));
    EXPECT_EQ(facts["sqlite"], sqlite3_libversion());
    EXPECT_EQ(facts["geopackage"], nullptr);
    EXPECT_EQ(facts["bytes"], std::filesystem::file_size(h / "n.db"));
    EXPECT_TRUE(h.call("file_facts", { { "id", id } }).text.starts_with(R"({"indexes":[)"));

    // A schema that cannot be read gives its error, never facts with a list left out.
    sqlite3_set_authorizer(
        h.app.maps.open.lock().value().find(id)->connection(),
        [](void*, int action, const char* table, const char*, const char*, const char*) {
            return action == SQLITE_READ && table && std::string_view(table) == "sqlite_master" ? SQLITE_DENY
                                                                                                : SQLITE_OK;
        },
        nullptr);
    std::string error = h.err("file_facts", { { "id", id } });
    EXPECT_NE(error.find("prohibited"), std::string::npos) << error;
}

TEST(BrowseCommands, LayersOnlyFromAGeoPackage)
{
    Harness h;
    std::string plain = h.open_new("n.db", numbers_sql);
    EXPECT_EQ(h.err("read_layer", { { "id", plain }, { "layer", "n" } }),
        "this file is not a GeoPackage, so it has no layers to draw");

    std::string id = h.open_new("roads.gpkg", teno_db_test::fixture_sql("roads.gpkg.sql"));
    json all = h.ok("read_layer", { { "id", id }, { "layer", "roads" } });
    EXPECT_EQ(all["table"], "roads");
    EXPECT_EQ(all["truncated"], false);
    const std::size_t features = all["features"].size();
    EXPECT_GT(features, 1u);
    EXPECT_EQ(h.ok("read_layer",
                  { { "id", id }, { "layer", "roads" }, { "limit", nullptr }, { "maxVertices", nullptr } }),
        all);
    json one = h.ok("read_layer", { { "id", id }, { "layer", "roads" }, { "limit", 0 } });
    EXPECT_EQ(one["features"].size(), 1u);
    EXPECT_EQ(one["truncated"], true);
    EXPECT_EQ(h.ok("read_layer", { { "id", id }, { "layer", "roads" }, { "maxVertices", 0 } })["features"].size(), 1u);
    EXPECT_TRUE(h.err("read_layer", { { "id", id }, { "layer", "roads" }, { "limit", -1 } })
                    .starts_with("invalid args `limit` for command `read_layer`: "));

    json names = h.ok("read_layer_values", { { "id", id }, { "layer", "roads" }, { "column", "name" } });
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], json::parse(R"([1,{"type":"Text","value":"point (1 2), GP header, srs 4326"}])"));
    EXPECT_EQ(h.ok("read_layer_values", { { "id", id }, { "layer", "roads" }, { "column", "name" }, { "limit", 0 } })
                  .size(),
        1u);
    EXPECT_FALSE(h.err("read_layer_values", { { "id", id }, { "layer", "nope" }, { "column", "name" } }).empty());
}

TEST(BrowseCommands, EveryReadRefusesAnIdThatIsNotOpen)
{
    Harness h;
    std::string chosen = h.choose(h.make_db("n.db", numbers_sql));
    const std::pair<const char*, json> calls[] = {
        { "list_objects", json::object() },
        { "foreign_keys", { { "table", "child" } } },
        { "read_rows", { { "object", "n" }, { "offset", 0 }, { "limit", 5 } } },
        { "count_rows", { { "object", "n" } } },
        { "follow_key",
            { { "table", "child" }, { "column", "n_id" }, { "value", { { "type", "Null" } } }, { "limit", 5 } } },
        { "run_query", { { "sql", "SELECT 1" }, { "limit", 5 } } },
        { "read_value",
            { { "table", "n" }, { "column", "label" },
                { "key", { { "column", "id" }, { "value", { { "type", "Integer" }, { "value", 1 } } } } } } },
        { "file_facts", json::object() },
        { "read_layer", { { "layer", "roads" } } },
        { "read_layer_values", { { "layer", "roads" }, { "column", "name" } } },
    };
    for (const auto& [name, args] : calls) {
        json with_id = args;
        with_id["id"] = chosen;
        EXPECT_EQ(h.err(name, with_id), refusal) << name;
    }
}
