// The dialog, project, import and export commands through the real table and dispatcher, with a
// scripted file dialog and real files in scratch folders.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include "teno_db/files/project.hpp"
#include "teno_db/files/workspace.hpp"
#include "teno_recent/recent.hpp"
#include "teno_testing/temp_dir.hpp"
#include "tenodorix/commands.hpp"
#include "tenodorix/ids.hpp"
#include "webhost/scripted_dialogs.hpp"

#include "../src/dialog_groups.hpp"
#include "harness.hpp"

using nlohmann::json;
using webhost::Answer;
using webhost::DialogRequest;

namespace {

constexpr std::string_view refusal = "that database is not open, or was not chosen in a file dialog";

// The harness with a scripted file dialog: each call that opens one takes the next pushed answer.
class Dialogs : public ::testing::Test, public dorix_test::Harness {
protected:
    Dialogs()
    {
        setenv("XDG_CONFIG_HOME", state().c_str(), 1);
        app.dialogs = dialogs;
    }
    ~Dialogs() override
    {
        dialogs->close_all();
        unsetenv("XDG_CONFIG_HOME");
    }

    std::shared_ptr<webhost::ScriptedDialogs> dialogs = std::make_shared<webhost::ScriptedDialogs>();

    // The call with the dialog answered by `chosen`.
    Answer choose(std::string_view name, const json& chosen, const json& args = json::object())
    {
        dialogs->push(chosen);
        return call(name, args);
    }

    json ok(std::string_view name, const json& chosen, const json& args = json::object())
    {
        Answer answer = choose(name, chosen, args);
        EXPECT_EQ(answer.kind, Answer::Kind::Success) << name << " " << args.dump() << ": " << answer.text;
        return answer.kind == Answer::Kind::Success ? json::parse(answer.text) : json();
    }
    std::string err(std::string_view name, const json& chosen, const json& args = json::object())
    {
        Answer answer = choose(name, chosen, args);
        EXPECT_EQ(answer.kind, Answer::Kind::Failure) << name << " " << args.dump() << ": " << answer.text;
        return answer.text;
    }

    // Registers and opens a database as the open commands do; answers its id.
    std::string open_db(const std::filesystem::path& path, teno_db::Access access = teno_db::Access::Edit)
    {
        std::string id = tenodorix::register_path(app.maps.paths, path).value_or("");
        auto db = teno_db::Db::open(path, access);
        EXPECT_TRUE(db.has_value());
        if (db)
            (*app.maps.open.lock())->insert_or_assign(id, std::move(*db));
        return id;
    }

    std::size_t registered() { return (*app.maps.paths.lock())->size(); }
    std::filesystem::path registered(const std::string& id) { return *app.maps.paths.lock()->find(id); }
    bool import_waiting(const std::string& id) { return app.maps.imports.lock()->find(id) != nullptr; }

