#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "fixture.hpp"
#include "harness.hpp"
#include "held_reads.hpp"

using dorix_test::Answer;
using dorix_test::Harness;
using dorix_test::json;
using dorix_test::refusal;
using dorix_test::spoil;

namespace {

const char* const cities =
    "CREATE TABLE city(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO city VALUES (1,'Oslo'),(2,'Bergen');";
// 3,000 rows of 200 bytes: a count reads pages far enough into the file to be held there.
const char* const many_cities = "CREATE TABLE city(id INTEGER PRIMARY KEY, name TEXT);"
                                "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
                                "INSERT INTO city SELECT i, printf('%.200c', 'x') FROM k;";
const char* const empty_staging = R"({"count":0,"preview":[],"sql":[],"cautions":[],"refused":false})";

json rename(std::int64_t id, const std::string& name, const char* key = "id")
{
    return { { "Update",
        { { "table", "city" },
            { "key", { { "column", key }, { "value", { { "type", "Integer" }, { "value", id } } } } },
            { "column", "name" }, { "value", { { "type", "Text" }, { "value", name } } } } } };
}

json insert(std::int64_t id, const std::string& name)
{
    return { { "Insert",
        { { "table", "city" }, { "columns", { "id", "name" } },
            { "values",
                { { { "type", "Integer" }, { "value", id } }, { { "type", "Text" }, { "value", name } } } } } } };
}

json remove(std::int64_t id, const char* key = "id")
{
    return { { "Delete",
        { { "table", "city" },
            { "key", { { "column", key }, { "value", { { "type", "Integer" }, { "value", id } } } } } } } };
}

std::size_t staged_count(Harness& h, const std::string& id)
{
    auto pending = h.app.maps.pending.lock();
    const auto* staged = pending->find(id);
    return staged ? staged->size() : 0;
}

std::vector<std::string> names(const std::filesystem::path& path)
{
    auto db = teno_db_test::open_or_die(path, teno_db::Access::Browse);
    auto page = db.rows_ordered("city", teno_db::Db::Order { "id", false }, 0, 100);
    std::vector<std::string> out;
    for (const auto& row : page.value().rows)
        out.push_back(std::get<std::string>(row[1].payload));
    return out;
}

}

TEST(StagingCommands, StagingTheSameCellOrDeletionTwiceKeepsOneChange)
{
    Harness h;
    std::string id = h.open_new("c.db", cities, true);
    auto raw = h.call("stage_change", { { "id", id }, { "change", rename(1, "Kristiania") } });
    EXPECT_EQ(raw.text,
        R"({"count":1,"preview":["Change name to “Kristiania” in city, row id 1"],)"
        R"("sql":["UPDATE \"city\" SET \"name\" = 'Kristiania' WHERE \"id\" = 1"],"cautions":[],"refused":false,"replaced":null,"change_cautions":[]})");
    // Each answer holds the staged change alone, and the place an earlier edit of its cell left.
    struct Step {
        json change;
        int count;
        json replaced;
        const char* sentence;
    };
    const Step steps[] = {
        { insert(3, "Trondheim"), 2, nullptr, "Add a row to city: id 3, name “Trondheim”" },
        { rename(1, "Christiania"), 2, 0, "Change name to “Christiania” in city, row id 1" },
        { rename(2, "Bjørgvin"), 3, nullptr, "Change name to “Bjørgvin” in city, row id 2" },
        { rename(1, "Oslo"), 3, 1, "Change name to “Oslo” in city, row id 1" },
        { remove(2), 4, nullptr, "Delete the row id 2 from city" },
        { remove(2), 4, 3, "Delete the row id 2 from city" },
        // The rowid by any of its names is the id column: still one change per row.
        { remove(2, "rowid"), 4, 3, "Delete the row id 2 from city" },
        { rename(1, "Oslo", "OID"), 4, 2, "Change name to “Oslo” in city, row id 1" },
    };
    for (const Step& step : steps) {
        json answer = h.ok("stage_change", { { "id", id }, { "change", step.change } });
        EXPECT_EQ(answer["count"], step.count) << step.sentence;
        EXPECT_EQ(answer["replaced"], step.replaced) << step.sentence;
        EXPECT_EQ(answer["preview"], json::array({ step.sentence }));
        EXPECT_EQ(answer["sql"].size(), 1u);
    }

    EXPECT_EQ(h.ok("apply_changes", { { "id", id } }), "4 statement(s) applied, 4 row(s) changed");
    EXPECT_EQ(names(h / "c.db"), (std::vector<std::string> { "Oslo", "Trondheim" }));
    EXPECT_EQ(staged_count(h, id), 0u);
    EXPECT_EQ(h.ok("apply_changes", { { "id", id } }), "nothing to apply");
}

