#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "fixture.hpp"
#include "harness.hpp"
#include "teno_db/files/workspace.hpp"
#include "teno_recent/recent.hpp"
#include "teno_testing/unprivileged.hpp"

using dorix_test::Answer;
using dorix_test::Harness;
using dorix_test::json;
using dorix_test::refusal;
using dorix_test::spoil;
using teno_db_test::OtherProcess;

namespace {

const char* const cities =
    "CREATE TABLE city(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO city VALUES (1,'Oslo'),(2,'Bergen');";

std::string read_bytes(const std::filesystem::path& path) { return teno_testing::read_file(path); }

}

TEST(OpenCommands, OpensAPlainFileForBrowsingAndRecordsIt)
{
    Harness h;
    std::string id = h.choose(h.make_db("plain.db", cities));
    json opened = h.ok("open_database", { { "id", id }, { "editing", false } });
    ASSERT_TRUE(opened.is_object());
    Answer raw = h.call("open_database", { { "id", id }, { "editing", false } });
    EXPECT_TRUE(raw.text.starts_with(
        R"({"id":")" + id + R"(","name":"plain.db","read_only":"opened for browsing","geopackage":false,"objects":[)"))
        << raw.text;
    EXPECT_TRUE(raw.text.ends_with(R"(],"layers":[],"findings":[],"format_tables":[],"project_tables":[]})"))
        << raw.text;
    ASSERT_EQ(opened["objects"].size(), 1u);
    EXPECT_EQ(opened["objects"][0]["name"], "city");

    auto entries = teno_recent::read();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].app, "dorix");
    EXPECT_EQ(entries[0].title, "plain.db");
    EXPECT_EQ(entries[0].path, teno_recent::canonical_string(h / "plain.db"));
}

TEST(OpenCommands, OpenFailuresAnswerClearTexts)
{
    Harness h;
    std::string gone = h.choose(h.make_db("gone.db", cities));
    std::filesystem::remove(h / "gone.db");
    teno_testing::write_file(h / "notes.txt", "not a database at all, just some words");
    std::string text = h.choose(h / "notes.txt");
    ASSERT_EQ(mkfifo((h / "pipe.db").c_str(), 0600), 0);
    std::string fifo = h.choose(h / "pipe.db");
    std::filesystem::create_directory(h / "folder.db");
    std::string folder = h.choose(h / "folder.db");

    EXPECT_EQ(h.err("open_database", { { "id", std::string(32, 'a') }, { "editing", false } }), refusal);
    EXPECT_EQ(h.err("open_database", { { "id", gone }, { "editing", false } }), "gone.db is not there");
    EXPECT_EQ(h.err("open_database", { { "id", text }, { "editing", true } }),
        (h / "notes.txt").string() + " is not a SQLite database");
    // A FIFO would block a reader forever: it is refused without being read.
    EXPECT_EQ(h.err("open_database", { { "id", fifo }, { "editing", false } }),
        (h / "pipe.db").string() + " is not a SQLite database");
    EXPECT_EQ(h.err("open_database", { { "id", folder }, { "editing", false } }),
        "folder.db could not be opened: Is a directory");
    EXPECT_TRUE(h.app.maps.open.lock().value()->empty());
    EXPECT_TRUE(teno_recent::read().empty());
}

TEST(OpenCommands, ArgumentFailuresNameTheFirstBadKey)
{
    Harness h;
    EXPECT_EQ(h.err("open_database", { { "id", "x" } }),
        "invalid args `editing` for command `open_database`: command open_database missing required key editing");
    EXPECT_EQ(h.err("open_database", json::object()),
        "invalid args `id` for command `open_database`: command open_database missing required key id");
    EXPECT_TRUE(h.err("enable_editing", { { "id", "x" }, { "force", "yes" } })
                    .starts_with("invalid args `force` for command `enable_editing`: "));
}

TEST(OpenCommands, OpeningAgainReplacesAndDescribesTheFileAsItIsNow)
{
    Harness h;
    std::string id = h.open_new("twice.db", cities);
    h.make_db("twice.db", "CREATE TABLE later(x);");
    json opened = h.ok("open_database", { { "id", id }, { "editing", true } });
    EXPECT_EQ(opened["objects"].size(), 2u);
    EXPECT_EQ(opened["read_only"], nullptr);
    EXPECT_EQ(h.app.maps.open.lock().value()->size(), 1u);

    EXPECT_EQ(h.ok("close_database", { { "id", id } }), nullptr);
    EXPECT_EQ(h.ok("close_database", { { "id", id } }), nullptr); // not open: no error
    EXPECT_EQ(h.err("count_rows", { { "id", id }, { "object", "city" } }), refusal);
}

