// File access for documents: non-blocking open, a regular-file check, and checked writes.
#include "tenopenno/document_file.hpp"

#include "teno_base/fd.hpp"
#include "teno_base/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tenopenno {
namespace {

std::string errno_text() { return teno_base::files::os_error(errno); }

using teno_base::files::Fd;

std::expected<void, std::string> require_regular(int fd)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return std::unexpected(errno_text());
    if (!S_ISREG(info.st_mode))
        return std::unexpected(std::string("not a regular file"));
    return {};
}

}

std::expected<std::string, std::string> read_document_file(const std::string& path)
{
    auto bytes = teno_base::files::read_regular_file(path);
    if (bytes)
        return std::move(*bytes);
    if (bytes.error().kind == teno_base::files::ReadError::Kind::System)
        return std::unexpected(teno_base::files::os_error(bytes.error().number));
    return std::unexpected(std::string("not a regular file"));
}

std::expected<void, std::string> write_document_file(const std::string& path, std::string_view bytes)
{
    // No O_TRUNC here: the file is emptied only once it is known to be a regular file.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return std::unexpected(errno_text());
    if (auto regular = require_regular(fd.get()); !regular)
        return std::unexpected(regular.error());
    if (::ftruncate(fd.get(), 0) != 0)
        return std::unexpected(errno_text());
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno_text());
        }
        written += static_cast<std::size_t>(n);
    }
    if (fd.close() != 0)
        return std::unexpected(errno_text());
    return {};
}

}
