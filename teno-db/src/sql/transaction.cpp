#include "sql/transaction.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <utility>

namespace teno_db {

Result<Transaction> Transaction::begin(sqlite3* db, Mode mode)
{
    if (auto begun = exec(db, mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"); !begun)
        return fail(begun.error());
    return Transaction(db);
}

Transaction::Transaction(Transaction&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) { }

Transaction::~Transaction() { rollback(); }

Result<void> Transaction::commit()
{
    if (!m_db)
        return {};
    auto done = exec(m_db, "COMMIT");
    if (!done) {
        // A failed COMMIT (a deferred foreign key, a busy file) leaves the transaction open.
        rollback();
        return done;
    }
    m_db = nullptr;
    return {};
}

void Transaction::rollback()
{
    if (!m_db)
        return;
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_db = nullptr;
}

Error write_error(Error error)
{
    const auto code = error.sqlite_code();
    if (code && (*code & 0xff) == SQLITE_BUSY)
        return Error::sqlite(*code, std::string(busy_write_text));
    return error;
}

}
