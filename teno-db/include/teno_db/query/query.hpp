// Running one statement the user typed, only when it does not change anything: the answer
// and its JSON. The preparing and running live in src/query/read_only_query.hpp.
#pragma once

#include "teno_db/open/error.hpp"
#include "teno_db/rows/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace teno_db::query {

struct QueryResult {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
    bool truncated = false; // the statement had more rows than the limit or its answer's room
    std::uint64_t elapsed_ms = 0;
};

// Where a second statement begins, in characters (Unicode scalar values) before it; none when
// the text holds one statement (trailing semicolons, white space and comments do not count).
std::optional<std::size_t> second_statement(std::string_view sql);

// The sentence for a statement that would change the file or the connection.
inline constexpr std::string_view changes_the_database =
    "that statement changes the database, so it does not run here. Changes are staged, shown as the statements "
    "they will become, and applied together.";

void write_json(JsonWriter& json, const QueryResult& result);
std::string to_json(const QueryResult& result);

}
