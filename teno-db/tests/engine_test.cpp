// The engine compiled into the programs must carry the options the database layer relies on.
#include "teno_db/open/engine.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>

namespace {

// Opens a private in-memory database straight through the SQLite API, so the checks see the engine
// as compiled. The open result is not checked, and any failure shows up through error().
struct Connection {
    sqlite3* db = nullptr;
    Connection() { sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); }
    ~Connection() { sqlite3_close_v2(db); }
    std::string error() const { return sqlite3_errmsg(db); }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

std::set<std::string> compile_options(sqlite3* db)
{
    std::set<std::string> options;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA compile_options", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        options.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return options;
}

// Compares the library's encoded version number with a minimum, and prints the layer's
// engine_version only on failure.
TEST(Engine, VersionIsRecentEnough) { EXPECT_GE(sqlite3_libversion_number(), 3046000) << teno_db::engine_version(); }

TEST(Engine, CarriesTheOptionsTheProgramsRelyOn)
{
    Connection c;
    auto options = compile_options(c.db);
    for (const char* wanted :
        { "DEFAULT_FOREIGN_KEYS", "ENABLE_FTS3", "ENABLE_FTS3_PARENTHESIS", "ENABLE_FTS5", "ENABLE_RTREE",
            "ENABLE_DBSTAT_VTAB", "ENABLE_COLUMN_METADATA", "ENABLE_STAT4", "USE_URI", "SOUNDEX", "THREADSAFE=1" })
        EXPECT_TRUE(options.contains(wanted)) << wanted;
}

TEST(Engine, ForeignKeysAreEnforcedWithoutAPragma)
{
    Connection c;
    ASSERT_EQ(c.exec("CREATE TABLE parent(id INTEGER PRIMARY KEY);"
                     "CREATE TABLE child(id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id));"
                     "INSERT INTO parent VALUES (1); INSERT INTO child VALUES (1, 1);"),
        SQLITE_OK)
        << c.error();
    EXPECT_EQ(c.exec("INSERT INTO child VALUES (2, 99)"), SQLITE_CONSTRAINT);
    EXPECT_EQ(c.exec("DELETE FROM parent WHERE id = 1"), SQLITE_CONSTRAINT);
}

// Each CREATE VIRTUAL TABLE, and the read from dbstat, returns an error instead of SQLITE_OK when
// its module is absent from the build.
TEST(Engine, VirtualTableModulesArePresent)
{
    Connection c;
    EXPECT_EQ(c.exec("CREATE VIRTUAL TABLE r USING rtree(id, minx, maxx, miny, maxy)"), SQLITE_OK) << c.error();
    EXPECT_EQ(c.exec("CREATE VIRTUAL TABLE f5 USING fts5(body)"), SQLITE_OK) << c.error();
    EXPECT_EQ(c.exec("CREATE VIRTUAL TABLE f4 USING fts4(body)"), SQLITE_OK) << c.error();
    EXPECT_EQ(c.exec("SELECT count(*) FROM dbstat"), SQLITE_OK) << c.error();
}

}
