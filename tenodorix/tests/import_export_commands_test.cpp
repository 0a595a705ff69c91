// The import and export commands through the real table and dispatcher, with a scripted file
// dialog and real files in scratch folders.
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <sys/resource.h>

#include "teno_db/files/project.hpp"
#include "teno_db/files/workspace.hpp"
#include "teno_testing/temp_dir.hpp"
#include "tenodorix/commands.hpp"
#include "webhost/scripted_dialogs.hpp"

#include "../src/dialog_groups.hpp"
#include "dialogs_fixture.hpp"

using namespace dorix_test;

namespace {

TEST_F(Dialogs, PlannedImportsWaitUntilAppliedOrDiscarded)
{
    const auto path = make_db("a.db", "CREATE TABLE people(name TEXT, age INTEGER)");
    const std::string id = open_db(path);
    teno_testing::write_file(*this / "one.csv", "name,age\nAda,36\n");
    teno_testing::write_file(*this / "two.csv", "name,age\nBo,7\nCy,8\n");
    json first = ok("plan_import", (*this / "one.csv").string(), { { "id", id }, { "table", "people" } });
    EXPECT_EQ(first["rows"], 1);
    // A table that is not there is told as every read tells it.
    EXPECT_EQ(err("plan_import", (*this / "one.csv").string(), { { "id", id }, { "table", "nosuch" } }),
        "no such table: nosuch");
    json second = ok("plan_import", (*this / "two.csv").string(), { { "id", id }, { "table", "people" } });
    EXPECT_EQ(second["rows"], 2);
    EXPECT_EQ(second["unfilled"], json::array());
    EXPECT_FALSE(second["sentence"].get<std::string>().empty());

    // Staged changes come first; the plan survives them.
    auto staged = teno_db::edit::read_change(
        json::parse(R"({"Delete":{"table":"people","key":{"column":"rowid","value":{"type":"Integer","value":1}}}})"));
    ASSERT_TRUE(staged.has_value());
    (*app.maps.pending.lock())->insert_or_assign(id, teno_db::edit::Staged { { *staged } });
    EXPECT_EQ(call("apply_import", { { "id", id } }).text,
        "there are changes waiting. Apply or discard them first, and then import.");
    (*app.maps.pending.lock())->erase(id);

    EXPECT_EQ(call("apply_import", { { "id", id } }).text, "\"2 row(s) imported into people\"");
    EXPECT_EQ(count_rows(path, "people"), 2);
    EXPECT_EQ(call("apply_import", { { "id", id } }).text, "there is no import waiting");

    ok("plan_import", (*this / "one.csv").string(), { { "id", id }, { "table", "people" } });
    EXPECT_EQ(call("discard_import", { { "id", id } }).text, "null");
    EXPECT_EQ(call("discard_import", { { "id", id } }).text, "null");
    EXPECT_EQ(call("apply_import", { { "id", id } }).text, "there is no import waiting");
    EXPECT_EQ(count_rows(path, "people"), 2);
}

// Stands in for GTK's main loop: what the command queue hands to the main thread runs when the
// test lets it.
class MainLoop {
public:
    void post(std::function<void()> run)
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(run));
    }
    bool has_posted()
    {
        std::lock_guard lock(m_mutex);
        return !m_posted.empty();
    }
    void run_posted()
    {
        std::deque<std::function<void()>> posted;
        {
            std::lock_guard lock(m_mutex);
            posted.swap(m_posted);
        }
        for (auto& run : posted)
            run();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
};

