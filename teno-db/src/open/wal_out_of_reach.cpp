#include "open/wal_out_of_reach.hpp"

#include "teno_db/open/db.hpp"
#include "teno_base/fd.hpp"
#include "teno_base/files.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_db {

namespace {

// Bytes 18 and 19 of the header, the file format's write and read versions, are 2 in WAL mode.
bool in_wal_mode(const std::filesystem::path& path)
{
    const teno_base::files::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    unsigned char header[20] = {};
    return fd.is_open() && ::pread(fd.get(), header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)
        && header[18] == 2 && header[19] == 2;
}

}

bool wal_files_out_of_reach(int code, const std::filesystem::path& path)
{
    const int primary = code & 0xff;
    const bool refused = primary == SQLITE_CANTOPEN || (primary == SQLITE_READONLY && code != SQLITE_READONLY_ROLLBACK);
    return refused && in_wal_mode(path);
}

Result<Connection> open_without_wal_files(const std::filesystem::path& path)
{
    const std::filesystem::path wal = sidecar(path, "-wal");
    const std::filesystem::path shm = sidecar(path, "-shm");
    struct stat info { };
    // An empty log holds nothing; one that may hold changes is read only with its -shm.
    if (::stat(wal.c_str(), &info) == 0 && info.st_size > 0) {
        const std::string wal_name = teno_base::files::file_name_text(wal);
        const std::string shm_name = teno_base::files::file_name_text(shm);
        std::string why = "this user may not make " + shm_name + " in its folder";
        if (::faccessat(AT_FDCWD, wal.c_str(), R_OK, AT_EACCESS) != 0)
            why = "this user may not read " + wal_name;
        else if (::stat(shm.c_str(), &info) == 0)
            why = "this user may not read " + shm_name;
        return fail(Error::message(teno_base::files::file_failure(path, "could not be opened",
            "its last changes are in " + wal_name + ", read through " + shm_name + ", and " + why
                + "; open it once as someone who may write that folder, or copy "
                + teno_base::files::file_name_text(path) + " with " + wal_name + " into a folder you can write")));
    }
    auto connection = Connection::open(immutable_name(path.native()), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    if (!connection)
        return fail(connection.error());
    if (auto read = exec(connection->get(), "SELECT 1 FROM sqlite_master LIMIT 0"); !read)
        return fail(read.error());
    return connection;
}

std::string immutable_name(const std::string& file)
{
    // Every byte but letters, digits, "-._~" and a "/" after the first byte as %XX: a leading "//"
    // would be read as an authority, and "?", "#" and "%" end or escape the path.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (std::size_t i = 0; i < file.size(); ++i) {
        const auto byte = static_cast<unsigned char>(file[i]);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~' || (byte == '/' && i > 0);
        if (plain) {
            uri += static_cast<char>(byte);
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0xf];
        }
    }
    return uri + "?immutable=1";
}

}
