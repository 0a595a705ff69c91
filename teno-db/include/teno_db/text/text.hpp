// Text helpers of the layer: paths as text, scalar counts and ASCII-only case folding (never the
// locale's). Decoding and encoding UTF-8 and White_Space trimming are teno_base::text's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace teno_db {

// Appends the scalar at bytes[pos] (its own bytes, or U+FFFD for an invalid subpart) and
// advances pos past it.
void append_lossy_scalar(std::string& out, std::string_view bytes, std::size_t& pos);

// A path's bytes as text for the user, invalid UTF-8 shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The number of scalar values in valid (or lossily read) UTF-8.
std::size_t scalar_count(std::string_view bytes);

// ASCII-only case folding: A-Z and a-z map to each other, every other byte is kept.
char ascii_lower(char c);
char ascii_upper(char c);
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool ascii_iequal(std::string_view a, std::string_view b);
// Whether `text` contains `needle`, ASCII letters compared without case.
bool ascii_icontains(std::string_view text, std::string_view needle);

// What follows a text that is shown cut.
inline constexpr std::string_view cut_mark = "\u2026";
// Where a text longer than `most` bytes is cut: at most `most` bytes, never inside a character
// (the text's length when it is no longer).
std::size_t cut_end(std::string_view text, std::size_t most);

}
