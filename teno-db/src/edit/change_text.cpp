// What a staged change becomes: its SQL statement, the statement with its values written in
// (what the user approves), and a sentence for the user. The two texts for the user show a text
// value longer than a page of rows sends cut, with the mark; the statement run keeps it whole.
//
// Only the eight known type words ever reach SQL as a declared type; every name goes through
// quote_ident, every value is either bound or written by `shown`.
#include "teno_db/edit/change.hpp"

#include "teno_db/rows/value.hpp"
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
    case Kind::Text: {
        const std::string& text = std::get<std::string>(payload);
        const std::size_t end = cut_end(text, longest_sent_text);
        return "\u201C" + text.substr(0, end) + (end < text.size() ? std::string(cut_mark) : "") + "\u201D";
    }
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

// A quoted name or string, its quotes included, as a preview shows it: one longer inside than
// longest_sent_text bytes comes cut, the mark before its closing quote. A cut never parts the two
// quotes that stand for one.
void append_shown(std::string& out, std::string_view quoted)
{
    const char quote = quoted.front();
    if (quoted.size() <= longest_sent_text + 2 || quoted.back() != quote) {
        out += quoted;
        return;
    }
    const std::string_view inside = quoted.substr(1, quoted.size() - 2);
    std::size_t end = cut_end(inside, longest_sent_text);
    std::size_t quotes = 0;
    while (quotes < end && inside[end - 1 - quotes] == quote)
        ++quotes;
    if (quotes % 2 == 1)
        --end;
    out += quote;
    out += inside.substr(0, end);
    out += cut_mark;
    out += quote;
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
    std::size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        if (c == '"' || c == '\'') {
            // A quoted name or string, its doubled quotes included, copied whole or cut.
            std::size_t end = at + 1;
            while ((end = sql.find(c, end)) != std::string::npos && end + 1 < sql.size() && sql[end + 1] == c)
                end += 2;
            end = end == std::string::npos ? sql.size() : end + 1;
            append_shown(out, std::string_view(sql).substr(at, end - at));
            at = end;
            continue;
        }
        if (c == '?') {
            if (next < params.size()) {
                const Literal& param = params[next++];
                const auto* text = std::get_if<std::string>(&param.payload);
                if (text && text->size() > longest_sent_text) {
                    std::string start =
                        quote_text(std::string_view(*text).substr(0, cut_end(*text, longest_sent_text)));
                    start.insert(start.size() - 1, cut_mark);
                    out += start;
                } else {
                    out += param.shown();
                }
            }
        } else {
            out += c;
        }
        ++at;
    }
    return out;
}

}
