// The dialog commands (choosing a database, projects, workspaces) through the real table and
// dispatcher, with a scripted file dialog and real files in scratch folders.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

#include "teno_db/edit/staged.hpp"
#include "teno_db/files/project.hpp"
#include "teno_db/files/workspace.hpp"
#include "teno_testing/small_tmpfs.hpp"
#include "teno_testing/temp_dir.hpp"
#include "teno_testing/unprivileged.hpp"
#include "tenodorix/commands.hpp"
#include "tenodorix/ids.hpp"
#include "webhost/scripted_dialogs.hpp"

#include "../src/dialog_groups.hpp"
#include "dialogs_fixture.hpp"

using namespace dorix_test;
using webhost::DialogRequest;

namespace {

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

// Every write names the file it could not make, and none makes a missing folder; a workspace
// that is not there is named as well. The reason is in words, without the error's number.
TEST_F(Dialogs, WritesIntoAMissingFolderNameTheFileAndMakeNoFolder)
{
    const std::string id = open_db(make_db("a.db", "CREATE TABLE t(x)"), teno_db::Access::Browse);
    const auto missing = *this / "missing";
    const std::string absent = " could not be written: No such file or directory";
    EXPECT_EQ(err("new_project", (missing / "p.tdrx").string()), "p.tdrx" + absent);
    EXPECT_EQ(err("save_as_sqlite", (missing / "c.sqlite").string(), { { "id", id }, { "suggested", "a.sqlite" } }),
        "c.sqlite" + absent);
    EXPECT_EQ(err("save_workspace", (missing / "w.tdrx").string(), { { "queries", json::array() } }),
        "w.tdrx" + absent);
    EXPECT_EQ(err("open_workspace", (missing / "w.tdrx").string()),
        "w.tdrx could not be opened: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// On a full disk every write names the file it could not write, in one form, and leaves what
// was there: the files the dialogs chose, the settings, and the open database's rows.
TEST_F(Dialogs, WritesOnAFullDiskNameTheirFileAndKeepWhatWasThere)
{
    const teno_testing::SmallTmpfs disk("256k");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const auto db = dorix_test::make_db_file(disk / "a.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    const std::string id = open_db(db, teno_db::Access::Browse);
    const auto edited = dorix_test::make_db_file(disk / "e.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    const std::string edit_id = open_db(edited, teno_db::Access::Edit);
    const auto workspace = disk / "w.tdrx";
    ok("save_workspace", workspace.string(), { { "queries", json::array() } });
    setenv("XDG_CONFIG_HOME", disk.path().c_str(), 1);
    ASSERT_EQ(call("set_setting", { { "key", "a" }, { "value", 1 } }).text, "null");
    const std::string workspace_before = teno_testing::read_file(workspace);
    const std::string settings_before = teno_testing::read_file(disk / "org.tenosuite.dorix" / "settings.json");
    const std::string edited_before = teno_testing::read_file(edited);
    teno_testing::write_file(*this / "rows.csv", "x\n" + std::string(100000, '2') + "\n");
    ok("plan_import", (*this / "rows.csv").string(), { { "id", edit_id }, { "table", "t" } });
    disk.fill_leaving(0);

    const std::string full = " could not be written: No space left on device";
    EXPECT_EQ(err("save_workspace", workspace.string(), { { "queries", json::array() } }), "w.tdrx" + full);
    Answer editing = call("enable_editing", { { "id", id }, { "force", false } });
    EXPECT_EQ(editing.text, "could not copy the file first: a.db.before-edit" + full);
    Answer setting = call("set_setting", { { "key", "a" }, { "value", std::string(10000, 'x') } });
    EXPECT_EQ(setting.text, "settings.json" + full);
    EXPECT_EQ(err("export_csv", (disk / "t.csv").string(),
                  { { "id", id }, { "sql", "SELECT * FROM t" }, { "suggested", "t.csv" } }),
        "t.csv" + full);

    // Writes into the open file itself: each is refused whole, and says so. The import stays planned.
    EXPECT_EQ(call("apply_import", { { "id", edit_id } }).text, "e.db" + full + "; nothing was written");
    EXPECT_TRUE(import_waiting(edit_id));
    EXPECT_EQ(call("save_query", { { "id", edit_id }, { "name", "q" }, { "sql", std::string(100000, 'q') } }).text,
        "e.db" + full + "; nothing was written");
    EXPECT_EQ(call("vacuum", { { "id", edit_id } }).text, "e.db" + full + "; nothing was written");
    auto change = teno_db::edit::read_change(json::parse(R"({"Insert":{"table":"t","columns":["x"],"values":[)"
                                                         R"({"type":"Text","value":")"
        + std::string(100000, 'n') + R"("}]}})"));
    ASSERT_TRUE(change.has_value());
    (*app.maps.pending.lock())->insert_or_assign(edit_id, teno_db::edit::Staged { { *change } });
    const std::string applied = call("apply_changes", { { "id", edit_id } }).text;
    EXPECT_TRUE(applied.ends_with(": e.db" + full + "; nothing was written")) << applied;

    EXPECT_EQ(teno_testing::read_file(workspace), workspace_before);
    EXPECT_EQ(teno_testing::read_file(disk / "org.tenosuite.dorix" / "settings.json"), settings_before);
    EXPECT_FALSE(std::filesystem::exists(disk / "a.db.before-edit"));
    EXPECT_EQ(count_rows(db, "t"), 1);
    EXPECT_EQ(teno_testing::read_file(edited), edited_before);
    EXPECT_FALSE(std::filesystem::exists(disk / "e.db-journal"));

    // With room again, the same import is applied without choosing its file again.
    std::filesystem::remove(disk / "filler");
    call("discard_changes", { { "id", edit_id } });
    EXPECT_EQ(call("apply_import", { { "id", edit_id } }).text, "\"1 row(s) imported into t\"");
    EXPECT_EQ(count_rows(edited, "t"), 2);
    EXPECT_FALSE(import_waiting(edit_id));
}

// A database in a folder this user may not write, with its copy beside it from before: editing is
// allowed, and each write into it names the file and the system's reason and writes nothing.
TEST(Writes, InAFolderThisUserMayNotWriteNameTheFileAndWriteNothing)
{
    teno_testing::TempDir dir;
    const auto path = dorix_test::make_db_file(dir / "e.db", "CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
    std::filesystem::copy_file(path, dir / "e.db.before-edit");
    const std::string before = teno_testing::read_file(path);
    // Its group may write the folder, not its owner, who runs the program.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0575), 0);
    const std::string answer = teno_testing::as_unprivileged_user(dir.path(), [&] {
        Harness user;
        const std::string id = user.choose(path);
        user.call("open_database", { { "id", id }, { "editing", false } });
        const Answer editing = user.call("enable_editing", { { "id", id }, { "force", false } });
        std::string told =
            (editing.kind == Answer::Kind::Success ? "read_only " + json::parse(editing.text)["read_only"].dump()
                                                   : editing.text)
            + "\n";
        told += user.call("save_query", { { "id", id }, { "name", "q" }, { "sql", "SELECT 1" } }).text + "\n";
        (*user.app.maps.imports.lock())
            ->insert_or_assign(id,
                tenodorix::PlannedImport { "t", teno_db::csv::parse("v\nx\n").value(), std::nullopt });
        told += user.call("apply_import", { { "id", id } }).text + "\n";
        told += std::string(user.app.maps.imports.lock()->find(id) ? "(still planned)" : "(plan gone)") + "\n";
        told += user.call("vacuum", { { "id", id } }).text + "\n";
        user.call("stage_change",
            { { "id", id },
                { "change",
                    json::parse(
                        R"({"Insert":{"table":"t","columns":["v"],"values":[{"type":"Text","value":"y"}]}})") } });
        return told + user.call("apply_changes", { { "id", id } }).text;
    });
    ::chmod(dir.path().c_str(), 0755);
    const std::string refused = "e.db could not be written: Permission denied; nothing was written";
    EXPECT_EQ(answer,
        "read_only null\n" + refused + "\n" + refused + "\n(still planned)\n" + refused
            + "\nChange 1 of 1 could not be applied (Add a row to t: v “y”): " + refused);
    EXPECT_EQ(teno_testing::read_file(path), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "e.db-journal"));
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

}
