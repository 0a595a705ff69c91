// Text helpers for the suite: every text written to its files is valid UTF-8, and titles and
// addresses are trimmed the Unicode way (White_Space), not just ASCII blanks. Reading and writing
// UTF-8 one scalar at a time lives here once, for every library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace teno_base::text {

inline constexpr char32_t replacement_character = U'\uFFFD';

// Whether a byte continues a UTF-8 sequence (10xxxxxx) rather than starting one.
constexpr bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
constexpr int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the scalar value starting at bytes[pos] and advances pos past it. An ill-formed sequence
// gives U+FFFD and advances past its maximal subpart, so each subpart becomes one U+FFFD, as other
// readers of the same bytes show it. pos must be less than bytes.size().
char32_t next_scalar(std::string_view bytes, std::size_t& pos);

// The length of the well-formed character that starts at bytes[at] (1 for ASCII), or 0 when an
// ill-formed sequence starts there. at must be less than bytes.size(). Inline: the scanners of
// long texts call it for every character past ASCII.
inline std::size_t valid_char_length(std::string_view bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    const std::size_t left = bytes.size() - at;
    const unsigned lead = p[0];
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2 || lead > 0xF4)
        return 0;
    if (lead < 0xE0)
        return left >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
    // No overlongs, surrogates or values past U+10FFFF: E0, ED, F0 and F4 narrow the second byte.
    const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (left < 3 || p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80)
        return 0;
    if (lead < 0xF0)
        return 3;
    return left >= 4 && (p[3] & 0xC0) == 0x80 ? 4 : 0;
}

// Appends the UTF-8 encoding of a code point; a surrogate or a value past U+10FFFF, which UTF-8
// cannot carry, gives U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// True when the bytes are well-formed UTF-8 as a whole.
bool is_utf8(std::string_view bytes);

// The bytes without the incomplete characters that end torn lines, or nothing when they hold any
// other invalid UTF-8. A torn line is the start of a line whose write stopped early (a full disk)
// with the next line written straight after it: a character cut short right before a "{".
std::optional<std::string> utf8_without_torn_characters(std::string_view bytes);

// The bytes after the last ill-formed sequence (all of them when there is none).
std::string_view after_last_invalid_utf8(std::string_view bytes);

// The bytes with each maximal ill-formed subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The text without leading and trailing Unicode White_Space characters. Invalid UTF-8 at the
// ends is not white space and stays.
std::string_view trim_white_space(std::string_view text);

}
