#include "teno_db/open/db.hpp"

#include "teno_db/edit/change.hpp"
#include "teno_db/sql/quote.hpp"
#include "teno_db/text/text.hpp"
#include "teno_db/rows/value.hpp"

#include "edit/bind_literal.hpp"
#include "sql/budget_scope.hpp"
#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace teno_db {

namespace {

bool has_column(const std::vector<Column>& columns, std::string_view name)
{
    return std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
}

// The listed columns by name rather than "*": SELECT * would also return generated columns,
// which the column list leaves out, and the values would no longer line up with the names.
std::string select_list(const std::vector<Column>& columns)
{
    std::string list;
    for (const Column& column : columns) {
        if (!list.empty())
            list += ", ";
        list += quote_ident(column.name);
    }
    return list;
}

// Offsets from which a page may be read from the far end; nearer ones are cheap anyway.
constexpr std::int64_t deep_offset = 1000;

// The name under which the table's rowid reads (a column may take "rowid" itself); none for
// views, WITHOUT ROWID and virtual tables.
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

Result<std::vector<std::vector<Value>>> read_rows(Stmt& stmt, int width)
{
    std::vector<std::vector<Value>> rows;
    auto read = stmt.each_row([&](const Stmt& row) {
        std::vector<Value> values;
        values.reserve(static_cast<std::size_t>(width));
        for (int i = 0; i < width; ++i)
            values.push_back(Value::from_sql(row, i));
        rows.push_back(std::move(values));
    });
    if (!read)
        return fail(read.error());
    return rows;
}

}

Result<Page> Db::rows_ordered(std::string_view table, const std::optional<Order>& order, std::int64_t offset,
    std::int64_t limit) const
{
    auto columns = this->columns(table);
    if (!columns)
        return fail(columns.error());
    if (columns->empty())
        return fail(Error::sqlite("Query returned no rows"));
    std::string order_clause;
    std::string reversed_clause;
    std::optional<std::string_view> rowid;
    if (order) {
        if (!has_column(*columns, order->column))
            return fail(Error::message(std::string(table) + " has no column " + order->column));
        const std::string quoted = quote_ident(order->column);
        order_clause = " ORDER BY " + quoted + " IS NULL, " + quoted + (order->descending ? " DESC" : " ASC");
        reversed_clause = " ORDER BY " + quoted + " IS NULL DESC, " + quoted + (order->descending ? " ASC" : " DESC");
        // Ties broken by the rowid make the order total, so it reads the same from either end.
        rowid = rowid_alias(connection(), table, *columns);
        if (rowid) {
            order_clause += ", " + std::string(*rowid) + " ASC";
            reversed_clause += ", " + std::string(*rowid) + " DESC";
        }
    }
    const std::string select = "SELECT " + select_list(*columns) + " FROM " + quote_ident(table);
    BudgetScope budget(connection(), m_budgets.page, m_budgets.stop);

    // A page past the middle is read from the far end in the reversed order, so SQLite keeps a
    // few rows of the sort instead of sorting the whole table to skip most of it.
    std::optional<Transaction> snapshot;
    std::int64_t reversed_offset = -1;
    std::int64_t reversed_limit = 0;
    if (rowid && offset >= deep_offset && limit > 0) {
        if (sqlite3_get_autocommit(connection())) {
            auto begun = Transaction::begin(connection());
            if (!begun)
                return fail(begun.error());
            snapshot.emplace(std::move(*begun));
        }
        auto total = query_int64(connection(), "SELECT count(*) FROM " + quote_ident(table));
        if (!total)
            return fail(budget.explain(total.error()));
        if (offset >= *total)
            return Page { std::move(*columns), {}, offset };
        if (offset > *total / 2) {
            const std::int64_t end = limit > *total - offset ? *total : offset + limit;
            reversed_offset = *total - end;
            reversed_limit = end - offset;
        }
    }
    const bool reversed = reversed_offset >= 0;
    auto stmt =
        Stmt::prepare(connection(), select + (reversed ? reversed_clause : order_clause) + " LIMIT ?1 OFFSET ?2");
    if (!stmt)
        return fail(stmt.error());
    if (auto bound = stmt->bind(1, reversed ? reversed_limit : limit); !bound)
        return fail(bound.error());
    if (auto bound = stmt->bind(2, reversed ? reversed_offset : offset); !bound)
        return fail(bound.error());
    auto rows = read_rows(*stmt, static_cast<int>(columns->size()));
    if (!rows)
        return fail(budget.explain(rows.error()));
    if (reversed)
        std::reverse(rows->begin(), rows->end());
    return Page { std::move(*columns), std::move(*rows), offset };
}

Result<Page> Db::rows_where(std::string_view table, std::string_view column, const edit::Literal& value,
    std::int64_t limit) const
{
    auto columns = this->columns(table);
    if (!columns)
        return fail(columns.error());
    if (columns->empty())
        return fail(Error::message(std::string(table) + " has no columns"));
    if (!has_column(*columns, column))
        return fail(Error::message(std::string(table) + " has no column called " + std::string(column)));
    auto stmt = Stmt::prepare(connection(),
        "SELECT " + select_list(*columns) + " FROM " + quote_ident(table) + " WHERE " + quote_ident(column)
            + " = ?1 LIMIT ?2");
    if (!stmt)
        return fail(stmt.error());
    if (auto bound = bind_literal(*stmt, 1, value); !bound)
        return fail(bound.error());
    if (auto bound = stmt->bind(2, limit); !bound)
        return fail(bound.error());
    BudgetScope budget(connection(), m_budgets.page, m_budgets.stop);
    auto rows = read_rows(*stmt, static_cast<int>(columns->size()));
    if (!rows)
        return fail(budget.explain(rows.error()));
    return Page { std::move(*columns), std::move(*rows), 0 };
}

Result<std::int64_t> Db::count(std::string_view table) const
{
    BudgetScope budget(connection(), m_budgets.page, m_budgets.stop);
    auto counted = query_int64(connection(), "SELECT count(*) FROM " + quote_ident(table));
    if (!counted)
        return fail(budget.explain(counted.error()));
    return counted;
}

}
