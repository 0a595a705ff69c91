#include "open/recovered_copy.hpp"

#include "teno_db/open/db.hpp"

#include "sql/stmt.hpp"
#include "teno_base/text.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

namespace teno_db {

namespace {

bool may(const std::filesystem::path& path, int mode)
{
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// The first read of a connection: it rolls a hot journal back, or fails as that does.
Result<void> first_read(sqlite3* connection) { return exec(connection, "SELECT 1 FROM sqlite_master LIMIT 0"); }

class TempFolder {
public:
    static Result<TempFolder> make()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "teno-db-recover-XXXXXX").native();
        if (!::mkdtemp(pattern.data()))
            return fail(Error::io(errno));
        return TempFolder(std::move(pattern));
    }
    TempFolder(TempFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) { }
    TempFolder& operator=(TempFolder&&) = delete;
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    explicit TempFolder(std::filesystem::path path) : m_path(std::move(path)) { }
    std::filesystem::path m_path;
};

}

bool can_recover_in_place(const std::filesystem::path& path)
{
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    return may(path, W_OK) && may(sidecar(path, "-journal"), R_OK | W_OK) && may(folder, W_OK | X_OK);
}

std::string who_may_recover(const std::filesystem::path& path)
{
    std::string owner = "its owner";
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0) {
        owner = "user " + std::to_string(info.st_uid);
        struct passwd entry { };
        struct passwd* found = nullptr;
        std::vector<char> buffer(4096);
        if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
            owner = teno_base::text::lossy_utf8(found->pw_name);
        owner += ", who owns the file,";
    }
    return owner + " or an administrator can finish it by opening the file for editing";
}

Result<Connection> open_recovered_copy(const std::filesystem::path& path)
{
    auto folder = TempFolder::make();
    if (!folder)
        return fail(folder.error());
    const std::filesystem::path copy = folder->path() / "copy.db";
    std::error_code error;
    if (!std::filesystem::copy_file(path, copy, error)
        || !std::filesystem::copy_file(sidecar(path, "-journal"), sidecar(copy, "-journal"), error))
        return fail(Error::io(error.value()));
    // The copies keep the original's permission bits, which may not let this user write them.
    for (const auto& made : { copy, sidecar(copy, "-journal") }) {
        std::filesystem::permissions(made, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::add, error);
        if (error)
            return fail(Error::io(error.value()));
    }
    {
        auto writer = Connection::open(copy.native(), SQLITE_OPEN_READWRITE);
        if (!writer)
            return fail(writer.error());
        if (auto back = first_read(writer->get()); !back)
            return fail(back.error());
    }
    // Once open and read, the copy is read through its descriptor; its name can go with the folder.
    auto reader = Connection::open(copy.native(), SQLITE_OPEN_READONLY);
    if (!reader)
        return fail(reader.error());
    if (auto read = first_read(reader->get()); !read)
        return fail(read.error());
    return reader;
}

}
