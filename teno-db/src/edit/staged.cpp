// The staged list and its apply: every statement in one transaction, rolled back on the first
// failure, so the file holds all of the list or none of it.
#include "teno_db/edit/staged.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/sql/quote.hpp"

#include "edit/bind_literal.hpp"
#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

namespace teno_db::edit {

namespace {

void add_text(std::string& key, std::string_view text)
{
    key += std::to_string(text.size());
    key += ':';
    key += text;
}

// One text per cell of an Update and per row of a Delete; equal exactly when the cells or rows
// are (a Real key is never an Integer key, and -0.0 is 0.0 as Literal's equality has it). Other
// changes have none: each of them stays in the list.
std::optional<std::string> slot_key(const Change& change)
{
    std::string key;
    const RowKey* row = nullptr;
    if (const auto* u = std::get_if<Update>(&change.edit)) {
        key = "U";
        add_text(key, u->table);
        add_text(key, u->column);
        row = &u->key;
    } else if (const auto* d = std::get_if<Delete>(&change.edit)) {
        key = "D";
        add_text(key, d->table);
        row = &d->key;
    } else {
        return std::nullopt;
    }
    add_text(key, row->column);
    const Literal& value = row->value;
    key += static_cast<char>('0' + static_cast<int>(value.kind()));
    if (const auto* i = std::get_if<std::int64_t>(&value.payload)) {
        key += std::to_string(*i);
    } else if (const auto* x = std::get_if<double>(&value.payload)) {
        const double real = *x == 0.0 ? 0.0 : *x;
        key.append(reinterpret_cast<const char*>(&real), sizeof real);
    } else if (const auto* t = std::get_if<std::string>(&value.payload)) {
        key += *t;
    }
    return key;
}

// A failure of apply told as the user reads it: what failed, SQLite's reason (a system refusal
// naming `file`), and whether the file is as it was (`back`, the rollback's outcome).
Error told(std::string what, const Error& error, const std::filesystem::path& file, const Result<void>& back)
{
    return after_rollback(std::move(what) + ": " + about_file(error, file, "could not be written").display(), error,
        file, back);
}

// SQLite tells what fails in ALTER TABLE ... ADD COLUMN of the copy it works on, named
// "sqlite_altertab_" and the table's name ("too many columns on sqlite_altertab_w"): told here
// with the user's table instead.
Error in_own_names(const Error& error, const Change& change)
{
    const auto code = error.sqlite_code();
    if (change.kind() != Change::Kind::AddColumn || !code)
        return error;
    const std::string& table = change.table();
    const std::string working = "sqlite_altertab_" + table;
    std::string text = error.display();
    for (auto at = text.find(working); at != std::string::npos; at = text.find(working, at + table.size()))
        text.replace(at, working.size(), table);
    return Error::sqlite(*code, std::move(text), error.os_error());
}

// The table and columns of changes as the file has them when each runs, each looked at once. A
// key column that is not there would be read as a text in double quotes, and its change would
// quietly touch no row.
class NamedInFile {
public:
    explicit NamedInFile(sqlite3* db) : m_db(db) { }

    // The change's table and the columns it names, told as every read tells one that is missing.
    Result<void> check(const Change& change)
    {
        std::vector<const std::string*> columns;
        if (const auto* u = std::get_if<Update>(&change.edit)) {
            columns = { &u->key.column, &u->column };
        } else if (const auto* i = std::get_if<Insert>(&change.edit)) {
            for (const std::string& column : i->columns)
                columns.push_back(&column);
        } else if (const auto* d = std::get_if<Delete>(&change.edit)) {
            columns = { &d->key.column };
        } else {
            return {};
        }
        const std::string& table = change.table();
        const std::string from = " FROM " + quote_ident(table) + " LIMIT 0";
        if (auto there = present("SELECT 1" + from); !there)
            return fail(there.error().display().starts_with("no such table") ? no_such_table(table) : there.error());
        for (const std::string* column : columns) {
            // Named with its table, a column is never taken for a text.
            if (auto there = present("SELECT " + quote_ident(table) + "." + quote_ident(*column) + from); !there)
                return fail(there.error().display().starts_with("no such column") ? no_such_column(table, *column)
                                                                                  : there.error());
        }
        return {};
    }

private:
    Result<void> present(std::string sql)
    {
        if (m_seen.contains(sql))
            return {};
        // Stepped, so it is read against the schema the file has now, not the one this
        // connection knew (another program may have changed it since).
        auto stmt = Stmt::prepare(m_db, sql);
        if (!stmt)
            return fail(stmt.error());
        if (auto read = stmt->step(); !read)
            return fail(read.error());
        m_seen.insert(std::move(sql));
        return {};
    }

