// Staged-change records: the edits the page asks for, as plain values, and their readers from
// the JSON the page sends. Turning a change into SQL and judging it happen elsewhere.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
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

// One staged edit. Every kind names its table first.
struct Change {
    enum class Kind : std::uint8_t { Update = 0, Insert, Delete, AddColumn, CreateTable };
    std::variant<Update, Insert, Delete, AddColumn, CreateTable> edit;

    Kind kind() const { return static_cast<Kind>(edit.index()); }
    const std::string& table() const;
    bool operator==(const Change&) const = default;
};

// A reader's refusal: one sentence naming what was wrong, passed to the page as it is.
template <class T>
using Read = std::expected<T, std::string>;

// Readers from already parsed JSON. Objects name fields by key (unknown keys are skipped);
// Literal, RowKey and NewColumn may also be lists of their fields in order.
Read<Literal> read_literal(const nlohmann::json& json);
Read<RowKey> read_row_key(const nlohmann::json& json);
Read<NewColumn> read_new_column(const nlohmann::json& json);
// {"Update": {...}} and the like: an object with exactly one key, the kind's name.
Read<Change> read_change(const nlohmann::json& json);

}
