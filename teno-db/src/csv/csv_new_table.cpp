// Import into a new table: a free name from the file's name, column types inferred from the
// values, an integer key named id when the file brings none.
#include "csv/csv_import_rows.hpp"

#include "teno_db/text/numbers.hpp"
#include "teno_db/sql/quote.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"

#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

namespace teno_db::csv {

using teno_base::text::trim_white_space;

namespace {

enum class Inferred { Integer, Real, Text };

Inferred infer(const Rows& rows, std::size_t column)
{
    bool any = false, integers = true;
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const std::string_view value = trim_white_space(rows.field(row, column));
        if (value.empty())
            continue;
        any = true;
        if (integers && parse_integer(value))
            continue;
        integers = false;
        if (!parse_real(value))
            return Inferred::Text;
    }
    if (!any)
        return Inferred::Text;
    return integers ? Inferred::Integer : Inferred::Real;
}

std::string_view type_word(Inferred type)
{
    switch (type) {
    case Inferred::Integer:
        return "INTEGER";
    case Inferred::Real:
        return "REAL";
    case Inferred::Text:
        break;
    }
    return "TEXT";
}

std::string_view sentence_word(Inferred type)
{
    switch (type) {
    case Inferred::Integer:
        return "whole numbers";
    case Inferred::Real:
        return "numbers";
    case Inferred::Text:
        break;
    }
    return "text";
}

std::vector<std::string> trimmed_header(const Rows& rows)
{
    std::vector<std::string> names;
    for (std::size_t c = 0, n = rows.width(0); c < n; ++c)
        names.emplace_back(trim_white_space(rows.field(0, c)));
    return names;
}

// Lower case, then everything but ASCII letters and digits as "_". The only characters
// outside ASCII whose lower case holds an ASCII letter are the Kelvin sign (k) and the
// dotted capital I (i and a combining dot, so "i_").
std::string name_stem(std::string_view proposed)
{
    const std::string_view text = trim_white_space(proposed);
    std::string stem;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = teno_base::text::next_scalar(text, pos);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            stem += static_cast<char>(c);
        else if (c >= 'A' && c <= 'Z')
            stem += static_cast<char>(c - 'A' + 'a');
        else if (c == 0x212A)
            stem += 'k';
        else if (c == 0x130)
            stem += "i_";
        else
            stem += '_';
    }
    const std::size_t first = stem.find_first_not_of('_');
    if (first == std::string::npos)
        return "imported";
    stem = stem.substr(first, stem.find_last_not_of('_') - first + 1);
    if (stem[0] >= '0' && stem[0] <= '9')
        stem = "t_" + stem;
    return stem;
}

}

}

namespace teno_db {

std::string Db::unused_table_name(std::string_view proposed) const
{
    const std::string stem = csv::name_stem(proposed);
    auto test = Stmt::prepare(connection(), "SELECT count(*) FROM sqlite_master WHERE lower(name) = lower(?1)");
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = n == 1 ? stem : stem + "_" + std::to_string(n);
        if (!test)
            return candidate;
        test->reset();
        if (!test->bind(1, std::string_view(candidate)))
            return candidate;
        auto row = test->step();
        if (!row || !*row || test->column_int64(0) <= 0)
            return candidate;
    }
}

Result<csv::NewTable> Db::plan_new_table(std::string_view proposed, const csv::Rows& rows) const
{
    if (rows.empty())
        return fail(Error::message(csv::no_header_text()));
    const std::vector<std::string> names = csv::trimmed_header(rows);
    for (const std::string& name : names)
        if (name.empty())
            return fail(Error::message("a column in the header row has no name"));
    // SQLite's column names ignore ASCII case: two such names could not both be columns.
    if (auto once = csv::check_repeats(names, [](const std::string& name) { return ascii_lower(name); }); !once)
        return fail(once.error());
    if (auto widths = csv::check_widths(rows); !widths)
        return fail(widths.error());

    std::string name = unused_table_name(proposed);
    std::vector<csv::Inferred> types;
    bool brings_id = false;
    for (std::size_t c = 0; c < names.size(); ++c) {
        types.push_back(csv::infer(rows, c));
        brings_id = brings_id || ascii_iequal(names[c], "id");
    }

    std::vector<std::string> definitions, described;
    if (!brings_id)
        definitions.push_back(quote_ident("id") + " INTEGER PRIMARY KEY");
    for (std::size_t c = 0; c < names.size(); ++c) {
        const bool key = ascii_iequal(names[c], "id") && types[c] == csv::Inferred::Integer;
        definitions.push_back(
            quote_ident(names[c]) + " " + std::string(csv::type_word(types[c])) + (key ? " PRIMARY KEY" : ""));
        described.push_back(names[c] + " (" + std::string(csv::sentence_word(types[c])) + ")");
    }
    // Two header names "id" in different cases are refused above, so at most one key is made.
    std::string statement = "CREATE TABLE " + quote_ident(name) + " (" + csv::joined(definitions) + ")";

    csv::Plan plan;
    plan.table = name;
    plan.columns = rows.row(0);
    plan.rows = rows.size() - 1;
    plan.sentence = "A new table " + name + " with " + csv::joined(described) + ", and " + std::to_string(plan.rows)
        + " row(s)" + (brings_id ? "" : ". An id column is added so each row can be edited");
    return csv::NewTable(std::move(name), std::move(statement), std::move(plan));
}

Result<std::uint64_t> Db::import_csv_new(const csv::NewTable& table, const csv::Rows& rows) const
{
    if (auto writable = require_writable(); !writable)
        return fail(writable.error());
    return explain_write(path(), [&]() -> Result<std::uint64_t> {
        auto transaction = Transaction::begin(connection(), Transaction::Mode::Immediate);
        if (!transaction)
            return fail(transaction.error());
        // Inside the transaction, so a failed import takes the new table with it.
        if (auto created = exec(connection(), table.statement()); !created)
            return fail(undone(*transaction, created.error(), path()));
        // The columns were made from the trimmed header names, so those are what the rows match.
        const std::vector<std::string> header = rows.empty() ? std::vector<std::string> {} : csv::trimmed_header(rows);
        if (auto plan = csv::plan_with(*this, table.name(), rows, header); !plan)
            return fail(undone(*transaction, plan.error(), path()));
        auto inserted = csv::insert_rows(*this, table.name(), rows, header);
        if (!inserted)
            return fail(undone(*transaction, inserted.error(), path()));
        if (auto committed = transaction->commit(); !committed)
            return fail(undone(*transaction, committed.error(), path()));
        return inserted;
    }());
}

}
