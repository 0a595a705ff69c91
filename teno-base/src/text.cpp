// UTF-8 validation and repair follow the Unicode "maximal subpart" rule, so a damaged byte run
// becomes exactly as many U+FFFD as other readers of the same file would show.
#include "teno_base/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace teno_base::text {

namespace {

struct Scan {
    std::size_t consumed; // bytes that belong to this character or to its maximal ill-formed subpart
    bool valid;
    char32_t scalar; // U+FFFD when not valid
};

// Looks at the character starting at `at`.
Scan scan(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return { 1, true, lead };
    std::size_t trailing = 0;
    char32_t scalar = 0;
    // The allowed range of the first continuation byte narrows for E0, ED, F0 and F4 (no
    // overlongs, surrogates or values past U+10FFFF), which is what makes the invalid subpart maximal.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        trailing = 1, scalar = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        trailing = 2, scalar = lead & 0x0F, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4)
        trailing = 3, scalar = lead & 0x07, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    else
        return { 1, false, replacement_character };
    std::size_t next = at + 1;
    for (std::size_t k = 0; k < trailing; ++k, ++next) {
        if (next >= bytes.size())
            return { next - at, false, replacement_character };
        const auto byte = static_cast<unsigned char>(bytes[next]);
        if (byte < (k == 0 ? low : 0x80) || byte > (k == 0 ? high : 0xBF))
            return { next - at, false, replacement_character };
        scalar = (scalar << 6) | (byte & 0x3F);
    }
    return { trailing + 1, true, scalar };
}

}

char32_t next_scalar(std::string_view bytes, std::size_t& pos)
{
    const Scan s = scan(bytes, pos);
    pos += s.consumed;
    return s.scalar;
}

void append_utf8(std::string& out, char32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = replacement_character;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        // Sixteen bytes at a time: skipped whole when ASCII (most text is), else checked a
        // character at a time, the last of which may end past them.
        const std::size_t end = std::min(at + 16, bytes.size());
        if (end - at == 16) {
            std::uint64_t halves[2];
            std::memcpy(halves, bytes.data() + at, 16);
            if (((halves[0] | halves[1]) & 0x8080808080808080ull) == 0) {
                at = end;
                continue;
            }
        }
        while (at < end) {
            const std::size_t length = valid_char_length(bytes, at);
            if (length == 0)
                return false;
            at += length;
        }
    }
    return true;
}

std::optional<std::string> utf8_without_torn_characters(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t kept_from = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const Scan s = scan(bytes, at);
        if (!s.valid) {
            // Only a valid lead byte with too few continuation bytes, cut off by a new line's "{".
            const auto lead = static_cast<unsigned char>(bytes[at]);
            const std::size_t next = at + s.consumed;
            if (lead < 0xC2 || lead > 0xF4 || next >= bytes.size() || bytes[next] != '{')
                return std::nullopt;
            out.append(bytes.substr(kept_from, at - kept_from));
            kept_from = next;
        }
        at += s.consumed;
    }
    out.append(bytes.substr(kept_from));
    return out;
}

std::string_view after_last_invalid_utf8(std::string_view bytes)
{
    std::size_t tail = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const Scan s = scan(bytes, at);
        at += s.consumed;
        if (!s.valid)
            tail = at;
    }
    return bytes.substr(tail);
}

std::string lossy_utf8(std::string_view bytes)
{
    // Nearly all text is valid: checked first, it is copied whole.
    if (is_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Scan s = scan(bytes, at);
        if (s.valid)
            out.append(bytes.substr(at, s.consumed));
        else
            append_utf8(out, replacement_character);
        at += s.consumed;
    }
    return out;
}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Scan s = scan(text, begin);
        if (!s.valid || !is_white_space(s.scalar))
            break;
        begin += s.consumed;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && is_continuation_byte(text[start]) && end - start < 4)
            --start;
        const Scan s = scan(text, start);
        if (!s.valid || start + s.consumed != end || !is_white_space(s.scalar))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}
