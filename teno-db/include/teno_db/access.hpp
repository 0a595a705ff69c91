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
};

// The sentence the page shows for a reason.
std::string_view text(ReadOnlyBecause reason);

}
