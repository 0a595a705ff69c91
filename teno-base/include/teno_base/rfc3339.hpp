// RFC 3339 times as the suite's files carry them: written in UTC with whole seconds and "Z",
// read with any UTC offset and compared as instants.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace teno_base::rfc3339 {

// A point in time: seconds since the Unix epoch and the fraction of the second.
struct Instant {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;
    auto operator<=>(const Instant&) const = default;
};

// "YYYY-MM-DDTHH:MM:SSZ" for a moment given in seconds since the epoch.
std::string format_utc(std::time_t seconds);

// The current time in that form.
std::string now_utc();

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" (the letters T and Z in either case).
// Field ranges are checked, including the length of the month; a leap second is refused.
std::optional<Instant> parse(std::string_view text);

}
