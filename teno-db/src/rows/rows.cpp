#include "teno_db/open/db.hpp"

#include "teno_db/edit/change.hpp"
#include "teno_db/sql/quote.hpp"
#include "teno_db/text/json_writer.hpp"
#include "teno_db/text/text.hpp"
#include "teno_db/rows/value.hpp"

#include "edit/bind_literal.hpp"
#include "rows/page_room.hpp"
#include "rows/row_order.hpp"
#include "sql/budget_scope.hpp"
#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>

namespace teno_db {

namespace {

bool has_column(const std::vector<Column>& columns, std::string_view name)
{
    return std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
}

// Offsets from which a page may be read from the far end; nearer ones are cheap anyway.
constexpr std::int64_t deep_offset = 1000;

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

// The bytes a cell takes in its row as stored, as far as the page can tell.
std::uint64_t stored_bytes(const Value& cell)
{
    if (cell.cut)
        return cell.cut->bytes;
    if (const auto* text = std::get_if<std::string>(&cell.payload))
        return text->size();
    if (const auto* blob = std::get_if<Value::Blob>(&cell.payload))
        return blob->bytes;
    return std::holds_alternative<Value::Null>(cell.payload) ? 0 : 8;
}

// Reads pages of one table for a PageRoom. In a rowid table of a UTF-8 file, SQL gives the size
// of each text longer than a page's share without reading it, and the room has only the start it
// keeps read, so a page of megabyte texts costs about what a page of short ones does; elsewhere
// (views, WITHOUT ROWID, UTF-16 files, tables too wide for each column's size) each long text is
// read whole and its first 64 KiB kept. Wherever the table has a rowid, a cut text names its row by
// it.
class PageReader : public PageRoom::StartReader {
public:
    // Texts longer than `inline_most` bytes are left unread where a rowid names their row.
    PageReader(sqlite3* db, std::string_view table, const std::vector<Column>& columns, std::size_t inline_most)
        : m_db(db)
        , m_table(table)
        , m_columns(columns)
        , m_inline_most(inline_most)
        , m_starts(db, table)
        , m_rowid(rowid_alias(db, table, columns))
    {
        const auto widest = static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1));
        if (m_rowid) {
            // A table as wide as a result may be leaves its last column out of the page's statement
            // to make room for the rowid, and reads it row by row.
            m_apart = columns.size() + 1 > widest;
            m_sized = 2 * columns.size() + 1 <= widest && utf8_file(db);
        }
    }

    // The SELECT list: the listed columns by name rather than "*", as SELECT * would also return
    // generated columns, which the column list leaves out, and the values would no longer line up.
    // The last goes first: where a row's header runs on past the row's first page (a row of
    // hundreds of columns), SQLite reads the header again for each column past those it has
    // read so far, and reading the last column first reads it once.
    std::string select_list() const
    {
        std::string list;
        for (std::size_t n = 0; n < selected(); ++n) {
            const std::size_t i = n == 0 ? selected() - 1 : n - 1;
            if (!list.empty())
                list += ", ";
            const std::string quoted = quote_ident(m_columns[i].name);
            if (!m_sized) {
                list += quoted;
                continue;
            }
            const std::string is_long =
                "typeof(" + quoted + ") = 'text' AND octet_length(" + quoted + ") > " + std::to_string(m_inline_most);
            list += "CASE WHEN " + is_long + " THEN NULL ELSE " + quoted + " END, CASE WHEN " + is_long
                + " THEN octet_length(" + quoted + ") END";
        }
        if (m_rowid)
            list += ", " + std::string(*m_rowid);
        return list;
    }

    struct Row {
        std::vector<Value> values;
        std::vector<std::size_t> unread;
        Value::Cut mark;
    };

    // Hands each row to `take` as it is read, until it answers false.
    Result<void> each(Stmt& stmt, const std::function<Result<bool>(Row)>& take)
    {
        for (;;) {
            auto stepped = stmt.step();
            if (!stepped)
                return fail(stepped.error());
            if (!*stepped)
                return {};
            auto row = read_row(stmt);
            if (!row)
                return fail(row.error());
            auto taken = take(std::move(*row));
            if (!taken)
                return fail(taken.error());
            if (!*taken)
                return {};
        }
    }