TEST(StagingCommands, RefusalsAreErrorsAndCautionsAreStaged)
{
    Harness h;
    std::string id = h.open_new("c.db", cities, true);
    json nameless = { { "AddColumn",
        { { "table", "city" }, { "column", " " }, { "declared_type", "" }, { "not_null", true } } } };
    EXPECT_EQ(h.err("stage_change", { { "id", id }, { "change", nameless } }),
        "A column needs a name. A column that cannot be empty needs a default, because every row already in this table "
        "would have nothing in it. Give a default, or let the column be empty.");
    EXPECT_EQ(h.call("discard_changes", { { "id", id } }).text, empty_staging);

    std::string gpkg = h.open_new("roads.gpkg", teno_db_test::fixture_sql("roads.gpkg.sql"), true);
    json describe = { { "Update",
        { { "table", "gpkg_contents" },
            { "key", { { "column", "table_name" }, { "value", { { "type", "Text" }, { "value", "roads" } } } } },
            { "column", "description" }, { "value", { { "type", "Text" }, { "value", "all roads" } } } } } };
    json staged = h.ok("stage_change", { { "id", gpkg }, { "change", describe } });
    EXPECT_EQ(staged["count"], 1);
    EXPECT_EQ(staged["refused"], false);
    ASSERT_EQ(staged["cautions"].size(), 1u);
    EXPECT_EQ(staged["cautions"][0]["level"], "Caution");
    EXPECT_EQ(staged["cautions"][0]["subject"], "gpkg_contents");
    // The cautions stay those of the whole list, also for a list that was not staged here.
    json rename_road = { { "Update",
        { { "table", "roads" },
            { "key", { { "column", "fid" }, { "value", { { "type", "Integer" }, { "value", 1 } } } } },
            { "column", "name" }, { "value", { { "type", "Text" }, { "value", "Main Street" } } } } } };
    EXPECT_EQ(staged["change_cautions"], staged["cautions"]);
    json renamed = h.ok("stage_change", { { "id", gpkg }, { "change", rename_road } });
    EXPECT_EQ(renamed["cautions"], staged["cautions"]);
    // The list's cautions are not the new change's: renaming a road earns none of its own.
    EXPECT_EQ(renamed["change_cautions"], json::array());
    {
        auto pending = h.app.maps.pending.lock();
        (*pending)->insert_or_assign(gpkg, teno_db::edit::Staged { { *teno_db::edit::read_change(describe) } });
    }
    json again = h.ok("stage_change", { { "id", gpkg }, { "change", rename_road } });
    EXPECT_EQ(again["count"], 2);
    EXPECT_EQ(again["cautions"], staged["cautions"]);

    EXPECT_TRUE(h.err("stage_change", { { "id", id }, { "change", { { "Update", json::object() } } } })
                    .starts_with("invalid args `change` for command `stage_change`: "));
    EXPECT_EQ(h.err("stage_change", { { "id", std::string(32, 'f') }, { "change", rename(1, "x") } }), refusal);
    EXPECT_EQ(staged_count(h, std::string(32, 'f')), 0u);
}

TEST(StagingCommands, FailedApplyKeepsEverythingStaged)
{
    Harness h;
    std::string browsing = h.open_new("b.db", cities);
    h.ok("stage_change", { { "id", browsing }, { "change", rename(1, "x") } });
    EXPECT_EQ(h.err("apply_changes", { { "id", browsing } }), "this database is open read-only: opened for browsing");
    EXPECT_EQ(staged_count(h, browsing), 1u);

    std::string id = h.open_new("c.db", cities, true);
    h.ok("stage_change", { { "id", id }, { "change", rename(1, "Kristiania") } });
    h.ok("stage_change", { { "id", id }, { "change", insert(2, "duplicate key") } });
    EXPECT_EQ(h.err("apply_changes", { { "id", id } }),
        "Change 2 of 2 could not be applied (Add a row to city: id 2, name “duplicate key”): "
        "UNIQUE constraint failed: city.id; nothing was written");
    EXPECT_EQ(staged_count(h, id), 2u);
    EXPECT_EQ(names(h / "c.db"), (std::vector<std::string> { "Oslo", "Bergen" }));
}

