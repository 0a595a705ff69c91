/*
 * Keeps every row in one text buffer plus two index lists: each field's end offset, counted from
 * the start of its row, and each row's first byte and first field index. end_field and end_row
 * build them in order; width, field and row read them back.
 */
#include "teno_db/csv/csv_import.hpp"

#include <limits>

namespace teno_db::csv {

Rows::Rows(std::initializer_list<std::initializer_list<std::string_view>> rows)
{
    for (const auto& row : rows) {
        for (std::string_view field : row) {
            m_text.append(field);
            end_field(m_text.size());
        }
        end_row(m_text.size());
    }
}

std::size_t Rows::width(std::size_t row) const
{
    const std::uint64_t end = row + 1 < m_rows.size() ? m_rows[row + 1].field : m_ends.size();
    return static_cast<std::size_t>(end - m_rows[row].field);
}

std::string_view Rows::field(std::size_t row, std::size_t column) const
{
    const RowStart& start = m_rows[row];
    const std::size_t index = static_cast<std::size_t>(start.field) + column;
    const std::uint32_t begin = column == 0 ? 0 : m_ends[index - 1];
    // Example: rows {{"ab","c"}} give the text abc, ends 2 and 3, and one row at byte 0, field 0;
    // field(0, 1) takes begin 2 and returns the one byte c.
    return std::string_view(m_text).substr(static_cast<std::size_t>(start.byte) + begin, m_ends[index] - begin);
}

std::vector<std::string> Rows::row(std::size_t row) const
{
    std::vector<std::string> out;
    for (std::size_t c = 0, n = width(row); c < n; ++c)
        out.emplace_back(field(row, c));
    return out;
}

bool Rows::end_field(std::size_t end)
{
    // Offsets count from the row's start so they fit in 32 bits; a field ending 4 GiB or more past
    // it returns false and adds nothing.
    const std::uint64_t length = end - m_row_byte;
    if (length > std::numeric_limits<std::uint32_t>::max())
        return false;
    m_ends.push_back(static_cast<std::uint32_t>(length));
    return true;
}

void Rows::end_row(std::size_t end)
{
    m_rows.push_back({ m_row_byte, m_row_field });
    m_row_byte = end;
    m_row_field = m_ends.size();
}

}
