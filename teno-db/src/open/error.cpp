#include "teno_db/open/error.hpp"

#include "teno_db/text/text.hpp"
#include "teno_base/files.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace teno_db {

std::string_view text(ReadOnlyBecause reason)
{
    switch (reason) {
    case ReadOnlyBecause::Browsing:
        return "opened for browsing";
    case ReadOnlyBecause::InUseElsewhere:
        return "another program appears to have this database open";
    case ReadOnlyBecause::UnfinishedLog:
        return "there is an unfinished write-ahead log beside this database";
    case ReadOnlyBecause::NotWritable:
        return "the file or its folder is not writable";
    case ReadOnlyBecause::UnfinishedWrite:
        return unfinished_write_text;
    case ReadOnlyBecause::UnfinishedWriteNotWritable:
        return unfinished_write_not_writable_text;
    }
    return "opened for browsing";
}

Error Error::not_sqlite(const std::filesystem::path& path)
{
    Error e(Kind::NotSqlite, path_text(path) + " is not a SQLite database");
    e.m_path = path;
    return e;
}

Error Error::io(int errno_value)
{
    // In English whatever the locale: GTK sets the process locale, and this text is an answer.
    Error e(Kind::Io, teno_base::files::os_error_with_number(errno_value));
    e.m_number = errno_value;
    return e;
}

Error Error::sqlite(int code, std::string message, int system_error)
{
    Error e(Kind::Sqlite, std::move(message));
    e.m_sqlite_code = code;
    e.m_number = system_error;
    return e;
}

Error Error::sqlite(std::string message) { return Error(Kind::Sqlite, std::move(message)); }

Error Error::read_only(ReadOnlyBecause reason)
{
    Error e(Kind::ReadOnly, "this database is open read-only: " + std::string(text(reason)));
    e.m_reason = reason;
    return e;
}

Error Error::message(std::string text) { return Error(Kind::Message, std::move(text)); }

Error Error::replaced(const std::filesystem::path& path)
{
    return message(teno_base::files::file_failure(path, "was replaced on disk since it was opened",
        "open it again to see the new file"));
}

Error no_such_table(std::string_view table)
{
    return Error::sqlite(SQLITE_ERROR, "no such table: " + std::string(table));
}

Error no_such_column(std::string_view table, std::string_view column)
{
    return Error::message(std::string(table) + " has no column " + std::string(column));
}

std::string Error::cause() const { return m_number != 0 ? teno_base::files::os_error(m_number) : m_display; }

namespace {

// Why this process may not write `path`, or 0 when it may.
int write_refused(const std::filesystem::path& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}

int system_refusal(const Error& error, const std::filesystem::path& file)
{
    if (error.os_error() != 0)
        return error.os_error();
    // "attempt to write a readonly database" on a file opened for writing: the system refused the
    // journal in its folder, or the file itself, which SQLite then opened for reading only. A
    // file left mid-write has its own words.
    const auto code = error.sqlite_code();
    if (!code || (*code & 0xFF) != SQLITE_READONLY || *code == SQLITE_READONLY_ROLLBACK || moved_away(error))
        return 0;
    if (*code == SQLITE_READONLY_DIRECTORY) {
        std::filesystem::path folder = file.parent_path();
        const int refused = write_refused(folder.empty() ? std::filesystem::path(".") : folder);
        return refused != 0 ? refused : EACCES;
    }
    return write_refused(file);
}

bool moved_away(const Error& error) { return error.sqlite_code() == SQLITE_READONLY_DBMOVED; }

Error about_file(const Error& error, const std::filesystem::path& file, std::string_view what)
{
    if (moved_away(error))
        return Error::replaced(file);
    const int refused = system_refusal(error, file);
    if (refused == 0)
        return error;
    return Error::message(teno_base::files::file_failure(file, what, refused));
}

}
