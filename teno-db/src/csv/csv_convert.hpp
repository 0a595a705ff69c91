// The field converter's parts, for the import loop: the column's target is worked out once per
// column, and a converted text field points into the parsed rows instead of being copied.
#pragma once

#include "teno_db/edit/change.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace teno_db::csv {

enum class Target { Integer, Real, Blob, Text };

Target target_of(std::string_view declared_type);

struct Converted {
    edit::Literal::Kind kind = edit::Literal::Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text; // Text only; borrows the field
};

[[nodiscard]] std::expected<Converted, std::string> convert_field(std::string_view text, Target target);

// The text between double quotes, with backslash escapes for quotes, backslashes and characters
// that do not print (\t, \n, \r, \0, otherwise \u{1b}).
std::string quoted_for_message(std::string_view text);

}
