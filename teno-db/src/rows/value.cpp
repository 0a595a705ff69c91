#include "teno_db/rows/value.hpp"

#include "teno_db/geopackage/geometry.hpp"
#include "teno_db/text/json_writer.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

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

Value Value::from_sql_bounded(const Stmt& stmt, int column, std::size_t most)
{
    if (stmt.column_type(column) != SQLITE_TEXT)
        return from_sql(stmt, column);
    const std::string_view text = stmt.column_text(column);
    if (text.size() <= most)
        return { teno_base::text::lossy_utf8(text) };
    return cut_text(std::string(text.substr(0, most + 1)), text.size(), most);
}

Value Value::cut_text(std::string start, std::uint64_t bytes, std::size_t most)
{
    std::size_t json_bytes = 0;
    return cut_text(std::move(start), bytes, most, json_bytes);
}

Value Value::cut_text(std::string start, std::uint64_t bytes, std::size_t most, std::size_t& json_bytes)
{
    const bool whole = bytes <= most && start.size() == bytes;
    // Cut in place: the start is the text's one copy on its way to the answer.
    if (!whole)
        start.resize(cut_end(start, most));
    JsonStringSize size = measure_json_string(start);
    if (!size.utf8) {
        start = teno_base::text::lossy_utf8(start);
        size = measure_json_string(start);
    }
    json_bytes = size.bytes - 2;
    Value value { std::move(start) };
    if (!whole)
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

namespace {

std::size_t decimal_size(std::uint64_t n)
{
    std::size_t size = 1;
    for (; n >= 10; n /= 10)
        ++size;
    return size;
}

std::size_t decimal_size(std::int64_t n)
{
    // The magnitude of the most negative number is one past the largest positive one.
    return n < 0 ? 1 + decimal_size(static_cast<std::uint64_t>(-(n + 1)) + 1)
                 : decimal_size(static_cast<std::uint64_t>(n));
}

std::size_t real_size(double real)
{
    if (std::isnan(real))
        return std::string_view("\"NaN\"").size();
    if (std::isinf(real))
        return real < 0 ? std::string_view("\"-Infinity\"").size() : std::string_view("\"Infinity\"").size();
    // append_real's form: the shortest decimal, with ".0" where it would read as an integer.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, real);
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    return text.size() + (text.find_first_of(".e") == std::string_view::npos ? 2 : 0);
}

// About the bytes a value takes in JSON, without reading its text: exact for a text with
// nothing to escape, give or take a few for the rest.
std::size_t json_size_guess(const Value& value)
{
    std::size_t size = 48;
    if (const auto* text = std::get_if<std::string>(&value.payload))
        size += text->size();
    else if (const auto* blob = std::get_if<Value::Blob>(&value.payload))
        size += 32 + blob->summary.size();
    if (value.cut)
        size += 96 + (value.cut->rowid_name ? value.cut->rowid_name->size() : 0);
    return size;
}

}

std::size_t json_size(const Value::Cut& cut)
{
    std::size_t size = std::string_view(R"(,"cut":{"bytes":})").size() + decimal_size(cut.bytes);
    if (cut.rowid_name)
        size += std::string_view(R"(,"key":{"column":,"value":{"type":"Integer","value":}})").size()
            + json_string_size(*cut.rowid_name) + decimal_size(cut.rowid);
    return size;
}

std::size_t json_size(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return std::string_view(R"({"type":"Null"})").size();
    case Value::Kind::Integer:
        return std::string_view(R"({"type":"Integer","value":})").size()
            + decimal_size(std::get<std::int64_t>(value.payload));
    case Value::Kind::Real:
        return std::string_view(R"({"type":"Real","value":})").size() + real_size(std::get<double>(value.payload));
    case Value::Kind::Text:
        return std::string_view(R"({"type":"Text","value":})").size()
            + json_string_size(std::get<std::string>(value.payload)) + (value.cut ? json_size(*value.cut) : 0);
    case Value::Kind::Blob: {
        const auto& blob = std::get<Value::Blob>(value.payload);
        return std::string_view(R"({"type":"Blob","value":{"bytes":,"summary":}})").size() + decimal_size(blob.bytes)
            + json_string_size(blob.summary);
    }
    }
    return 0;
}

namespace {

std::size_t json_size_guess(std::span<const Value> row)
{
    std::size_t size = 8;
    for (const Value& value : row)
        size += json_size_guess(value);
    return size;
}

void write_page_start(JsonWriter& json, const std::vector<Column>& columns)
{
    json.begin_object().key("columns").begin_array();
    for (const Column& column : columns)
        write_json(json, column);
    json.end_array().key("rows").begin_array();
}

void write_row(JsonWriter& json, std::span<const Value> row)
{
    json.begin_array();
    for (const Value& value : row)
        write_json(json, value);
    json.end_array();
}

void write_page_end(JsonWriter& json, std::int64_t offset, bool full)
{
    json.end_array().key("offset").integer(offset);
    if (full)
        json.key("full").boolean(true);
    json.end_object();
}

}

void write_json(JsonWriter& json, const Page& page)
{
    write_page_start(json, page.columns);
    for (const auto& row : page.rows)
        write_row(json, row);
    write_page_end(json, page.offset, page.full);
}

std::string to_json(const Page& page)
{
    // Sized from the values, so a page of long texts is written once, never regrown and copied
    // over; with room left for a caller that wraps the answer.
    std::size_t size = 256;
    for (const Column& column : page.columns)
        size += 80 + column.name.size() + column.declared_type.size();
    for (const auto& row : page.rows)
        size += json_size_guess(row);
    std::string out;
    out.reserve(size);
    JsonWriter json(out);
    write_json(json, page);
    return out;
}

PageJson::PageJson(std::string& out, const std::vector<Column>& columns, std::int64_t rows)
    : m_out(out)
    , m_json(out)
    , m_rows(rows)
{
    write_page_start(m_json, columns);
}

void PageJson::row(std::span<const Value> values)
{
    // The first row sizes the answer for a page of rows like it, so a page of long texts is
    // written once rather than regrown and copied over. The page may hold fewer rows than asked
    // for, so the room taken ahead is bounded; past it the answer grows as it goes.
    if (!m_sized && m_rows > 0) {
        m_sized = true;
        const std::size_t guess = json_size_guess(values) * static_cast<std::size_t>(m_rows);
        m_out.reserve(m_out.size() + 64 + std::min(guess, largest_rows_answer));
    }
    write_row(m_json, values);
}

void PageJson::end(std::int64_t offset, bool full) { write_page_end(m_json, offset, full); }

}
