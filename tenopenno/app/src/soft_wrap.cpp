// Row breaking and character counting for the editor pane.
#include "tenopenno/soft_wrap.hpp"

#include "tenopenno/text_buffer.hpp"

#include "teno_base/text.hpp"

#include <algorithm>

namespace tenopenno {

namespace {

// Calls `row(start)` for the start of every row after the first.
template <typename Row>
void each_later_row(std::string_view line, int32_t columns, Row&& row)
{
    const auto size = static_cast<int32_t>(line.size());
    if (size <= columns)
        return; // no more characters than bytes
    int32_t j = 0;
    while (j < size) {
        int32_t candidate = -1;
        int32_t count = 0;
        while (j < size) {
            const char c = line[static_cast<std::size_t>(j)];
            if (c == ' ' || c == '\t')
                candidate = j + 1;
            j = next_char_start(line, j);
            ++count;
            if (count >= columns && j < size) {
                j = candidate >= 0 ? candidate : j;
                row(j);
                break;
            }
        }
    }
}

}

std::vector<int32_t> wrap_line(std::string_view line, int32_t columns)
{
    std::vector<int32_t> starts { 0 };
    each_later_row(line, columns, [&](int32_t start) { starts.push_back(start); });
    return starts;
}

int32_t count_rows(std::string_view line, int32_t columns)
{
    int32_t rows = 1;
    each_later_row(line, columns, [&](int32_t) { ++rows; });
    return rows;
}

int32_t utf8_count_chars(std::string_view text, int32_t from, int32_t to)
{
    to = std::min(to, static_cast<int32_t>(text.size()));
    int32_t count = 0;
    for (int32_t i = std::max(from, 0); i < to; ++i)
        if (!teno_base::text::is_continuation_byte(text[static_cast<std::size_t>(i)]))
            ++count;
    return count;
}

int32_t utf8_advance_chars(std::string_view text, int32_t from, int32_t limit, int32_t n)
{
    limit = std::min(limit, static_cast<int32_t>(text.size()));
    int32_t offset = from;
    for (int32_t i = 0; i < n && offset < limit; ++i)
        offset = std::min(next_char_start(text, offset), limit);
    return offset;
}

}
