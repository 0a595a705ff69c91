// Cell values and pages of rows as the layer hands them to the program. Blobs never travel
// whole: a blob cell is its size and a one-line description. A page or a query result carries
// at most the first 64 KiB of a long text, marked as cut, and as a whole stays within
// largest_rows_answer, its longest texts cut shorter first; Db::whole_value reads the rest.
#pragma once

#include "teno_db/schema/schema.hpp"
#include "teno_db/text/json_writer.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace teno_db {

class Stmt;

// Texts longer than this, in bytes, come cut to at most this many bytes in pages and results.
inline constexpr std::size_t longest_sent_text = 64 * 1024;
// The most bytes of JSON an answer holding rows takes (a page, the rows a key leads to, a query's
// result), whatever the rows' width and number: its longest texts are cut shorter first.
inline constexpr std::size_t largest_rows_answer = 4 * 1024 * 1024;
// The most cells a page of a table's rows holds in one answer, whatever their bytes: the page
// takes an answer in one go, and one of 120,000 cells (100 rows of 1,200 columns) held it still
// for most of a second. A page of more cells comes in several answers, read on from where each
// ends (as a page past its bytes does).
inline constexpr std::size_t most_page_cells = 20000;
// The least of its text, in bytes of its JSON string, that a text cut for a page's room keeps
// while the page can leave rows out instead: more than a grid cell shows. A page whose rows do not
// fit with their texts cut to this holds its first rows only, marked full.
inline constexpr std::size_t shortest_cut_text = 256;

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

    // A text that holds only the start of the stored one: the whole text's size in bytes, and
    // the rowid that names its row when the read knew it (under the name it reads by).
    struct Cut {
        std::uint64_t bytes = 0;
        std::optional<std::string> rowid_name;
        std::int64_t rowid = 0;
        bool operator==(const Cut&) const = default;
    };

    std::variant<Null, std::int64_t, double, std::string, Blob> payload;
    std::optional<Cut> cut;

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    bool operator==(const Value&) const = default;

    // The value in `column` of the statement's current row. Text that is not UTF-8 gets U+FFFD;
    // a blob gets its description (geometry described as such).
    static Value from_sql(const Stmt& stmt, int column);
    // The same, with a text longer than `most` bytes cut to its start.
    static Value from_sql_bounded(const Stmt& stmt, int column, std::size_t most = longest_sent_text);
    // A text of `bytes` bytes in all, of which `start` is the stored start (at least `most` + 1
    // bytes of it, or all of it): whole when it is no longer than `most`, else its first `most`
    // bytes or fewer, ending between two characters, marked as cut.
    static Value cut_text(std::string start, std::uint64_t bytes, std::size_t most = longest_sent_text);
    // The same, setting `json_bytes` to the bytes of the text's JSON string, quotes left out, from
    // the pass that checks it.
    static Value cut_text(std::string start, std::uint64_t bytes, std::size_t most, std::size_t& json_bytes);
};

// {"type":"Integer","value":3}; a Null has the "type" key alone. A Real always reads as one
// ({"type":"Real","value":1e+16}, 3.0), and a non-finite one is the text "Infinity", "-Infinity"
// or "NaN". A cut text adds "cut":{"bytes":N}, with "key":{"column":..,"value":{..}} naming its
// row by rowid when that is known.
void write_json(JsonWriter& json, const Value& value);
// The bytes write_json writes for the value, and for a cut text's "cut" member with its comma.
std::size_t json_size(const Value& value);
std::size_t json_size(const Value::Cut& cut);

// A page's JSON ends with "full":true when the answer had no room for the rows after its own: the
// page holds fewer rows than asked for, and the rest are read from where it ends.
struct Page {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    std::int64_t offset = 0;
    bool full = false;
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

// A page's JSON written as the page is read, the bytes to_json gives: the columns, then each row
// as it comes, then the end.
class PageJson {
public:
    // Starts the page in `out`. `rows` is how many rows the page may hold: the first row sizes
    // `out` for that many like it (0: `out` grows as it goes, for a writer that empties it).
    PageJson(std::string& out, const std::vector<Column>& columns, std::int64_t rows);
    void row(std::span<const Value> values);
    void end(std::int64_t offset, bool full);

private:
    std::string& m_out;
    JsonWriter m_json;
    std::int64_t m_rows;
    bool m_sized = false;
};

}
