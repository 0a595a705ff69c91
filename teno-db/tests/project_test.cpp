#include "teno_db/files/project.hpp"

#include "fixture.hpp"

#include "sql/stmt.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace teno_db;
using teno_db_test::make_db;
using teno_db_test::open_or_die;
using teno_testing::read_file;
using teno_testing::TempDir;
using teno_testing::write_file;

std::int64_t value_of(const std::filesystem::path& path, const std::string& sql)
{
    Db db = open_or_die(path, Access::Browse);
    auto value = query_int64(db.connection(), sql);
    EXPECT_TRUE(value) << value.error().display();
    return value.value_or(-1);
}

std::vector<std::string> files_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProjectFile, CreatedProjectHoldsTheTablesAndTheId)
{
    TempDir dir;
    auto path = dir / "new.db";
    ASSERT_TRUE(project::create(path));
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string> { "new.db" });
    EXPECT_EQ(value_of(path, "PRAGMA application_id"), 1413763672);
    Db db = open_or_die(path, Access::Browse);
    EXPECT_TRUE(project::is_project(db));
    EXPECT_EQ(project::own_tables(db), (std::vector<std::string> { "tenodorix_query", "tenodorix_layout" }));
    auto queries = project::queries(db);
    ASSERT_TRUE(queries);
    EXPECT_TRUE(queries->empty());
    // The schema keeps the batch text byte for byte.
    auto stmt = Stmt::prepare(db.connection(), "SELECT sql FROM sqlite_master WHERE name = 'tenodorix_layout'");
    ASSERT_TRUE(stmt && stmt->step().value_or(false));
    EXPECT_EQ(stmt->column_text(0),
        "CREATE TABLE tenodorix_layout (\n        object      TEXT NOT NULL,\n        column_name TEXT NOT NULL,\n"
        "        width       INTEGER NOT NULL,\n        PRIMARY KEY (object, column_name)\n    )");
}

TEST(ProjectFile, CreateNeverWritesOverAnything)
{
    TempDir dir;
    write_file(dir / "empty.db", "");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* name : { "empty.db", "folder", "dangling" }) {
        auto made = project::create(dir / name);
        ASSERT_FALSE(made) << name;
        EXPECT_EQ(made.error().display(),
            (dir / name).string() + " is already there. Creating a project never writes over a file.");
    }
    EXPECT_EQ(read_file(dir / "empty.db"), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string> { "dangling", "empty.db", "folder" }));

    // Replacing is asked for explicitly, and the old file stays until the new one is complete.
    ASSERT_TRUE(project::create(dir / "empty.db", project::Existing::Replace));
    EXPECT_EQ(value_of(dir / "empty.db", "PRAGMA application_id"), project::application_id);
}

TEST(ProjectFile, TargetsWithAJournalBesideThemAreRefused)
{
    TempDir dir;
    make_db(dir / "source.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    Db source = open_or_die(dir / "source.db", Access::Browse);
    for (const char* journal : { "-wal", "-journal" }) {
        auto target = dir / (std::string("t") + journal + ".db");
        write_file(target.native() + journal, "stale");
        const std::string refusal = target.string() + " has a journal beside it and may be in use; choose another name";
        auto made = project::create(target);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().display(), refusal);
        auto copied = project::save_as_sqlite(source, target, project::Existing::Replace);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().display(), refusal);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(ProjectFile, CreateInAMissingFolderFailsAndLeavesNothing)
{
    TempDir dir;
    auto made = project::create(dir / "missing/new.db");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().display(), "No such file or directory (os error 2)");
}

TEST(ProjectFile, SavedQueriesAreUpsertedAndListedByName)
{
    TempDir dir;
    make_db(dir / "plain.db", "CREATE TABLE t(x);");
    Db db = open_or_die(dir / "plain.db", Access::Edit);
    ASSERT_TRUE(project::save_query(db, "Daily", "SELECT 1", "100"));
    ASSERT_TRUE(project::save_query(db, "B", "SELECT 'b'", ""));
    ASSERT_TRUE(project::save_query(db, "Daily", "SELECT 2", "200"));
    auto queries = project::queries(db);
    ASSERT_TRUE(queries) << queries.error().display();
    EXPECT_EQ(*queries, (std::vector<workspace::SavedQuery> { { "B", "SELECT 'b'" }, { "Daily", "SELECT 2" } }));
    EXPECT_EQ(value_of(dir / "plain.db",
                  "SELECT count(*) FROM tenodorix_query WHERE name = 'Daily' AND created = '200'"),
        1);
    // The tables are there, but without the id the file is not a project.
    EXPECT_FALSE(project::is_project(db));
    EXPECT_TRUE(project::own_tables(db).empty());
}

