#include "tenopenno/private_folder.hpp"

#include <teno_base/files.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tenopenno {

std::expected<std::string, std::string> ensure_private_folder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(path + ": " + teno_base::files::os_error(errno));
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return std::unexpected(path + ": " + teno_base::files::os_error(errno));
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(path + " is not a folder");
    if (info.st_uid != ::getuid())
        return std::unexpected(path + " belongs to another user");
    if (info.st_mode & 077)
        return std::unexpected(path + " is open to other users");
    return path;
}

std::expected<std::string, std::string> private_runtime_folder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return std::string(runtime);
    return ensure_private_folder("/tmp/tenopenno-" + std::to_string(::getuid()));
}

}
