// Release versions as the release server sends them: digits and dots, with an optional leading
// "v". Anything else is refused before it is printed, cached or shown.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace teno_update {

// Longer version texts are refused; no release needs more.
inline constexpr std::size_t max_version_length = 32;

struct Version {
    std::vector<std::uint32_t> parts;
    std::string text; // the parts joined by dots, without the "v"

    // Numeric part by part; a missing part counts as 0, so 1.0 equals 1.
    [[nodiscard]] std::strong_ordering operator<=>(const Version& other) const;
    [[nodiscard]] bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// The version, or nothing when the text is empty, too long, or not digits and dots (no empty
// part, at most 9 digits a part) after one optional leading "v" or "V".
[[nodiscard]] std::optional<Version> parse_version(std::string_view text);

}
