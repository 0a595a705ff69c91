// Cell values and pages of rows as the layer hands them to the program. Blobs never travel
// whole: a blob cell is its size and a one-line description.
#pragma once

#include "teno_db/schema/schema.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace teno_db {

class Stmt;
class JsonWriter;

struct Value {
    struct Null {
        bool operator==(const Null&) const = default;
    };
    struct Blob {
        std::uint64_t bytes = 0;
        std::string summary;
        bool operator==(const Blob&) const = default;
    };
    enum class Kind : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };

    std::variant<Null, std::int64_t, double, std::string, Blob> payload;

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    bool operator==(const Value&) const = default;

    // The value in `column` of the statement's current row. Text that is not UTF-8 gets U+FFFD;
    // a blob gets its description (geometry described as such).
    static Value from_sql(const Stmt& stmt, int column);
};

// {"type":"Integer","value":3}; a Null has the "type" key alone. A Real always reads as one
// ({"type":"Real","value":1e+16}, 3.0), and a non-finite one is the text "Infinity", "-Infinity"
// or "NaN".
void write_json(JsonWriter& json, const Value& value);

struct Page {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    std::int64_t offset = 0;
};

void write_json(JsonWriter& json, const Column& column);
// {"name":..,"kind":"Table","columns":[..]}: the bytes nlohmann::ordered_json(object) gives,
// without building its tree (a file of thousands of tables answers in one pass).
void write_json(JsonWriter& json, const Object& object);
// The same bytes as their to_json forms.
void write_json(JsonWriter& json, const Attached& attached);
void write_json(JsonWriter& json, const ForeignKey& key);
void write_json(JsonWriter& json, const Page& page);
// The page as compact JSON text.
std::string to_json(const Page& page);

}
