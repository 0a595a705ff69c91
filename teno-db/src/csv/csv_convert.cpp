#include "csv/csv_convert.hpp"

#include "teno_db/csv/csv_import.hpp"
#include "teno_db/text/numbers.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

#include <cstdio>

namespace teno_db::csv {

using teno_base::text::trim_white_space;

namespace {

// Controls, and the invisible characters that would hide what is wrong with a field.
bool hidden(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x2028 || c == 0x2029
        || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

}

Target target_of(std::string_view declared_type)
{
    if (ascii_icontains(declared_type, "INT"))
        return Target::Integer;
    for (std::string_view word : { "REAL", "FLOA", "DOUB", "NUM" })
        if (ascii_icontains(declared_type, word))
            return Target::Real;
    if (ascii_icontains(declared_type, "BLOB"))
        return Target::Blob;
    return Target::Text;
}

std::string quoted_for_message(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = teno_base::text::next_scalar(text, pos);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\0':
            out += "\\0";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (hidden(c)) {
                char code[16];
                std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(c));
                out += code;
            } else if (c == teno_base::text::replacement_character) {
                teno_base::text::append_utf8(out, c);
            } else {
                out.append(text.substr(start, pos - start));
            }
        }
    }
    return out + "\"";
}

std::expected<Converted, std::string> convert_field(std::string_view text, Target target)
{
    Converted out;
    if (text.empty())
        return out;
    switch (target) {
    case Target::Integer:
        if (auto n = parse_integer(trim_white_space(text))) {
            out.kind = edit::Literal::Kind::Integer;
            out.integer = *n;
            return out;
        }
        return std::unexpected(quoted_for_message(text) + " is not a whole number");
    case Target::Real:
        if (auto r = parse_real(trim_white_space(text))) {
            out.kind = edit::Literal::Kind::Real;
            out.real = *r;
            return out;
        }
        return std::unexpected(quoted_for_message(text) + " is not a number");
    case Target::Blob:
        return std::unexpected(std::string("a blob cannot be read from a CSV"));
    case Target::Text:
        break;
    }
    out.kind = edit::Literal::Kind::Text;
    out.text = text;
    return out;
}

std::expected<edit::Literal, std::string> convert(std::string_view text, std::string_view declared_type)
{
    auto field = convert_field(text, target_of(declared_type));
    if (!field)
        return std::unexpected(field.error());
    switch (field->kind) {
    case edit::Literal::Kind::Integer:
        return edit::Literal::integer(field->integer);
    case edit::Literal::Kind::Real:
        return edit::Literal::real(field->real);
    case edit::Literal::Kind::Text:
        return edit::Literal::text(std::string(field->text));
    case edit::Literal::Kind::Null:
        break;
    }
    return edit::Literal::null();
}

}
