// Text helpers for the suite's files: every text written there is valid UTF-8, and titles and
// addresses are trimmed the Unicode way (White_Space), not just ASCII blanks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teno_base::text {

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
