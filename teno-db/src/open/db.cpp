#include "teno_db/open/db.hpp"

#include "teno_db/geopackage/geometry_functions.hpp"
#include "teno_db/geopackage/geopackage.hpp"

#include "open/sqlite_name.hpp"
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

// A read-only connection cannot roll back a hot journal, so its first read fails with this code.
bool waits_for_rollback(sqlite3* connection)
{
    sqlite3_exec(connection, "SELECT 1 FROM sqlite_master LIMIT 0", nullptr, nullptr, nullptr);
    return sqlite3_extended_errcode(connection) == SQLITE_READONLY_ROLLBACK;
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
    sqlite3* connection = nullptr;
    int rc = sqlite3_open_v2(sqlite_name(path.native()).c_str(), &connection, choice.flags, nullptr);
    if (rc != SQLITE_OK) {
        Error error = sqlite_error(connection, rc);
        sqlite3_close_v2(connection);
        return fail(std::move(error));
    }
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, 5000);
    // The engine is built with foreign keys on; this keeps them on whatever the build, and
    // extension loading stays off (it is never enabled anywhere).
    sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);

    if (choice.read_only == ReadOnlyBecause::Browsing && waits_for_rollback(connection))
        choice.read_only = ReadOnlyBecause::UnfinishedWrite;

    const bool is_geopackage = geopackage::looks_like(connection);
    Db db(connection, path, is_geopackage, choice.read_only);
    // A GeoPackage's spatial-index triggers call the ST_ functions on every write to a layer.
    if (auto registered = is_geopackage ? geopackage::register_geometry_functions(connection) : Result<void> {};
        !registered)
        return fail(registered.error());
    return db;
}

Db::~Db() { sqlite3_close_v2(m_connection); }

Db::Db(Db&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_path(std::move(other.m_path))
    , m_geopackage(other.m_geopackage)
    , m_read_only(other.m_read_only)
    , m_budgets(other.m_budgets)
{
}

Db& Db::operator=(Db&& other) noexcept
{
    if (this != &other) {
        sqlite3_close_v2(m_connection);
        m_connection = std::exchange(other.m_connection, nullptr);
        m_path = std::move(other.m_path);
        m_geopackage = other.m_geopackage;
        m_read_only = other.m_read_only;
        m_budgets = other.m_budgets;
    }
    return *this;
}

Result<void> Db::require_writable() const
{
    if (m_read_only)
        return fail(Error::read_only(*m_read_only));
    return {};
}

}
