#include "teno_db/rows/value.hpp"

#include "teno_db/geopackage/geometry.hpp"
#include "teno_db/text/json_writer.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace teno_db {

namespace {
// Larger blobs are summarised by their size alone.
constexpr std::size_t largest_described_blob = 64u << 20;
}

Value Value::from_sql(const Stmt& stmt, int column)
{
    switch (stmt.column_type(column)) {
    case SQLITE_INTEGER:
        return { stmt.column_int64(column) };
    case SQLITE_FLOAT:
        return { stmt.column_double(column) };
    case SQLITE_TEXT:
        return { teno_base::text::lossy_utf8(stmt.column_text(column)) };
    case SQLITE_BLOB: {
        // Sized first: a blob too large to be a geometry worth describing is never read, so a
        // view cell of zeroblob(1e9) costs nothing.
        const std::size_t size = stmt.column_bytes(column);
        if (size > largest_described_blob)
            return { Blob { size, std::to_string(size) + " bytes" } };
        auto bytes = stmt.column_blob(column);
        return { Blob { bytes.size(), geopackage::describe_blob(bytes) } };
    }
    default:
        return { Null {} };
    }
}

Value Value::from_sql_bounded(const Stmt& stmt, int column)
{
    if (stmt.column_type(column) != SQLITE_TEXT)
        return from_sql(stmt, column);
    const std::string_view text = stmt.column_text(column);
    if (text.size() <= longest_sent_text)
        return { teno_base::text::lossy_utf8(text) };
    return cut_text(text, text.size());
}

Value Value::cut_text(std::string_view start, std::uint64_t bytes)
{
    std::size_t end = std::min(start.size(), longest_sent_text);
    // Back over the continuation bytes of the character the cut would split (at most three).
    if (end < start.size())
        for (std::size_t back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(start[end]) & 0xC0) == 0x80;
             ++back)
            --end;
    Value value { teno_base::text::lossy_utf8(start.substr(0, end)) };
    value.cut = Cut { bytes, std::nullopt, 0 };
    return value;
}

void write_json(JsonWriter& json, const Value& value)
{
    static constexpr const char* names[] = { "Null", "Integer", "Real", "Text", "Blob" };
    json.begin_object().key("type").string(names[value.payload.index()]);
    switch (value.kind()) {
    case Value::Kind::Null:
        break;
    case Value::Kind::Integer:
        json.key("value").integer(std::get<std::int64_t>(value.payload));
        break;
    case Value::Kind::Real: {
        // JSON has no infinities: they go as their names, so the page tells +inf from -inf.
        const double real = std::get<double>(value.payload);
        json.key("value");
        if (std::isnan(real))
            json.string("NaN");
        else if (std::isinf(real))
            json.string(real < 0 ? "-Infinity" : "Infinity");
        else
            json.real(real);
        break;
    }
    case Value::Kind::Text:
        json.key("value").string(std::get<std::string>(value.payload));
        if (value.cut) {
            json.key("cut").begin_object().key("bytes").unsigned_integer(value.cut->bytes);
            if (value.cut->rowid_name) {
                json.key("key")
                    .begin_object()
                    .key("column")
                    .string(*value.cut->rowid_name)
                    .key("value")
                    .begin_object()
                    .key("type")
                    .string("Integer")
                    .key("value")
                    .integer(value.cut->rowid)
                    .end_object()
                    .end_object();
            }
            json.end_object();
        }
        break;
    case Value::Kind::Blob: {
        const auto& blob = std::get<Value::Blob>(value.payload);
        json.key("value")
            .begin_object()
            .key("bytes")
            .unsigned_integer(blob.bytes)
            .key("summary")
            .string(blob.summary)
            .end_object();
        break;
    }
    }
    json.end_object();
}

void write_json(JsonWriter& json, const Column& column)
{
    json.begin_object()
        .key("name")
        .string(column.name)
        .key("declared_type")
        .string(column.declared_type)
        .key("not_null")
        .boolean(column.not_null)
        .key("primary_key")
        .boolean(column.primary_key)
        .end_object();
}

void write_json(JsonWriter& json, const Object& object)
{
    json.begin_object()
        .key("name")
        .string(object.name)
        .key("kind")
        .string(object.kind == ObjectKind::View ? "View" : "Table");
    json.key("columns").begin_array();
    for (const Column& column : object.columns)
        write_json(json, column);
    json.end_array().end_object();
}

void write_json(JsonWriter& json, const Attached& attached)
{
    json.begin_object()
        .key("name")
        .string(attached.name)
        .key("table")
        .string(attached.table)
        .key("unique")
        .boolean(attached.unique)
        .end_object();
}

void write_json(JsonWriter& json, const ForeignKey& key)
{
    json.begin_object()
        .key("id")
        .integer(key.id)
        .key("from_column")
        .string(key.from_column)
        .key("to_table")
        .string(key.to_table)
        .key("to_column")
        .string(key.to_column)
        .key("composite")
        .boolean(key.composite)
        .end_object();
}

void write_json(JsonWriter& json, const Page& page)
{
    json.begin_object().key("columns").begin_array();
    for (const Column& column : page.columns)
        write_json(json, column);
    json.end_array().key("rows").begin_array();
    for (const auto& row : page.rows) {
        json.begin_array();
        for (const Value& value : row)
            write_json(json, value);
        json.end_array();
    }
    json.end_array().key("offset").integer(page.offset).end_object();
}

std::string to_json(const Page& page)
{
    // Room for a typical cell, so the text grows without copying itself over and over.
    std::string out;
    out.reserve(256 + page.rows.size() * page.columns.size() * 32);
    JsonWriter json(out);
    write_json(json, page);
    return out;
}

}
