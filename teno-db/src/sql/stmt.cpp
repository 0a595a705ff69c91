#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace teno_db {

namespace {

// The system's refusal behind an error: a full disk, which SQLite tells as "database or disk is
// full" and keeps no errno for. (The errno SQLite keeps for an I/O error may be left over from an
// earlier call, so those keep SQLite's own words.)
int system_cause(int code) { return (code & 0xFF) == SQLITE_FULL ? ENOSPC : 0; }

}

Error sqlite_error(sqlite3* db)
{
    if (!db)
        return Error::sqlite(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
    const int code = sqlite3_extended_errcode(db);
    // SQLite's own text, "attempt to write a readonly database", would blame the reader.
    if (code == SQLITE_READONLY_ROLLBACK)
        return Error::sqlite(code, std::string(unfinished_write_text));
    return Error::sqlite(code, sqlite3_errmsg(db), system_cause(code));
}

Error sqlite_error(sqlite3* db, int rc)
{
    if (db && (sqlite3_extended_errcode(db) & 0xFF) == (rc & 0xFF))
        return sqlite_error(db);
    if (rc == SQLITE_READONLY_ROLLBACK)
        return Error::sqlite(rc, std::string(unfinished_write_text));
    return Error::sqlite(rc, sqlite3_errstr(rc), system_cause(rc));
}

Result<Stmt> Stmt::prepare(sqlite3* db, std::string_view sql)
{
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return fail(Error::sqlite(SQLITE_TOOBIG, "string or blob too big"));
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        // Preparing only reads (the schema).
        if ((rc & 0xFF) == SQLITE_BUSY)
            return fail(Error::sqlite(rc, std::string(busy_read_text)));
        return fail(sqlite_error(db));
    }
    std::string_view rest = tail ? sql.substr(static_cast<std::size_t>(tail - sql.data())) : std::string_view();
    return Stmt(db, stmt, rest);
}

Stmt::~Stmt() { sqlite3_finalize(m_stmt); }

Stmt::Stmt(Stmt&& other) noexcept : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)), m_tail(other.m_tail)
{
}

Stmt& Stmt::operator=(Stmt&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_tail = other.m_tail;
    }
    return *this;
}

Result<void> Stmt::check_bind(int rc)
{
    if (rc == SQLITE_OK)
        return {};
    return fail(sqlite_error(m_db, rc));
}

Result<void> Stmt::bind_null(int index) { return check_bind(sqlite3_bind_null(m_stmt, index)); }

Result<void> Stmt::bind(int index, std::int64_t value) { return check_bind(sqlite3_bind_int64(m_stmt, index, value)); }

Result<void> Stmt::bind(int index, double value) { return check_bind(sqlite3_bind_double(m_stmt, index, value)); }

namespace {

// SQLite binds NULL for a null pointer, and an empty view may have one.
const char* text_pointer(std::string_view text) { return text.data() ? text.data() : ""; }

}

Result<void> Stmt::bind(int index, std::string_view text)
{
    return check_bind(
        sqlite3_bind_text64(m_stmt, index, text_pointer(text), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Stmt::bind_borrowed(int index, std::string_view text)
{
    return check_bind(sqlite3_bind_text64(m_stmt, index, text_pointer(text), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Result<void> Stmt::bind_blob(int index, std::span<const unsigned char> bytes)
{
    // A zero-length blob must still bind as a blob, not NULL: give a non-null pointer.
    static const unsigned char nothing = 0;
    const void* data = bytes.empty() ? &nothing : bytes.data();
    return check_bind(sqlite3_bind_blob64(m_stmt, index, data, bytes.size(), SQLITE_TRANSIENT));
}

int Stmt::parameter_count() const { return sqlite3_bind_parameter_count(m_stmt); }

Result<bool> Stmt::step()
{
    if (!m_stmt)
        return false;
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // A read kept waiting by another program's write. A write's wait is told by its caller
    // (write_error), as is a COMMIT's, which SQLite counts as read-only.
    if ((rc & 0xFF) == SQLITE_BUSY && sqlite3_stmt_readonly(m_stmt)
        && sqlite3_txn_state(m_db, nullptr) != SQLITE_TXN_WRITE)
        return fail(Error::sqlite(rc, std::string(busy_read_text)));
    return fail(sqlite_error(m_db, rc));
}

Result<void> Stmt::run()
{
    for (;;) {
        auto more = step();
        if (!more)
            return fail(more.error());
        if (!*more)
            return {};
    }
}

void Stmt::reset() { sqlite3_reset(m_stmt); }
void Stmt::clear_bindings() { sqlite3_clear_bindings(m_stmt); }

int Stmt::column_count() const { return sqlite3_column_count(m_stmt); }
int Stmt::column_type(int column) const { return sqlite3_column_type(m_stmt, column); }

std::string_view Stmt::column_name(int column) const
{
    const char* name = sqlite3_column_name(m_stmt, column);
    return name ? std::string_view(name) : std::string_view();
}

bool Stmt::is_null(int column) const { return column_type(column) == SQLITE_NULL; }
std::int64_t Stmt::column_int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
double Stmt::column_double(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string_view Stmt::column_text(int column) const
{
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    if (!text)
        return {};
    return std::string_view(reinterpret_cast<const char*>(text),
        static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::size_t Stmt::column_bytes(int column) const
{
    return static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
}

std::span<const unsigned char> Stmt::column_blob(int column) const
{
    const void* data = sqlite3_column_blob(m_stmt, column);
    if (!data)
        return {};
    return { static_cast<const unsigned char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)) };
}

Result<void> exec(sqlite3* db, std::string_view sql)
{
    while (!sql.empty()) {
        auto stmt = Stmt::prepare(db, sql);
        if (!stmt)
            return fail(stmt.error());
        if (stmt->empty())
            return {};
        if (auto done = stmt->run(); !done)
            return done;
        sql = stmt->tail();
    }
    return {};
}

Result<std::int64_t> query_int64(sqlite3* db, std::string_view sql)
{
    auto stmt = Stmt::prepare(db, sql);
    if (!stmt)
        return fail(stmt.error());
    auto row = stmt->step();
    if (!row)
        return fail(row.error());
    if (!*row)
        return fail(Error::sqlite("Query returned no rows"));
    return stmt->column_int64(0);
}

bool has_table(sqlite3* db, std::string_view name)
{
    auto stmt = Stmt::prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!stmt || !stmt->bind(1, name))
        return false;
    auto row = stmt->step();
    return row && *row;
}

}
