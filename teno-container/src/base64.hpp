// Standard Base64 (A-Z a-z 0-9 + /, "=" padding). Decoding is strict: only canonical text is
// accepted, so that one byte string has exactly one encoding.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace teno_container {

std::string base64_encode(std::string_view bytes);
[[nodiscard]] std::expected<std::string, std::string> base64_decode(std::string_view text);

}
