// The copy of a database left beside it before it is first opened for writing: the user's way
// back. It must never be half there under its final name, or a later run would take a broken copy
// for a good one and never write it again. So it is written to a temporary name in the same
// folder, synced, and linked into place (link never replaces anything that appeared meanwhile).
#include "teno_db/edit/staged.hpp"

#include "teno_db/files/program.hpp"
#include "teno_db/open/connection.hpp"
#include "teno_db/open/db.hpp"
#include "teno_base/fd.hpp"
#include "teno_base/files.hpp"
#include "teno_base/new_file.hpp"
#include "teno_db/text/text.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_db::edit {

namespace {

using teno_base::files::Fd;
using teno_base::files::NewFile;

// A failure to write the copy, naming it.
Error unwritten(const std::filesystem::path& copy, const Error& why)
{
    return Error::message(teno_base::files::file_failure(copy, "could not be written", why.cause()));
}

// A failure to read the database being copied, naming it.
Error unread(const std::filesystem::path& path, int error)
{
    return Error::message(teno_base::files::file_failure(path, "could not be read", error));
}

Result<void> copy_bytes(int from, NewFile& to, const std::filesystem::path& source, const std::filesystem::path& copy)
{
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(unread(source, errno));
        }
        if (got == 0)
            return {};
        if (auto put = to.write(std::string_view(buffer.data(), static_cast<std::size_t>(got))); !put)
            return fail(unwritten(copy, Error::io(put.error())));
    }
}

// Copies the database through SQLite, which reads committed pages from the "-wal" too, and, on a
// writable connection (`source_flags`), first rolls back what a crashed writer left half done.
Result<void> copy_through_sqlite(const std::filesystem::path& source, const NewFile& target,
    const std::filesystem::path& copy, int source_flags)
{
    // An absolute path is never taken for a "file:" URI.
    auto from = Connection::open(std::filesystem::absolute(source).native(), source_flags);
    if (!from)
        return fail(from.error());
    auto to = Connection::open(target.path().native(), SQLITE_OPEN_READWRITE);
    if (!to)
        return fail(unwritten(copy, to.error()));
    sqlite3_backup* backup = sqlite3_backup_init(to->get(), "main", from->get(), "main");
    if (!backup)
        return fail(unwritten(copy, sqlite_error(to->get())));
    int rc = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    rc = rc == SQLITE_DONE ? finished : rc;
    if (rc == SQLITE_OK)
        return {};
    if (sqlite3_errcode(to->get()) != SQLITE_OK)
        return fail(unwritten(copy, sqlite_error(to->get(), rc)));
    return fail(sqlite_error(from->get(), rc));
}

bool has_nonempty(const std::filesystem::path& path, std::string_view suffix)
{
    struct stat log { };
    return ::stat(sidecar(path, suffix).c_str(), &log) == 0 && log.st_size > 0;
}

}

Result<std::filesystem::path> copy_beside(const std::filesystem::path& path)
{
    std::filesystem::path copy = sidecar(path, ".before-edit");
    struct stat existing { };
    if (::stat(copy.c_str(), &existing) == 0)
        return copy; // a copy from before stays the copy, whatever it is

    const Fd source(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!source.is_open())
        return fail(unread(path, errno));
    struct stat facts { };
    if (::fstat(source.get(), &facts) != 0)
        return fail(unread(path, errno));

    // Private while it is written (SQLite opens it by name to write); the database's mode comes last.
    auto target = NewFile::in_folder_of(copy, program_name, 0600, NewFile::Umask::Ignore);
    if (!target)
        return fail(unwritten(copy, Error::io(target.error())));
    // The bytes of a file beside a rollback journal may be half written: the copy is the file as
    // SQLite puts it back (it takes the journal only when no live writer holds the file).
    if (has_nonempty(path, "-journal")) {
        if (auto copied = copy_through_sqlite(path, *target, copy, SQLITE_OPEN_READWRITE); !copied)
            return fail(copied.error());
    } else if (has_nonempty(path, "-wal")) {
        if (auto copied = copy_through_sqlite(path, *target, copy, SQLITE_OPEN_READONLY); !copied)
            return fail(copied.error());
    } else if (auto copied = copy_bytes(source.get(), *target, path, copy); !copied) {
        return fail(copied.error());
    }
    if (::fchmod(target->fd(), facts.st_mode & 07777) != 0)
        return fail(unwritten(copy, Error::io(errno)));
    if (auto synced = target->sync_and_close(); !synced)
        return fail(unwritten(copy, Error::io(synced.error())));
    // A copy that appeared meanwhile is never replaced, and stays the copy.
    if (auto placed = target->put_in_place(copy, NewFile::Existing::Refuse); !placed && placed.error() != EEXIST)
        return fail(unwritten(copy, Error::io(placed.error())));
    return copy;
}

}
