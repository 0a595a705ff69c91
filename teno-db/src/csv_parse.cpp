// The CSV reader. It works on bytes: the four bytes that matter (comma, quote, CR, LF) never occur
// inside a multi-byte UTF-8 sequence, so runs of other bytes are copied whole (lossily when they
// are not UTF-8) and only messages count characters.
#include "teno_db/csv_import.hpp"

#include "teno_db/text.hpp"

namespace teno_db::csv {

namespace {

    bool is_special(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

    void append_run(Rows& rows, std::string_view run)
    {
        bool ascii = true;
        for (char c : run)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            rows.append(run);
            return;
        }
        std::string text;
        for (std::size_t pos = 0; pos < run.size();)
            append_lossy_scalar(text, run, pos);
        rows.append(text);
    }

    std::string too_long() { return "a line of that file is longer than 4 GiB, which is more than an import can hold"; }

}

std::expected<Rows, std::string> parse(std::string_view text)
{
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (text.starts_with(byte_order_mark))
        text.remove_prefix(byte_order_mark.size());

    Rows rows;
    // Fields never hold more bytes than the text, but for the U+FFFD written over invalid bytes.
    rows.reserve_text(text.size());
    bool in_quotes = false;
    bool seen = false; // anything on the current line: a character, a comma or a quote
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        const char c = text[pos];
        if (in_quotes) {
            if (c == '"') {
                if (pos + 1 < n && text[pos + 1] == '"') {
                    rows.append('"');
                    pos += 2;
                } else {
                    in_quotes = false;
                    ++pos;
                }
                continue;
            }
            std::size_t end = pos;
            while (end < n && text[end] != '"')
                ++end;
            append_run(rows, text.substr(pos, end - pos));
            pos = end;
            continue;
        }
        switch (c) {
        case ',':
            if (!rows.end_field())
                return std::unexpected(too_long());
            seen = true;
            ++pos;
            break;
        case '\r':
        case '\n':
            if (seen) {
                if (!rows.end_field())
                    return std::unexpected(too_long());
                rows.end_row();
            }
            seen = false;
            pos += (c == '\r' && pos + 1 < n && text[pos + 1] == '\n') ? 2 : 1;
            break;
        case '"':
            if (!rows.field_empty())
                return std::unexpected(
                    "a quote in the middle of a field, at character " + std::to_string(scalar_count(text.substr(0, pos))));
            in_quotes = true;
            seen = true;
            ++pos;
            break;
        default: {
            std::size_t end = pos;
            while (end < n && !is_special(text[end]))
                ++end;
            append_run(rows, text.substr(pos, end - pos));
            seen = true;
            pos = end;
        }
        }
    }
    if (in_quotes)
        return std::unexpected(std::string("the file ends inside a quoted value"));
    if (seen) {
        if (!rows.end_field())
            return std::unexpected(too_long());
        rows.end_row();
    }
    return rows;
}

}
