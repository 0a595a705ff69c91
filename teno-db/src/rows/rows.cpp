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
#include <functional>
#include <map>
#include <span>

namespace teno_db {

namespace {

bool has_column(const std::vector<Column>& columns, std::string_view name)
{
    return std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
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

// The start of a long text read through an incremental blob handle, which reads only the pages
// it needs; one handle per column, moved from row to row.
class TextStarts {
public:
    TextStarts(sqlite3* db, std::string_view table) : m_db(db), m_table(table) { }
    ~TextStarts()
    {
        for (auto& [column, handle] : m_handles)
            sqlite3_blob_close(handle);
    }
    TextStarts(const TextStarts&) = delete;
    TextStarts& operator=(const TextStarts&) = delete;

    // Reads the first `limit` bytes of the cell into `start` (its room kept from an earlier
    // cell); false when the handle cannot reach it.
    bool read(const std::string& column, std::int64_t rowid, std::size_t limit, std::string& start)
    {
        sqlite3_blob*& handle = m_handles[column];
        int rc = handle ? sqlite3_blob_reopen(handle, rowid)
                        : sqlite3_blob_open(m_db, "main", m_table.c_str(), column.c_str(), rowid, 0, &handle);
        if (rc == SQLITE_OK) {
            start.resize_and_overwrite(std::min<std::size_t>(limit,
                                           static_cast<std::size_t>(sqlite3_blob_bytes(handle))),
                [&](char* bytes, std::size_t size) {
                    rc = sqlite3_blob_read(handle, bytes, static_cast<int>(size), 0);
                    return rc == SQLITE_OK ? size : 0;
                });
            if (rc == SQLITE_OK)
                return true;
        }
        sqlite3_blob_close(handle);
        handle = nullptr;
        return false;
    }

private:
    sqlite3* m_db;
    std::string m_table;
    std::map<std::string, sqlite3_blob*> m_handles;
};

bool utf8_file(sqlite3* db)
{
    auto stmt = Stmt::prepare(db, "PRAGMA main.encoding");
    if (!stmt)
        return false;
    auto row = stmt->step();
    return row && *row && stmt->column_text(0) == "UTF-8";
}

// Reads pages of one table with long texts cut. In a rowid table of a UTF-8 file, SQL gives each
// long text's size without reading it and only its start is read, so a page of megabyte texts
// costs about what a page of short ones does; elsewhere (views, WITHOUT ROWID, UTF-16 files)
// each long text is read whole and cut here.
class PageReader {
public:
    PageReader(sqlite3* db, std::string_view table, const std::vector<Column>& columns)
        : m_db(db)
        , m_table(table)
        , m_columns(columns)
        , m_starts(db, table)
    {
        if (auto rowid = rowid_alias(db, table, columns); rowid && utf8_file(db))
            m_rowid = *rowid;
    }

    // The SELECT list: the listed columns by name rather than "*", as SELECT * would also return
    // generated columns, which the column list leaves out, and the values would no longer line up.
    std::string select_list() const
    {
        std::string list;
        for (const Column& column : m_columns) {
            if (!list.empty())
                list += ", ";
            const std::string quoted = quote_ident(column.name);
            if (!m_rowid) {
                list += quoted;
                continue;
            }
            const std::string is_long = "typeof(" + quoted + ") = 'text' AND octet_length(" + quoted + ") > "
                + std::to_string(longest_sent_text);
            list += "CASE WHEN " + is_long + " THEN NULL ELSE " + quoted + " END, CASE WHEN " + is_long
                + " THEN octet_length(" + quoted + ") END";
        }
        if (m_rowid)
            list += ", " + std::string(*m_rowid);
        return list;
    }

    // Hands each row to `visit` as it is read. The row's cells are read into the same values
    // row after row, so a long text is read into the room of the one before it; `visit` may
    // move them out.
    Result<void> each(Stmt& stmt, const std::function<void(std::span<Value>)>& visit)
    {
        std::vector<Value> values(m_columns.size());
        return stmt.each_row([&](const Stmt& row) -> Result<void> {
            for (std::size_t i = 0; i < values.size(); ++i)
                if (auto filled = fill(row, static_cast<int>(i), values[i]); !filled)
                    return fail(filled.error());
            visit(values);
            return {};
        });
    }

    Result<std::vector<std::vector<Value>>> read(Stmt& stmt)
    {
        std::vector<std::vector<Value>> rows;
        auto read = each(stmt, [&](std::span<Value> values) {
            rows.emplace_back(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
        });
        if (!read)
            return fail(read.error());
        return rows;
    }

private:
    Result<void> fill(const Stmt& row, int i, Value& value)
    {
        if (!m_rowid) {
            value = Value::from_sql_bounded(row, i);
            return {};
        }
        const int width = static_cast<int>(m_columns.size());
        if (row.is_null(2 * i + 1)) {
            value = Value::from_sql(row, 2 * i);
            return {};
        }
        const auto bytes = static_cast<std::uint64_t>(row.column_int64(2 * i + 1));
        const std::int64_t rowid = row.column_int64(2 * width);
        const std::string& name = m_columns[static_cast<std::size_t>(i)].name;
        std::string start;
        if (auto* earlier = std::get_if<std::string>(&value.payload))
            start = std::move(*earlier);
        if (m_starts.read(name, rowid, longest_sent_text + 1, start)) {
            value = Value::cut_text(std::move(start), bytes);
        } else {
            // A column the handle cannot open (a generated one): the cell is read whole once.
            auto whole = Stmt::prepare(m_db,
                "SELECT " + quote_ident(name) + " FROM " + quote_ident(m_table) + " WHERE " + std::string(*m_rowid)
                    + " = ?1");
            if (!whole)
                return fail(whole.error());
            if (auto bound = whole->bind(1, rowid); !bound)
                return fail(bound.error());
            auto found = whole->step();
            if (!found)
                return fail(found.error());
            value = *found ? Value::from_sql_bounded(*whole, 0) : Value {};
            if (!value.cut)
                return {};
        }
        value.cut->rowid_name = std::string(*m_rowid);
        value.cut->rowid = rowid;
        return {};
    }

    sqlite3* m_db;
    std::string m_table;
    const std::vector<Column>& m_columns;
    std::optional<std::string_view> m_rowid;
    TextStarts m_starts;
};
}

Result<Page> Db::rows_ordered(std::string_view table, const std::optional<Order>& order, std::int64_t offset,
    std::int64_t limit) const
{
    Page page { {}, {}, offset };
    auto visited = visit_rows_ordered(table, order, offset, limit,
        { [&](const std::vector<Column>& columns) { page.columns = columns; },
            [&](std::span<Value> row) {
                page.rows.emplace_back(std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
            } });
    if (!visited)
        return fail(visited.error());
    return page;
}

Result<std::string> Db::rows_ordered_json(std::string_view table, const std::optional<Order>& order,
    std::int64_t offset, std::int64_t limit) const
{
    std::string json;
    std::optional<PageJson> page;
    auto visited = visit_rows_ordered(table, order, offset, limit,
        { [&](const std::vector<Column>& columns) { page.emplace(json, columns, limit); },
            [&](std::span<Value> row) { page->row(row); } });
    if (!visited)
        return fail(visited.error());
    page->end(offset);
    return json;
}

Result<void> Db::visit_rows_ordered(std::string_view table, const std::optional<Order>& order, std::int64_t offset,
    std::int64_t limit, const PageVisitor& visit) const
{
    auto columns = this->columns(table);
    if (!columns)
        return fail(columns.error());
    if (columns->empty())
        return fail(no_such_table(table));
    std::string order_clause;
    std::string reversed_clause;
    std::optional<std::string_view> rowid;
    if (order) {
        if (!has_column(*columns, order->column))
            return fail(no_such_column(table, order->column));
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
    visit.columns(*columns);
    // Rolled back once the read's statements and text handles are gone, outside the budget's
    // scope: an interrupt that stopped the read is then over and cannot stop the rollback.
    std::optional<Transaction> snapshot;
    PageReader reader(connection(), table, *columns);
    const std::string select = "SELECT " + reader.select_list() + " FROM " + quote_ident(table);
    BudgetScope budget(connection(), m_budgets.page, m_budgets);

    // A page past the middle is read from the far end in the reversed order, so SQLite keeps a
    // few rows of the sort instead of sorting the whole table to skip most of it.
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
            return {};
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
    if (!reversed) {
        if (auto read = reader.each(*stmt, visit.row); !read)
            return fail(budget.explain(read.error()));
        return {};
    }
    auto rows = reader.read(*stmt);
    if (!rows)
        return fail(budget.explain(rows.error()));
    for (auto row = rows->rbegin(); row != rows->rend(); ++row)
        visit.row(*row);
    return {};
}

Result<Page> Db::rows_where(std::string_view table, std::string_view column, const edit::Literal& value,
    std::int64_t limit) const
{
    auto columns = this->columns(table);
    if (!columns)
        return fail(columns.error());
    if (columns->empty())
        return fail(no_such_table(table));
    if (!has_column(*columns, column))
        return fail(no_such_column(table, column));
    PageReader reader(connection(), table, *columns);
    auto stmt = Stmt::prepare(connection(),
        "SELECT " + reader.select_list() + " FROM " + quote_ident(table) + " WHERE " + quote_ident(column)
            + " = ?1 LIMIT ?2");
    if (!stmt)
        return fail(stmt.error());
    if (auto bound = bind_literal(*stmt, 1, value); !bound)
        return fail(bound.error());
    if (auto bound = stmt->bind(2, limit); !bound)
        return fail(bound.error());
    BudgetScope budget(connection(), m_budgets.page, m_budgets);
    auto rows = reader.read(*stmt);
    if (!rows)
        return fail(budget.explain(rows.error()));
    return Page { std::move(*columns), std::move(*rows), 0 };
}

Result<std::int64_t> Db::count(std::string_view table) const
{
    BudgetScope budget(connection(), m_budgets.page, m_budgets);
    auto counted = query_int64(connection(), "SELECT count(*) FROM " + quote_ident(table));
    if (!counted)
        return fail(budget.explain(counted.error()));
    return counted;
}

Result<Value> Db::whole_value(std::string_view table, std::string_view column, const edit::RowKey& key) const
{
    auto columns = this->columns(table);
    if (!columns)
        return fail(columns.error());
    if (columns->empty())
        return fail(no_such_table(table));
    if (!has_column(*columns, column))
        return fail(no_such_column(table, column));
    std::string key_column;
    if (has_column(*columns, key.column))
        key_column = quote_ident(key.column);
    else if (auto rowid = rowid_alias(connection(), table, *columns); rowid && *rowid == key.column)
        key_column = std::string(*rowid);
    else
        return fail(no_such_column(table, key.column));
    auto stmt = Stmt::prepare(connection(),
        "SELECT " + quote_ident(column) + " FROM " + quote_ident(table) + " WHERE " + key_column + " = ?1 LIMIT 2");
    if (!stmt)
        return fail(stmt.error());
    if (auto bound = bind_literal(*stmt, 1, key.value); !bound)
        return fail(bound.error());
    BudgetScope budget(connection(), m_budgets.page, m_budgets);
    std::vector<Value> found;
    auto read = stmt->each_row([&](const Stmt& row) { found.push_back(Value::from_sql(row, 0)); });
    if (!read)
        return fail(budget.explain(read.error()));
    if (found.empty())
        return fail(Error::message("that row is no longer in " + std::string(table)));
    if (found.size() > 1)
        return fail(Error::message("more than one row of " + std::string(table) + " has that " + key.column));
    return std::move(found.front());
}
}
