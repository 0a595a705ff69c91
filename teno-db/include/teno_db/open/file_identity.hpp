// What a file is, whatever name reached it: its device and inode. Two names of one file (a hard
// link, a path through a linked folder) give the same identity, and a file put in the place of
// another (renamed over it, written anew) gives another, so a handle can tell whether the file at
// its path is still the one it opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace teno_db {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file the path leads to now, links followed; none when nothing is there or it cannot be
// looked at.
[[nodiscard]] std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

}
