// UTF-8 validation and repair follow the Unicode "maximal subpart" rule, so a damaged byte run
// becomes exactly as many U+FFFD as other readers of the same file would show.
#include "teno_base/text.hpp"

#include <array>
#include <cstdint>

namespace teno_base::text {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct Scan {
    size_t consumed; // bytes that belong to this character or to its maximal ill-formed subpart
    bool valid;
};

// Looks at the character starting at `at`.
Scan scan(std::string_view bytes, size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return { 1, true };
    size_t trailing = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF)
        trailing = 1;
    else if (lead == 0xE0)
        trailing = 2, low = 0xA0;
    else if (lead == 0xED)
        trailing = 2, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF)
        trailing = 2;
    else if (lead == 0xF0)
        trailing = 3, low = 0x90;
    else if (lead == 0xF4)
        trailing = 3, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3)
        trailing = 3;
    else
        return { 1, false };
    size_t next = at + 1;
    for (size_t k = 0; k < trailing; ++k, ++next) {
        if (next >= bytes.size())
            return { next - at, false };
        const auto byte = static_cast<unsigned char>(bytes[next]);
        if (byte < (k == 0 ? low : 0x80) || byte > (k == 0 ? high : 0xBF))
            return { next - at, false };
    }
    return { trailing + 1, true };
}

// Decodes the valid character of `length` bytes at `at`.
char32_t decode(std::string_view bytes, size_t at, size_t length)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (length == 1)
        return lead;
    char32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
    return code;
}

bool is_white_space(char32_t c)
{
    static constexpr std::array<char32_t, 14> singles = { 0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F,
        0x3000, 0x09, 0x0A, 0x0B, 0x0C, 0x0D };
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    for (char32_t s : singles)
        if (c == s)
            return true;
    return false;
}

}

bool is_utf8(std::string_view bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        const Scan s = scan(bytes, at);
        if (!s.valid)
            return false;
        at += s.consumed;
    }
    return true;
}

std::optional<std::string> utf8_without_torn_characters(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t kept_from = 0;
    for (size_t at = 0; at < bytes.size();) {
        const Scan s = scan(bytes, at);
        if (!s.valid) {
            // Only a valid lead byte with too few continuation bytes, cut off by a new line's "{".
            const auto lead = static_cast<unsigned char>(bytes[at]);
            const size_t next = at + s.consumed;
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
    size_t tail = 0;
    for (size_t at = 0; at < bytes.size();) {
        const Scan s = scan(bytes, at);
        at += s.consumed;
        if (!s.valid)
            tail = at;
    }
    return bytes.substr(tail);
}

std::string lossy_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const Scan s = scan(bytes, at);
        if (s.valid)
            out.append(bytes.substr(at, s.consumed));
        else
            out.append(replacement);
        at += s.consumed;
    }
    return out;
}

std::string_view trim_white_space(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        const Scan s = scan(text, begin);
        if (!s.valid || !is_white_space(decode(text, begin, s.consumed)))
            break;
        begin += s.consumed;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        const Scan s = scan(text, start);
        if (!s.valid || start + s.consumed != end || !is_white_space(decode(text, start, s.consumed)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}
