// A streaming JSON writer for the large answers (pages of rows, query results): it appends to a
// string as it goes, so no document tree is built. Commas between members are its business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace teno_db {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : m_out(out) { }

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The key of the next member of the current object.
    JsonWriter& key(std::string_view name);

    JsonWriter& null();
    JsonWriter& boolean(bool value);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& unsigned_integer(std::uint64_t value);
    // The shortest decimal that reads back as the same number; null when it is not finite.
    JsonWriter& real(double value);
    // A JSON string; bytes that are not UTF-8 are written as U+FFFD.
    JsonWriter& string(std::string_view text);
    // A value that is already JSON text, copied as it is.
    JsonWriter& raw(std::string_view json);

private:
    void before_value();

    std::string& m_out;
    // One entry per open object or array: whether it already holds a member.
    std::vector<bool> m_has_member;
    bool m_after_key = false;
};

// Appends `text` as a JSON string literal (quotes included), invalid UTF-8 as U+FFFD.
void append_json_string(std::string& out, std::string_view text);
// The bytes append_json_string appends for `text`, quotes included.
std::size_t json_string_size(std::string_view text);
// The same, and whether `text` is UTF-8, from one pass over it.
struct JsonStringSize {
    std::size_t bytes;
    bool utf8;
};
JsonStringSize measure_json_string(std::string_view text);
// Where to cut `text` so that its JSON string, quotes left out, takes at most `most` bytes: never
// inside a character or an escape (the text's length when all of it fits).
std::size_t json_string_cut(std::string_view text, std::size_t most);

}
