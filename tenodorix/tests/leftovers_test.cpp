// What the program's writes beside a user's file remove: only its own leftovers, never a file
// that merely looks like one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "teno_testing/leftovers.hpp"
#include "teno_testing/temp_dir.hpp"
#include "tenodorix/config.hpp"

#include "dialogs_fixture.hpp"

using namespace dorix_test;

namespace {

// Every write of the program beside a user's file (a new project, a workspace, a SQLite copy, a
// CSV export, the copy kept before editing, the settings) leaves in that folder all but its own
// leftover: the user's "x.db.<pid>.final1.part" and "x.tdrx-tmp", another user's or another
// program's file, a running writer's, a link and a folder stay.
TEST_F(Dialogs, WritesBesideAFileRemoveOnlyTheProgramsOwnLeftovers)
{
    const std::string other = open_db(make_db("other.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    struct Route {
        const char* command;
        const char* target;
    };
    for (const Route& route : { Route { "new_project", "x.tdrx" }, Route { "save_workspace", "x.tdrx" },
             Route { "save_as_sqlite", "x.db" }, Route { "export_csv", "x.csv" }, Route { "enable_editing", "x.db" },
             Route { "set_setting", "settings.json" } }) {
        SCOPED_TRACE(route.command);
        const teno_testing::TempDir folder;
        const bool settings = route.target == std::string("settings.json");
        const std::filesystem::path written =
            settings ? state() / std::string(tenodorix::application_identifier) : folder.path();
        std::filesystem::create_directories(written);
        const teno_testing::Leftovers leftovers(written, settings ? tenodorix::application_identifier : "tenodorix",
            route.target);
        teno_testing::write_file(written / "x.tdrx-tmp", "the user's");
        const auto target = (written / route.target).string();
        const std::string command = route.command;
        if (command == "new_project") {
            ok(command, target);
        } else if (command == "save_workspace") {
            ok(command, target, { { "queries", json::array() } });
        } else if (command == "save_as_sqlite") {
            ok(command, target, { { "id", other }, { "suggested", "a.sqlite" } });
        } else if (command == "export_csv") {
            ok(command, target, { { "id", other }, { "sql", "SELECT x FROM t" }, { "suggested", "t.csv" } });
        } else if (command == "enable_editing") {
            const std::string id = open_db(make_db_file(target, "CREATE TABLE t(x)"), teno_db::Access::Browse);
            EXPECT_EQ(call(command, { { "id", id }, { "force", false } }).kind, Answer::Kind::Success);
            EXPECT_TRUE(std::filesystem::exists(target + ".before-edit"));
        } else {
            EXPECT_EQ(call(command, { { "key", "k" }, { "value", 1 } }).kind, Answer::Kind::Success);
        }
        EXPECT_EQ(leftovers.wrong(), "");
        EXPECT_EQ(teno_testing::read_file(written / "x.tdrx-tmp"), "the user's");
    }
}

}
