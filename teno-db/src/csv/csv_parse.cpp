// The CSV reader. It works on bytes: the four bytes that matter (comma, quote, CR, LF) never occur
// inside a multi-byte UTF-8 sequence, and only messages count characters. Fields are written over
// the text they were read from: dropping separators and quotes only ever shortens it, so the
// write position never passes the read position and the file's buffer becomes the rows' buffer.
#include "teno_db/csv/csv_import.hpp"

#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

namespace teno_db::csv {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_special(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

std::string too_long() { return "a line of that file is longer than 4 GiB, which is more than an import can hold"; }

struct Shape {
    std::size_t fields = 1;
    std::size_t rows = 1;
};

// Field and row counts, at least as many as the reader will make, so their lists are
// allocated once at their size instead of growing to twice it.
Shape shape_of(std::string_view text)
{
    Shape shape;
    bool quoted = false;
    for (std::size_t i = 0, n = text.size(); i < n; ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == ',')
            ++shape.fields;
        else if (c == '\n' || (c == '\r' && (i + 1 == n || text[i + 1] != '\n'))) {
            ++shape.fields;
            ++shape.rows;
        }
    }
    return shape;
}

}

std::expected<Rows, std::string> parse(std::string text)
{
    // Rows start after the byte-order mark rather than moving the whole text to drop it.
    std::size_t start = text.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    if (!teno_base::text::is_utf8(std::string_view(text).substr(start))) {
        text = teno_base::text::lossy_utf8(std::string_view(text).substr(start));
        start = 0;
    }
    const Shape shape = shape_of(std::string_view(text).substr(start));

    Rows rows;
    rows.m_ends.reserve(shape.fields);
    rows.m_rows.reserve(shape.rows);
    rows.m_text = std::move(text);
    rows.m_row_byte = start;
    char* const b = rows.m_text.data();
    const std::size_t n = rows.m_text.size();

    bool in_quotes = false;
    bool seen = false;       // anything on the current line: a character, a comma or a quote
    std::size_t pos = start; // next byte to read
    std::size_t w = start;   // next byte to write
    std::size_t field_start = start;
    while (pos < n) {
        const char c = b[pos];
        if (in_quotes) {
            if (c == '"') {
                if (pos + 1 < n && b[pos + 1] == '"') {
                    b[w++] = '"';
                    pos += 2;
                } else {
                    in_quotes = false;
                    ++pos;
                }
                continue;
            }
            while (pos < n && b[pos] != '"')
                b[w++] = b[pos++];
            continue;
        }
        switch (c) {
        case ',':
            if (!rows.end_field(w))
                return std::unexpected(too_long());
            field_start = w;
            seen = true;
            ++pos;
            break;
        case '\r':
        case '\n':
            if (seen) {
                if (!rows.end_field(w))
                    return std::unexpected(too_long());
                rows.end_row(w);
            }
            field_start = w;
            seen = false;
            pos += (c == '\r' && pos + 1 < n && b[pos + 1] == '\n') ? 2 : 1;
            break;
        case '"':
            if (w != field_start) {
                // Every byte dropped so far was a one-character separator or quote.
                const std::size_t before = scalar_count(std::string_view(b + start, w - start)) + (pos - w);
                return std::unexpected("a quote in the middle of a field, at character " + std::to_string(before));
            }
            in_quotes = true;
            seen = true;
            ++pos;
            break;
        default:
            while (pos < n && !is_special(b[pos]))
                b[w++] = b[pos++];
            seen = true;
        }
    }
    if (in_quotes)
        return std::unexpected(std::string("the file ends inside a quoted value"));
    if (seen) {
        if (!rows.end_field(w))
            return std::unexpected(too_long());
        rows.end_row(w);
    }
    rows.m_text.resize(w);
    return rows;
}

}