// A change whose table or column went after it was staged is told as every read tells it.
TEST(StagingCommands, AnApplyNamingAMissingTableOrColumnSaysWhichIsMissing)
{
    Harness h;
    std::string id = h.open_new("c.db", cities, true);
    h.ok("stage_change", { { "id", id }, { "change", rename(1, "Kristiania") } });
    h.ok("stage_change", { { "id", id }, { "change", remove(2) } });
    // Another program changes the table meanwhile.
    teno_db_test::make_db(h / "c.db", "ALTER TABLE city RENAME COLUMN name TO label");
    EXPECT_EQ(h.err("apply_changes", { { "id", id } }),
        "Change 1 of 2 could not be applied (Change name to “Kristiania” in city, row id 1): city has no column "
        "name; nothing was written");
    teno_db_test::make_db(h / "c.db",
        "ALTER TABLE city RENAME COLUMN label TO name; ALTER TABLE city RENAME COLUMN id TO key");
    EXPECT_EQ(h.err("apply_changes", { { "id", id } }),
        "Change 1 of 2 could not be applied (Change name to “Kristiania” in city, row id 1): city has no column "
        "id; nothing was written");
    teno_db_test::make_db(h / "c.db", "ALTER TABLE city RENAME TO town");
    EXPECT_EQ(h.err("apply_changes", { { "id", id } }),
        "Change 1 of 2 could not be applied (Change name to “Kristiania” in city, row id 1): no such table: city; "
        "nothing was written");
    EXPECT_EQ(staged_count(h, id), 2u);
}

// A long value is shown cut in the answer and in a failure's text, and written whole.
TEST(StagingCommands, ALongValueIsShownCutAndWrittenWhole)
{
    Harness h;
    std::string id = h.open_new("c.db", cities, true);
    const std::size_t most = teno_db::longest_sent_text;
    const std::string big = std::string(most, 'a') + std::string(2 << 20, 'b');
    const std::string shown = std::string(most, 'a') + "\u2026";
    json step = h.ok("stage_change", { { "id", id }, { "change", rename(1, big) } });
    EXPECT_TRUE(step["preview"] == json::array({ "Change name to \u201C" + shown + "\u201D in city, row id 1" }));
    EXPECT_TRUE(step["sql"] == json::array({ "UPDATE \"city\" SET \"name\" = '" + shown + "' WHERE \"id\" = 1" }));

    h.ok("stage_change", { { "id", id }, { "change", insert(2, big) } });
    EXPECT_TRUE(h.err("apply_changes", { { "id", id } })
        == "Change 2 of 2 could not be applied (Add a row to city: id 2, name \u201C" + shown
            + "\u201D): UNIQUE constraint failed: city.id; nothing was written");
    h.ok("discard_changes", { { "id", id } });
    h.ok("stage_change", { { "id", id }, { "change", rename(1, big) } });
    h.ok("apply_changes", { { "id", id } });
    auto db = teno_db_test::open_or_die(h / "c.db", teno_db::Access::Browse);
    auto written = db.whole_value("city", "name", { "id", teno_db::edit::Literal::integer(1) });
    ASSERT_TRUE(written);
    EXPECT_TRUE(std::get<std::string>(written->payload) == big) << "the value is written whole";
}

TEST(StagingCommands, StagedChangesOutliveAClose)
{
    Harness h;
    std::string id = h.open_new("c.db", cities, true);
    h.ok("stage_change", { { "id", id }, { "change", insert(3, "Trondheim") } });
    h.ok("close_database", { { "id", id } });
    EXPECT_EQ(h.err("apply_changes", { { "id", id } }), refusal);
    EXPECT_EQ(h.err("stage_change", { { "id", id }, { "change", rename(1, "x") } }), refusal);
    EXPECT_EQ(staged_count(h, id), 1u);

    h.ok("open_database", { { "id", id }, { "editing", true } });
    EXPECT_EQ(h.ok("apply_changes", { { "id", id } }), "1 statement(s) applied, 1 row(s) changed");
    EXPECT_EQ(names(h / "c.db"), (std::vector<std::string> { "Oslo", "Bergen", "Trondheim" }));
}

