#include "teno_db/text/json_writer.hpp"

#include "teno_db/text/text.hpp"
#include "teno_base/json_describe.hpp"
#include "teno_base/text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace teno_db {

namespace {

// Sixteen bytes at a time; the compiler maps it to the machine's vector instructions.
using Sixteen = unsigned char __attribute__((vector_size(16)));

struct Look {
    bool escape; // a control character, a quote or a backslash
    bool wide;   // a byte past ASCII
};

Look look_at(const char* bytes)
{
    Sixteen v;
    std::memcpy(&v, bytes, sizeof v);
    const auto escape = (v < 0x20) | (v == '"') | (v == '\\');
    std::uint64_t halves[2];
    std::memcpy(halves, &escape, sizeof halves);
    std::uint64_t plain[2];
    std::memcpy(plain, bytes, sizeof plain);
    return { (halves[0] | halves[1]) != 0, ((plain[0] | plain[1]) & 0x8080808080808080ull) != 0 };
}

// The end of the run from `pos` that goes over as it is: text that needs no escape and whole valid
// characters, sixteen bytes at a time; within sixteen that hold characters past ASCII but nothing
// to escape, each such character is checked at once (its last bytes may lie past the sixteen:
// they are continuation bytes, so nothing to escape either).
std::size_t plain_run_end(std::string_view text, std::size_t pos)
{
    while (pos < text.size()) {
        if (text.size() - pos >= 16) {
            const Look look = look_at(text.data() + pos);
            if (!look.escape) {
                if (!look.wide) {
                    pos += 16;
                    continue;
                }
                for (const std::size_t end = pos + 16; pos < end;) {
                    const std::size_t length = teno_base::text::valid_char_length(text, pos);
                    if (length == 0)
                        return pos;
                    pos += length;
                }
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x20 || c == '"' || c == '\\')
            return pos;
        const std::size_t length = teno_base::text::valid_char_length(text, pos);
        if (length == 0)
            return pos;
        pos += length;
    }
    return pos;
}

// What the character at `pos`, which no plain run holds, takes in a JSON string, and how many
// bytes of the text it stands for.
struct Escaped {
    std::size_t written;
    std::size_t read;
};

Escaped escaped_at(std::string_view text, std::size_t pos)
{
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
        std::string written;
        std::size_t at = pos;
        append_lossy_scalar(written, text, at);
        return { written.size(), at - pos };
    }
    switch (c) {
    case '"':
    case '\\':
    case '\n':
    case '\r':
    case '\t':
    case '\b':
    case '\f':
        return { 2, 1 };
    default:
        return { c < 0x20 ? 6u : 1u, 1 };
    }
}

}

JsonStringSize measure_json_string(std::string_view text)
{
    JsonStringSize size { 2, true };
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t run = plain_run_end(text, pos);
        size.bytes += run - pos;
        pos = run;
        if (pos == text.size())
            break;
        // A plain run holds every valid character past ASCII: one here is not UTF-8.
        if (static_cast<unsigned char>(text[pos]) >= 0x80)
            size.utf8 = false;
        const Escaped escaped = escaped_at(text, pos);
        size.bytes += escaped.written;
        pos += escaped.read;
    }
    return size;
}

std::size_t json_string_size(std::string_view text) { return measure_json_string(text).bytes; }

std::size_t json_string_cut(std::string_view text, std::size_t most)
{
    std::size_t size = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t run = plain_run_end(text, pos);
        // A plain run holds whole characters, each written as it is.
        if (run - pos > most - size)
            return pos + cut_end(text.substr(pos), most - size);
        size += run - pos;
        pos = run;
        if (pos == text.size())
            break;
        const Escaped escaped = escaped_at(text, pos);
        if (escaped.written > most - size)
            return pos;
        size += escaped.written;
        pos += escaped.read;
    }
    return text.size();
}

void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        // What needs no escape goes over in runs rather than a character at a time.
        const std::size_t run = plain_run_end(text, pos);
        out.append(text.data() + pos, run - pos);
        pos = run;
        if (pos == text.size())
            break;
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            append_lossy_scalar(out, text, pos);
            continue;
        }
        ++pos;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void JsonWriter::before_value()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (!m_has_member.empty()) {
        if (m_has_member.back())
            m_out += ',';
        m_has_member.back() = true;
    }
}

JsonWriter& JsonWriter::begin_object()
{
    before_value();
    m_out += '{';
    m_has_member.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_object()
{
    m_out += '}';
    m_has_member.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array()
{
    before_value();
    m_out += '[';
    m_has_member.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_array()
{
    m_out += ']';
    m_has_member.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    before_value();
    append_json_string(m_out, name);
    m_out += ':';
    m_after_key = true;
    return *this;
}

JsonWriter& JsonWriter::null()
{
    before_value();
    m_out += "null";
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value)
{
    before_value();
    m_out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value)
{
    before_value();
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, end);
    return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value)
{
    before_value();
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, end);
    return *this;
}

JsonWriter& JsonWriter::real(double value)
{
    if (!std::isfinite(value))
        return null();
    before_value();
    teno_base::json_describe::append_real(m_out, value);
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text)
{
    before_value();
    append_json_string(m_out, text);
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json)
{
    before_value();
    m_out += json;
    return *this;
}

}
