#include "teno_db/text/text.hpp"

#include <cstdint>
#include <cstring>

namespace teno_db {

char32_t next_scalar(std::string_view bytes, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t need = 0;
    char32_t value = 0;
    // The allowed range of the second byte narrows for E0, ED, F0 and F4 (no overlongs,
    // surrogates or values past U+10FFFF), which is what makes the invalid subpart maximal.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        ++pos;
        return replacement_character;
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < need; ++k, ++i) {
        if (i >= bytes.size()) {
            pos = i;
            return replacement_character;
        }
        const unsigned char b = byte(i);
        const unsigned char lo = k == 0 ? low : 0x80;
        const unsigned char hi = k == 0 ? high : 0xBF;
        if (b < lo || b > hi) {
            pos = i;
            return replacement_character;
        }
        value = (value << 6) | (b & 0x3F);
    }
    pos = i;
    return value;
}

void append_utf8(std::string& out, char32_t c)
{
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

void append_lossy_scalar(std::string& out, std::string_view bytes, std::size_t& pos)
{
    const std::size_t start = pos;
    const char32_t c = next_scalar(bytes, pos);
    // A real U+FFFD in the input is three valid bytes, copied like any other scalar.
    if (c == replacement_character && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
        append_utf8(out, c);
    else
        out.append(bytes.substr(start, pos - start));
}

bool is_utf8(std::string_view bytes)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Most text is ASCII: skip it eight bytes at a time.
        std::uint64_t eight;
        if (bytes.size() - pos >= 8) {
            std::memcpy(&eight, bytes.data() + pos, 8);
            if ((eight & 0x8080808080808080ull) == 0) {
                pos += 8;
                continue;
            }
        }
        const std::size_t start = pos;
        if (next_scalar(bytes, pos) == replacement_character && bytes.substr(start, pos - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes)
{
    // Nearly all text is valid: checked first, it is copied whole.
    if (is_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size())
        append_lossy_scalar(out, bytes, pos);
    return out;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::size_t scalar_count(std::string_view bytes)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++count)
        next_scalar(bytes, pos);
    return count;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_leading_ws(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_scalar(text, next)))
            break;
        begin = next;
    }
    return text.substr(begin);
}

std::string_view trim_ws(std::string_view text)
{
    text = trim_leading_ws(text);
    // Scan forward remembering where the last non-white scalar ends: safe for any bytes.
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = next_scalar(text, pos);
        if (!is_white_space(c))
            end = pos;
    }
    return text.substr(0, end);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

bool ascii_icontains(std::string_view text, std::string_view needle)
{
    if (needle.size() > text.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (ascii_iequal(text.substr(i, needle.size()), needle))
            return true;
    return false;
}

}
