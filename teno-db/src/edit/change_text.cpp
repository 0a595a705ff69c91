// What a staged change becomes: its SQL statement, the statement with its values written in
// (what the user approves), and a sentence for the user.
//
// Only the eight known type words ever reach SQL as a declared type; every name goes through
// quote_ident, every value is either bound or written by `shown`.
#include "teno_db/edit/change.hpp"

#include "teno_db/text/numbers.hpp"
#include "teno_db/sql/quote.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

#include <array>
#include <cmath>

namespace teno_db::edit {

using teno_base::text::trim_white_space;

std::string Literal::shown() const
{
    switch (kind()) {
    case Kind::Null:
        return "NULL";
    case Kind::Integer:
        return std::to_string(std::get<std::int64_t>(payload));
    case Kind::Real: {
        // SQLite has no name for infinity; a decimal beyond the largest double reads back as one.
        const double x = std::get<double>(payload);
        if (std::isinf(x))
            return x < 0 ? "-9e999" : "9e999";
        return format_real(x);
    }
    case Kind::Text:
        return quote_text(std::get<std::string>(payload));
    }
    return "NULL";
}

std::string Literal::plain() const
{
    switch (kind()) {
    case Kind::Null:
        return "empty";
    case Kind::Text:
        return "\u201C" + std::get<std::string>(payload) + "\u201D";
    case Kind::Real:
        if (const double x = std::get<double>(payload); std::isinf(x))
            return x < 0 ? "-Infinity" : "Infinity";
        return shown();
    default:
        return shown();
    }
}

std::optional<std::string> known_type(std::string_view word)
{
    static constexpr std::array words { "TEXT", "INTEGER", "REAL", "NUMERIC", "BLOB", "DATE", "DATETIME", "BOOLEAN" };
    std::string upper = ascii_upper(trim_white_space(word));
    for (const char* known : words)
        if (upper == known)
            return upper;
    return std::nullopt;
}

namespace {

template <class T, class Write>
std::string joined(const std::vector<T>& items, Write write)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        out += write(items[i]);
    }
    return out;
}

std::string trimmed(std::string_view name) { return std::string(trim_white_space(name)); }

// A single key column drops NOT NULL only when it is INTEGER: that column is the rowid and can
// never hold NULL, while SQLite lets any other PRIMARY KEY column hold NULL unless told not to.
std::string column_definition(const NewColumn& column, bool single_key)
{
    std::string out = quote_ident(trimmed(column.name));
    auto type = known_type(column.declared_type);
    if (type)
        out += " " + *type;
    bool is_single_key = column.primary_key && single_key;
    if (is_single_key)
        out += " PRIMARY KEY";
    if (column.not_null && !(is_single_key && type == "INTEGER"))
        out += " NOT NULL";
    return out;
}

Statement statement_of(const Update& u)
{
    return { "UPDATE " + quote_ident(u.table) + " SET " + quote_ident(u.column) + " = ? WHERE "
            + quote_ident(u.key.column) + " = ?",
        { u.value, u.key.value } };
}

Statement statement_of(const Insert& i)
{
    std::string marks = joined(i.values, [](const Literal&) { return std::string("?"); });
    return { "INSERT INTO " + quote_ident(i.table) + " (" + joined(i.columns, quote_ident) + ") VALUES (" + marks + ")",
        i.values };
}

Statement statement_of(const Delete& d)
{
    return { "DELETE FROM " + quote_ident(d.table) + " WHERE " + quote_ident(d.key.column) + " = ?", { d.key.value } };
}

Statement statement_of(const AddColumn& a)
{
    std::string sql = "ALTER TABLE " + quote_ident(a.table) + " ADD COLUMN " + quote_ident(a.column);
    if (auto type = known_type(a.declared_type))
        sql += " " + *type;
    if (a.default_value)
        sql += " DEFAULT " + a.default_value->shown();
    if (a.not_null)
        sql += " NOT NULL";
    return { sql, {} };
}

Statement statement_of(const CreateTable& c)
{
    std::vector<std::string> keys;
    for (const NewColumn& column : c.columns)
        if (column.primary_key)
            keys.push_back(quote_ident(trimmed(column.name)));
    bool single_key = keys.size() == 1;
    std::string definitions =
        joined(c.columns, [&](const NewColumn& column) { return column_definition(column, single_key); });
    if (keys.size() >= 2)
        definitions += ", PRIMARY KEY (" + joined(keys, [](const std::string& k) { return k; }) + ")";
    return { "CREATE TABLE " + quote_ident(trimmed(c.table)) + " (" + definitions + ")", {} };
}

std::string sentence(const Update& u)
{
    return "Change " + u.column + " to " + u.value.plain() + " in " + u.table + ", row " + u.key.column + " "
        + u.key.value.plain();
}

std::string sentence(const Insert& i)
{
    std::size_t pairs = std::min({ i.columns.size(), i.values.size(), std::size_t { 3 } });
    if (pairs == 0)
        return "Add a row to " + i.table;
    std::string out = "Add a row to " + i.table + ": ";
    for (std::size_t k = 0; k < pairs; ++k) {
        if (k)
            out += ", ";
        out += i.columns[k] + " " + i.values[k].plain();
    }
    if (i.columns.size() >= 4)
        out += ", \u2026";
    return out;
}

std::string sentence(const Delete& d)
{
    return "Delete the row " + d.key.column + " " + d.key.value.plain() + " from " + d.table;
}

std::string sentence(const AddColumn& a)
{
    std::string out = "Add the column " + a.column + " to " + a.table;
    if (auto type = known_type(a.declared_type))
        out += " (" + ascii_lower(*type) + ")";
    if (a.default_value)
        out += ", filled with " + a.default_value->plain();
    return out;
}

std::string sentence(const CreateTable& c)
{
    return "Create the table " + c.table + " with columns "
        + joined(c.columns, [](const NewColumn& column) { return column.name; });
}

}

Statement Change::statement() const
{
    return std::visit([](const auto& e) { return statement_of(e); }, edit);
}

std::string Change::describe() const
{
    return std::visit([](const auto& e) { return sentence(e); }, edit);
}

std::string Statement::preview() const
{
    std::string out;
    std::size_t next = 0;
    char quote = 0; // the quote character of the name or string being copied, if any
    for (char c : sql) {
        if (quote) {
            // A doubled quote inside a name or string closes and reopens it: the text is the same.
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            out += c;
        } else if (c == '?') {
            if (next < params.size())
                out += params[next++].shown();
        } else {
            out += c;
        }
    }
    return out;
}

}
