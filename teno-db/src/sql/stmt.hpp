// RAII over SQLite statements: prepared with an explicit length, finalised by the destructor.
#pragma once

#include "teno_db/open/error.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace teno_db {

// The connection's current error as Error::Sqlite (extended code and message).
Error sqlite_error(sqlite3* db);
// An SQLite result code as Error::Sqlite, with the connection's message when it has one for it.
Error sqlite_error(sqlite3* db, int rc);

class Stmt {
public:
    // Prepares the first statement of `sql`. SQL holding only white space or comments gives a
    // Stmt that is empty(): stepping it answers "no row".
    static Result<Stmt> prepare(sqlite3* db, std::string_view sql);

    Stmt() = default;
    ~Stmt();
    Stmt(Stmt&& other) noexcept;
    Stmt& operator=(Stmt&& other) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool empty() const { return m_stmt == nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }
    sqlite3* connection() const { return m_db; }
    // The part of the SQL after the prepared statement.
    std::string_view tail() const { return m_tail; }

    // Parameters are numbered from 1.
    Result<void> bind_null(int index);
    Result<void> bind(int index, std::int64_t value);
    Result<void> bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Result<void> bind(int index, double value);
    Result<void> bind(int index, std::string_view text);
    Result<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Result<void> bind_blob(int index, std::span<const unsigned char> bytes);
    // Binds the text without copying it: it must stay unchanged until the statement is reset,
    // rebound or finalized.
    Result<void> bind_borrowed(int index, std::string_view text);
    int parameter_count() const;

    // One step: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Steps until done, ignoring rows.
    Result<void> run();
    void reset();
    void clear_bindings();

    // Steps through every row, handing the statement to `read` at each. `read` returns void, or
    // Result<void> to stop at its first error; a step's error stops too.
    template <class Read>
    Result<void> each_row(Read read)
    {
        for (;;) {
            auto row = step();
            if (!row)
                return fail(row.error());
            if (!*row)
                return {};
            if constexpr (std::is_void_v<std::invoke_result_t<Read, const Stmt&>>) {
                read(static_cast<const Stmt&>(*this));
            } else if (auto done = read(static_cast<const Stmt&>(*this)); !done) {
                return fail(done.error());
            }
        }
    }

    int column_count() const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int column_type(int column) const;
    std::string_view column_name(int column) const;
    bool is_null(int column) const;
    std::int64_t column_int64(int column) const;
    double column_double(int column) const;
    // The raw bytes of a text cell (possibly not UTF-8); empty for NULL.
    std::string_view column_text(int column) const;
    std::span<const unsigned char> column_blob(int column) const;
    // A blob's or text's length in bytes, without reading it: a zeroblob() stays unexpanded.
    // Ask before column_text/column_blob, which would convert a blob to text or back.
    std::size_t column_bytes(int column) const;

private:
    Stmt(sqlite3* db, sqlite3_stmt* stmt, std::string_view tail) : m_db(db), m_stmt(stmt), m_tail(tail) { }
    Result<void> check_bind(int rc);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::string_view m_tail;
};

// Runs every statement in `sql` (no parameters), like sqlite3_exec.
Result<void> exec(sqlite3* db, std::string_view sql);

// Runs one query that answers one value in its first row's first column.
Result<std::int64_t> query_int64(sqlite3* db, std::string_view sql);

// Whether the schema has a table of exactly that name; any failure answers false.
bool has_table(sqlite3* db, std::string_view name);

}