    // Chooses how each row's texts left unread are read: each through a blob handle, which walks
    // the row's pages from its start to the text, or in one statement for the page, which walks
    // each row's pages once but reads each text whole; whichever walks fewer bytes.
    Result<void> plan(std::span<const std::vector<Value>> rows, std::span<const Value::Cut> marks,
        std::span<const std::vector<PageRoom::Start>> starts) override
    {
        m_pass_rowids.clear();
        m_next_pass = 0;
        std::string rowids;
        std::vector<std::size_t> columns;
        std::size_t most = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (starts[r].size() < 2 || !walks_less_in_one_pass(rows[r], starts[r]))
                continue;
            m_pass_rowids.push_back(marks[r].rowid);
            rowids += (rowids.empty() ? "[" : ",") + std::to_string(marks[r].rowid);
            for (const PageRoom::Start& text : starts[r]) {
                columns.push_back(text.column);
                most = std::max(most, text.most);
            }
        }
        if (rowids.empty())
            return {};
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        // The page's rows in its order: the list of rowids is the outer loop.
        std::string sql = "SELECT page_rowids.value";
        for (std::size_t column : columns)
            sql += ", substr(CAST(page_row." + quote_ident(m_columns[column].name) + " AS BLOB), 1, ?2)";
        sql += " FROM json_each(?1) AS page_rowids CROSS JOIN " + quote_ident(m_table) + " AS page_row ON page_row."
            + std::string(*m_rowid) + " = page_rowids.value";
        auto prepared = Stmt::prepare(m_db, sql);
        if (!prepared)
            return fail(prepared.error());
        if (auto bound = prepared->bind(1, rowids + "]"); !bound)
            return fail(bound.error());
        // One byte past the most, to tell where the character at the end ends.
        if (auto bound = prepared->bind(2, static_cast<std::int64_t>(most) + 1); !bound)
            return fail(bound.error());
        m_pass = std::move(*prepared);
        m_pass_columns = std::move(columns);
        return {};
    }

    // Reads the starts of a row's texts left unread, as planned.
    Result<void> read(std::span<Value> row, std::span<PageRoom::Start> starts, const Value::Cut& mark) override
    {
        if (m_next_pass < m_pass_rowids.size() && m_pass_rowids[m_next_pass] == mark.rowid) {
            ++m_next_pass;
            return read_in_one_pass(row, starts, mark);
        }
        for (PageRoom::Start& text : starts) {
            auto json_bytes = read_start(row[text.column], text.column, mark, text.most);
            if (!json_bytes)
                return fail(json_bytes.error());
            text.json_bytes = *json_bytes;
        }
        return {};
    }

