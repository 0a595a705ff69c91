// Soft wrapping of one editor line into rows of at most `columns` characters, and the UTF-8
// character counting the editor pane uses for every horizontal position (its font is
// monospace, so positions are character counts times one glyph width).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tenopenno {

// Byte offsets where each row starts; the first is 0. A row breaks after its last space or
// tab, or hard after `columns` characters when it has none.
std::vector<int32_t> wrap_line(std::string_view line, int32_t columns);
// wrap_line(line, columns).size(), without the list.
int32_t count_rows(std::string_view line, int32_t columns);

// Number of characters that start in [from, to).
int32_t utf8_count_chars(std::string_view text, int32_t from, int32_t to);
// The offset n characters after from, not past limit.
int32_t utf8_advance_chars(std::string_view text, int32_t from, int32_t limit, int32_t n);

}
