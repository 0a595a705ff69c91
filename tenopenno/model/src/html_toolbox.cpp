// The pure helpers of the HTML paths: whitespace, lower-casing, entity decoding, the one-tag
// parser, attribute look-up, CSS colours and alignment. Each is linear in its input.
#include "tenopenno/html_import.hpp"

#include "teno_base/text.hpp"
#include <array>
#include <climits>

namespace tenopenno {

namespace {

struct NamedEntity {
    std::string_view name;
    long code_point;
};

// Compared whole and by exact bytes: "dagger" and "Dagger" differ.
constexpr std::array<NamedEntity, 39> entity_table { {
    { "amp", 0x26 },
    { "lt", 0x3C },
    { "gt", 0x3E },
    { "quot", 0x22 },
    { "apos", 0x27 },
    { "nbsp", 0xA0 },
    { "copy", 0xA9 },
    { "reg", 0xAE },
    { "trade", 0x2122 },
    { "hellip", 0x2026 },
    { "mdash", 0x2014 },
    { "ndash", 0x2013 },
    { "lsquo", 0x2018 },
    { "rsquo", 0x2019 },
    { "ldquo", 0x201C },
    { "rdquo", 0x201D },
    { "bull", 0x2022 },
    { "middot", 0xB7 },
    { "times", 0xD7 },
    { "divide", 0xF7 },
    { "deg", 0xB0 },
    { "plusmn", 0xB1 },
    { "larr", 0x2190 },
    { "rarr", 0x2192 },
    { "uarr", 0x2191 },
    { "darr", 0x2193 },
    { "harr", 0x2194 },
    { "check", 0x2713 },
    { "cross", 0x2717 },
    { "laquo", 0xAB },
    { "raquo", 0xBB },
    { "sect", 0xA7 },
    { "para", 0xB6 },
    { "dagger", 0x2020 },
    { "Dagger", 0x2021 },
    { "euro", 0x20AC },
    { "pound", 0xA3 },
    { "cent", 0xA2 },
    { "yen", 0xA5 },
} };

struct NamedColor {
    std::string_view name;
    std::uint8_t r, g, b;
};

// Our own palette, not the CSS values of the same names.
constexpr std::array<NamedColor, 26> color_table { {
    { "black", 0, 0, 0 },
    { "white", 255, 255, 255 },
    { "red", 220, 38, 38 },
    { "green", 22, 126, 75 },
    { "blue", 37, 99, 235 },
    { "yellow", 202, 138, 4 },
    { "orange", 234, 88, 12 },
    { "purple", 147, 51, 234 },
    { "gray", 107, 114, 128 },
    { "grey", 107, 114, 128 },
    { "silver", 192, 192, 192 },
    { "maroon", 128, 0, 0 },
    { "olive", 128, 128, 0 },
    { "lime", 50, 205, 50 },
    { "aqua", 6, 182, 212 },
    { "cyan", 6, 182, 212 },
    { "teal", 15, 118, 110 },
    { "navy", 30, 58, 138 },
    { "fuchsia", 217, 70, 239 },
    { "magenta", 217, 70, 239 },
    { "pink", 236, 72, 153 },
    { "brown", 120, 72, 40 },
    { "gold", 202, 138, 4 },
    { "indigo", 79, 70, 229 },
    { "violet", 139, 92, 246 },
    { "crimson", 185, 28, 28 },
} };

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

using teno_base::text::hex_digit_value;

bool is_hex(char c) { return hex_digit_value(c) >= 0; }

// Decodes the reference whose name (between "&" and ";") is given; false when it does not decode.
bool decode_reference(std::string_view name, std::string& out)
{
    if (!name.empty() && name[0] == '#') {
        long value = (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) ? read_c_long(name.substr(2), 16)
                                                                             : read_c_long(name.substr(1), 10);
        if (value <= 0)
            return false;
        append_utf8(out, value);
        return true;
    }
    for (const NamedEntity& entity : entity_table) {
        if (entity.name == name) {
            append_utf8(out, entity.code_point);
            return true;
        }
    }
    return false;
}

}

bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

std::string trim_ascii_space(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_html_space(text[begin]))
        ++begin;
    while (end > begin && is_html_space(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

void append_utf8(std::string& out, long value)
{
    // Values below zero or past the last code point cannot be written as UTF-8; the encoder takes
    // care of surrogates.
    const bool encodable = value >= 0 && value <= 0x10FFFF;
    teno_base::text::append_utf8(out,
        encodable ? static_cast<char32_t>(value) : teno_base::text::replacement_character);
}

long read_c_long(std::string_view text, int base)
{
    std::size_t i = 0;
    // strtol's isspace in the C locale also takes the vertical tab.
    while (i < text.size() && (is_html_space(text[i]) || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && is_hex(text[i + 2]))
        i += 2;
    long value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        // The callers' bases are 10 and 16.
        const int d = hex_digit_value(text[i]);
        if (d < 0 || d >= base)
            break;
        if (!overflow) {
            if (value > (LONG_MAX - d) / base)
                overflow = true;
            else
                value = value * base + d;
        }
    }
    if (overflow)
        return negative ? LONG_MIN : LONG_MAX;
    return negative ? -value : value;
}

std::string decode_entities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        // Only look 12 bytes ahead for the ";": names are short, and this keeps text full of
        // "&" linear.
        std::size_t semi = text.substr(amp, 13).find(';');
        if (semi != std::string_view::npos && decode_reference(text.substr(amp + 1, semi - 1), out)) {
            i = amp + semi + 1;
        } else {
            out += '&';
            i = amp + 1;
        }
    }
    return out;
}

HtmlTag parse_html_tag(std::string_view text)
{
    HtmlTag tag;
    if (text.size() < 2 || text[0] != '<')
        return tag;
    const std::size_t end = text.back() == '>' ? text.size() - 1 : text.size();
    std::size_t i = 1;
    if (i < end && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    auto ends_name = [](char c) { return is_html_space(c) || c == '/' || c == '>'; };
    std::size_t name_start = i;
    while (i < end && !ends_name(text[i]))
        ++i;
    tag.name = ascii_lower(text.substr(name_start, i - name_start));

    while (i < end) {
        char c = text[i];
        if (is_html_space(c)) {
            ++i;
            continue;
        }
        if (c == '/') {
            tag.self_closing = true;
            ++i;
            continue;
        }
        std::size_t attr_start = i;
        while (i < end && !ends_name(text[i]) && text[i] != '=')
            ++i;
        std::string name = ascii_lower(text.substr(attr_start, i - attr_start));
        std::size_t after_name = i;
        while (i < end && is_html_space(text[i]))
            ++i;
        std::string value;
        if (i < end && text[i] == '=') {
            ++i;
            while (i < end && is_html_space(text[i]))
                ++i;
            if (i < end && (text[i] == '\'' || text[i] == '"')) {
                char quote = text[i++];
                std::size_t value_start = i;
                while (i < end && text[i] != quote)
                    ++i;
                value.assign(text.substr(value_start, i - value_start));
                if (i < end)
                    ++i; // the closing quote
            } else {
                std::size_t value_start = i;
                while (i < end && !is_html_space(text[i]) && text[i] != '>')
                    ++i;
                value.assign(text.substr(value_start, i - value_start));
            }
        } else {
            i = after_name;
        }
        if (!name.empty())
            tag.attributes.push_back({ std::move(name), decode_entities(value) });
        // A ">" inside the tag starts no name and no value; step over it so the scan goes on.
        if (i == attr_start)
            ++i;
    }
    return tag;
}

std::string html_attribute(const HtmlTag& tag, std::string_view name)
{
    for (const HtmlAttribute& attribute : tag.attributes)
        if (attribute.name == name)
            return attribute.value;
    return {};
}

bool parse_css_color(std::string_view text, std::uint8_t rgb[3])
{
    std::string t = trim_ascii_space(text);
    if (t.empty())
        return false;
    if (t[0] == '#') {
        std::string_view digits = std::string_view(t).substr(1);
        for (char c : digits)
            if (!is_hex(c))
                return false;
        if (digits.size() == 3) {
            for (int k = 0; k < 3; ++k)
                rgb[k] = static_cast<std::uint8_t>(hex_digit_value(digits[k]) * 17);
            return true;
        }
        if (digits.size() == 6) {
            for (int k = 0; k < 3; ++k)
                rgb[k] =
                    static_cast<std::uint8_t>(hex_digit_value(digits[2 * k]) * 16 + hex_digit_value(digits[2 * k + 1]));
            return true;
        }
        return false;
    }
    std::string lowered = ascii_lower(t);
    if (lowered.starts_with("rgb")) {
        std::size_t open = t.find('(');
        if (open == std::string::npos)
            return false;
        std::size_t close = t.find(')', open);
        if (close == std::string::npos)
            return false;
        std::string_view inside = std::string_view(t).substr(open + 1, close - open - 1);
        long parts[3] = { 0, 0, 0 };
        for (int k = 0; k < 3; ++k) {
            std::size_t comma = inside.find(',');
            std::string_view part = inside.substr(0, comma);
            parts[k] = read_c_long(trim_ascii_space(part), 10);
            if (comma == std::string_view::npos)
                break;
            inside.remove_prefix(comma + 1);
        }
        for (int k = 0; k < 3; ++k)
            rgb[k] = static_cast<std::uint8_t>(parts[k] < 0 ? 0 : parts[k] > 255 ? 255 : parts[k]);
        return true;
    }
    for (const NamedColor& color : color_table) {
        if (color.name == lowered) {
            rgb[0] = color.r;
            rgb[1] = color.g;
            rgb[2] = color.b;
            return true;
        }
    }
    return false;
}

Align parse_alignment(const HtmlTag& tag, Align fallback)
{
    std::string a = ascii_lower(trim_ascii_space(html_attribute(tag, "align")));
    if (a == "center")
        return Align::Center;
    if (a == "right")
        return Align::Right;
    if (a == "left")
        return Align::Left;
    std::string s = ascii_lower(html_attribute(tag, "style"));
    if (s.find("text-align") == std::string::npos)
        return fallback;
    // The words count anywhere in the style, not only after "text-align".
    if (s.find("center") != std::string::npos)
        return Align::Center;
    if (s.find("right") != std::string::npos)
        return Align::Right;
    if (s.find("left") != std::string::npos)
        return Align::Left;
    return fallback;
}

}
