#include "teno_db/open/file_identity.hpp"

#include <sys/stat.h>

namespace teno_db {

std::optional<FileIdentity> identity_of(const std::filesystem::path& path)
{
    struct stat facts { };
    if (::stat(path.c_str(), &facts) != 0)
        return std::nullopt;
    return FileIdentity { static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino) };
}

}
