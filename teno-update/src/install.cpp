#include "teno_update/install.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_update {

namespace {

std::string system_error(std::string_view what, const std::filesystem::path& path)
{
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0)
        return std::unexpected(system_error("cannot read", target));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(target.string() + " is not a regular file");
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string temp = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(system_error("cannot write in", folder));
    auto fail = [&](std::string text) -> std::expected<void, std::string> {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(std::move(text));
    };
    if (!write_all(fd, bytes))
        return fail(system_error("cannot write", temp));
    if (::fchmod(fd, info.st_mode & 07777) != 0)
        return fail(system_error("cannot set the mode of", temp));
    if (::fsync(fd) != 0)
        return fail(system_error("cannot sync", temp));
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        return std::unexpected(system_error("cannot write", temp));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        std::string text = system_error("cannot replace", target);
        ::unlink(temp.c_str());
        return std::unexpected(text);
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}
