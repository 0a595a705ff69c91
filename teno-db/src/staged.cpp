// The staged list and its apply: every statement in one transaction, rolled back on the first
// failure, so the file holds all of the list or none of it.
#include "teno_db/staged.hpp"

#include "teno_db/db.hpp"

#include "bind_literal.hpp"
#include "stmt.hpp"
#include "transaction.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace teno_db::edit {

namespace {

bool same_cell(const Change& staged, const Update& u)
{
    const auto* other = std::get_if<Update>(&staged.edit);
    return other && other->table == u.table && other->key.column == u.key.column && other->key.value == u.key.value
        && other->column == u.column;
}

void add_text(std::string& key, std::string_view text)
{
    key += std::to_string(text.size());
    key += ':';
    key += text;
}

// One text per cell; equal exactly when the cells are (a Real key is never an Integer key,
// and -0.0 is 0.0 as Literal's equality has it).
std::string cell_key(const Update& u)
{
    std::string key;
    add_text(key, u.table);
    add_text(key, u.key.column);
    add_text(key, u.column);
    const Literal& value = u.key.value;
    key += static_cast<char>('0' + static_cast<int>(value.kind()));
    if (const auto* i = std::get_if<std::int64_t>(&value.payload)) {
        key += std::to_string(*i);
    } else if (const auto* d = std::get_if<double>(&value.payload)) {
        const double x = *d == 0.0 ? 0.0 : *d;
        key.append(reinterpret_cast<const char*>(&x), sizeof x);
    } else if (const auto* t = std::get_if<std::string>(&value.payload)) {
        key += *t;
    }
    return key;
}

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

std::optional<std::size_t> Staged::push(Change change) { return add(std::move(change), std::nullopt); }

std::optional<std::size_t> Staged::push(Change change, std::vector<guard::Caution> findings)
{
    return add(std::move(change), std::move(findings));
}

std::optional<std::size_t> Staged::add(Change change, std::optional<std::vector<guard::Caution>> findings)
{
    if (m_indexed != changes.size()) {
        m_cells.clear();
        for (const Change& staged : changes)
            if (const auto* u = std::get_if<Update>(&staged.edit))
                m_cells.insert(cell_key(*u));
        m_findings_known = false;
    }
    std::optional<std::size_t> replaced;
    if (const auto* u = std::get_if<Update>(&change.edit)) {
        if (!m_cells.insert(cell_key(*u)).second) {
            // The list holds at most one Update of a cell.
            auto at = std::find_if(changes.begin(), changes.end(),
                [&](const Change& staged) { return same_cell(staged, *u); });
            if (at != changes.end()) {
                replaced = static_cast<std::size_t>(at - changes.begin());
                changes.erase(at);
            }
        }
    }
    changes.push_back(std::move(change));
    m_indexed = changes.size();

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
    changes.clear();
    m_cells.clear();
    m_indexed = 0;
    m_findings.clear();
    m_merged = {};
    m_findings_known = true;
}

std::optional<std::vector<guard::Caution>> Staged::findings() const
{
    if (!m_findings_known || m_indexed != changes.size())
        return std::nullopt;
    return m_merged.list();
}

std::vector<std::string> Staged::describe() const
{
    std::vector<std::string> out;
    out.reserve(changes.size());
    for (const Change& c : changes)
        out.push_back(c.describe());
    return out;
}

std::vector<std::string> Staged::preview() const
{
    std::vector<std::string> out;
    out.reserve(changes.size());
    for (const Change& c : changes)
        out.push_back(c.statement().preview());
    return out;
}

namespace {

// Every change in one transaction: all of them, or none when one fails.
Result<Applied> apply_all(sqlite3* connection, const std::vector<Change>& changes)
{
    auto transaction = Transaction::begin(connection, Transaction::Mode::Deferred);
    if (!transaction)
        return fail(transaction.error());

    std::vector<Statement> statements;
    for (const Change& c : changes)
        statements.push_back(c.statement());

    Applied applied { changes.size(), 0 };
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (auto done = run(connection, statements[i]); !done)
            return fail(done.error()); // the transaction rolls back as it goes
        // The engine's count is not reset by CREATE or ALTER, so only row statements add to it.
        if (changes[i].changes_rows())
            applied.rows += static_cast<std::uint64_t>(sqlite3_changes64(connection));
    }
    if (auto committed = transaction->commit(); !committed)
        return fail(committed.error());
    return applied;
}

}

Result<Applied> Staged::apply(const Db& db) const
{
    if (auto writable = db.require_writable(); !writable)
        return fail(writable.error());
    return explain_write(apply_all(db.connection(), changes));
}

}
