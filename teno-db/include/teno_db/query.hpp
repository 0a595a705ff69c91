// Running one statement the user typed, only when it does not change anything.
#pragma once

#include "teno_db/error.hpp"
#include "teno_db/stmt.hpp"
#include "teno_db/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace teno_db::query {

struct QueryResult {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
    bool truncated = false; // the statement had more rows than the limit
    std::uint64_t elapsed_ms = 0;
};

// Where a second statement begins, in characters (Unicode scalar values) before it; none when
// the text holds one statement (trailing semicolons, white space and comments do not count).
std::optional<std::size_t> second_statement(std::string_view sql);

// The sentence for a statement that would change the file or the connection.
inline constexpr std::string_view changes_the_database =
    "that statement changes the database, so it does not run here. Changes are staged, shown as the statements "
    "they will become, and applied together.";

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
// REINDEX, pragmas that set a value or act, and the table-valued forms of those that act. `refusal` is the sentence for those.
// SQL holding no statement gives an empty Stmt.
Result<Stmt> prepare_read_only(sqlite3* connection, std::string_view sql, std::string_view refusal);

// The user's query (SELECT, WITH or VALUES, as `stmt` was prepared from `sql`) with
// "LIMIT {limit + 1}" around it, so that SQLite can stop a sort early; none when it is not
// such a query or the wrapped form would not give the same columns.
std::optional<Stmt> prepare_with_limit(sqlite3* connection, const Stmt& stmt, std::string_view sql, std::uint64_t limit);

// "Wrong number of parameters passed to query. Got 0, needed {n}" when the statement has any.
Result<void> refuse_parameters(const Stmt& stmt);

void write_json(JsonWriter& json, const QueryResult& result);
std::string to_json(const QueryResult& result);

}
