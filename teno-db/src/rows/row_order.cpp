#include "rows/row_order.hpp"

#include "teno_db/sql/quote.hpp"
#include "teno_db/text/text.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace teno_db {

namespace {

// Whether `column` is the table's rowid under a name of its own (an INTEGER PRIMARY KEY); `rowid`
// is a name under which the rowid reads.
bool is_rowid(sqlite3* db, std::string_view table, std::string_view rowid, std::string_view column)
{
    auto stmt = Stmt::prepare(db, "SELECT " + std::string(rowid) + " FROM " + quote_ident(table));
    if (!stmt)
        return false;
    const char* origin = sqlite3_column_origin_name(stmt->get(), 0);
    return origin && column == origin;
}

// Whether a column can never hold NULL: the rowid's alias, or a table's column declared NOT NULL
// (a WITHOUT ROWID table's key is). A view's or virtual table's columns promise nothing.
bool never_null(sqlite3* db, std::string_view table, const Column& column, std::optional<std::string_view> rowid)
{
    if (rowid && is_rowid(db, table, *rowid, column.name))
        return true;
    if (!column.not_null)
        return false;
    auto stmt = Stmt::prepare(db, "SELECT type FROM pragma_table_list(?1) WHERE schema = 'main'");
    if (!stmt || !stmt->bind(1, table))
        return false;
    auto row = stmt->step();
    return row && *row && (stmt->column_text(0) == "table" || stmt->column_text(0) == "shadow");
}

}

std::optional<std::string_view> rowid_alias(sqlite3* db, std::string_view table, const std::vector<Column>& columns)
{
    const std::string name(table);
    for (std::string_view alias : { "rowid", "_rowid_", "oid" }) {
        if (std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return ascii_iequal(c.name, alias); }))
            continue;
        if (sqlite3_table_column_metadata(db, nullptr, name.c_str(), alias.data(), nullptr, nullptr, nullptr, nullptr,
                nullptr)
            == SQLITE_OK)
            return alias;
        return std::nullopt;
    }
    return std::nullopt;
}

SortOrder sort_order(sqlite3* db, std::string_view table, const std::vector<Column>& columns, const Column& column,
    bool descending)
{
    SortOrder order;
    const std::string quoted = quote_ident(column.name);
    const auto rowid = rowid_alias(db, table, columns);
    // NULLs come last. A column that holds none is ordered by itself alone, so that SQLite
    // walks its key or index instead of sorting the whole table.
    const bool nulls = !never_null(db, table, column, rowid);
    order.forward =
        " ORDER BY " + (nulls ? quoted + " IS NULL, " : std::string()) + quoted + (descending ? " DESC" : " ASC");
    order.backward =
        " ORDER BY " + (nulls ? quoted + " IS NULL DESC, " : std::string()) + quoted + (descending ? " ASC" : " DESC");
    // Ties broken by the rowid make the order total, so it reads the same from either end.
    if (rowid) {
        order.forward += ", " + std::string(*rowid) + " ASC";
        order.backward += ", " + std::string(*rowid) + " DESC";
        order.total = true;
    }
    return order;
}

}
