// Numbers as text: the shortest round-trip decimal form without an exponent, and strict parsers
// for what a user or a CSV file writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace teno_db {

// The shortest text that reads back as the same double, never with an exponent:
// 1e21 -> "1000000000000000000000", 1e-7 -> "0.0000001", -0.0 -> "-0", 2.0 -> "2".
// Infinities and NaN give "inf", "-inf" and "nan".
std::string format_real(double value);

// An optional "+" or "-" and then only the digits 0-9, within the signed 64-bit range.
// No white space is accepted; trim first.
std::optional<std::int64_t> parse_integer(std::string_view text);

// A decimal floating-point number: an optional sign, digits with an optional point (at least one
// digit on either side), an optional exponent (e or E, optional sign, digits); or inf, infinity
// or nan in any letter case, with an optional sign. No white space is accepted; trim first.
std::optional<double> parse_real(std::string_view text);

}