// An Apply writes the plan that waited when it was sent. A second CSV chosen while the Apply
// waits its turn (behind a long read, then a call held on the main thread with no map held) is
// planned in its own turn, after that Apply, and waits for the next one.
TEST_F(Dialogs, AnApplyWritesThePlanThatWaitedWhenItWasSent)
{
    const auto path = make_db("a.db",
        "CREATE TABLE people(name TEXT, age INTEGER);"
        "CREATE VIEW forever AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x FROM r;");
    const std::string id = open_db(path);
    teno_testing::write_file(*this / "one.csv", "name,age\nAda,36\n");
    teno_testing::write_file(*this / "two.csv", "name,age\nBo,7\nCy,8\n");
    const json into_people = { { "id", id }, { "table", "people" } };
    MainLoop main;
    webhost::CommandQueue queue([&main](std::function<void()> run) { main.post(std::move(run)); });

    dialogs->push((*this / "one.csv").string());
    ASSERT_EQ(send(queue, "plan_import", into_people).get().kind, Answer::Kind::Success);
    auto read = send(queue, "run_query",
        { { "id", id }, { "sql", "SELECT count(*) FROM forever" }, { "limit", 1 }, { "view", "held" } });
    auto held = send(queue, "titlebar_default", json::object());
    auto applied = send(queue, "apply_import", { { "id", id } });
    dialogs->push((*this / "two.csv").string());
    auto planned = send(queue, "plan_import", into_people);
    EXPECT_EQ(call("leave_view", { { "view", "held" } }).kind, Answer::Kind::Success);
    // The read has gone once the main call is handed over; then the queue holds the Apply and,
    // once the second plan took its turn, that plan.
    while (!main.has_posted()
        || (planned.wait_for(std::chrono::seconds(0)) != std::future_status::ready && queue.waiting() < 2))
        std::this_thread::yield();
    main.run_posted();

    EXPECT_EQ(applied.get().text, "\"1 row(s) imported into people\"");
    Answer second = planned.get();
    ASSERT_EQ(second.kind, Answer::Kind::Success) << second.text;
    EXPECT_EQ(json::parse(second.text)["rows"], 2);
    EXPECT_EQ(send(queue, "apply_import", { { "id", id } }).get().text, "\"2 row(s) imported into people\"");
    EXPECT_EQ(count_rows(path, "people"), 3);
    EXPECT_EQ(held.get().text, "true");
    EXPECT_EQ(read.get().text, tenodorix::left_view_text);
}

TEST_F(Dialogs, ImportIntoANewTableNamedAfterTheFile)
{
    const auto path = make_db("a.db", "CREATE TABLE people(x)");
    const std::string id = open_db(path);
    teno_testing::write_file(*this / "people.csv", "name,age\nAda,36\nBo,7\n");
    teno_testing::write_file(*this / "data.backup.csv", "v\n1\n");
    json planned = ok("plan_import_new", (*this / "people.csv").string(), { { "id", id } });
    EXPECT_EQ(planned["rows"], 2);
    // "people" is taken, so the layer settles on another name, and the import uses that one.
    EXPECT_EQ(call("apply_import", { { "id", id } }).text, "\"2 row(s) imported into people_2\"");
    EXPECT_EQ(count_rows(path, "people_2"), 2);
    ok("plan_import_new", (*this / "data.backup.csv").string(), { { "id", id } });
    EXPECT_EQ(call("apply_import", { { "id", id } }).text, "\"1 row(s) imported into data_backup\"");
}

TEST_F(Dialogs, ImportFilesThatCannotBePlanned)
{
    const auto path = make_db("a.db", "CREATE TABLE people(name TEXT)");
    const std::string id = open_db(path);
    teno_testing::write_file(*this / "latin1.csv", "name\nJos\xe9\n");
    teno_testing::write_file(*this / "ok.csv", "name\nAda\n");
    EXPECT_EQ(err("plan_import", (*this / "latin1.csv").string(), { { "id", id }, { "table", "people" } }),
        "latin1.csv could not be read as text: it is not valid UTF-8");
    EXPECT_EQ(err("plan_import", (*this / "gone.csv").string(), { { "id", id }, { "table", "people" } }),
        "gone.csv could not be read as text: No such file or directory");
    EXPECT_EQ(err("plan_import", (*this / "ok.csv").string(), { { "id", "nope" }, { "table", "people" } }), refusal);
    EXPECT_FALSE(err("plan_import", (*this / "ok.csv").string(), { { "id", id }, { "table", "nope" } }).empty());
    EXPECT_FALSE(import_waiting(id));
}

TEST_F(Dialogs, ExportWritesTheWholeResultOrLeavesTheFileAsItWas)
{
    const auto path = make_db("a.db", "CREATE TABLE t(x, y); INSERT INTO t VALUES (1, 'a,b'), (2, NULL)");
    const std::string id = open_db(path, teno_db::Access::Browse);
    const auto out = *this / "out.csv";
    json exported =
        ok("export_csv", out.string(), { { "id", id }, { "sql", "SELECT * FROM t" }, { "suggested", "t.csv" } });
    EXPECT_EQ(exported, json({ { "path", out.string() }, { "rows", 2 }, { "described_blobs", 0 } }));
    EXPECT_EQ(teno_testing::read_file(out), "x,y\n1,\"a,b\"\n2,\n");

    // Over an existing file: rewritten whole.
    ok("export_csv", out.string(),
        { { "id", id }, { "sql", "SELECT x FROM t WHERE x = 2" }, { "suggested", "t.csv" } });
    EXPECT_EQ(teno_testing::read_file(out), "x\n2\n");

    // A statement that fails, a statement that writes, an id that is not open: the file stays.
    const std::uintmax_t files_before = entries_in(files());
    const json failing[] = {
        { { "id", id }, { "sql", "SELECT nope FROM t" }, { "suggested", "t.csv" } },
        { { "id", id }, { "sql", "DELETE FROM t" }, { "suggested", "t.csv" } },
        { { "id", id }, { "sql", "SELECT x, abs(-9223372036854775806 - x) FROM t" }, { "suggested", "t.csv" } },
    };
    for (const auto& args : failing)
        EXPECT_FALSE(err("export_csv", out.string(), args).empty()) << args;
    EXPECT_EQ(err("export_csv", out.string(), { { "id", "nope" }, { "sql", "SELECT 1" }, { "suggested", "t.csv" } }),
        refusal);
    EXPECT_EQ(teno_testing::read_file(out), "x\n2\n");
    EXPECT_EQ(entries_in(files()), files_before);
    EXPECT_EQ(count_rows(path, "t"), 2);
}

