// One owner for a SQLite connection, and the one way this library opens one.
#pragma once

#include "teno_db/open/error.hpp"

#include <string>
#include <utility>

struct sqlite3;

namespace teno_db {

class Connection {
public:
    // Opens `name` (a path, or a "file:" URI where the flags allow one) with `flags`. Every
    // connection reports extended result codes, keeps foreign keys on whatever the build, never
    // loads extensions and waits up to five seconds for another program's lock.
    [[nodiscard]] static Result<Connection> open(const std::string& name, int flags);

    Connection(Connection&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) { }
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* get() const { return m_db; }
    // Closes now and says why when the engine refuses (a statement still open); the connection
    // then still holds the handle, and the destructor closes it once nothing uses it.
    [[nodiscard]] Result<void> close();

private:
    explicit Connection(sqlite3* db) : m_db(db) { }
    sqlite3* m_db;
};

}
