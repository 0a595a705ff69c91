// Saving a container: the archive is laid out in memory, written to a temporary file beside the
// target, synced, and renamed over the target, so the target is either the old file or the whole
// new one. A failed save removes its temporary file and leaves the target alone.
#include "teno_container/container.hpp"

#include "archive_bytes.hpp"
#include "teno_recent/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace teno_container {

namespace {

using teno_recent::files::os_error_with_number;

std::expected<void, std::string> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error_with_number(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

void sync_folder(const std::filesystem::path& folder)
{
    // Makes the rename itself durable; a folder that cannot be synced is not worth failing over.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::expected<void, std::string> write_beside(const std::string& path, const std::filesystem::path& temporary,
    std::string_view bytes)
{
    // A fresh file, never one planted there: an old temporary file (or a link in its place) is
    // removed first, and the new one is made exclusively without following links.
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected("cannot write " + path + ": " + os_error_with_number(errno));
    std::expected<void, std::string> done = write_all(fd, bytes);
    if (done && ::fsync(fd) != 0)
        done = std::unexpected("could not flush " + path + ": " + os_error_with_number(errno));
    if (::close(fd) != 0 && done)
        done = std::unexpected(os_error_with_number(errno));
    if (done && ::rename(temporary.c_str(), path.c_str()) != 0)
        done = std::unexpected(os_error_with_number(errno));
    if (!done)
        ::unlink(temporary.c_str());
    return done;
}

}

std::expected<std::string, std::string> save(const std::string& path, const std::string& mimetype,
    const nlohmann::json& manifest, const std::map<std::string, std::string>& entries,
    const std::map<std::string, std::string>& assets, const std::string& temporary_extension)
{
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            return std::unexpected(os_error_with_number(error.value()));
    }
    std::expected<std::string, std::string> bytes = archive_bytes(mimetype, manifest, entries, assets);
    if (!bytes)
        return std::unexpected(bytes.error());
    std::filesystem::path temporary = target;
    temporary.replace_extension(temporary_extension);
    std::expected<void, std::string> written = write_beside(path, temporary, *bytes);
    if (!written)
        return std::unexpected(written.error());
    sync_folder(folder);
    return path;
}

}