    sqlite3* m_db;
    std::unordered_set<std::string> m_seen;
};

Result<void> run(sqlite3* db, const Statement& statement)
{
    auto stmt = Stmt::prepare(db, statement.sql);
    if (!stmt)
        return fail(stmt.error());
    if (static_cast<std::size_t>(stmt->parameter_count()) != statement.params.size())
        return fail(Error::sqlite(SQLITE_RANGE,
            "Wrong number of parameters passed to query. Got " + std::to_string(statement.params.size()) + ", needed "
                + std::to_string(stmt->parameter_count())));
    for (std::size_t i = 0; i < statement.params.size(); ++i)
        if (auto bound = bind_literal(*stmt, static_cast<int>(i) + 1, statement.params[i]); !bound)
            return bound;
    return stmt->run();
}

}

Staged::Staged(std::vector<Change> list) : m_changes(std::move(list)), m_findings_known(m_changes.empty())
{
    for (const Change& staged : m_changes)
        if (auto key = slot_key(staged))
            m_slots.insert(std::move(*key));
}

std::optional<std::size_t> Staged::push(Change change) { return add(std::move(change), std::nullopt); }

std::optional<std::size_t> Staged::push(Change change, std::vector<guard::Caution> findings)
{
    return add(std::move(change), std::move(findings));
}

std::optional<std::size_t> Staged::add(Change change, std::optional<std::vector<guard::Caution>> findings)
{
    std::optional<std::size_t> replaced;
    if (auto key = slot_key(change); key && !m_slots.insert(*key).second) {
        // The list holds at most one Update of a cell and one Delete of a row.
        auto at = std::find_if(m_changes.begin(), m_changes.end(),
            [&](const Change& staged) { return slot_key(staged) == key; });
        if (at != m_changes.end()) {
            replaced = static_cast<std::size_t>(at - m_changes.begin());
            m_changes.erase(at);
        }
    }
    m_changes.push_back(std::move(change));

    m_findings_known = m_findings_known && findings;
    if (!m_findings_known) {
        m_findings.clear();
        return replaced;
    }
    if (replaced) {
        // The findings keep the list's order, so they are merged again without the one that left.
        m_findings.erase(m_findings.begin() + static_cast<std::ptrdiff_t>(*replaced));
        m_merged = {};
        for (const auto& own : m_findings)
            m_merged.add(own);
    }
    m_merged.add(*findings);
    m_findings.push_back(std::move(*findings));
    return replaced;
}

void Staged::clear()
{
    m_changes.clear();
    m_slots.clear();
    m_findings.clear();
    m_merged = {};
    m_findings_known = true;
}

std::optional<std::vector<guard::Caution>> Staged::findings() const
{
    if (!m_findings_known)
        return std::nullopt;
    return m_merged.list();
}

std::vector<std::string> Staged::describe() const
{
    std::vector<std::string> out;
    out.reserve(m_changes.size());
    for (const Change& c : m_changes)
        out.push_back(c.describe());
    return out;
}

std::vector<std::string> Staged::preview() const
{
    std::vector<std::string> out;
    out.reserve(m_changes.size());
    for (const Change& c : m_changes)
        out.push_back(c.statement().preview());
    return out;
}

namespace {

// Every change in one transaction: all of them, or none when one fails. IMMEDIATE, since each
// change's names are read before its write, and a transaction that began by reading gets no busy
// wait when another program holds the write lock.
Result<Applied> apply_all(sqlite3* connection, const std::filesystem::path& file, const std::vector<Change>& changes)
{
    auto transaction = Transaction::begin(connection, Transaction::Mode::Immediate);
    if (!transaction)
        return fail(transaction.error());

    std::vector<Statement> statements;
    for (const Change& c : changes)
        statements.push_back(c.statement());

    Applied applied { changes.size(), 0 };
    NamedInFile named(connection);
    for (std::size_t i = 0; i < statements.size(); ++i) {
        Result<void> done = named.check(changes[i]);
        if (done)
            done = run(connection, statements[i]);
        if (!done) {
            auto back = transaction->rollback();
            return fail(told("Change " + std::to_string(i + 1) + " of " + std::to_string(changes.size())
                    + " could not be applied (" + changes[i].describe() + ")",
                in_own_names(done.error(), changes[i]), file, back));
        }
        // The engine's count is not reset by CREATE or ALTER, so only row statements add to it.
        if (changes[i].changes_rows())
            applied.rows += static_cast<std::uint64_t>(sqlite3_changes64(connection));
    }
    // A deferred constraint fails only here, and belongs to no one change.
    if (auto committed = transaction->commit(); !committed) {
        auto back = transaction->rollback();
        return fail(told("The changes could not be applied together", committed.error(), file, back));
    }
    return applied;
}

}

Result<Applied> Staged::apply(const Db& db) const
{
    if (auto writable = db.require_writable(); !writable)
        return fail(writable.error());
    return explain_write(db.path(), apply_all(db.connection(), db.path(), m_changes));
}

}
