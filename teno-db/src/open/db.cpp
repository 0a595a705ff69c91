#include "teno_db/open/db.hpp"

#include "teno_db/geopackage/geometry_functions.hpp"
#include "teno_db/geopackage/geopackage.hpp"

#include "open/recovered_copy.hpp"
#include "open/sqlite_name.hpp"
#include "open/wal_out_of_reach.hpp"
#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <utility>

namespace teno_db {

namespace {

struct Choice {
    int flags;
    std::optional<ReadOnlyBecause> read_only;
};

constexpr int read_only_flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
constexpr int read_write_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI;

Choice choose(Access access, const Assessment& a)
{
    switch (access) {
    case Access::Browse:
        return { read_only_flags, ReadOnlyBecause::Browsing };
    case Access::Edit:
        if (!a.writable)
            return { read_only_flags, ReadOnlyBecause::NotWritable };
        if (!a.reasons.empty())
            return { read_only_flags, a.reasons.front() };
        return { read_write_flags, std::nullopt };
    case Access::Force:
        return { read_write_flags, std::nullopt };
    }
    return { read_only_flags, ReadOnlyBecause::Browsing };
}

// The extended code of a connection's first read: a read-only connection cannot roll back a hot
// journal (SQLITE_READONLY_ROLLBACK), and none reads a WAL file whose -shm it cannot make.
int first_read(sqlite3* connection)
{
    sqlite3_exec(connection, "SELECT 1 FROM sqlite_master LIMIT 0", nullptr, nullptr, nullptr);
    return sqlite3_extended_errcode(connection);
}

}

Result<Db> Db::open(const std::filesystem::path& path, Access access)
{
    auto assessment = assess(path);
    if (!assessment)
        return fail(Error::io(assessment.error()));
    if (!assessment->is_sqlite)
        return fail(Error::not_sqlite(path));

    Choice choice = choose(access, *assessment);
    auto connection = Connection::open(sqlite_name(path.native()), choice.flags);
    if (!connection)
        return fail(connection.error());

    // A connection that may write rolls a hot journal back on its first read; one that may not
    // (browsing, or a file this user cannot write) meets it there.
    const int first = first_read(connection->get());
    if (first == SQLITE_READONLY_ROLLBACK) {
        if (choice.read_only == ReadOnlyBecause::Browsing && can_recover_in_place(path)) {
            choice.read_only = ReadOnlyBecause::UnfinishedWrite;
        } else {
            connection = open_recovered_copy(path);
            if (!connection)
                return fail(connection.error());
            choice.read_only = ReadOnlyBecause::UnfinishedWriteNotWritable;
        }
    } else if (wal_files_out_of_reach(first, path)) {
        connection = open_without_wal_files(path);
        if (!connection)
            return fail(connection.error());
        if (!choice.read_only)
            choice.read_only = ReadOnlyBecause::NotWritable;
    }

    const bool is_geopackage = geopackage::looks_like(connection->get());
    Db db(std::move(*connection), path, is_geopackage, choice.read_only);
    // A GeoPackage's spatial-index triggers call the ST_ functions on every write to a layer.
    if (auto registered = is_geopackage ? geopackage::register_geometry_functions(db.connection()) : Result<void> {};
        !registered)
        return fail(registered.error());
    return db;
}

Result<Db> Db::open_beside() const
{
    if (m_read_only == ReadOnlyBecause::UnfinishedWriteNotWritable)
        return fail(Error::message("this file is read from a private copy, which no second handle can read"));
    // The name SQLite resolved at opening: the same file, whatever the current folder is now.
    const char* file = sqlite3_db_filename(connection(), "main");
    std::string name = sqlite_name(file && *file ? std::string(file) : m_path.native());
    // A WAL file read without its -shm is read so beside too.
    if (file && sqlite3_uri_boolean(file, "immutable", 0))
        name = immutable_name(file);
    auto connection = Connection::open(name, read_only_flags);
    if (!connection)
        return fail(connection.error());
    Db db(std::move(*connection), m_path, m_geopackage, ReadOnlyBecause::Browsing);
    // A view of a GeoPackage may call the ST_ functions.
    if (m_geopackage) {
        if (auto registered = geopackage::register_geometry_functions(db.connection()); !registered)
            return fail(registered.error());
    }
    db.m_budgets = m_budgets;
    return db;
}

Result<void> Db::require_writable() const
{
    if (m_read_only)
        return fail(Error::read_only(*m_read_only));
    return {};
}

}
