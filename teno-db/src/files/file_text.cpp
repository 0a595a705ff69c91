#include "teno_db/files/file_text.hpp"

#include "teno_db/text/text.hpp"
#include "teno_base/fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_db {

std::string not_a_regular_file(const std::filesystem::path& path)
{
    return path_text(path) + " is not a regular file, so it is not read";
}

Result<std::string> read_regular_file(const std::filesystem::path& path)
{
    const teno_base::files::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.is_open())
        return fail(Error::io(errno));
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return fail(Error::io(errno));
    if (S_ISDIR(info.st_mode))
        return fail(Error::io(EISDIR));
    if (!S_ISREG(info.st_mode))
        return fail(Error::message(not_a_regular_file(path)));
    // One byte beyond the size seen, so the read that meets the end needs no larger buffer (growing
    // it copied the whole file and briefly held it twice). A file that grows meanwhile is read on to
    // its end; one that shrinks ends where it ends.
    std::string text;
    std::size_t room = static_cast<std::size_t>(info.st_size) + 1;
    std::size_t got = 0;
    int error = 0;
    bool ended = false;
    while (!ended && error == 0) {
        // The bytes are written by read(), so the buffer is not cleared first.
        text.resize_and_overwrite(room, [&](char* data, std::size_t size) {
            while (got < size) {
                const ssize_t n = ::read(fd.get(), data + got, size - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    error = errno;
                    break;
                }
                if (n == 0) {
                    ended = true;
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            return got;
        });
        room = got + 65536;
    }
    if (error != 0)
        return fail(Error::io(error));
    return text;
}

}
