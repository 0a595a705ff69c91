// The project commands (saved queries, recent databases) through the real table and dispatcher.
#include <gtest/gtest.h>

#include "teno_db/files/project.hpp"
#include "teno_db/files/workspace.hpp"
#include "teno_recent/recent.hpp"
#include "teno_testing/temp_dir.hpp"
#include "tenodorix/commands.hpp"
#include "tenodorix/ids.hpp"

#include "../src/dialog_groups.hpp"
#include "dialogs_fixture.hpp"

using namespace dorix_test;

namespace {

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

}
