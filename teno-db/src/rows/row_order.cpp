#include "rows/row_order.hpp"

#include "teno_db/sql/quote.hpp"
#include "teno_db/text/text.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace teno_db {

namespace {

// A term that breaks ties: the column it names (none for the rowid), and whether it runs against
// the sort (a key column stored descending).
struct Tie {
    std::optional<std::string> column;
    std::string term;
    bool against = false;
};

// The column that is a rowid table's rowid under a name of its own: its one INTEGER PRIMARY KEY,
// which, unlike any other primary key of a rowid table, has no index of its own.
std::optional<std::string> rowid_column(sqlite3* db, std::string_view table)
{
    auto stmt = Stmt::prepare(db,
        "SELECT name FROM pragma_table_info(?1) WHERE pk = 1"
        " AND (SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0) = 1"
        " AND NOT EXISTS (SELECT 1 FROM pragma_index_list(?1) WHERE origin = 'pk')");
    if (!stmt || !stmt->bind(1, table))
        return std::nullopt;
    auto row = stmt->step();
    if (!row || !*row)
        return std::nullopt;
    return std::string(stmt->column_text(0));
}

// A WITHOUT ROWID table's key columns as its index holds them, each in its collation.
std::vector<Tie> key_columns(sqlite3* db, std::string_view table)
{
    std::vector<Tie> key;
    auto stmt = Stmt::prepare(db,
        "SELECT k.name, k.\"desc\", k.coll FROM pragma_index_list(?1) AS i, pragma_index_xinfo(i.name) AS k"
        " WHERE i.origin = 'pk' AND k.key ORDER BY k.seqno");
    if (!stmt || !stmt->bind(1, table))
        return key;
    for (;;) {
        auto row = stmt->step();
        if (!row || !*row)
            return key;
        const std::string name(stmt->column_text(0));
        key.push_back(
            { name, quote_ident(name) + " COLLATE " + quote_ident(stmt->column_text(2)), stmt->column_int64(1) != 0 });
    }
}

// What orders the rows that tie on a sorted column, as an index of the column holds them after
// it: the rowid (by a name that reads it, or by its INTEGER PRIMARY KEY where columns take all
// three), or a WITHOUT ROWID table's key. Nothing for a view or a virtual table.
std::vector<Tie> ties(sqlite3* db, std::string_view table, const std::vector<Column>& columns)
{
    if (auto rowid = rowid_alias(db, table, columns))
        return { { std::nullopt, std::string(*rowid) } };
    auto kind =
        Stmt::prepare(db, "SELECT type IN ('table', 'shadow'), wr FROM pragma_table_list(?1) WHERE schema = 'main'");
    if (!kind || !kind->bind(1, table))
        return {};
    auto row = kind->step();
    if (!row || !*row || kind->column_int64(0) == 0)
        return {};
    if (kind->column_int64(1) != 0)
        return key_columns(db, table);
    if (auto rowid = rowid_column(db, table))
        return { { *rowid, quote_ident(*rowid) } };
    return {};
}

// Whether the index that can give a column's order (its first key column in the column's
// collation, over every row) holds it descending: then it holds ties against the column's order.
bool held_descending(sqlite3* db, std::string_view table, std::string_view column)
{
    const std::string name(table);
    const std::string column_name(column);
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db, "main", name.c_str(), column_name.c_str(), nullptr, &collation, nullptr,
            nullptr, nullptr)
            != SQLITE_OK
        || !collation)
        return false;
    auto stmt = Stmt::prepare(db,
        "SELECT k.\"desc\" FROM pragma_index_list(?1) AS i, pragma_index_xinfo(i.name) AS k"
        " WHERE NOT i.partial AND k.seqno = 0 AND k.name = ?2 AND k.coll = ?3 COLLATE NOCASE");
    if (!stmt || !stmt->bind(1, table) || !stmt->bind(2, column) || !stmt->bind(3, std::string_view(collation)))
        return false;
    auto row = stmt->step();
    return row && *row && stmt->column_int64(0) != 0;
}

// Whether SQLite sorts the rows of the statement itself rather than walking a key or index.
bool sorts_itself(sqlite3* db, const std::string& statement)
{
    auto plan = Stmt::prepare(db, "EXPLAIN QUERY PLAN " + statement);
    if (!plan)
        return true;
    for (;;) {
        auto row = plan->step();
        if (!row || !*row)
            return false;
        if (plan->column_text(3).starts_with("USE TEMP B-TREE FOR"))
            return true;
    }
}

// Whether an index of the table starts with the column.
bool has_index(sqlite3* db, std::string_view table, std::string_view column)
{
    auto stmt = Stmt::prepare(db,
        "SELECT 1 FROM pragma_index_list(?1) AS i, pragma_index_info(i.name) AS k WHERE k.seqno = 0 AND k.name = ?2");
    if (!stmt || !stmt->bind(1, table) || !stmt->bind(2, column))
        return false;
    auto row = stmt->step();
    return row && *row;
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

// "x" ASC NULLS LAST is the order of "x" IS NULL, "x" ASC, and SQLite walks an index of the
// column for it (past the NULLs, then back for them), where it sorts the whole table for the
// IS NULL term. It assumes nothing of NOT NULL, so a file whose column holds NULLs against its
// own constraint still has them last. Ties go in the sort's own direction, as the index holds
// them after the column, so the index gives the order from either end; the column itself, where it
// is part of the key, is not named again (SQLite would no longer walk the key for it).
SortOrder sort_order(sqlite3* db, std::string_view table, const std::vector<Column>& columns, const Column& column,
    bool descending)
{
    auto way = [](bool down) { return down ? " DESC" : " ASC"; };
    SortOrder order;
    const std::string quoted = quote_ident(column.name);
    order.forward = " ORDER BY " + quoted + way(descending) + " NULLS LAST";
    order.backward = " ORDER BY " + quoted + way(!descending) + " NULLS FIRST";
    const auto broken_by = ties(db, table, columns);
    const bool flipped = !broken_by.empty() && held_descending(db, table, column.name);
    for (const Tie& tie : broken_by) {
        if (tie.column == column.name)
            continue;
        const bool against = tie.against != flipped;
        order.forward += ", " + tie.term + way(descending != against);
        order.backward += ", " + tie.term + way(descending == against);
    }
    order.total = !broken_by.empty();
    return order;
}

BudgetedRead page_read(sqlite3* db, std::string_view table, const std::optional<std::string>& column,
    const std::string& statement, std::int64_t offset)
{
    if (column && sorts_itself(db, statement))
        return has_index(db, table, *column) ? BudgetedRead::SortedPastIndex : BudgetedRead::SortedPage;
    return offset == 0 ? BudgetedRead::FirstPage : BudgetedRead::Page;
}

}
