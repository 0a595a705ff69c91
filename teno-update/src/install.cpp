#include "teno_update/install.hpp"

#include "teno_recent/files.hpp"
#include "teno_recent/new_file.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace teno_update {

namespace {

using teno_recent::files::NewFile;

std::string system_error(std::string_view what, const std::filesystem::path& path, int error)
{
    return std::string(what) + " " + path.string() + ": " + teno_recent::files::os_error(error);
}

}

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes)
{
    struct stat info { };
    if (::stat(target.c_str(), &info) != 0)
        return std::unexpected(system_error("cannot read", target, errno));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(target.string() + " is not a regular file");
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    auto file = NewFile::unique((folder / ("." + target.filename().string() + ".update-XXXXXX")).string(),
        info.st_mode & 07777);
    if (!file)
        return std::unexpected(system_error("cannot write in", folder, file.error()));
    if (auto wrote = file->write(bytes); !wrote)
        return std::unexpected(system_error("cannot write", file->path(), wrote.error()));
    if (auto synced = file->sync_and_close(); !synced)
        return std::unexpected(system_error("cannot sync", file->path(), synced.error()));
    if (auto placed = file->put_in_place(target, NewFile::Existing::Replace); !placed)
        return std::unexpected(system_error("cannot replace", target, placed.error()));
    return {};
}

}