    std::int64_t count_rows(const std::filesystem::path& path, const std::string& table)
    {
        auto db = teno_db::Db::open(path, teno_db::Access::Browse);
        return db ? db->count(table).value_or(-1) : -1;
    }
};

bool is_id(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::uintmax_t entries_in(const std::filesystem::path& folder)
{
    return static_cast<std::uintmax_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

}

TEST_F(Dialogs, EachCommandAsksForItsDialogAndCancelChangesNothing)
{
    const std::string id = open_db(make_db("a.db", "CREATE TABLE t(x)"));
    const webhost::DialogFilter csv { "Comma separated values", { "csv", "txt" } };
    const webhost::DialogFilter workspace { "TenoDorix workspace", { "tdrx" } };
    struct Case {
        const char* command;
        json args;
        DialogRequest request;
    } cases[] = {
        { "pick_database", {},
            { DialogRequest::Kind::Open, { { "Databases", { "gpkg", "sqlite", "sqlite3", "db", "tdrx" } } }, "" } },
        { "new_project", {},
            { DialogRequest::Kind::Save,
                { { "TenoDorix project", { "tdrx" } }, { "SQLite database", { "sqlite", "db" } } }, "project.tdrx" } },
        { "open_workspace", {}, { DialogRequest::Kind::Open, { workspace }, "" } },
        { "save_workspace", { { "queries", json::array() } },
            { DialogRequest::Kind::Save, { workspace }, "workspace.tdrx" } },
        { "plan_import", { { "id", id }, { "table", "t" } }, { DialogRequest::Kind::Open, { csv }, "" } },
        { "plan_import_new", { { "id", id } }, { DialogRequest::Kind::Open, { csv }, "" } },
        { "export_csv", { { "id", id }, { "sql", "SELECT 1" }, { "suggested", "out.csv" } },
            { DialogRequest::Kind::Save, { { "Comma separated values", { "csv" } } }, "out.csv" } },
        { "save_as_sqlite", { { "id", id }, { "suggested", "copy.sqlite" } },
            { DialogRequest::Kind::Save, { { "SQLite database", { "sqlite", "db", "gpkg" } } }, "copy.sqlite" } },
    };
    const std::size_t paths_before = registered();
    const std::uintmax_t files_before = entries_in(files());
    for (const auto& c : cases) {
        EXPECT_EQ(ok(c.command, nullptr, c.args), json()) << c.command;
        ASSERT_FALSE(dialogs->requests().empty());
        EXPECT_EQ(dialogs->requests().back(), c.request) << c.command;
    }
    EXPECT_EQ(dialogs->requests().size(), std::size(cases));
    EXPECT_EQ(registered(), paths_before);
    EXPECT_EQ(entries_in(files()), files_before);
    EXPECT_FALSE(import_waiting(id));
}

TEST_F(Dialogs, ArgumentsAreReadBeforeAnyDialogIsShown)
{
    EXPECT_EQ(err("export_csv", "/x.csv", { { "id", "a" }, { "suggested", "x.csv" } }),
        "invalid args `sql` for command `export_csv`: command export_csv missing required key sql");
    EXPECT_EQ(err("plan_import", "/x.csv", { { "id", 5 } }).rfind("invalid args `id` for command `plan_import`: ", 0),
        0u);
    EXPECT_TRUE(dialogs->requests().empty());
}

TEST_F(Dialogs, PickDatabaseRegistersEveryChoiceUnderAFreshId)
{
    const auto path = make_db("a.db", "CREATE TABLE t(x)");
    json first = ok("pick_database", path.string());
    json second = ok("pick_database", path.string());
    ASSERT_TRUE(first.is_object() && second.is_object());
    EXPECT_EQ(first["name"], "a.db");
    EXPECT_EQ(second["name"], "a.db");
    EXPECT_TRUE(is_id(first["id"])) << first;
    EXPECT_NE(first["id"], second["id"]);
    EXPECT_EQ(registered(first["id"]), path);
    EXPECT_EQ(registered(second["id"]), path);
}

TEST_F(Dialogs, ChosenPathsKeepTheirBytesAndADroppedDialogAnswersTheChannelText)
{
    // "caf\xe9.db": Latin-1, not UTF-8.
    const std::string bytes = (files() / "caf").native() + "\xe9.db";
    make_db(std::filesystem::path(bytes).filename().native(), "CREATE TABLE t(x)");
    std::string hex;
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    json chosen = ok("pick_database", { { "hex", hex } });
    ASSERT_TRUE(chosen.is_object());
    EXPECT_EQ(chosen["name"], "caf\xef\xbf\xbd.db");
    EXPECT_EQ(registered(chosen["id"]).native(), bytes);

    EXPECT_EQ(err("pick_database", { { "drop", true } }), "receiving on a closed channel");
}

TEST_F(Dialogs, FoldersFifosAndDevicesAreRefusedWithoutWaiting)
{
    const std::string id = open_db(make_db("a.db", "CREATE TABLE t(x)"));
    const auto fifo = *this / "pipe.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = *this / "folder.csv";
    std::filesystem::create_directory(folder);
    const std::pair<std::filesystem::path, std::string> targets[] = {
        { fifo, "pipe.csv is not a regular file" },
        { folder, "folder.csv is a folder, not a file" },
        { "/dev/null", "null is not a regular file" },
    };
    const std::pair<const char*, json> commands[] = {
        { "pick_database", {} },
        { "new_project", {} },
        { "open_workspace", {} },
        { "save_workspace", { { "queries", json::array() } } },
        { "export_csv", { { "id", id }, { "sql", "SELECT 1" }, { "suggested", "x.csv" } } },
        { "save_as_sqlite", { { "id", id }, { "suggested", "x.db" } } },
    };
    for (const auto& [path, text] : targets) {
        for (const auto& [command, args] : commands)
            EXPECT_EQ(err(command, path.string(), args), text) << command << " " << path;
        for (const char* planner : { "plan_import", "plan_import_new" })
            EXPECT_EQ(err(planner, path.string(), { { "id", id }, { "table", "t" } }),
                tenodorix::display_name(path) + " could not be read as text: it is not a regular file")
                << planner << " " << path;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_FALSE(import_waiting(id));
}

TEST_F(Dialogs, NewProjectCreatesOrReplacesOnlyOnceTheNewFileIsComplete)
{
    json made = ok("new_project", (*this / "p.tdrx").string());
    ASSERT_TRUE(made.is_object());
    EXPECT_EQ(made["name"], "p.tdrx");
    auto project = teno_db::Db::open(registered(made["id"]), teno_db::Access::Browse);
    ASSERT_TRUE(project.has_value());
    EXPECT_TRUE(teno_db::project::is_project(*project));

    // Replacing an existing file (the dialog asked already).
    const auto old = make_db("old.db", "CREATE TABLE keep(x)");
    json replaced = ok("new_project", old.string());
    auto reopened = teno_db::Db::open(old, teno_db::Access::Browse);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_TRUE(teno_db::project::is_project(*reopened));
    EXPECT_EQ(reopened->count("keep").has_value(), false);

    // A journal beside the target: refused, and the old file stays byte for byte.
    const auto busy = make_db("busy.db", "CREATE TABLE keep(x); INSERT INTO keep VALUES (1)");
    const std::string before = teno_testing::read_file(busy);
    teno_testing::write_file(busy.native() + "-journal", "x");
    const std::size_t paths_before = registered();
    EXPECT_EQ(err("new_project", busy.string()),
        busy.string() + " has a journal beside it and may be in use; choose another name");
    EXPECT_EQ(teno_testing::read_file(busy), before);
    EXPECT_EQ(registered(), paths_before);
}

// Every write names the file it could not make, and none makes a missing folder.
TEST_F(Dialogs, WritesIntoAMissingFolderNameTheFileAndMakeNoFolder)
{
    const std::string id = open_db(make_db("a.db", "CREATE TABLE t(x)"), teno_db::Access::Browse);
    const auto missing = *this / "missing";
    const std::string absent = " could not be written: No such file or directory (os error 2)";
    EXPECT_EQ(err("new_project", (missing / "p.tdrx").string()), "p.tdrx" + absent);
    EXPECT_EQ(err("save_as_sqlite", (missing / "c.sqlite").string(), { { "id", id }, { "suggested", "a.sqlite" } }),
        "c.sqlite" + absent);
    EXPECT_EQ(err("save_workspace", (missing / "w.tdrx").string(), { { "queries", json::array() } }),
        "w.tdrx" + absent);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(Dialogs, OpenWorkspaceRegistersTheDatabasesThatExist)
{
    const auto a = make_db("a.db", "CREATE TABLE t(x)");
    const auto b = make_db("b.gpkg", "CREATE TABLE t(x)");
    const auto workspace = *this / "w.tdrx";
    ASSERT_TRUE(teno_db::workspace::save(workspace.string(),
        { { a.string(), (*this / "gone.db").string(), b.string() }, { { "all", "SELECT * FROM t" } } }, "0"));
    json read = ok("open_workspace", workspace.string());
    ASSERT_TRUE(read.is_object());
    ASSERT_EQ(read["databases"].size(), 2u);
    EXPECT_EQ(read["databases"][0]["name"], "a.db");
    EXPECT_EQ(read["databases"][1]["name"], "b.gpkg");
    EXPECT_EQ(registered(read["databases"][1]["id"]), b);
    EXPECT_EQ(read["queries"], json::parse(R"([{"title":"all","sql":"SELECT * FROM t"}])"));
    EXPECT_EQ(read["problem"], nullptr);
    EXPECT_EQ(read["missing"], 1);

    const auto empty = *this / "empty.tdrx";
    ASSERT_TRUE(teno_db::workspace::save(empty.string(), {}, "0"));
    EXPECT_EQ(ok("open_workspace", empty.string()),
        json::parse(R"({"databases":[],"queries":[],"problem":null,"missing":0})"));
    EXPECT_EQ(err("open_workspace", a.string()).empty(), false);
}

TEST_F(Dialogs, SaveWorkspaceListsTheOpenDatabases)
{
    const auto target = *this / "w.tdrx";
    json none = ok("save_workspace", target.string(), { { "queries", json::array() } });
    EXPECT_EQ(none["databases"], 0);

    const auto a = make_db("a.db", "CREATE TABLE t(x)");
    const auto b = make_db("b.db", "CREATE TABLE t(x)");
    open_db(a);
    open_db(b);
    json saved = ok("save_workspace", target.string(), { { "queries", json::parse(R"([["q","SELECT 1"]])") } });
    EXPECT_EQ(saved["path"], target.string());
    EXPECT_EQ(saved["databases"], 2);
    auto read = teno_db::workspace::open(target.string());
    ASSERT_TRUE(read.has_value());
    auto databases = read->first.databases;
    std::sort(databases.begin(), databases.end());
    EXPECT_EQ(databases, (std::vector<std::string> { a.string(), b.string() }));
    EXPECT_EQ(read->first.queries, (std::vector<teno_db::workspace::SavedQuery> { { "q", "SELECT 1" } }));
}

TEST_F(Dialogs, ADialogLeftOpenDoesNotHoldUpOtherCommands)
{
    const std::string id = open_db(make_db("a.db", "CREATE TABLE t(x)"));
    dialogs->push({ { "hold", true } });
    std::future<Answer> picking = start("pick_database");
    while (dialogs->open_count() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The open database and the chosen files are free while the dialog waits.
    EXPECT_EQ(call("list_queries", { { "id", id } }).text, "[]");
    EXPECT_EQ(call("discard_import", { { "id", id } }).text, "null");
    EXPECT_EQ(picking.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ASSERT_TRUE(dialogs->release((*this / "a.db").string()));
    Answer picked = picking.get();
    EXPECT_EQ(picked.kind, Answer::Kind::Success) << picked.text;
    EXPECT_EQ(json::parse(picked.text)["name"], "a.db");
}

TEST_F(Dialogs, SavedQueriesLiveInTheOpenDatabase)
{
    const auto path = make_db("a.db", "CREATE TABLE t(x)");
    const std::string id = open_db(path);
    EXPECT_EQ(call("list_queries", { { "id", id } }).text, "[]");
    call("save_query", { { "id", id }, { "name", "b" }, { "sql", "SELECT 2" } });
    call("save_query", { { "id", id }, { "name", "a" }, { "sql", "SELECT 1" } });
    Answer replaced = call("save_query", { { "id", id }, { "name", "b" }, { "sql", "SELECT 3" } });
    EXPECT_EQ(replaced.text, R"([{"title":"a","sql":"SELECT 1"},{"title":"b","sql":"SELECT 3"}])");
    EXPECT_EQ(call("list_queries", { { "id", id } }).text, replaced.text);

    const std::string browsing = open_db(make_db("b.db", "CREATE TABLE t(x)"), teno_db::Access::Browse);
    EXPECT_EQ(call("save_query", { { "id", browsing }, { "name", "a" }, { "sql", "SELECT 1" } }).text,
        "this database is open read-only: opened for browsing");
    for (const char* command : { "list_queries", "save_query" })
        EXPECT_EQ(call(command, { { "id", "nope" }, { "name", "a" }, { "sql", "x" } }).text, refusal) << command;
}

TEST_F(Dialogs, RecentDatabasesListsOwnExistingFilesNewestFirst)
{
    // 20 files opened in turn; the 3 newest are then deleted.
    std::vector<std::filesystem::path> opened;
    for (int i = 0; i < 20; ++i) {
        opened.push_back(make_db("r" + std::to_string(i) + ".db", "CREATE TABLE t(x)"));
        ASSERT_TRUE(teno_recent::record("dorix", opened.back(), opened.back().filename().string()));
    }
    for (int i = 17; i < 20; ++i)
        std::filesystem::remove(opened[static_cast<std::size_t>(i)]);
    const auto other = make_db("other.db", "CREATE TABLE t(x)");
    ASSERT_TRUE(teno_recent::record("mirel", other, "other.db"));
    ASSERT_TRUE(teno_recent::record("mirel", opened[0], "r0.db"));

    const std::size_t paths_before = registered();
    Answer answer = call("recent_databases");
    json list = json::parse(answer.text);
    ASSERT_EQ(list.size(), 12u) << answer.text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]["name"], "r" + std::to_string(16 - i) + ".db");
        EXPECT_TRUE(is_id(list[i]["id"]));
        EXPECT_EQ(registered(list[i]["id"]), std::filesystem::canonical(opened[16 - i]));
        EXPECT_EQ(list[i]["place"], std::filesystem::canonical(files()).string());
        EXPECT_EQ(list[i]["opened"].get<std::string>().size(), 20u);
    }
    EXPECT_EQ(registered(), paths_before + 12);
}

TEST(RecentPlaces, HomeIsWrittenAsTilde)
{
    const struct {
        const char* folder;
        const char* home;
        const char* place;
    } cases[] = {
        { "/home/ann/maps", "/home/ann", "~/maps" },
        { "/home/ann", "/home/ann", "~" },
        { "/home/anna/x", "/home/ann", "/home/anna/x" },
        { "/home/ann/maps", "", "/home/ann/maps" },
        { "/", "/home/ann", "/" },
        { "", "/home/ann", "" },
        { "/home/\xe9/x", "/home/\xe9", "/home/\xef\xbf\xbd/x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tenodorix::place_text(c.folder, c.home), c.place) << c.folder << " " << c.home;
}

TEST_F(Dialogs, PlannedImportsWaitUntilAppliedOrDiscarded)
{
    const auto path = make_db("a.db", "CREATE TABLE people(name TEXT, age INTEGER)");
    const std::string id = open_db(path);
    teno_testing::write_file(*this / "one.csv", "name,age\nAda,36\n");
    teno_testing::write_file(*this / "two.csv", "name,age\nBo,7\nCy,8\n");
    json first = ok("plan_import", (*this / "one.csv").string(), { { "id", id }, { "table", "people" } });
    EXPECT_EQ(first["rows"], 1);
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
        "gone.csv could not be read as text: No such file or directory (os error 2)");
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