TEST(StagingCommands, VacuumRebuildsAFileOpenForWritingWithNothingStaged)
{
    Harness h;
    std::string browsing = h.open_new("b.db", cities);
    EXPECT_EQ(h.err("vacuum", { { "id", browsing } }), "this database is open read-only: opened for browsing");

    std::string id = h.open_new("c.db",
        std::string(cities)
            + "CREATE TABLE filler(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
              "SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO filler SELECT "
              "randomblob(500) FROM n; DROP TABLE filler;",
        true);
    const auto before = std::filesystem::file_size(h / "c.db");
    h.ok("stage_change", { { "id", id }, { "change", rename(1, "Kristiania") } });
    EXPECT_EQ(h.err("vacuum", { { "id", id } }),
        "there are changes waiting. Apply or discard them first, and then vacuum.");
    h.ok("discard_changes", { { "id", id } });
    EXPECT_EQ(h.call("vacuum", { { "id", id } }).text, "null");
    EXPECT_LT(std::filesystem::file_size(h / "c.db"), before / 4);
    EXPECT_EQ(names(h / "c.db"), (std::vector<std::string> { "Oslo", "Bergen" }));
    EXPECT_EQ(h.err("vacuum", { { "id", std::string(32, 'f') } }), refusal);
}

// A write of the file stops a count read beside it (held here until it is interrupted) rather
// than waiting for it, which could not commit while the count read: the count answers that it
// was stopped, and the next count counts what was written.
TEST(StagingCommands, AWriteStopsACountOfItsFile)
{
    using namespace std::chrono_literals;
    teno_db_test::HeldReads held; // before the harness, whose handles read through it
    Harness h;
    const std::string id = h.open_new("c.db", many_cities, true);
    webhost::CommandQueue queue([](std::function<void()> run) { run(); });
    h.ok("stage_change", { { "id", id }, { "change", insert(5000, "Molde") } });
    const struct {
        const char* write;
        json answer;
    } cases[] = { { "apply_changes", "1 statement(s) applied, 1 row(s) changed" }, { "vacuum", nullptr } };
    for (const auto& [write, answer] : cases) {
        held.hold_any(16 * 4096, 60s);
        auto counted = h.send(queue, "count_rows", { { "id", id }, { "object", "city" }, { "view", "shown" } });
        ASSERT_TRUE(held.wait_held(10s)) << write << ": the count never read its pages";
        auto written = h.send(queue, write, { { "id", id } });
        ASSERT_EQ(written.wait_for(10s), std::future_status::ready) << write << " waited for the count";
        Answer done = written.get();
        ASSERT_EQ(done.kind, Answer::Kind::Success) << write << ": " << done.text;
        EXPECT_EQ(json::parse(done.text), answer) << write;
        EXPECT_EQ(counted.get().text, tenodorix::count_gave_way_text) << write;
        EXPECT_EQ(h.ok("count_rows", { { "id", id }, { "object", "city" }, { "view", "shown" } }), 3001) << write;
    }
}

// Once another file is at the path of an open one (another program renamed it over, or the file
// was moved away or deleted), nothing of it is shown or written as the open file's: the rows are
// still those of the file opened, the count, the file's facts, Apply and Allow Editing say in one
// form that it was replaced and how to see it, and neither file is written.
TEST(StagingCommands, AFileReplacedOnDiskIsNeitherCountedNorWrittenAsTheOpenOne)
{
    namespace fs = std::filesystem;
    const std::string replaced = "z.db was replaced on disk since it was opened: open it again to see the new file";
    const auto rows = [](int n) {
        return "CREATE TABLE city(id INTEGER PRIMARY KEY, name TEXT);"
               "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < "
            + std::to_string(n) + ") INSERT INTO city SELECT i, 'c' || i FROM k;";
    };
    const struct {
        const char* name;
        std::function<void(const fs::path& path, const fs::path& other)> replace;
    } cases[] = {
        { "renamed over", [](const fs::path& path, const fs::path& other) { fs::rename(other, path); } },
        { "moved away", [](const fs::path& path, const fs::path&) { fs::rename(path, path.native() + ".moved"); } },
        { "deleted", [](const fs::path& path, const fs::path&) { fs::remove(path); } },
    };
    for (const auto& [name, replace] : cases) {
        Harness h;
        const std::string id = h.open_new("z.db", rows(10), true);
        const fs::path other = h.make_db("z2.db", rows(777));
        h.ok("stage_change", { { "id", id }, { "change", insert(5000, "Molde") } });
        EXPECT_EQ(h.ok("count_rows", { { "id", id }, { "object", "city" } }), 10) << name;
        replace(h / "z.db", other);

        const json page = h.ok("read_rows", { { "id", id }, { "object", "city" }, { "offset", 0 }, { "limit", 1000 } });
        EXPECT_EQ(page["rows"].size(), 10u) << name;
        EXPECT_EQ(h.err("count_rows", { { "id", id }, { "object", "city" } }), replaced) << name;
        EXPECT_EQ(h.err("file_facts", { { "id", id } }), replaced) << name;
        EXPECT_EQ(h.err("apply_changes", { { "id", id } }), replaced + "; nothing was written") << name;
        EXPECT_EQ(staged_count(h, id), 1u) << name;
        EXPECT_EQ(h.err("enable_editing", { { "id", id }, { "force", false } }), replaced) << name;
        EXPECT_EQ(h.err("count_rows", { { "id", id }, { "object", "city" } }), replaced) << name;
        if (fs::exists(h / "z.db")) {
            EXPECT_EQ(teno_db_test::open_or_die(h / "z.db", teno_db::Access::Browse).count("city"), 777) << name;
        }
        EXPECT_FALSE(fs::exists(h / "z.db.before-edit")) << name << ": the other file was copied";
    }
}

