// New files made by the project layer: a new project, and a plain SQLite copy of an open
// database. Each is written under a fresh name beside the target (created exclusively, never
// through a link), synced, and only then put in place: linked when nothing may be replaced, so
// a file that appeared meanwhile is never overwritten, or renamed over the old file when the
// caller asked to replace it. The old file is never gone before the new one is complete, and a
// failure leaves nothing behind.
#include "teno_db/files/project.hpp"

#include "teno_db/files/program.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/new_file.hpp"

#include "files/project_tables.hpp"
#include "open/sqlite_name.hpp"
#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_db::project {

namespace {

bool something_at(const std::filesystem::path& path)
{
    struct stat facts { };
    return ::lstat(path.c_str(), &facts) == 0;
}

Error already_there(const std::filesystem::path& path, std::string_view what)
{
    return Error::message(path_text(path) + " is already there. " + std::string(what) + " never writes over a file.");
}

// A journal left beside the target would be taken for the new file's own and played into it.
Result<void> check_target(const std::filesystem::path& path, Existing existing, std::string_view what)
{
    if (existing == Existing::Refuse && something_at(path))
        return fail(already_there(path, what));
    if (something_at(sidecar(path, "-wal")) || something_at(sidecar(path, "-journal")))
        return fail(
            Error::message(path_text(path) + " has a journal beside it and may be in use; choose another name"));
    return {};
}

using teno_base::files::NewFile;

// The file being made, beside the target, 0644 less the umask; removed unless it was put in place.
Result<NewFile> new_file_beside(const std::filesystem::path& target)
{
    auto file = NewFile::in_folder_of(target, program_name, 0644, NewFile::Umask::Apply);
    if (!file)
        return fail(Error::io(file.error()));
    return std::move(*file);
}

// Removes a journal SQLite left beside the file being made, whatever happens to the file.
struct JournalOf {
    std::string path;
    explicit JournalOf(const NewFile& file) : path(file.path().native() + "-journal") { }
    ~JournalOf() { ::unlink(path.c_str()); }
};

// Syncs the file and gives it the target's name; the new name is synced too.
Result<void> put_in_place(NewFile& file, const std::filesystem::path& target, Existing existing, std::string_view what)
{
    if (auto synced = file.sync_and_close(); !synced)
        return fail(Error::io(synced.error()));
    const auto keep = existing == Existing::Refuse ? NewFile::Existing::Refuse : NewFile::Existing::Replace;
    if (auto placed = file.put_in_place(target, keep); !placed)
        return fail(placed.error() == EEXIST && keep == NewFile::Existing::Refuse ? already_there(target, what)
                                                                                  : Error::io(placed.error()));
    return {};
}

// A connection of its own to a file this module is making.
Result<Connection> open_new(const std::string& name)
{
    return Connection::open(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

Result<void> set_application_id(sqlite3* db, std::int64_t id)
{
    return exec(db, "PRAGMA application_id = " + std::to_string(id));
}

}

Result<void> create(const std::filesystem::path& path, Existing existing)
{
    constexpr std::string_view what = "Creating a project";
    if (auto fits = check_target(path, existing, what); !fits)
        return fits;
    auto file = new_file_beside(path);
    if (!file)
        return fail(file.error());
    const JournalOf journal(*file);
    {
        auto db = open_new(sqlite_name(file->path()));
        if (!db)
            return fail(db.error());
        if (auto tagged = set_application_id(db->get(), application_id); !tagged)
            return tagged;
        if (auto made = exec(db->get(), project_tables_sql); !made)
            return made;
        if (auto closed = db->close(); !closed)
            return closed;
    }
    return put_in_place(*file, path, existing, what);
}

Result<void> save_as_sqlite(const Db& db, const std::filesystem::path& path, Existing existing)
{
    constexpr std::string_view what = "Saving";
    if (auto fits = check_target(path, existing, what); !fits)
        return fits;
    auto file = new_file_beside(path);
    if (!file)
        return fail(file.error());
    const JournalOf journal(*file);

    // The file name is bound, not written into the SQL, so its bytes arrive exactly as they are.
    auto vacuum = Stmt::prepare(db.connection(), "VACUUM INTO ?1");
    if (!vacuum)
        return fail(vacuum.error());
    if (auto bound = vacuum->bind(1, sqlite_name(file->path())); !bound)
        return bound;
    if (auto copied = vacuum->run(); !copied)
        return copied;
    vacuum = Stmt();

    {
        auto copy = open_new(sqlite_name(file->path()));
        if (!copy)
            return fail(copy.error());
        if (auto dropped = exec(copy->get(),
                "DROP TABLE IF EXISTS tenodorix_query;\n"
                "         DROP TABLE IF EXISTS tenodorix_layout;");
            !dropped)
            return dropped;
        const bool layers = has_table(copy->get(), "gpkg_contents");
        if (auto tagged = set_application_id(copy->get(), layers ? geopackage_id : 0); !tagged)
            return tagged;
        if (auto closed = copy->close(); !closed)
            return closed;
    }
    return put_in_place(*file, path, existing, what);
}

}
