// The project tables and the application id: testing, saving and listing queries.
#include "teno_db/files/project.hpp"

#include "files/project_tables.hpp"
#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

#include <sqlite3.h>

namespace teno_db::project {

bool is_project(const Db& db)
{
    auto id = query_int64(db.connection(), "PRAGMA application_id");
    return id && static_cast<std::int32_t>(*id) == application_id;
}

std::vector<std::string> own_tables(const Db& db)
{
    std::vector<std::string> present;
    if (!is_project(db))
        return present;
    for (const char* name : { "tenodorix_query", "tenodorix_layout" })
        if (has_table(db.connection(), name))
            present.emplace_back(name);
    return present;
}

Result<void> save_query(Db& db, std::string_view name, std::string_view sql, std::string_view created)
{
    if (auto writable = db.require_writable(); !writable)
        return writable;
    // The tables and the query in one transaction: a refused write leaves the file as it was.
    auto transaction = Transaction::begin(db.connection(), Transaction::Mode::Immediate);
    if (!transaction)
        return fail(write_error(transaction.error(), db.path()));
    auto saved = [&]() -> Result<void> {
        if (auto made = exec(db.connection(), project_tables_sql); !made)
            return made;
        auto stmt = Stmt::prepare(db.connection(),
            "INSERT INTO tenodorix_query (name, sql, created) VALUES (?1, ?2, ?3)\n"
            "           ON CONFLICT(name) DO UPDATE SET sql = excluded.sql, created = excluded.created");
        if (!stmt)
            return fail(stmt.error());
        for (auto bound : { stmt->bind(1, name), stmt->bind(2, sql), stmt->bind(3, created) }) {
            if (!bound)
                return bound;
        }
        if (auto ran = stmt->run(); !ran)
            return ran;
        return transaction->commit();
    }();
    if (!saved)
        return fail(write_error(undone(*transaction, saved.error(), db.path()), db.path()));
    return {};
}

Result<std::vector<workspace::SavedQuery>> queries(const Db& db)
{
    std::vector<workspace::SavedQuery> saved;
    if (!has_table(db.connection(), "tenodorix_query"))
        return saved;
    auto stmt = Stmt::prepare(db.connection(), "SELECT name, sql FROM tenodorix_query ORDER BY name");
    if (!stmt)
        return fail(stmt.error());
    for (;;) {
        auto row = stmt->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            return saved;
        if (stmt->column_type(0) != SQLITE_TEXT || stmt->column_type(1) != SQLITE_TEXT)
            return fail(Error::sqlite("a saved query whose name or SQL is not text"));
        saved.push_back({ std::string(stmt->column_text(0)), std::string(stmt->column_text(1)) });
    }
}

}
