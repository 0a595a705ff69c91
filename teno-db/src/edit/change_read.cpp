// Reading staged-change records from the page's JSON. Each refusal names what was found and what
// was wanted, or the key that is missing; the page shows it as it is.
#include "teno_db/edit/change.hpp"

#include "teno_db/text/numbers.hpp"
#include "teno_base/json_describe.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace teno_db::edit {

// Every edit alternative has a table member, so one visit serves all of them; the reference points
// into this change.
const std::string& Change::table() const
{
    return std::visit([](const auto& e) -> const std::string& { return e.table; }, edit);
}

namespace {

using nlohmann::json;
using teno_base::json_describe::describe;

// Readers return this directly as the refusal of any Read<T>.
std::unexpected<std::string> reject(std::string text) { return std::unexpected(std::move(text)); }

// Messages take the form "invalid type: found X, wanted Y", with X from describe.
std::unexpected<std::string> wrong_type(const json& j, std::string_view wanted)
{
    return reject("invalid type: found " + describe(j) + ", wanted " + std::string(wanted));
}

// Fields of a record given either as an object (by key) or as a list (by position).
class Fields {
public:
    Fields(const json& j, std::string_view record) : m_json(j), m_record(record) { }

    // The i-th field, named `key`; none when it is absent.
    const json* get(std::size_t index, const char* key) const
    {
        // Objects are looked up by key alone and lists by position alone, so one reader serves
        // both forms; a key absent from an object or a position past a list's end gives nullptr.
        if (m_json.is_object()) {
            auto it = m_json.find(key);
            return it == m_json.end() ? nullptr : &*it;
        }
        return index < m_json.size() ? &m_json[index] : nullptr;
    }

    std::unexpected<std::string> missing(const char* key) const
    {
        return reject("missing key \"" + std::string(key) + "\" in " + std::string(m_record));
    }

private:
    // Held by reference, as is the record name: a Fields must not outlive the JSON or the string
    // it was built from.
    const json& m_json;
    std::string_view m_record;
};

// Checks the shape of a record: an object, or (where allowed) a list of at most `fields` items.
std::optional<std::string> record_shape(const json& j, std::string_view record, std::size_t fields, bool list_allowed)
{
    // A list shorter than fields passes, and any trailing field it lacks is refused later as a
    // missing key. Example: a literal ["Integer", 5, 6] with fields 2 gives "invalid length: found
    // a list of 3 items, wanted a literal with at most 2".
    if (j.is_object())
        return std::nullopt;
    if (list_allowed && j.is_array()) {
        if (j.size() <= fields)
            return std::nullopt;
        return "invalid length: found a list of " + std::to_string(j.size()) + " items, wanted " + std::string(record)
            + " with at most " + std::to_string(fields);
    }
    return "invalid type: found " + describe(j) + ", wanted " + std::string(record);
}

Read<std::string> read_string(const json& j)
{
    if (!j.is_string())
        return wrong_type(j, "a string");
    return j.get<std::string>();
}

Read<bool> read_bool(const json& j)
{
    if (!j.is_boolean())
        return wrong_type(j, "a boolean");
    return j.get<bool>();
}

template <class Reader>
auto list_of(Reader read)
{
    // The element type comes from the reader's result. The first bad item's message is returned as
    // it is, with no position added; an empty list gives an empty vector.
    return [read](const json& j) -> Read<std::vector<typename decltype(read(j))::value_type>> {
        if (!j.is_array())
            return wrong_type(j, "a list");
        std::vector<typename decltype(read(j))::value_type> out;
        for (const json& item : j) {
            auto v = read(item);
            if (!v)
                return reject(v.error());
            out.push_back(std::move(*v));
        }
        return out;
    };
}

// A field that must be there, read with `read`.
template <class Reader>
auto required(const Fields& f, std::size_t index, const char* key, Reader read)
    -> decltype(read(std::declval<const json&>()))
{
    // A present JSON null is not missing: it goes to the reader, which decides, so read_string
    // refuses it.
    const json* j = f.get(index, key);
    if (!j)
        return f.missing(key);
    return read(*j);
}

// A field that may be left out, keeping `fallback` then.
template <class T, class Reader>
Read<T> optional_field(const Fields& f, std::size_t index, const char* key, Reader read, T fallback)
{
    // Only an absent field takes the fallback; a present null goes to read, which read_bool
    // refuses and default_field turns into no default.
    const json* j = f.get(index, key);
    if (!j)
        return fallback;
    auto v = read(*j);
    if (!v)
        return reject(v.error());
    return T { std::move(*v) };
}

// Binds the value of a read, or returns its refusal from the enclosing reader.
#define TENO_READ(name, expr)                                                                                          \
    auto name = (expr);                                                                                                \
    if (!name)                                                                                                         \
    return reject(name.error())

// literal_payload takes a literal's kind as its position here: 0 Null, 1 Integer, 2 Real, 3 Text.
// read_change casts a change's position to Change::Kind, so change_kinds must follow that enum's
// order.
constexpr std::array literal_kinds { "Null", "Integer", "Real", "Text" };
constexpr std::array change_kinds { "Update", "Insert", "Delete", "AddColumn", "CreateTable" };

// Example: literal_kinds gives "Null, Integer, Real or Text"; two names give "A or B".
template <std::size_t N>
std::string one_of(const std::array<const char*, N>& names)
{
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (i)
            out += i + 1 == N ? " or " : ", ";
        out += names[i];
    }
    return out;
}

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<const char*, N>& names, std::string_view name)
{
    // Matching is exact and case-sensitive, so "null" is not a literal type.
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i])
            return i;
    return std::nullopt;
}

