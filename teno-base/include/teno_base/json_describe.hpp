// How a JSON value is named in messages about it: "null", "boolean true", "integer 7",
// "real 1.5", "string \"7\"", "a list", "an object". Written once for every reader of JSON
// arguments and records, so one value reads the same in every refusal. A real's JSON text is
// written here once, for these names and for the database layer's JSON answers.
#pragma once

#include <cstdint>
#include <string>

namespace teno_base::json_describe {

// Appends a finite real as JSON text: the shortest text that reads back as the same double, with
// an exponent where that is shorter, and ".0" after a whole number, so no reader takes a real for
// an integer (the page keeps long digit runs as exact integers). 1e16 -> "1e+16",
// 9007199254740992.0 -> "9007199254740992.0", 2.0 -> "2.0", 0.5 -> "0.5".
void append_real(std::string& out, double value);

// A real as a JSON reader would write it back (append_real's text); non-finite values by the
// names the page uses ("NaN", "Infinity", "-Infinity").
std::string real(double value);

// `value` is nlohmann's json or ordered_json; strings are quoted as JSON, invalid UTF-8 replaced.
template <class Json>
std::string describe(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean ") + (value.template get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
        return "integer " + std::to_string(value.template get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return "integer " + std::to_string(value.template get<std::uint64_t>());
    case Json::value_t::number_float:
        return "real " + real(value.template get<double>());
    case Json::value_t::string:
        return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "an object";
    default:
        return "a value of another kind";
    }
}

}
