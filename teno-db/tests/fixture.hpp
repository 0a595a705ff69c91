// Test fixtures: database files made from SQL text, and a second process that holds one open.
#pragma once

#include "teno_db/open/db.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace teno_db_test {

// The text of a file under teno-db/tests/fixtures.
inline std::string fixture_sql(const std::string& name)
{
    return teno_testing::read_file(std::filesystem::path(TENO_DB_FIXTURES) / name);
}

// Opens a file the test has just made; a failure here ends the test program, since every later
// line would use the handle.
inline teno_db::Db open_or_die(const std::filesystem::path& path, teno_db::Access access)
{
    auto db = teno_db::Db::open(path, access);
    if (!db) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), db.error().display().c_str());
        std::abort();
    }
    return std::move(*db);
}

// Creates (or extends) the database file at `path` by running `sql` on it.
inline void make_db(const std::filesystem::path& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close_v2(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Leaves `path` as a writer killed in the middle of a transaction leaves it: the file half
// written with pages of an unfinished change (a cache too small for it spills them), and the hot
// "-journal" beside it that holds the pages as they were. `change` runs inside the transaction.
inline void leave_hot_journal(const std::filesystem::path& path, const std::string& change)
{
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        int rc = sqlite3_exec(db, ("PRAGMA cache_size = 2; BEGIN; " + change).c_str(), nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 1); // no commit, no rollback, no close
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::file_size(path.native() + "-journal") > 0);
}

// A child process that opens a WAL-mode database, reads it inside a transaction (so it holds
// SQLite's locks in the "-shm" file) and waits until this object is destroyed. With
// `crash_after_write`, it instead writes to the log and dies without closing, leaving a
// non-empty "-wal" and an unlocked "-shm" behind.
class OtherProcess {
public:
    enum class Mode { HoldOpen, CrashAfterWrite };

    OtherProcess(const std::filesystem::path& path, Mode mode)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            sqlite3* db = nullptr;
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
            if (mode == Mode::CrashAfterWrite) {
                sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS log_filler(x); INSERT INTO log_filler VALUES (1)", nullptr,
                    nullptr, nullptr);
                ::_exit(0); // no close: the log stays as a crash would leave it
            }
            sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        if (mode == Mode::HoldOpen) {
            char byte = 0;
            (void)!::read(ready[0], &byte, 1);
        } else {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        ::close(ready[0]);
    }

    ~OtherProcess()
    {
        if (m_release >= 0)
            ::close(m_release);
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

private:
    pid_t m_pid = -1;
    int m_release = -1;
};

}
