// The handle of one open SQLite file. Opening decides once whether the file may be written and
// remembers why not.
#pragma once

#include "teno_db/open/access.hpp"
#include "teno_db/open/connection.hpp"
#include "teno_db/open/error.hpp"
#include "teno_db/open/file_identity.hpp"
#include "teno_db/sql/read_budget.hpp"
#include "teno_db/schema/schema.hpp"
#include "teno_db/rows/value.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace teno_db {

namespace edit {
struct Literal;
struct RowKey;
}
namespace query {
struct QueryResult;
}
class ByteSink;
struct ExportCounts;
namespace csv {
class Rows;
struct Plan;
class NewTable;
}

// What `assess` learns about a path before anything opens it.
struct Assessment {
    std::filesystem::path path;
    std::vector<ReadOnlyBecause> reasons; // InUseElsewhere before UnfinishedLog
    bool is_sqlite = false;               // starts with the 16-byte SQLite header
    bool writable = false;                // the file and its folder carry a write permission bit
};

// Looks at the file's header, its sidecar files and its permission bits; answers an errno on
// failure. Never blocks: only a regular file is read. A folder gives EISDIR (as reading it would);
// any other kind of file (a FIFO, a device) is simply not SQLite.
[[nodiscard]] std::expected<Assessment, int> assess(const std::filesystem::path& path);

// Who may finish recovering a file that a stopped writer left unfinished, as a clause: "alice,
// who owns the file, or an administrator can finish it by opening the file for editing".
std::string who_may_recover(const std::filesystem::path& path);

// The path with `suffix` appended to its last component, byte for byte ("d/a.db" -> "d/a.db-shm").
std::filesystem::path sidecar(const std::filesystem::path& path, std::string_view suffix);

class Db {
public:
    // A second handle lent by lend_beside for one read; it goes back as the Beside goes.
    class Beside;

    // Opens an existing file (never creates one). Errors: NotSqlite, Io or Sqlite.
    static Result<Db> open(const std::filesystem::path& path, Access access);

    Db(Db&&) noexcept = default;
    // The handles kept beside this one close before it does.
    Db& operator=(Db&& other) noexcept;
    ~Db() = default;

    // The file this handle reads, as it was when it was opened: the same whatever name reached it.
    const FileIdentity& identity() const { return m_identity; }
    // Error::replaced when the file at the path is no longer the one this handle reads: another
    // was renamed over it or written in its place, or it was moved or deleted since.
    Result<void> require_same_file() const;

    // A second, read-only handle on the file this one reads, with this handle's read budgets, for
    // a long read on another thread (a table's count) that nothing done on this handle should wait
    // for. It reads what is committed to the file, never this handle's open transaction; a file
    // put at the path since this one was opened is never read (Error::replaced). A handle that
    // reads a private copy of a file left unfinished (UnfinishedWriteNotWritable) has no second
    // handle: Error::Message.
    Result<Db> open_beside() const;
    // open_beside's handle, kept open while this one is, so its schema is read once: lent to one
    // read at a time (a read that comes meanwhile is lent one of its own, closed when it goes
    // back), with this handle's read budgets, and closed with this handle. Idle it holds no lock on
    // the file and keeps its schema, not the pages it read. Every lending makes sure the file at
    // the path is still this handle's (Error::replaced otherwise). None for a handle that reads a
    // private copy.
    Result<std::optional<Beside>> lend_beside() const;

    sqlite3* connection() const { return m_connection.get(); }
    // The path passed to open, unchanged.
    const std::filesystem::path& path() const { return m_path; }
    // Whether the file looked like a GeoPackage right after opening; never recomputed.
    bool geopackage() const { return m_geopackage; }
    // None when the file was opened for writing; otherwise why not.
    std::optional<ReadOnlyBecause> read_only() const { return m_read_only; }
    // Every writer calls this first: Error::ReadOnly with the reason on a read-only handle, and
    // require_same_file's error, saying nothing was written, once the file at the path is another.
    Result<void> require_writable() const;

    // How long count, the pages, query and export_csv may each run before they stop with
    // over_budget_text. Callers hold their lock on the handle for no longer than that.
    const ReadBudgets& read_budgets() const { return m_budgets; }
    void set_read_budgets(const ReadBudgets& budgets) { m_budgets = budgets; }

    // Schema description (schema.cpp).
    Result<std::vector<Object>> objects() const;
    Result<std::vector<Column>> columns(std::string_view table) const;
    Result<std::vector<Attached>> attached(std::string_view type) const;
    Result<std::vector<Attached>> indexes() const { return attached("index"); }
    Result<std::vector<Attached>> triggers() const { return attached("trigger"); }
    Result<std::vector<ForeignKey>> foreign_keys(std::string_view table) const;
    // The foreign keys of every table that has any, as foreign_keys gives them, read with one
    // statement: table names in the file's own order.
    Result<std::vector<std::pair<std::string, std::vector<ForeignKey>>>> all_foreign_keys() const;
    Result<Versions> versions() const;