// One file opened under two names (a hard link, a path through a linked folder) is one file: a
// write under one name stops a count under the other, which then counts what was written, rather
// than failing on the program's own read.
TEST(StagingCommands, AWriteStopsACountOfTheSameFileUnderAnotherName)
{
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    teno_db_test::HeldReads held; // before the harness, whose handles read through it
    const struct {
        const char* name;
        std::function<fs::path(Harness&)> other_name;
    } cases[] = {
        { "a hard link",
            [](Harness& h) {
                fs::create_hard_link(h / "c.db", h / "linked.db");
                return h / "linked.db";
            } },
        { "a linked folder",
            [](Harness& h) {
                fs::create_directory_symlink(h.files(), h / "through");
                return h / "through" / "c.db";
            } },
    };
    for (const auto& [name, other_name] : cases) {
        Harness h;
        const std::string id = h.open_new("c.db", many_cities, true);
        const std::string other = h.choose(other_name(h));
        h.ok("open_database", { { "id", other }, { "editing", false } });
        webhost::CommandQueue queue([](std::function<void()> run) { run(); });
        h.ok("stage_change", { { "id", id }, { "change", insert(5000, "Molde") } });
        held.hold_any(16 * 4096, 60s);
        auto counted = h.send(queue, "count_rows", { { "id", other }, { "object", "city" }, { "view", "shown" } });
        ASSERT_TRUE(held.wait_held(10s)) << name << ": the count never read its pages";
        auto applied = h.send(queue, "apply_changes", { { "id", id } });
        ASSERT_EQ(applied.wait_for(10s), std::future_status::ready) << name << ": the apply waited for the count";
        Answer done = applied.get();
        EXPECT_EQ(done.text, "\"1 statement(s) applied, 1 row(s) changed\"") << name;
        EXPECT_EQ(counted.get().text, tenodorix::count_gave_way_text) << name;
        EXPECT_EQ(h.ok("count_rows", { { "id", other }, { "object", "city" } }), 3001) << name;
    }
}

TEST(StagingCommands, NothingStagedIsNoError)
{
    Harness h;
    std::string never = std::string(32, '1');
    EXPECT_EQ(h.ok("apply_changes", { { "id", never } }), "nothing to apply");
    EXPECT_EQ(h.call("discard_changes", { { "id", never } }).text, empty_staging);
    std::string id = h.open_new("c.db", cities, true);
    h.ok("stage_change", { { "id", id }, { "change", rename(1, "x") } });
    EXPECT_EQ(h.call("discard_changes", { { "id", id } }).text, empty_staging);
    EXPECT_EQ(h.ok("apply_changes", { { "id", id } }), "nothing to apply");
}

TEST(StagingCommands, UnusableMapsRefuseAndKeepWhatIsStaged)
{
    Harness h;
    std::string id = h.open_new("c.db", cities, true);
    h.ok("stage_change", { { "id", id }, { "change", rename(1, "x") } });
    spoil(h.app.maps.open);
    EXPECT_EQ(h.err("stage_change", { { "id", id }, { "change", rename(2, "y") } }), refusal);
    EXPECT_EQ(h.err("apply_changes", { { "id", id } }), refusal);
    EXPECT_EQ(staged_count(h, id), 1u);
    EXPECT_EQ(names(h / "c.db"), (std::vector<std::string> { "Oslo", "Bergen" }));

    spoil(h.app.maps.pending);
    for (const char* name : { "apply_changes", "discard_changes", "vacuum" })
        EXPECT_EQ(h.err(name, { { "id", id } }), refusal) << name;
}