Read<Literal> literal_payload(std::size_t kind, const json* value, const Fields& f)
{
    // Null takes an absent value or a JSON null; every other kind refuses an absent value as a
    // missing "value" key.
    if (kind == 0) {
        if (value && !value->is_null())
            return reject("invalid value: found " + describe(*value) + ", but the null literal takes no value");
        return Literal::null();
    }
    if (!value)
        return f.missing("value");
    switch (kind) {
    case 1:
        // Only JSON integers pass, so 5.0 is refused; one stored as unsigned above the int64
        // maximum is refused with its value, as in 9223372036854775808.
        if (value->is_number_integer()) {
            if (value->is_number_unsigned()
                && value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return reject("invalid value: the integer " + std::to_string(value->get<std::uint64_t>())
                    + " is out of range, wanted a signed 64-bit integer");
            return Literal::integer(value->get<std::int64_t>());
        }
        return wrong_type(*value, "a signed 64-bit integer");
    case 2:
        // Infinities come back by the names the program sends them with.
        if (value->is_string() && (*value == "Infinity" || *value == "-Infinity"))
            return Literal::real(*value == "Infinity" ? HUGE_VAL : -HUGE_VAL);
        // Any JSON number is taken as a real, integers included.
        if (!value->is_number())
            return wrong_type(*value, "a 64-bit real");
        return Literal::real(value->get<double>());
    // Position 3, Text, is the only kind left.
    default: {
        TENO_READ(text, read_string(*value));
        return Literal::text(std::move(*text));
    }
    }
}

// One-parameter wrappers, handed as readers to required and list_of.
Read<Literal> literal_field(const json& j) { return read_literal(j); }
Read<RowKey> row_key_field(const json& j) { return read_row_key(j); }
Read<NewColumn> new_column_field(const json& j) { return read_new_column(j); }
// JSON null means no default, as leaving the key out does.
Read<std::optional<Literal>> default_field(const json& j)
{
    if (j.is_null())
        return std::nullopt;
    TENO_READ(value, read_literal(j));
    return std::optional<Literal> { std::move(*value) };
}

// Change bodies reach these readers only as objects, since read_change refuses anything else, so
// their keys decide and the positions go unused. Fields are read in order and the first refusal is
// the one returned.
Read<Update> read_update(const Fields& f)
{
    TENO_READ(table, required(f, 0, "table", read_string));
    TENO_READ(key, required(f, 1, "key", row_key_field));
    TENO_READ(column, required(f, 2, "column", read_string));
    TENO_READ(value, required(f, 3, "value", literal_field));
    return Update { std::move(*table), std::move(*key), std::move(*column), std::move(*value) };
}

Read<Insert> read_insert(const Fields& f)
{
    TENO_READ(table, required(f, 0, "table", read_string));
    TENO_READ(columns, required(f, 1, "columns", list_of(read_string)));
    // The counts of columns and values are not compared here.
    TENO_READ(values, required(f, 2, "values", list_of(literal_field)));
    return Insert { std::move(*table), std::move(*columns), std::move(*values) };
}

Read<Delete> read_delete(const Fields& f)
{
    TENO_READ(table, required(f, 0, "table", read_string));
    TENO_READ(key, required(f, 1, "key", row_key_field));
    return Delete { std::move(*table), std::move(*key) };
}

Read<AddColumn> read_add_column(const Fields& f)
{
    TENO_READ(table, required(f, 0, "table", read_string));
    TENO_READ(column, required(f, 1, "column", read_string));
    TENO_READ(type, required(f, 2, "declared_type", read_string));
    // not_null must be given here, while a new column in CreateTable may leave it out.
    TENO_READ(not_null, required(f, 3, "not_null", read_bool));
    TENO_READ(fallback, optional_field<std::optional<Literal>>(f, 4, "default", default_field, std::nullopt));
    return AddColumn { std::move(*table), std::move(*column), std::move(*type), *not_null, std::move(*fallback) };
}

Read<CreateTable> read_create_table(const Fields& f)
{
    TENO_READ(table, required(f, 0, "table", read_string));
    TENO_READ(columns, required(f, 1, "columns", list_of(new_column_field)));
    return CreateTable { std::move(*table), std::move(*columns) };
}

template <class T>
Read<Change> as_change(Read<T> read)
{
    // A refusal passes through unchanged; a successful read is wrapped as the matching alternative
    // of the change.
    TENO_READ(edit, std::move(read));
    return Change { std::move(*edit) };
}

}

