// How a file is opened, and why a handle is read-only.
#pragma once

#include <cstdint>
#include <string_view>

namespace teno_db {

enum class Access : std::uint8_t {
    Browse = 0, // read-only, always
    Edit = 1,   // writable unless the permission bits or a sidecar file speak against it
    Force = 2,  // writable; permission bits and sidecars are not consulted
};

enum class ReadOnlyBecause : std::uint8_t {
    Browsing = 0,
    InUseElsewhere = 1,
    UnfinishedLog = 2,
    NotWritable = 3,
    // A program stopped while writing the file and left its rollback journal beside it: only a
    // writable opening can put the file back as it was, and reads fail until then.
    UnfinishedWrite = 4,
    // The same, but this user may not write the file and its folder, so it cannot be rolled
    // back here: what is read is a copy of the file as it was before the unfinished write.
    UnfinishedWriteNotWritable = 5,
};

// Also the text of every read that meets such a journal later on.
inline constexpr std::string_view unfinished_write_text =
    "a program stopped while writing this file and left its unfinished write beside it (the -journal);"
    " opening it for editing finishes recovering the file, and nothing is changed until then";

inline constexpr std::string_view unfinished_write_not_writable_text =
    "a program stopped while writing this file and left its unfinished write beside it (the -journal);"
    " finishing the recovery needs write access to the file and its folder, which you do not have, so what you"
    " see is the file as it was before that write, read from a copy";

// The sentence the page shows for a reason.
std::string_view text(ReadOnlyBecause reason);

}
