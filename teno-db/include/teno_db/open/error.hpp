// The database layer's error, returned as a value (never thrown), and the Result alias.
#pragma once

#include "teno_db/open/access.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace teno_db {

class Error {
public:
    enum class Kind { NotSqlite, Io, Sqlite, ReadOnly, Message };

    // "{path} is not a SQLite database"; the path is shown with invalid UTF-8 as U+FFFD.
    static Error not_sqlite(const std::filesystem::path& path);
    // A system error: "{description} (os error {n})", the description in English whatever the locale.
    static Error io(int errno_value);
    // An error SQLite reported (code is its extended result code), or a text of a condition
    // found outside SQLite (no code); `system_error` is the errno of a system refusal behind it.
    static Error sqlite(int code, std::string message, int system_error = 0);
    static Error sqlite(std::string message);
    // "this database is open read-only: {reason}".
    static Error read_only(ReadOnlyBecause reason);
    // A finished sentence made by the layer.
    static Error message(std::string text);
    // The file at `path` is no longer the one that was opened (renamed over, moved, deleted): the
    // one form every command tells it in, "{file name} was replaced on disk since it was opened:
    // open it again to see the new file" (a Message).
    static Error replaced(const std::filesystem::path& path);

    Kind kind() const { return m_kind; }
    // The text the application passes to the page.
    const std::string& display() const { return m_display; }
    // Why, for a sentence that names the file: a system refusal's reason in words, without its
    // number ("No space left on device"); any other error's display text.
    std::string cause() const;

    const std::filesystem::path& path() const { return m_path; } // NotSqlite
    // The system's errno: an Io error's, or a system refusal's behind a SQLite error (a full
    // disk); 0 for every other error.
    int os_error() const { return m_number; }
    std::optional<int> sqlite_code() const { return m_sqlite_code; } // Sqlite
    ReadOnlyBecause reason() const { return m_reason; }              // ReadOnly

    friend bool operator==(const Error& a, const Error& b)
    {
        return a.m_kind == b.m_kind && a.m_display == b.m_display;
    }

private:
    Error(Kind kind, std::string display) : m_kind(kind), m_display(std::move(display)) { }

    Kind m_kind;
    std::string m_display;
    std::filesystem::path m_path;
    int m_number = 0;
    std::optional<int> m_sqlite_code;
    ReadOnlyBecause m_reason = ReadOnlyBecause::Browsing;
};

// A table or view that is not there, in SQLite's words, as every read tells it: "no such table: {table}".
[[nodiscard]] Error no_such_table(std::string_view table);
// A column that is not there, one text whichever read meets it: "{table} has no column {column}".
[[nodiscard]] Error no_such_column(std::string_view table, std::string_view column);

// The errno of the system's refusal behind `error` on `file`: os_error, or why this process may
// not write the file or its folder where SQLite only says "attempt to write a readonly
// database"; 0 for any other error (a file that was replaced is not a refusal).
[[nodiscard]] int system_refusal(const Error& error, const std::filesystem::path& file);
// Whether SQLite refused a write because the file at the path is no longer the one it opened.
[[nodiscard]] bool moved_away(const Error& error);
// A failure on `file` in the one form of every file failure, "{file name} {what}: {the system's
// reason in words}" (a Message), when the system refused (system_refusal); Error::replaced when
// the file was replaced (moved_away); any other error as it is.
[[nodiscard]] Error about_file(const Error& error, const std::filesystem::path& file, std::string_view what);

// A write that still met another connection's lock after the busy time-out; it was rolled back.
// That one may only be reading: a long read keeps a write from committing.
inline constexpr std::string_view busy_write_text =
    "another program is using this database and kept it locked for 5 seconds: try again once it is done;"
    " nothing was changed";
// A read that met another program's write lock for the whole busy time-out (every connection
// waits five seconds).
inline constexpr std::string_view busy_read_text =
    "another program is writing to this database; the read waited 5 seconds for it to finish, and nothing was read";

// std::expected<T, Error> that cannot be dropped: a call whose answer is left unread does not compile.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
};

// Shorthand for returning an error from a function answering Result<T>.
[[nodiscard]] inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}