Read<Literal> read_literal(const json& j)
{
    // Accepts {"type": ..., "value": ...} or a list in that order, such as ["Integer", 5];
    // ["Null"] gives the null literal, since its value is absent.
    if (auto bad = record_shape(j, "a literal", 2, true))
        return reject(*bad);
    Fields f(j, "the literal");
    TENO_READ(name, required(f, 0, "type", read_string));
    auto kind = index_of(literal_kinds, *name);
    if (!kind)
        return reject("unknown literal type \"" + *name + "\", expected one of " + one_of(literal_kinds));
    return literal_payload(*kind, f.get(1, "value"), f);
}

Read<RowKey> read_row_key(const json& j)
{
    if (auto bad = record_shape(j, "a row key", 2, true))
        return reject(*bad);
    Fields f(j, "the row key");
    TENO_READ(column, required(f, 0, "column", read_string));
    // The value is itself a literal record, read by read_literal.
    TENO_READ(value, required(f, 1, "value", literal_field));
    return RowKey { std::move(*column), std::move(*value) };
}

Read<NewColumn> read_new_column(const json& j)
{
    if (auto bad = record_shape(j, "a new column", 4, true))
        return reject(*bad);
    Fields f(j, "the new column");
    TENO_READ(name, required(f, 0, "name", read_string));
    TENO_READ(type, required(f, 1, "declared_type", read_string));
    // Example: ["id", "INTEGER"] gives a column that is neither NOT NULL nor a primary key.
    TENO_READ(not_null, optional_field(f, 2, "not_null", read_bool, false));
    TENO_READ(primary_key, optional_field(f, 3, "primary_key", read_bool, false));
    return NewColumn { std::move(*name), std::move(*type), *not_null, *primary_key };
}

Read<Change> read_change(const json& j)
{
    // A bare string is always refused: an unknown name as an unknown kind, and a known one with a
    // hint that its fields belong in an object.
    if (j.is_string()) {
        std::string name = j.get<std::string>();
        if (!index_of(change_kinds, name))
            return reject("unknown change kind \"" + name + "\", expected one of " + one_of(change_kinds));
        return reject(
            "invalid type: found the string \"" + name + "\", wanted the fields of " + name + " as an object");
    }
    if (!j.is_object())
        return reject("invalid type: found " + describe(j) + ", wanted a change");
    // Exactly one key names the kind, as in {"Delete": {"table": ..., "key": ...}}; an empty
    // object is refused here too.
    if (j.size() != 1)
        return reject("invalid change: found an object with " + std::to_string(j.size())
            + " keys, wanted an object with exactly one key naming the kind of change");
    auto only = j.begin();
    const std::string& name = only.key();
    const json& body = only.value();
    auto kind = index_of(change_kinds, name);
    if (!kind)
        return reject("unknown change kind \"" + name + "\", expected one of " + one_of(change_kinds));
    if (!body.is_object())
        return reject("invalid type: found " + describe(body) + ", wanted the fields of " + name + " as an object");
    Fields f(body, name);
    switch (static_cast<Change::Kind>(*kind)) {
    case Change::Kind::Update:
        return as_change(read_update(f));
    case Change::Kind::Insert:
        return as_change(read_insert(f));
    case Change::Kind::Delete:
        return as_change(read_delete(f));
    case Change::Kind::AddColumn:
        return as_change(read_add_column(f));
    case Change::Kind::CreateTable:
        return as_change(read_create_table(f));
    }
    // Reached only when the position cast to Change::Kind matches no case above.
    return reject("unknown change kind");
}

}
