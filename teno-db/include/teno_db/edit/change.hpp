// Staged-change records: the edits the page asks for, as plain values, and their readers from
// the JSON the page sends. Turning a change into SQL and judging it happen elsewhere.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace teno_db::edit {

// A typed value in an edit. There is no blob literal: a blob the page cannot show is sent as Null.
// Equality needs the same kind: Integer 1 is not Real 1.0.
struct Literal {
    enum class Kind : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3 };
    struct Null {
        bool operator==(const Null&) const = default;
    };
    std::variant<Null, std::int64_t, double, std::string> payload;

    static Literal null() { return {}; }
    static Literal integer(std::int64_t v) { return { v }; }
    static Literal real(double v) { return { v }; }
    static Literal text(std::string v) { return { std::move(v) }; }

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    bool operator==(const Literal&) const = default;

    // As SQL: NULL, 42, 2.5, 'O''Brien'. Reals in the shortest form, never with an exponent.
    std::string shown() const;
    // In prose: empty, 42, 2.5, “O'Brien”; a text longer than longest_sent_text cut, “abc…”.
    std::string plain() const;
};

// The row an Update or Delete acts on, named by one column's value.
struct RowKey {
    std::string column;
    Literal value;
    bool operator==(const RowKey&) const = default;
};

// One column of a table to be created, as typed (not trimmed).
struct NewColumn {
    std::string name;
    std::string declared_type;
    bool not_null = false;
    bool primary_key = false;
    bool operator==(const NewColumn&) const = default;
};

struct Update {
    std::string table;
    RowKey key;
    std::string column;
    Literal value;
    bool operator==(const Update&) const = default;
};

// The i-th value belongs to the i-th column; the lists may differ in length.
struct Insert {
    std::string table;
    std::vector<std::string> columns;
    std::vector<Literal> values;
    bool operator==(const Insert&) const = default;
};

struct Delete {
    std::string table;
    RowKey key;
    bool operator==(const Delete&) const = default;
};

struct AddColumn {
    std::string table;
    std::string column;
    std::string declared_type;
    bool not_null = false;
    std::optional<Literal> default_value;
    bool operator==(const AddColumn&) const = default;
};

struct CreateTable {
    std::string table;
    std::vector<NewColumn> columns;
    bool operator==(const CreateTable&) const = default;
};

// The SQL of one change: one statement with ? placeholders and the literals bound to them in order.
// Made afresh from the change whenever needed, never stored.
struct Statement {
    std::string sql;
    std::vector<Literal> params;

    // The SQL with each placeholder replaced by its value as SQL. A "?" inside a quoted name or
    // string is text, not a placeholder, and stays as it is. Only for showing: a string or name
    // longer than longest_sent_text comes cut, 'abc…'.
    std::string preview() const;
};

// One staged edit. Every kind names its table first.
struct Change {
    enum class Kind : std::uint8_t { Update = 0, Insert, Delete, AddColumn, CreateTable };
    std::variant<Update, Insert, Delete, AddColumn, CreateTable> edit;

    Kind kind() const { return static_cast<Kind>(edit.index()); }
    const std::string& table() const;
    bool operator==(const Change&) const = default;

    // Whether running the statement changes rows (rather than the schema).
    bool changes_rows() const { return kind() <= Kind::Delete; }
    Statement statement() const;
    // A sentence for the user, without a full stop: "Change name to “Oslo” in city, row id 7".
    std::string describe() const;
};

// The canonical form of one of the eight type words that may reach SQL (TEXT, INTEGER, REAL,
// NUMERIC, BLOB, DATE, DATETIME, BOOLEAN), trimmed and in any letter case; none for any other.
std::optional<std::string> known_type(std::string_view word);

// A reader's refusal: one sentence naming what was wrong, passed to the page as it is.
template <class T>
using Read = std::expected<T, std::string>;

// Readers from already parsed JSON. Objects name fields by key (unknown keys are skipped);
// Literal, RowKey and NewColumn may also be lists of their fields in order.
[[nodiscard]] Read<Literal> read_literal(const nlohmann::json& json);
[[nodiscard]] Read<RowKey> read_row_key(const nlohmann::json& json);
[[nodiscard]] Read<NewColumn> read_new_column(const nlohmann::json& json);
// {"Update": {...}} and the like: an object with exactly one key, the kind's name.
[[nodiscard]] Read<Change> read_change(const nlohmann::json& json);

}
