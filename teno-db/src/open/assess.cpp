#include "teno_db/open/db.hpp"
#include "teno_base/fd.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_db {

namespace {

using teno_base::files::Fd;

constexpr char sqlite_header[16] = { 'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0' };

// SQLite's shared-memory locks sit at bytes 120..127 of the "-shm" file, and every connection
// that has the database open in WAL mode holds a read lock on byte 128. A conflicting lock held
// by another process means the file is in use; a "-shm" with no lock is a leftover.
constexpr off_t shm_lock_first = 120;
constexpr off_t shm_lock_count = 9;

bool locked_by_another_process(const std::filesystem::path& shm)
{
    Fd fd(::open(shm.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.is_open())
        return true; // present but unreadable: cannot tell, so assume in use
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    struct flock probe { };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = shm_lock_first;
    probe.l_len = shm_lock_count;
    if (::fcntl(fd.get(), F_GETLK, &probe) != 0)
        return true;
    return probe.l_type != F_UNLCK;
}

bool exists(const std::filesystem::path& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool has_write_bit(const struct stat& st) { return (st.st_mode & 0222) != 0; }

}

std::filesystem::path sidecar(const std::filesystem::path& path, std::string_view suffix)
{
    std::string bytes = path.native();
    bytes.append(suffix);
    return std::filesystem::path(std::move(bytes));
}

std::expected<Assessment, int> assess(const std::filesystem::path& path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.is_open())
        return std::unexpected(errno);
    struct stat self { };
    if (::fstat(fd.get(), &self) != 0)
        return std::unexpected(errno);
    if (S_ISDIR(self.st_mode))
        return std::unexpected(EISDIR);

    Assessment a;
    a.path = path;
    if (S_ISREG(self.st_mode)) {
        char header[16];
        ssize_t got;
        do
            got = ::read(fd.get(), header, sizeof header);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return std::unexpected(errno);
        a.is_sqlite =
            got == static_cast<ssize_t>(sizeof header) && std::memcmp(header, sqlite_header, sizeof header) == 0;
    }

    struct stat st { };
    const auto shm = sidecar(path, "-shm");
    if (exists(shm, st) && locked_by_another_process(shm))
        a.reasons.push_back(ReadOnlyBecause::InUseElsewhere);
    // An empty log holds nothing to recover; SQLite leaves one behind after a clean close.
    if (exists(sidecar(path, "-wal"), st) && st.st_size > 0)
        a.reasons.push_back(ReadOnlyBecause::UnfinishedLog);

    // A bare file name lives in the current folder.
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    struct stat folder_st { };
    a.writable = has_write_bit(self) && exists(folder, folder_st) && has_write_bit(folder_st);
    return a;
}

}
