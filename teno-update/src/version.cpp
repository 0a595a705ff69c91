/*
 * Parses version strings made of dot-separated decimal parts with an optional leading v, and
 * orders them part by part as numbers. Parts missing from the shorter version count as zero, so
 * 1.0 and 1 compare equal, while 0.4.10 ranks above 0.4.9.
 */
#include "teno_update/version.hpp"

#include <algorithm>

namespace teno_update {

std::strong_ordering Version::operator<=>(const Version& other) const
{
    // Walks to the longer length, padding the shorter side with zeros.
    const std::size_t count = std::max(parts.size(), other.parts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t mine = i < parts.size() ? parts[i] : 0;
        const std::uint32_t theirs = i < other.parts.size() ? other.parts[i] : 0;
        if (mine != theirs)
            return mine <=> theirs;
    }
    return std::strong_ordering::equal;
}

std::optional<Version> parse_version(std::string_view text)
{
    if (text.size() > max_version_length)
        return std::nullopt;
    // Only one leading v or V is dropped, so "vv1" fails at the second v.
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    Version version;
    // text keeps the input without its v. This is the form the release and error messages show.
    version.text = text;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == '.') {
            // Empty parts are refused, as in "1..2" and ".1".
            if (digits == 0)
                return std::nullopt;
            version.parts.push_back(value);
            value = 0;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            // Allowing at most nine digits keeps value below 1,000,000,000, well inside uint32_t,
            // so the multiply below cannot overflow.
            if (++digits > 9)
                return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        } else {
            return std::nullopt;
        }
    }
    // Catches a trailing dot such as "1.", and a text that was only "v".
    if (digits == 0)
        return std::nullopt;
    version.parts.push_back(value);
    return version;
}

}