TEST(OpenCommands, ReadOnlyReasonsFromFilesBesideTheDatabase)
{
    Harness h;
    std::filesystem::path logged = h.make_db("logged.db", cities);
    {
        OtherProcess crashed(logged, OtherProcess::Mode::CrashAfterWrite);
    }
    json opened = h.ok("open_database", { { "id", h.choose(logged) }, { "editing", true } });
    EXPECT_EQ(opened["read_only"], "there is an unfinished write-ahead log beside this database");

    std::filesystem::path shared = h.make_db("shared.db", cities);
    OtherProcess holder(shared, OtherProcess::Mode::HoldOpen);
    std::string id = h.choose(shared);
    EXPECT_EQ(h.ok("open_database", { { "id", id }, { "editing", true } })["read_only"],
        "another program appears to have this database open");
    EXPECT_EQ(h.ok("enable_editing", { { "id", id }, { "force", false } })["read_only"],
        "another program appears to have this database open");
    EXPECT_EQ(h.ok("enable_editing", { { "id", id }, { "force", true } })["read_only"], nullptr);
}

TEST(OpenCommands, EnableEditingCopiesOnceThenReopensWritable)
{
    Harness h;
    std::filesystem::path path = h.make_db("edit.db", cities);
    std::string id = h.choose(path);
    std::filesystem::path copy = path.string() + ".before-edit";

    EXPECT_EQ(h.err("enable_editing", { { "id", id }, { "force", false } }), refusal);
    EXPECT_FALSE(std::filesystem::exists(copy));

    h.ok("open_database", { { "id", id }, { "editing", false } });
    EXPECT_EQ(h.ok("enable_editing", { { "id", id }, { "force", false } }),
        json::parse(R"({"read_only":null,"copy":"A copy of the file was made first: edit.db.before-edit.",)"
                    R"("recovered":false})"));
    ASSERT_TRUE(std::filesystem::exists(copy));
    std::string first_copy = read_bytes(copy);
    EXPECT_EQ(first_copy, read_bytes(path));

    // The copy is never made again, and the answer says which one is there and from when.
    h.make_db("edit.db", "INSERT INTO city VALUES (3,'Tromsø');");
    const struct timespec then[2] = { { 0, UTIME_OMIT }, { 1781000000, 0 } }; // 2026-06-09 10:13:20 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), then, 0), 0);
    char when[32];
    const time_t made = 1781000000;
    struct tm local { };
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", ::localtime_r(&made, &local));
    json again = h.ok("enable_editing", { { "id", id }, { "force", false } });
    EXPECT_EQ(again["copy"],
        "No new copy was made: the copy beside the file, edit.db.before-edit, is from " + std::string(when)
            + ", when editing was first allowed.");
    EXPECT_EQ(read_bytes(copy), first_copy);
    EXPECT_EQ(h.ok("count_rows", { { "id", id }, { "object", "city" } }), 3);

    // The copy cannot be written: the database stays open as it was.
    std::filesystem::path locked = h / "locked";
    std::filesystem::create_directory(locked);
    std::filesystem::path inner = h.make_db("locked/in.db", cities);
    chmod(locked.c_str(), 0500);
    // As a user who may not write there: root writes into any folder.
    const auto answer = teno_testing::as_unprivileged_user(h.files(), [&] {
        Harness user;
        const std::string id = user.choose(inner);
        user.call("open_database", { { "id", id }, { "editing", false } });
        const Answer copy = user.call("enable_editing", { { "id", id }, { "force", false } });
        const Answer rows = user.call("count_rows", { { "id", id }, { "object", "city" } });
        return (copy.kind == Answer::Kind::Failure ? copy.text : "(editing was allowed)") + "\n" + rows.text;
    });
    EXPECT_TRUE(answer.starts_with("could not copy the file first: ")) << answer;
    EXPECT_TRUE(answer.ends_with("\n2")) << answer;
    chmod(locked.c_str(), 0700);
}

