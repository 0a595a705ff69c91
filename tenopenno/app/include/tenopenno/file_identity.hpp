// A file as the system knows it, by its device and inode rather than by the name it was reached
// by: two hard links, a symbolic link and its target, and two spellings of one path are one file.
#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace tenopenno {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;

    friend auto operator<=>(const FileId&, const FileId&) = default;
};

// The file at `path`, links followed; nothing when there is none.
inline std::optional<FileId> file_id(const std::filesystem::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileId { info.st_dev, info.st_ino };
}

}
