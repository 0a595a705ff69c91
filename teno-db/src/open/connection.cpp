#include "teno_db/open/connection.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

namespace teno_db {

Result<Connection> Connection::open(const std::string& name, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    Connection connection(db);
    if (rc != SQLITE_OK)
        return fail(sqlite_error(db, rc));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // The engine is built with foreign keys on; this keeps them on whatever the build, and
    // extension loading stays off (it is never enabled anywhere).
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    return connection;
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

Connection::~Connection() { sqlite3_close_v2(m_db); }

Result<void> Connection::close()
{
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK)
        return fail(sqlite_error(m_db, rc));
    m_db = nullptr;
    return {};
}

}
