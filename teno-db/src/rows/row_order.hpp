// How a page's rows are named and ordered: the name under which a table's rowid reads, and the
// ORDER BY of a page in a column's order.
#pragma once

#include "teno_db/schema/schema.hpp"
#include "teno_db/sql/read_budget.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace teno_db {

// The name under which the table's rowid reads (a column may take "rowid" itself); none for
// views, WITHOUT ROWID and virtual tables.
std::optional<std::string_view> rowid_alias(sqlite3* db, std::string_view table, const std::vector<Column>& columns);

struct SortOrder {
    std::string forward;  // " ORDER BY ..."
    std::string backward; // the same order read from its end
    // Whether ties are broken, so that the order reads the same from either end.
    bool total = false;
};

// A page of `table` in the order of `column` (one of `columns`), NULLs last either way.
SortOrder sort_order(sqlite3* db, std::string_view table, const std::vector<Column>& columns, const Column& column,
    bool descending);

// What a page read by `statement` (in the order of `column`, or in the natural order without one)
// is, for the words it stops with: a read that walks an index, or none, stops only when the page
// is far into a very large table or a view never ends, and a sort never advises an index the
// column has.
BudgetedRead page_read(sqlite3* db, std::string_view table, const std::optional<std::string>& column,
    const std::string& statement, std::int64_t offset);

}
