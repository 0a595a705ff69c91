// Import into an existing table: match by header name, check every row's width, convert each
// field by its column's declared type and insert all rows in one transaction.
#include "csv/csv_convert.hpp"
#include "csv/csv_import_rows.hpp"

#include "teno_db/sql/quote.hpp"

#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

#include <algorithm>
#include <unordered_set>

namespace teno_db::csv {

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty())
            out += ", ";
        out += name;
    }
    return out;
}

Result<void> check_widths(const Rows& rows)
{
    const std::size_t header = rows.width(0);
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows.width(i) != header)
            return fail(Error::message("line " + std::to_string(i + 1) + " has " + std::to_string(rows.width(i))
                + " field(s) and the header has " + std::to_string(header)));
    return {};
}

Result<Plan> plan_with(const Db& db, std::string_view table, const Rows& rows, const std::vector<std::string>& header)
{
    auto columns = db.columns(table);
    if (!columns)
        return fail(columns.error());
    if (columns->empty())
        return fail(no_such_table(table));
    if (rows.empty())
        return fail(Error::message(no_header_text()));

    std::unordered_set<std::string_view> names;
    for (const Column& column : *columns)
        names.insert(column.name);
    std::vector<std::string> unknown;
    for (const std::string& name : header)
        if (!names.contains(name))
            unknown.push_back(name);
    if (!unknown.empty())
        return fail(Error::message(std::string(table) + " has no column called " + joined(unknown)
            + ". Nothing is matched by position, because putting the right values in the wrong columns is the one "
              "mistake an import must not make."));
    // SQLite would keep the first of two values for one column and silently drop the other.
    if (auto once = check_repeats(header, [](const std::string& name) { return name; }); !once)
        return fail(once.error());
    if (auto widths = check_widths(rows); !widths)
        return fail(widths.error());

    Plan plan;
    plan.table = std::string(table);
    plan.columns = rows.row(0);
    const std::unordered_set<std::string_view> named(header.begin(), header.end());
    for (const Column& column : *columns)
        if (!named.contains(column.name))
            plan.unfilled.push_back(column.name);
    plan.rows = rows.size() - 1;
    plan.sentence = std::to_string(plan.rows) + " row(s) into " + plan.table + ", filling " + joined(header);
    if (!plan.unfilled.empty())
        plan.sentence += ". " + joined(plan.unfilled) + " left to the database";
    return plan;
}

Result<std::uint64_t> insert_rows(const Db& db, std::string_view table, const Rows& rows,
    const std::vector<std::string>& header)
{
    auto columns = db.columns(table);
    if (!columns)
        return fail(columns.error());
    std::vector<Target> targets;
    std::string names, marks;
    for (const std::string& name : header) {
        auto column = std::find_if(columns->begin(), columns->end(), [&](const Column& c) { return c.name == name; });
        targets.push_back(column == columns->end() ? Target::Text : target_of(column->declared_type));
        names += (names.empty() ? "" : ", ") + quote_ident(name);
        marks += marks.empty() ? "?" : ", ?";
    }
    auto insert =
        Stmt::prepare(db.connection(), "INSERT INTO " + quote_ident(table) + " (" + names + ") VALUES (" + marks + ")");
    if (!insert)
        return fail(insert.error());

    for (std::size_t row = 1; row < rows.size(); ++row) {
        insert->reset();
        for (std::size_t c = 0; c < header.size(); ++c) {
            auto value = convert_field(rows.field(row, c), targets[c]);
            if (!value)
                return fail(
                    Error::message("line " + std::to_string(row + 1) + ", column " + header[c] + ": " + value.error()));
            const int index = static_cast<int>(c) + 1;
            Result<void> bound;
            switch (value->kind) {
            case edit::Literal::Kind::Null:
                bound = insert->bind_null(index);
                break;
            case edit::Literal::Kind::Integer:
                bound = insert->bind(index, value->integer);
                break;
            case edit::Literal::Kind::Real:
                bound = insert->bind(index, value->real);
                break;
            case edit::Literal::Kind::Text:
                bound = insert->bind_borrowed(index, value->text); // the rows outlive the statement
                break;
            }
            if (!bound)
                return fail(bound.error());
        }
        if (auto done = insert->run(); !done)
            return fail(done.error());
    }
    return rows.size() - 1;
}

}

namespace teno_db {

Result<csv::Plan> Db::plan_import(std::string_view table, const csv::Rows& rows) const
{
    return csv::plan_with(*this, table, rows, rows.empty() ? std::vector<std::string> {} : rows.row(0));
}

Result<std::uint64_t> Db::import_csv(std::string_view table, const csv::Rows& rows) const
{
    if (auto writable = require_writable(); !writable)
        return fail(writable.error());
    auto plan = plan_import(table, rows);
    if (!plan)
        return fail(plan.error());
    return explain_write(path(), [&]() -> Result<std::uint64_t> {
        auto transaction = Transaction::begin(connection(), Transaction::Mode::Immediate);
        if (!transaction)
            return fail(transaction.error());
        auto inserted = csv::insert_rows(*this, table, rows, plan->columns);
        if (!inserted)
            return fail(undone(*transaction, inserted.error(), path()));
        if (auto committed = transaction->commit(); !committed)
            return fail(undone(*transaction, committed.error(), path()));
        return inserted;
    }());
}

}