TEST_F(Dialogs, ExportOnAFullDiskLeavesNoPartialFile)
{
    const auto path = make_db("a.db",
        "CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO t SELECT printf('%050d', i) FROM n");
    const std::string id = open_db(path, teno_db::Access::Browse);
    const auto out = *this / "out.csv";
    teno_testing::write_file(out, "old\n");
    const std::uintmax_t files_before = entries_in(files());
    // A file-size limit stands in for the full disk: writes past it fail with EFBIG.
    struct rlimit before { };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Answer answer =
        choose("export_csv", out.string(), { { "id", id }, { "sql", "SELECT x FROM t" }, { "suggested", "t.csv" } });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(answer.kind, Answer::Kind::Failure);
    EXPECT_EQ(answer.text, "out.csv could not be written: File too large");
    EXPECT_EQ(teno_testing::read_file(out), "old\n");
    EXPECT_EQ(entries_in(files()), files_before);
}

// A copy saved over a file that is open under another id puts another file at its path: that
// id's count and Apply say so, and write nothing, rather than counting the copy beside its rows.
TEST_F(Dialogs, SavingOverAFileOpenUnderAnotherIdTellsThatIdItWasReplaced)
{
    const auto path = make_db("y.db",
        "CREATE TABLE t(x); WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 10) "
        "INSERT INTO t SELECT i FROM k");
    const std::string shown = open_db(path);
    const std::string saved = open_db(make_db("x.db",
        "CREATE TABLE t(x); WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500) "
        "INSERT INTO t SELECT i FROM k"));
    Harness::ok("stage_change",
        { { "id", shown },
            { "change",
                { { "Insert",
                    { { "table", "t" }, { "columns", { "x" } },
                        { "values", { { { "type", "Integer" }, { "value", 11 } } } } } } } } });
    EXPECT_EQ(ok("save_as_sqlite", path.string(), { { "id", saved }, { "suggested", "x.sqlite" } }), "y.db");

    const std::string replaced = "y.db was replaced on disk since it was opened: open it again to see the new file";
    EXPECT_EQ(Harness::err("count_rows", { { "id", shown }, { "object", "t" } }), replaced);
    EXPECT_EQ(Harness::err("apply_changes", { { "id", shown } }), replaced + "; nothing was written");
    EXPECT_EQ(count_rows(path, "t"), 500);
}

TEST_F(Dialogs, SaveAsSqliteWritesACopyBesideThenInPlace)
{
    const auto path = make_db("a.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2)");
    const std::string id = open_db(path, teno_db::Access::Browse);
    const auto copy = *this / "copy.sqlite";
    EXPECT_EQ(ok("save_as_sqlite", copy.string(), { { "id", id }, { "suggested", "a.sqlite" } }), "copy.sqlite");
    EXPECT_EQ(count_rows(copy, "t"), 2);

    // Over an existing file: replaced.
    const auto old = make_db("old.db", "CREATE TABLE other(x)");
    EXPECT_EQ(ok("save_as_sqlite", old.string(), { { "id", id }, { "suggested", "a.sqlite" } }), "old.db");
    EXPECT_EQ(count_rows(old, "t"), 2);

    // An id that is not open, or a journal beside the target: the target stays byte for byte.
    const auto kept = make_db("kept.db", "CREATE TABLE keep(x)");
    const std::string before = teno_testing::read_file(kept);
    EXPECT_EQ(err("save_as_sqlite", kept.string(), { { "id", "nope" }, { "suggested", "a.sqlite" } }), refusal);
    teno_testing::write_file(kept.native() + "-wal", "x");
    EXPECT_EQ(err("save_as_sqlite", kept.string(), { { "id", id }, { "suggested", "a.sqlite" } }),
        kept.string() + " has a journal beside it and may be in use; choose another name");
    EXPECT_EQ(teno_testing::read_file(kept), before);
}

}
