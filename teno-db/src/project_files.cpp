// New files made by the project layer: a new project, and a plain SQLite copy of an open
// database. Each is written under a fresh name beside the target (created exclusively, never
// through a link), synced, and only then put in place: linked when nothing may be replaced, so
// a file that appeared meanwhile is never overwritten, or renamed over the old file when the
// caller asked to replace it. The old file is never gone before the new one is complete, and a
// failure leaves nothing behind.
#include "teno_db/project.hpp"

#include "teno_db/text.hpp"

#include "fd.hpp"
#include "project_tables.hpp"
#include "sqlite_name.hpp"
#include "stmt.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_db::project {

namespace {

bool something_at(const std::filesystem::path& path)
{
    struct stat facts {};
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
        return fail(Error::message(path_text(path) + " has a journal beside it and may be in use; choose another name"));
    return {};
}

// The file being made, removed (with any journal SQLite left) unless it was put in place.
class NewFile {
public:
    static Result<NewFile> beside(const std::filesystem::path& target)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            unsigned char random[6];
            if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
                return fail(Error::io(errno));
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, ".new-%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
                random[3], random[4], random[5]);
            std::string path = target.native() + suffix;
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0)
                return NewFile(std::move(path), fd);
            if (errno != EEXIST)
                return fail(Error::io(errno));
        }
        return fail(Error::io(EEXIST));
    }

    NewFile(NewFile&& other) noexcept : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1))
    {
        other.m_path.clear();
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
            ::unlink((m_path + "-journal").c_str());
        }
    }

    std::string sqlite_name() const { return teno_db::sqlite_name(m_path); }

    // Syncs the file and gives it the target's name; the new name is synced too.
    Result<void> put_in_place(const std::filesystem::path& target, Existing existing, std::string_view what)
    {
        if (::fsync(m_fd) != 0)
            return fail(Error::io(errno));
        int closed = ::close(std::exchange(m_fd, -1));
        if (closed != 0)
            return fail(Error::io(errno));
        if (existing == Existing::Refuse) {
            if (::link(m_path.c_str(), target.c_str()) != 0)
                return fail(errno == EEXIST ? already_there(target, what) : Error::io(errno));
        } else {
            if (::rename(m_path.c_str(), target.c_str()) != 0)
                return fail(Error::io(errno));
            m_path.clear();
        }
        sync_folder_of(target);
        return {};
    }

private:
    NewFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    std::string m_path;
    int m_fd = -1;
};

// A connection of its own to a file this module is making.
class Connection {
public:
    static Result<Connection> open(const std::string& name)
    {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI
            | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            Error error = sqlite_error(db, rc);
            sqlite3_close_v2(db);
            return fail(std::move(error));
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        return Connection(db);
    }
    Connection(Connection&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection& operator=(Connection&&) = delete;
    ~Connection() { sqlite3_close_v2(m_db); }

    sqlite3* get() const { return m_db; }
    Result<void> close()
    {
        int rc = sqlite3_close(m_db);
        if (rc != SQLITE_OK)
            return fail(sqlite_error(m_db, rc));
        m_db = nullptr;
        return {};
    }

private:
    explicit Connection(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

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
    auto file = NewFile::beside(path);
    if (!file)
        return fail(file.error());
    {
        auto db = Connection::open(file->sqlite_name());
        if (!db)
            return fail(db.error());
        if (auto tagged = set_application_id(db->get(), application_id); !tagged)
            return tagged;
        if (auto made = exec(db->get(), project_tables_sql); !made)
            return made;
        if (auto closed = db->close(); !closed)
            return closed;
    }
    return file->put_in_place(path, existing, what);
}

Result<void> save_as_sqlite(const Db& db, const std::filesystem::path& path, Existing existing)
{
    constexpr std::string_view what = "Saving";
    if (auto fits = check_target(path, existing, what); !fits)
        return fits;
    auto file = NewFile::beside(path);
    if (!file)
        return fail(file.error());

    // The file name is bound, not written into the SQL, so its bytes arrive exactly as they are.
    auto vacuum = Stmt::prepare(db.connection(), "VACUUM INTO ?1");
    if (!vacuum)
        return fail(vacuum.error());
    if (auto bound = vacuum->bind(1, file->sqlite_name()); !bound)
        return bound;
    if (auto copied = vacuum->run(); !copied)
        return copied;
    vacuum = Stmt();

    {
        auto copy = Connection::open(file->sqlite_name());
        if (!copy)
            return fail(copy.error());
        if (auto dropped = exec(copy->get(), "DROP TABLE IF EXISTS tenodorix_query;\n"
                                             "         DROP TABLE IF EXISTS tenodorix_layout;");
            !dropped)
            return dropped;
        const bool layers = has_table(copy->get(), "gpkg_contents");
        if (auto tagged = set_application_id(copy->get(), layers ? geopackage_id : 0); !tagged)
            return tagged;
        if (auto closed = copy->close(); !closed)
            return closed;
    }
    return file->put_in_place(path, existing, what);
}

}