TEST(ProjectFile, SaveQueryRefusesAReadOnlyHandle)
{
    TempDir dir;
    ASSERT_TRUE(project::create(dir / "p.db"));
    Db db = open_or_die(dir / "p.db", Access::Browse);
    auto saved = project::save_query(db, "Q", "SELECT 1", "1");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display(), "this database is open read-only: opened for browsing");
    EXPECT_TRUE(project::queries(db)->empty());
}

TEST(ProjectFile, SaveQueryIntoAGeoPackageKeepsItsId)
{
    TempDir dir;
    make_db(dir / "g.gpkg", teno_db_test::fixture_sql("roads.gpkg.sql"));
    Db db = open_or_die(dir / "g.gpkg", Access::Edit);
    ASSERT_TRUE(project::save_query(db, "Q", "SELECT 1", "1"));
    EXPECT_EQ(value_of(dir / "g.gpkg", "PRAGMA application_id"), project::geopackage_id);
    EXPECT_EQ(value_of(dir / "g.gpkg", "SELECT count(*) FROM sqlite_master WHERE name LIKE 'tenodorix_%'"), 2);
}

TEST(ProjectFile, PlainCopiesLoseTheProjectTables)
{
    TempDir dir;
    ASSERT_TRUE(project::create(dir / "p.db"));
    {
        Db db = open_or_die(dir / "p.db", Access::Edit);
        ASSERT_TRUE(project::save_query(db, "Q", "SELECT 1", "1"));
        ASSERT_TRUE(
            exec(db.connection(), "CREATE TABLE kept(x); INSERT INTO kept VALUES (42); PRAGMA user_version = 7;"));
    }
    Db db = open_or_die(dir / "p.db", Access::Browse);
    // Quotes and bytes that are not UTF-8 reach the file system exactly.
    for (std::string name : { "it's.db", "caf\xe9.db", "file:x.db" }) {
        auto copy = dir / name;
        auto saved = project::save_as_sqlite(db, copy);
        ASSERT_TRUE(saved) << saved.error().display();
        ASSERT_TRUE(std::filesystem::is_regular_file(copy)) << name;
        EXPECT_EQ(value_of(copy, "PRAGMA application_id"), 0);
        EXPECT_EQ(value_of(copy, "PRAGMA user_version"), 7);
        EXPECT_EQ(value_of(copy, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'tenodorix_%'"), 0);
        EXPECT_EQ(value_of(copy, "SELECT x FROM kept"), 42);
    }
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string> { "caf\xe9.db", "file:x.db", "it's.db", "p.db" }));
    EXPECT_TRUE(project::is_project(db));

    auto again = project::save_as_sqlite(db, dir / "it's.db");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().display(),
        (dir / "it's.db").string() + " is already there. Saving never writes over a file.");
    write_file(dir / "old.db", "old bytes");
    ASSERT_TRUE(project::save_as_sqlite(db, dir / "old.db", project::Existing::Replace));
    EXPECT_EQ(value_of(dir / "old.db", "SELECT x FROM kept"), 42);
}

TEST(ProjectFile, CopiesOfGeoPackagesAreTaggedGpkg)
{
    TempDir dir;
    make_db(dir / "g.gpkg", teno_db_test::fixture_sql("roads.gpkg.sql") + "PRAGMA application_id = 1196437808;");
    Db db = open_or_die(dir / "g.gpkg", Access::Browse);
    ASSERT_TRUE(project::save_as_sqlite(db, dir / "copy.gpkg"));
    EXPECT_EQ(value_of(dir / "copy.gpkg", "PRAGMA application_id"), 1196444487);
    EXPECT_GT(value_of(dir / "copy.gpkg", "SELECT count(*) FROM gpkg_contents"), 0);
}

TEST(ProjectFile, AFailedCopyLeavesNothingBehind)
{
    TempDir dir;
    make_db(dir / "a.db", "CREATE TABLE t(x);");
    Db db = open_or_die(dir / "a.db", Access::Browse);
    auto saved = project::save_as_sqlite(db, dir / "missing/copy.db");
    ASSERT_FALSE(saved);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string> { "a.db" });
}

}
