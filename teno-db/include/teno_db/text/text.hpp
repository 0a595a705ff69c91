// Text helpers shared by the layer: lossy UTF-8, Unicode scalar iteration, White_Space trimming
// and ASCII-only case folding (never the locale's).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace teno_db {

inline constexpr char32_t replacement_character = U'\uFFFD';

// Decodes the scalar value starting at bytes[pos] and advances pos past it. An invalid sequence
// gives U+FFFD and advances past its maximal invalid subpart (so each subpart becomes one U+FFFD).
// pos must be less than bytes.size().
char32_t next_scalar(std::string_view bytes, std::size_t& pos);

// Appends the scalar at bytes[pos] (its own bytes, or U+FFFD for an invalid subpart) and
// advances pos past it.
void append_lossy_scalar(std::string& out, std::string_view bytes, std::size_t& pos);

// Whether the bytes are valid UTF-8.
bool is_utf8(std::string_view bytes);

// The bytes as valid UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A path's bytes as text for the user, invalid UTF-8 shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Appends the UTF-8 encoding of a scalar value.
void append_utf8(std::string& out, char32_t scalar);

// The number of scalar values in valid (or lossily read) UTF-8.
std::size_t scalar_count(std::string_view bytes);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space at its start.
std::string_view trim_leading_ws(std::string_view text);

// The text without White_Space at either end.
std::string_view trim_ws(std::string_view text);

// ASCII-only case folding: A-Z and a-z map to each other, every other byte is kept.
char ascii_lower(char c);
char ascii_upper(char c);
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool ascii_iequal(std::string_view a, std::string_view b);
// Whether `text` contains `needle`, ASCII letters compared without case.
bool ascii_icontains(std::string_view text, std::string_view needle);

}