    // Rows and values (rows.cpp). Offsets and limits are handed to SQLite as they come.
    struct Order {
        std::string column; // must match a column name byte for byte
        bool descending = false;
    };
    // A page of a table or view; NULLs last in either direction. Its answer stays within
    // largest_rows_answer: texts cut shorter, and where that is not enough, its first rows only
    // (Page::full).
    Result<Page> rows_ordered(std::string_view table, const std::optional<Order>& order, std::int64_t offset,
        std::int64_t limit) const;
    // A page as it is read: its columns first, then each row in order. A row's values are the
    // reader's, good for the call (which may move them out); the starts of its long texts are read
    // just before it goes, into the room of the row before.
    struct PageVisitor {
        std::function<void(const std::vector<Column>&)> columns;
        std::function<void(std::span<Value>)> row;
    };
    // The page rows_ordered reads, handed over as it is read; answers whether it is full.
    Result<bool> visit_rows_ordered(std::string_view table, const std::optional<Order>& order, std::int64_t offset,
        std::int64_t limit, const PageVisitor& visit) const;
    // The page rows_ordered reads as to_json writes it, written as it is read, so a page of
    // long texts is never held twice, as values and as JSON.
    Result<std::string> rows_ordered_json(std::string_view table, const std::optional<Order>& order,
        std::int64_t offset, std::int64_t limit) const;
    // The rows whose `column` equals `value` (a Null never matches), bounded as rows_ordered's.
    Result<Page> rows_where(std::string_view table, std::string_view column, const edit::Literal& value,
        std::int64_t limit) const;
    Result<std::int64_t> count(std::string_view table) const;
    // The whole value of one cell, never cut: the row named by a column of the table, or by the
    // rowid under one of its names, whose value must name exactly one row.
    Result<Value> whole_value(std::string_view table, std::string_view column, const edit::RowKey& key) const;

    // One statement the user typed, run only when it changes nothing (query.cpp).
    Result<query::QueryResult> query(std::string_view sql, std::uint64_t limit) const;
    // The whole result of one read-only statement as CSV (csv_export.cpp).
    Result<ExportCounts> export_csv(std::string_view sql, ByteSink& sink) const;

    // CSV imports (csv_import.cpp, csv_new_table.cpp). Columns are matched by header name only.
    // Planning writes nothing; an import runs in one transaction and leaves the file as it was
    // when any row fails. Both answer the number of data rows.
    Result<csv::Plan> plan_import(std::string_view table, const csv::Rows& rows) const;
    Result<std::uint64_t> import_csv(std::string_view table, const csv::Rows& rows) const;
    // A free table name from `proposed`, column types inferred from the values, an id key added
    // when the file brings none.
    Result<csv::NewTable> plan_new_table(std::string_view proposed, const csv::Rows& rows) const;
    // The proposed name made into a plain lower-case name that no object of the file uses.
    std::string unused_table_name(std::string_view proposed) const;
    // Creates the table inside the import's transaction, so a failed import leaves no table.
    Result<std::uint64_t> import_csv_new(const csv::NewTable& table, const csv::Rows& rows) const;

private:
    // The handles kept for lend_beside (db.cpp).
    struct BesidePool;

    Db(Connection connection, std::filesystem::path path, bool geopackage, std::optional<ReadOnlyBecause> read_only);

    // The name of the table's primary key column (its first, when there are more); none without one.
    Result<std::optional<std::string>> primary_key_of(std::string_view table) const;

    Connection m_connection;
    // After the connection, so that the handles kept beside it close first.
    std::shared_ptr<BesidePool> m_beside;
    std::filesystem::path m_path;
    // The path made absolute when it was opened, so a change of the current folder changes nothing.
    std::filesystem::path m_absolute;
    FileIdentity m_identity;
    bool m_geopackage = false;
    std::optional<ReadOnlyBecause> m_read_only;
    ReadBudgets m_budgets;
};

class Db::Beside {
public:
    Beside(Beside&&) noexcept = default;
    Beside& operator=(Beside&&) = delete;
    ~Beside();

    Db& db() const { return *m_db; }

private:
    friend class Db;
    Beside(std::shared_ptr<BesidePool> pool, std::unique_ptr<Db> db) : m_pool(std::move(pool)), m_db(std::move(db)) { }

    std::shared_ptr<BesidePool> m_pool;
    std::unique_ptr<Db> m_db;
};

}
