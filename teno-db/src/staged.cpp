// The staged list and its apply: every statement in one transaction, rolled back on the first
// failure, so the file holds all of the list or none of it.
#include "teno_db/staged.hpp"

#include "teno_db/db.hpp"
#include "teno_db/stmt.hpp"
#include "teno_db/transaction.hpp"

#include "bind_literal.hpp"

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

void Staged::push(Change change)
{
    if (const auto* u = std::get_if<Update>(&change.edit))
        std::erase_if(changes, [&](const Change& staged) { return same_cell(staged, *u); });
    changes.push_back(std::move(change));
}

std::vector<std::string> Staged::describe() const
{
    std::vector<std::string> out;
    for (const Change& c : changes)
        out.push_back(c.describe());
    return out;
}

std::vector<std::string> Staged::preview() const
{
    std::vector<std::string> out;
    for (const Change& c : changes)
        out.push_back(c.statement().preview());
    return out;
}

Result<Applied> Staged::apply(const Db& db) const
{
    if (auto writable = db.require_writable(); !writable)
        return fail(writable.error());
    sqlite3* connection = db.connection();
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
