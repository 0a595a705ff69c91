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
    // Sized once from the file, then read in place; a file that grows meanwhile is read to its end.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size())
            text.resize(got + 65536);
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(Error::io(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

}