private:
    // How many of the columns the page's statement reads.
    std::size_t selected() const { return m_columns.size() - (m_apart ? 1 : 0); }
    // The result column of the statement where column `i` (of those it reads) is.
    int result(std::size_t i) const { return static_cast<int>((i + 1 == selected() ? 0 : i + 1) * (m_sized ? 2 : 1)); }

    Result<Row> read_row(const Stmt& stmt)
    {
        Row row;
        row.values.reserve(m_columns.size());
        if (!m_sized) {
            const int width = static_cast<int>(selected());
            if (m_rowid)
                row.mark = Value::Cut { 0, std::string(*m_rowid), stmt.column_int64(width) };
            for (std::size_t i = 0; i < selected(); ++i)
                row.values.push_back(Value::from_sql_bounded(stmt, result(i)));
            if (m_apart) {
                auto last = read_apart(row.mark.rowid);
                if (!last)
                    return fail(last.error());
                row.values.push_back(std::move(*last));
            }
            if (m_rowid) {
                for (Value& value : row.values)
                    name_row(value, row.mark);
            }
            return row;
        }
        const int width = static_cast<int>(m_columns.size());
        row.mark = Value::Cut { 0, std::string(*m_rowid), stmt.column_int64(2 * width) };
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const int at = result(i);
            if (stmt.is_null(at + 1)) {
                row.values.push_back(Value::from_sql(stmt, at));
                continue;
            }
            Value unread { std::string() };
            unread.cut = Value::Cut { static_cast<std::uint64_t>(stmt.column_int64(at + 1)), row.mark.rowid_name,
                row.mark.rowid };
            row.values.push_back(std::move(unread));
            row.unread.push_back(static_cast<std::size_t>(i));
        }
        return row;
    }

    // The last column of the row the rowid names, of a table too wide to read it with the rest.
    Result<Value> read_apart(std::int64_t rowid)
    {
        if (m_apart_read.empty()) {
            auto prepared = Stmt::prepare(m_db,
                "SELECT " + quote_ident(m_columns.back().name) + " FROM " + quote_ident(m_table) + " WHERE "
                    + std::string(*m_rowid) + " = ?1");
            if (!prepared)
                return fail(prepared.error());
            m_apart_read = std::move(*prepared);
        }
        m_apart_read.reset();
        if (auto bound = m_apart_read.bind(1, rowid); !bound)
            return fail(bound.error());
        auto found = m_apart_read.step();
        if (!found)
            return fail(found.error());
        Value value = *found ? Value::from_sql_bounded(m_apart_read, 0) : Value {};
        m_apart_read.reset();
        return value;
    }

    // Reads the start of one text left unread; gives the bytes of its JSON string.
    Result<std::size_t> read_start(Value& cell, std::size_t column, const Value::Cut& mark, std::size_t most)
    {
        const std::string& name = m_columns[column].name;
        const std::uint64_t bytes = cell.cut->bytes;
        std::size_t json_bytes = 0;
        // Read into the room the cell holds.
        std::string start = std::move(std::get<std::string>(cell.payload));
        if (m_starts.read(name, mark.rowid, static_cast<std::size_t>(std::min<std::uint64_t>(bytes, most + 1)),
                start)) {
            cell = Value::cut_text(std::move(start), bytes, most, json_bytes);
        } else {
            // A column the handle cannot open (a generated one): the cell is read whole once.
            auto whole = Stmt::prepare(m_db,
                "SELECT " + quote_ident(name) + " FROM " + quote_ident(m_table) + " WHERE " + std::string(*m_rowid)
                    + " = ?1");
            if (!whole)
                return fail(whole.error());
            if (auto bound = whole->bind(1, mark.rowid); !bound)
                return fail(bound.error());
            auto found = whole->step();
            if (!found)
                return fail(found.error());
            cell = *found ? Value::from_sql_bounded(*whole, 0, most) : Value {};
            if (const auto* text = std::get_if<std::string>(&cell.payload))
                json_bytes = json_string_size(*text) - 2;
        }
        name_row(cell, mark);
        return json_bytes;
    }

    // Whether a row's texts are read walking fewer of its bytes in one pass than each through its
    // own handle.
    static bool walks_less_in_one_pass(const std::vector<Value>& row, std::span<const PageRoom::Start> starts)
    {
        std::uint64_t offset = 0;
        std::uint64_t by_handles = 0;
        std::uint64_t in_one_pass = 0;
        auto start = starts.begin();
        for (std::size_t column = 0; column < row.size() && start != starts.end(); ++column) {
            const std::uint64_t bytes = stored_bytes(row[column]);
            if (column == start->column) {
                by_handles += offset + start->most;
                in_one_pass = offset + bytes;
                ++start;
            }
            offset += bytes;
        }
        return in_one_pass < by_handles;
    }

    // Reads the starts of a row's texts from the page's one statement, which reads the row's
    // columns in order: its pages are walked once for all of them.
    Result<void> read_in_one_pass(std::span<Value> row, std::span<PageRoom::Start> starts, const Value::Cut& mark)
    {
        auto stepped = m_pass.step();
        if (!stepped)
            return fail(stepped.error());
        // A row gone or no longer holding its texts is told by the room.
        const bool found = *stepped && m_pass.column_int64(0) == mark.rowid;
        for (PageRoom::Start& text : starts) {
            Value& cell = row[text.column];
            const int column = 1
                + static_cast<int>(std::lower_bound(m_pass_columns.begin(), m_pass_columns.end(), text.column)
                    - m_pass_columns.begin());
            if (!found || m_pass.column_type(column) != SQLITE_BLOB) {
                cell = Value {};
                continue;
            }
            const std::uint64_t bytes = cell.cut->bytes;
            const auto read = m_pass.column_blob(column);
            // Read into the room the cell holds.
            std::string start = std::move(std::get<std::string>(cell.payload));
            start.assign(reinterpret_cast<const char*>(read.data()), std::min<std::size_t>(read.size(), text.most + 1));
            cell = Value::cut_text(std::move(start), bytes, text.most, text.json_bytes);
            name_row(cell, mark);
        }
        return {};
    }

    static void name_row(Value& cell, const Value::Cut& mark)
    {
        if (cell.cut) {
            cell.cut->rowid_name = mark.rowid_name;
            cell.cut->rowid = mark.rowid;
        }
    }

    sqlite3* m_db;
    std::string m_table;
    const std::vector<Column>& m_columns;
    std::size_t m_inline_most;
    TextStarts m_starts;
    std::optional<std::string_view> m_rowid;
    // Whether each column comes with its size, long texts left unread.
    bool m_sized = false;
    // Whether the last column is read apart, row by row.
    bool m_apart = false;
    Stmt m_apart_read;
    // The rows whose starts the page's one statement reads, in the page's order, the next of them,
    // and the columns it reads, in order.
    std::vector<std::int64_t> m_pass_rowids;
    std::size_t m_next_pass = 0;
    Stmt m_pass;
    std::vector<std::size_t> m_pass_columns;
};

