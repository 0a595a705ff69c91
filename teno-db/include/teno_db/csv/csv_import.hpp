// CSV reading for imports: the parsed rows (kept compactly, since a planned import stays in memory
// until the user applies it), the field converter and the plan an import is confirmed with.
#pragma once

#include "teno_db/edit/change.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace teno_db {
class Db;
}

namespace teno_db::csv {

// Rows of fields; row 0 is the header. All field bytes live in one buffer: a row records where
// its fields start in the list of field ends, and each field end is relative to its row's first
// byte, so 100 million fields cost a few bytes each beyond their text. The reader builds the rows
// inside the file's own text, so a parsed file costs little more than the file.
class Rows {
public:
    Rows() = default;
    // For tests and small callers: rows given as lists of texts.
    Rows(std::initializer_list<std::initializer_list<std::string_view>> rows);

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    std::size_t width(std::size_t row) const;
    std::string_view field(std::size_t row, std::size_t column) const;
    std::vector<std::string> row(std::size_t row) const;

private:
    friend std::expected<Rows, std::string> parse(std::string text);

    // Building: the field or row being built ends at byte `end` of m_text. end_field answers
    // false when the row has grown beyond 4 GiB, which the offsets cannot hold.
    bool end_field(std::size_t end);
    void end_row(std::size_t end);

    struct RowStart {
        std::uint64_t byte;  // first byte of the row in m_text
        std::uint64_t field; // index of its first field end in m_ends
    };
    std::string m_text;
    std::vector<std::uint32_t> m_ends;
    std::vector<RowStart> m_rows;
    std::uint64_t m_row_byte = 0;
    std::uint64_t m_row_field = 0;
};

// Reads CSV text: comma separators, double quotes, blank lines skipped, one leading byte-order
// mark dropped. Invalid UTF-8 is read as U+FFFD. The text becomes the rows' buffer. The error is a
// sentence for the user.
[[nodiscard]] std::expected<Rows, std::string> parse(std::string text);

// The field as a value for a column of the declared type: empty is Null; a type containing INT
// wants a whole number, REAL/FLOA/DOUB/NUM a number, BLOB refuses; anything else is text as is.
[[nodiscard]] std::expected<edit::Literal, std::string> convert(std::string_view text, std::string_view declared_type);

// What an import will do, shown to the user before it runs.
struct Plan {
    std::string table;
    std::vector<std::string> columns;  // the header, as read
    std::vector<std::string> unfilled; // table columns no header names, in table order
    std::string sentence;
    std::uint64_t rows = 0;
    bool operator==(const Plan&) const = default;
};

// A planned new table. Only Db::plan_new_table makes one, so the statement that import_csv_new
// runs is always the one the layer wrote.
class NewTable {
public:
    const std::string& name() const { return m_name; }
    const std::string& statement() const { return m_statement; }
    const Plan& plan() const { return m_plan; }

private:
    friend class teno_db::Db;
    NewTable(std::string name, std::string statement, Plan plan)
        : m_name(std::move(name))
        , m_statement(std::move(statement))
        , m_plan(std::move(plan))
    {
    }
    std::string m_name;
    std::string m_statement;
    Plan m_plan;
};

}
