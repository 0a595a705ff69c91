// Ids: the opaque names the page uses for files. 32 lower-case hex digits from 16 random bytes
// mixed with the clock, registered in Paths and never reused.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tenodorix/maps.hpp"

namespace tenodorix {

// Byte i of the id is random[i] XOR byte i (little-endian) of the nanoseconds since the epoch,
// written as two lower-case hex digits.
[[nodiscard]] std::string make_id(const std::array<std::uint8_t, 16>& random, unsigned __int128 nanoseconds);

// A new id from getrandom (else /dev/urandom; bytes that cannot be read stay zero) and the
// clock (0 before the epoch). Never fails.
[[nodiscard]] std::string fresh_id();

// Registers the path under a fresh id and answers the id; nothing when Paths is unusable. An id
// that happens to be registered already is drawn again, so an earlier id never changes its file.
[[nodiscard]] std::optional<std::string> register_path(StateMap<std::filesystem::path>& paths,
    std::filesystem::path path);
// The same, in a Paths the caller holds already (several paths registered under one lock).
[[nodiscard]] std::string register_path(StateMap<std::filesystem::path>::Guard& paths, std::filesystem::path path);

// The path's file name for display: its last component, invalid UTF-8 as U+FFFD; the whole path
// when it has no last component ("", "/", or a path ending in "..").
[[nodiscard]] std::string display_name(const std::filesystem::path& path);

}