// A writer killed mid-transaction left a hot journal: browsing opens the file empty and says what
// editing will do; editing rolls it back and the file reads as it was.
TEST(OpenCommands, AFileLeftMidWriteOpensForBrowsingAndEditingRecoversIt)
{
    Harness h;
    std::filesystem::path path = h.make_db("hot.db",
        "CREATE TABLE city(id INTEGER PRIMARY KEY, name TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        " INSERT INTO city SELECT i, printf('%0800d', i) FROM n;");
    teno_db_test::leave_hot_journal(path, "UPDATE city SET name = 'x'; DELETE FROM city WHERE id > 10;");
    std::string id = h.choose(path);
    json opened = h.ok("open_database", { { "id", id }, { "editing", false } });
    EXPECT_EQ(opened["read_only"], std::string(teno_db::unfinished_write_text));
    EXPECT_EQ(opened["objects"], json::array());
    EXPECT_EQ(h.err("count_rows", { { "id", id }, { "object", "city" } }), std::string(teno_db::unfinished_write_text));

    json editing = h.ok("enable_editing", { { "id", id }, { "force", false } });
    EXPECT_EQ(editing["read_only"], nullptr);
    EXPECT_EQ(editing["recovered"], true);
    EXPECT_EQ(h.ok("count_rows", { { "id", id }, { "object", "city" } }), 300);
    EXPECT_FALSE(std::filesystem::exists(path.native() + "-journal"));
    EXPECT_EQ(h.ok("open_database", { { "id", id }, { "editing", false } })["read_only"], "opened for browsing");
}

// The same for a user who may write neither the file nor its folder: browsing reads the file as
// it was before the write, from a copy, and says who can recover it; editing says why not.
TEST(OpenCommands, AFileLeftMidWriteThatThisUserCannotRecoverIsBrowsedFromACopy)
{
    teno_testing::TempDir dir;
    const std::filesystem::path path = dir / "hot.db";
    dorix_test::make_db_file(path,
        "CREATE TABLE city(id INTEGER PRIMARY KEY, name TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        " INSERT INTO city SELECT i, printf('%0800d', i) FROM n;");
    teno_db_test::leave_hot_journal(path, "UPDATE city SET name = 'x'; DELETE FROM city WHERE id > 10;");
    using std::filesystem::perms;
    std::filesystem::permissions(path, perms::owner_read | perms::group_read | perms::others_read);
    std::filesystem::permissions(dir.path(), perms::owner_read | perms::owner_exec);
    const auto answer = teno_testing::as_unprivileged_user(dir.path(), [&] {
        Harness h;
        std::string id = h.choose(path);
        json opened = h.ok("open_database", { { "id", id }, { "editing", false } });
        return opened["read_only"].dump() + "\n" + std::to_string(opened["objects"].size()) + "\n"
            + h.call("count_rows", { { "id", id }, { "object", "city" } }).text + "\n"
            + h.call("enable_editing", { { "id", id }, { "force", false } }).text;
    });
    const std::string who = std::string(teno_db::unfinished_write_not_writable_text)
        + "; nobody, who owns the file, or an administrator can finish it by opening the file for editing";
    EXPECT_EQ(answer, json(who).dump() + "\n1\n300\nthis file cannot be opened for editing: " + who);
    std::filesystem::permissions(dir.path(), perms::owner_all);
    EXPECT_TRUE(std::filesystem::exists(path.native() + "-journal"));
}

TEST(OpenCommands, EnableEditingThatCannotReopenLeavesTheIdClosed)
{
    Harness h;
    std::filesystem::path path = h.make_db("vanishing.db", cities);
    std::string id = h.choose(path);
    h.ok("open_database", { { "id", id }, { "editing", false } });
    teno_testing::write_file(path, "no longer a database, but long enough to hold a header");
    EXPECT_EQ(h.err("enable_editing", { { "id", id }, { "force", false } }),
        path.string() + " is not a SQLite database");
    EXPECT_EQ(h.err("count_rows", { { "id", id }, { "object", "city" } }), refusal);
}

TEST(OpenCommands, FileShapeNamesWhatTheFileIs)
{
    Harness h;
    ASSERT_TRUE(teno_db::workspace::save((h / "w.tdrx").string(), {}, "2026-01-01T00:00:00Z"));
    teno_testing::write_file(h / "words.txt", "hello");
    ASSERT_EQ(mkfifo((h / "pipe").c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        const char* shape;
    };
    const Case cases[] = {
        { h.make_db("a.db", cities), "database" },
        { h / "w.tdrx", "workspace" },
        { h / "words.txt", "unknown" },
        { h / "missing.db", "unknown" },
        { h / "pipe", "unknown" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.ok("file_shape", { { "id", h.choose(c.path) } }), c.shape) << c.path;
    EXPECT_EQ(h.err("file_shape", { { "id", "0123456789abcdef0123456789abcdef" } }), refusal);
}

TEST(OpenCommands, ReadWorkspaceRegistersTheDatabasesThatExist)
{
    Harness h;
    std::filesystem::path a = h.make_db("a.db", cities);
    std::filesystem::path c = h.make_db("c.db", cities);
    // A workspace whose own name is not UTF-8 is still read from its exact bytes.
    std::filesystem::path workspace = h / "work\xff.tdrx";
    teno_db::workspace::Workspace content { { a.string(), (h / "b.db").string(), c.string(), a.string() },
        { { "all cities", "SELECT * FROM city" } } };
    ASSERT_TRUE(teno_db::workspace::save(workspace.string(), content, "2026-01-01T00:00:00Z"));

    json read = h.ok("read_workspace", { { "id", h.choose(workspace) } });
    ASSERT_EQ(read["databases"].size(), 3u) << read.dump();
    EXPECT_EQ(read["databases"][0]["name"], "a.db");
    EXPECT_EQ(read["databases"][1]["name"], "c.db");
    EXPECT_EQ(read["databases"][2]["name"], "a.db");
    EXPECT_NE(read["databases"][0]["id"], read["databases"][2]["id"]);
    EXPECT_EQ(read["queries"], json::parse(R"([{"title":"all cities","sql":"SELECT * FROM city"}])"));
    EXPECT_EQ(read["problem"], nullptr);
    EXPECT_EQ(read["missing"], 1);
    Answer raw = h.call("read_workspace", { { "id", h.choose(workspace) } });
    EXPECT_TRUE(raw.text.starts_with(R"({"databases":[{"id":")")) << raw.text;
    EXPECT_TRUE(raw.text.ends_with(R"("problem":null,"missing":1})")) << raw.text;
    for (const auto& chosen : read["databases"])
        EXPECT_EQ(h.ok("open_database", { { "id", chosen["id"] }, { "editing", false } })["name"], chosen["name"]);

    std::filesystem::remove(a);
    std::filesystem::remove(c);
    json gone = h.ok("read_workspace", { { "id", h.choose(workspace) } });
    EXPECT_EQ(gone["databases"], json::array());
    EXPECT_EQ(gone["missing"], 4);

    teno_testing::write_file(h / "fake.tdrx", "PK but not really a zip file");
    EXPECT_FALSE(h.err("read_workspace", { { "id", h.choose(h / "fake.tdrx") } }).empty());
    EXPECT_EQ(h.err("read_workspace", { { "id", std::string(32, '0') } }), refusal);
}

TEST(OpenCommands, LaunchWorkspaceTakesTheFirstWorkspaceFileOnTheCommandLine)
{
    Harness h;
    teno_testing::write_file(h / "report.TDRX", "x");
    teno_testing::write_file(h / "second.tdrx", "x");
    teno_testing::write_file(h / "notes.tdrx.bak", "x");
    std::filesystem::create_directory(h / "x.tdrx");
    std::filesystem::create_symlink(h / "report.TDRX", h / "link.tdrx");
    struct Case {
        std::vector<std::string> arguments;
        const char* chosen; // null: none qualifies
    };
    const Case cases[] = {
        { { (h / "notes.tdrx.bak").string(), (h / "x.tdrx").string(), (h / "y.tdrx").string(),
              (h / "report.TDRX").string(), (h / "second.tdrx").string() },
            "report.TDRX" },
        { { "--flag", "\xff\xfe.tdrx", (h / "link.tdrx").string() }, "link.tdrx" },
        { { (h / "notes.tdrx.bak").string(), h.make_db("plain.db", cities).string() }, nullptr },
        { {}, nullptr },
    };
    for (const Case& c : cases) {
        h.app.arguments = c.arguments;
        json answer = h.ok("launch_workspace");
        if (!c.chosen) {
            EXPECT_EQ(answer, nullptr);
            continue;
        }
        EXPECT_EQ(answer["name"], c.chosen);
        EXPECT_EQ(h.ok("file_shape", { { "id", answer["id"] } }), "unknown");
    }
}

TEST(OpenCommands, FixedTextsWhenMapsAreUnusable)
{
    Harness h;
    std::string id = h.open_new("a.db", cities);
    teno_testing::write_file(h / "w.tdrx", "x");
    h.app.arguments = { (h / "w.tdrx").string() };
    spoil(h.app.maps.open);
    EXPECT_EQ(h.err("open_database", { { "id", id }, { "editing", false } }),
        "the open databases are in an unknown state");
    EXPECT_EQ(h.err("enable_editing", { { "id", id }, { "force", false } }),
        "the open databases are in an unknown state");
    EXPECT_EQ(h.err("list_objects", { { "id", id } }), "the open databases are in an unknown state");
    EXPECT_EQ(h.err("close_database", { { "id", id } }), refusal);
    EXPECT_EQ(h.err("count_rows", { { "id", id }, { "object", "city" } }), refusal);
    EXPECT_EQ(h.ok("file_shape", { { "id", id } }), "database");

    spoil(h.app.maps.paths);
    EXPECT_EQ(h.err("open_database", { { "id", id }, { "editing", false } }), refusal);
    EXPECT_EQ(h.err("file_shape", { { "id", id } }), refusal);
    json launched = h.ok("launch_workspace");
    EXPECT_EQ(launched["name"], "w.tdrx");
    EXPECT_EQ(launched["id"].get<std::string>().size(), 32u);
}