// The bytes a page's rows may take: what its answer leaves once its columns and end are written.
Result<std::size_t> room_for_rows(std::string_view table, const Page& empty)
{
    Page full = empty;
    full.full = true;
    const std::size_t around = to_json(full).size();
    if (around >= largest_rows_answer)
        return fail(
            Error::message("the names of " + std::string(table) + "'s columns alone take more than an answer may hold ("
                + std::to_string(largest_rows_answer / (1024 * 1024)) + " MiB)"));
    return largest_rows_answer - around;
}

// The longest text a page reads with its row: each cell's share of the room, so that texts read
// whole never hold much more than the page can send.
std::size_t inline_most(std::size_t room, std::int64_t limit, std::size_t width)
{
    const std::size_t share =
        room / static_cast<std::size_t>(std::max<std::int64_t>(limit, 1)) / std::max<std::size_t>(width, 1);
    return std::clamp(share, shortest_cut_text, longest_sent_text);
}

// The page's one snapshot, for its statement and the texts read after it: none inside a
// transaction already open.
Result<std::optional<Transaction>> snapshot(sqlite3* db)
{
    if (!sqlite3_get_autocommit(db))
        return std::optional<Transaction>();
    auto begun = Transaction::begin(db);
    if (!begun)
        return fail(begun.error());
    return std::optional<Transaction>(std::move(*begun));
}

// Collects the rows handed over.
std::function<void(std::span<Value>)> into(std::vector<std::vector<Value>>& rows)
{
    return [&rows](std::span<Value> row) {
        rows.emplace_back(std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
    };
}

Result<bool> take_row(PageRoom& room, PageReader::Row row)
{
    return room.take(std::move(row.values), row.unread, std::move(row.mark));
}
}

Result<Page> Db::rows_ordered(std::string_view table, const std::optional<Order>& order, std::int64_t offset,
    std::int64_t limit) const
{
    Page page { {}, {}, offset };
    auto full = visit_rows_ordered(table, order, offset, limit,
        { [&](const std::vector<Column>& columns) { page.columns = columns; }, into(page.rows) });
    if (!full)
        return fail(full.error());
    page.full = *full;
    return page;
}

Result<std::string> Db::rows_ordered_json(std::string_view table, const std::optional<Order>& order,
    std::int64_t offset, std::int64_t limit) const
{
    std::string json;
    std::optional<PageJson> page;
    auto full = visit_rows_ordered(table, order, offset, limit,
        { [&](const std::vector<Column>& columns) { page.emplace(json, columns, limit); },
            [&](std::span<Value> row) { page->row(row); } });
    if (!full)
        return fail(full.error());
    page->end(offset, *full);
    return json;
}

