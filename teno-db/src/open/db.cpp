#include "teno_db/open/db.hpp"

#include "teno_db/geopackage/geometry_functions.hpp"
#include "teno_db/geopackage/geopackage.hpp"

#include "open/recovered_copy.hpp"
#include "open/sqlite_name.hpp"
#include "open/wal_out_of_reach.hpp"
#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

#include <sqlite3.h>

#include <mutex>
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

// Whether `connection` reads the file `identity` names, still found under the name SQLite opened
// it by: that name leads to the file, and SQLite's own descriptor is of the file the name leads to.
bool reads_file(sqlite3* connection, const FileIdentity& identity)
{
    const char* name = sqlite3_db_filename(connection, "main");
    if (!name || !*name || identity_of(name) != identity)
        return false;
    int moved = 0;
    const int rc = sqlite3_file_control(connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    return rc == SQLITE_NOTFOUND || (rc == SQLITE_OK && moved == 0);
}

}

// The handle kept idle between lendings; one lent meanwhile to a second read is closed when it
// comes back to a pool that holds one already.
struct Db::BesidePool {
    std::mutex mutex;
    std::unique_ptr<Db> idle;
};

Db::Db(Connection connection, std::filesystem::path path, bool geopackage, std::optional<ReadOnlyBecause> read_only)
    : m_connection(std::move(connection))
    , m_beside(std::make_shared<BesidePool>())
    , m_path(std::move(path))
    , m_geopackage(geopackage)
    , m_read_only(read_only)
{
}

Db& Db::operator=(Db&& other) noexcept
{
    m_beside = std::move(other.m_beside);
    m_connection = std::move(other.m_connection);
    m_path = std::move(other.m_path);
    m_absolute = std::move(other.m_absolute);
    m_identity = other.m_identity;
    m_geopackage = other.m_geopackage;
    m_read_only = other.m_read_only;
    m_budgets = std::move(other.m_budgets);
    return *this;
}

Db::Beside::~Beside()
{
    if (!m_db || !m_pool)
        return;
    // Idle, it keeps the schema it read, not the pages of what it counted.
    sqlite3_db_release_memory(m_db->connection());
    std::lock_guard lock(m_pool->mutex);
    if (!m_pool->idle)
        m_pool->idle = std::move(m_db);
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
    // What the file is, to know it from one put at its path later.
    const auto identity = identity_of(path);
    if (!identity || !reads_file(connection->get(), *identity))
        return fail(Error::replaced(path));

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
    std::error_code unknown;
    db.m_absolute = std::filesystem::absolute(path, unknown);
    if (unknown)
        db.m_absolute = path;
    db.m_identity = *identity;
    // A GeoPackage's spatial-index triggers call the ST_ functions on every write to a layer.
    if (auto registered = is_geopackage ? geopackage::register_geometry_functions(db.connection()) : Result<void> {};
        !registered)
        return fail(registered.error());
    return db;
}

Result<void> Db::require_same_file() const
{
    if (identity_of(m_absolute) != m_identity)
        return fail(Error::replaced(m_path));
    return {};
}

Result<Db> Db::open_beside() const
{
    if (m_read_only == ReadOnlyBecause::UnfinishedWriteNotWritable)
        return fail(Error::message("this file is read from a private copy, which no second handle can read"));
    if (auto same = require_same_file(); !same)
        return fail(same.error());
    // The name SQLite resolved at opening: the same file, whatever the current folder is now.
    const char* file = sqlite3_db_filename(connection(), "main");
    std::string name = sqlite_name(file && *file ? std::string(file) : m_path.native());
    // A WAL file read without its -shm is read so beside too.
    if (file && sqlite3_uri_boolean(file, "immutable", 0))
        name = immutable_name(file);
    auto connection = Connection::open(name, read_only_flags);
    if (!connection)
        return fail(connection.error());
    if (!reads_file(connection->get(), m_identity))
        return fail(Error::replaced(m_path));
    Db db(std::move(*connection), m_path, m_geopackage, ReadOnlyBecause::Browsing);
    db.m_absolute = m_absolute;
    db.m_identity = m_identity;
    // A view of a GeoPackage may call the ST_ functions.
    if (m_geopackage) {
        if (auto registered = geopackage::register_geometry_functions(db.connection()); !registered)
            return fail(registered.error());
    }
    db.m_budgets = m_budgets;
    return db;
}

Result<std::optional<Db::Beside>> Db::lend_beside() const
{
    if (auto same = require_same_file(); !same)
        return fail(same.error());
    if (m_read_only == ReadOnlyBecause::UnfinishedWriteNotWritable)
        return std::optional<Beside>();
    std::unique_ptr<Db> handle;
    {
        std::lock_guard lock(m_beside->mutex);
        handle = std::move(m_beside->idle);
    }
    if (handle && !reads_file(handle->connection(), m_identity))
        return fail(Error::replaced(m_path));
    if (!handle) {
        auto made = open_beside();
        if (!made)
            return fail(made.error());
        handle = std::make_unique<Db>(std::move(*made));
    }
    handle->m_budgets = m_budgets;
    return std::optional<Beside>(Beside(m_beside, std::move(handle)));
}

Result<void> Db::require_writable() const
{
    if (m_read_only)
        return fail(Error::read_only(*m_read_only));
    if (auto same = require_same_file(); !same)
        return fail(unwritten(same.error()));
    return {};
}

}
