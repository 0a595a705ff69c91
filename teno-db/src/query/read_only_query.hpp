// Preparing and running a user's statement so that it cannot change the file or the connection.
#pragma once

#include "teno_db/open/error.hpp"

#include "sql/stmt.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

struct sqlite3;

namespace teno_db::query {

// For its lifetime the connection refuses every write (PRAGMA query_only), when it could write at
// all. A user's statement is prepared and run inside one, so nothing the checks below miss can
// change the file. Declare it before the statement, so the statement is finalised first.
class ReadOnlyRun {
public:
    explicit ReadOnlyRun(sqlite3* connection);
    ~ReadOnlyRun();
    ReadOnlyRun(const ReadOnlyRun&) = delete;
    ReadOnlyRun& operator=(const ReadOnlyRun&) = delete;

private:
    sqlite3* m_connection;
    bool m_switched = false;
};

// Prepares a user's statement so that it cannot change the file or the connection: refused
// when it writes, and an authorizer refuses transactions, savepoints, ATTACH and DETACH,
// REINDEX, pragmas that set a value or act, and the table-valued forms of those that act.
// `refusal` is the sentence for those. SQL holding no statement gives an empty Stmt.
Result<Stmt> prepare_read_only(sqlite3* connection, std::string_view sql, std::string_view refusal);

// The user's query (SELECT, WITH or VALUES, as `stmt` was prepared from `sql`) with
// "LIMIT {limit + 1}" around it, so that SQLite can stop a sort early; none when it is not
// such a query or the wrapped form would not give the same columns.
std::optional<Stmt> prepare_with_limit(sqlite3* connection, const Stmt& stmt, std::string_view sql,
    std::uint64_t limit);

// "Wrong number of parameters passed to query. Got 0, needed {n}" when the statement has any.
Result<void> refuse_parameters(const Stmt& stmt);

}