Result<bool> Db::visit_rows_ordered(std::string_view table, const std::optional<Order>& order, std::int64_t offset,
    std::int64_t limit, const PageVisitor& visit) const
{
    auto columns = this->columns(table);
    if (!columns)
        return fail(columns.error());
    if (columns->empty())
        return fail(no_such_table(table));
    SortOrder sort;
    if (order) {
        const auto column =
            std::find_if(columns->begin(), columns->end(), [&](const Column& c) { return c.name == order->column; });
        if (column == columns->end())
            return fail(no_such_column(table, order->column));
        sort = sort_order(connection(), table, *columns, *column, order->descending);
    }
    auto room = room_for_rows(table, Page { *columns, {}, offset });
    if (!room)
        return fail(room.error());
    visit.columns(*columns);
    // Rolled back once the read's statements and text handles are gone, outside the budget's
    // scope: an interrupt that stopped the read is then over and cannot stop the rollback.
    std::optional<Transaction> read_snapshot;
    PageReader reader(connection(), table, *columns, inline_most(*room, limit, columns->size()));
    const std::string select = "SELECT " + reader.select_list() + " FROM " + quote_ident(table);
    const std::string limited = " LIMIT ?1 OFFSET ?2";
    const BudgetedRead read = page_read(connection(), table, order ? std::optional(order->column) : std::nullopt,
        select + sort.forward + limited, offset);
    BudgetScope budget(connection(), m_budgets.page, m_budgets, read);
    if (auto begun = snapshot(connection()); !begun)
        return fail(budget.explain(begun.error()));
    else if (*begun)
        read_snapshot.emplace(std::move(**begun));

    // A page past the middle is read from the far end in the reversed order, so SQLite keeps a
    // few rows of the sort instead of sorting the whole table to skip most of it.
    std::int64_t reversed_offset = -1;
    std::int64_t reversed_limit = 0;
    if (sort.total && offset >= deep_offset && limit > 0) {
        auto total = query_int64(connection(), "SELECT count(*) FROM " + quote_ident(table));
        if (!total)
            return fail(budget.explain(total.error()));
        if (offset >= *total)
            return false;
        if (offset > *total / 2) {
            const std::int64_t end = limit > *total - offset ? *total : offset + limit;
            reversed_offset = *total - end;
            reversed_limit = end - offset;
        }
    }
    const bool reversed = reversed_offset >= 0;
    auto stmt = Stmt::prepare(connection(), select + (reversed ? sort.backward : sort.forward) + limited);
    if (!stmt)
        return fail(stmt.error());
    if (auto bound = stmt->bind(1, reversed ? reversed_limit : limit); !bound)
        return fail(bound.error());
    if (auto bound = stmt->bind(2, reversed ? reversed_offset : offset); !bound)
        return fail(bound.error());
    PageRoom rows(*room, most_page_cells);
    if (!reversed) {
        if (auto read = reader.each(*stmt, [&](PageReader::Row row) { return take_row(rows, std::move(row)); }); !read)
            return fail(budget.explain(read.error()));
    } else {
        // The room takes the page's rows in its order, from its first.
        std::vector<PageReader::Row> backwards;
        auto read = reader.each(*stmt, [&](PageReader::Row row) -> Result<bool> {
            backwards.push_back(std::move(row));
            return true;
        });
        if (!read)
            return fail(budget.explain(read.error()));
        for (auto row = backwards.rbegin(); row != backwards.rend(); ++row) {
            auto taken = take_row(rows, std::move(*row));
            if (!taken)
                return fail(taken.error());
            if (!*taken)
                break;
        }
    }
    if (auto finished = rows.finish(reader, visit.row); !finished)
        return fail(budget.explain(finished.error()));
    return rows.full();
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
    Page page { std::move(*columns), {}, 0 };
    auto room = room_for_rows(table, page);
    if (!room)
        return fail(room.error());
    // Rolled back after the read's statement and text handles are gone, outside the budget's scope.
    std::optional<Transaction> read_snapshot;
    PageReader reader(connection(), table, page.columns, inline_most(*room, limit, page.columns.size()));
    auto stmt = Stmt::prepare(connection(),
        "SELECT " + reader.select_list() + " FROM " + quote_ident(table) + " WHERE " + quote_ident(column)
            + " = ?1 LIMIT ?2");
    if (!stmt)
        return fail(stmt.error());
    if (auto bound = bind_literal(*stmt, 1, value); !bound)
        return fail(bound.error());
    if (auto bound = stmt->bind(2, limit); !bound)
        return fail(bound.error());
    BudgetScope budget(connection(), m_budgets.page, m_budgets, BudgetedRead::Lookup);
    if (auto begun = snapshot(connection()); !begun)
        return fail(begun.error());
    else if (*begun)
        read_snapshot.emplace(std::move(**begun));
    PageRoom rows(*room);
    if (auto read = reader.each(*stmt, [&](PageReader::Row row) { return take_row(rows, std::move(row)); }); !read)
        return fail(budget.explain(read.error()));
    if (auto finished = rows.finish(reader, into(page.rows)); !finished)
        return fail(budget.explain(finished.error()));
    page.full = rows.full();
    return page;
}

Result<std::int64_t> Db::count(std::string_view table) const
{
    BudgetScope budget(connection(), m_budgets.page, m_budgets, BudgetedRead::Count, table);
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
