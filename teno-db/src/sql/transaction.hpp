// A transaction that rolls back unless committed.
#pragma once

#include "teno_db/open/error.hpp"

struct sqlite3;

namespace teno_db {

class Transaction {
public:
    enum class Mode { Deferred, Immediate };

    // Sends BEGIN (DEFERRED or IMMEDIATE).
    static Result<Transaction> begin(sqlite3* db, Mode mode = Mode::Deferred);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Rolls back when neither committed nor rolled back yet. ROLLBACK is sent only while the
    // connection is still inside a transaction: SQLite may already have ended it after an error.
    ~Transaction();

    Result<void> commit();
    void rollback();

private:
    explicit Transaction(sqlite3* db) : m_db(db) { }
    sqlite3* m_db = nullptr;
};

// The error of a write done in a Transaction, for the page: a file another program kept locked
// past the busy time-out says so in words (SQLite says "database is locked"); others pass as
// they are.
[[nodiscard]] Error write_error(Error error);

template <class T>
[[nodiscard]] Result<T> explain_write(Result<T> result)
{
    if (!result)
        return fail(write_error(std::move(result.error())));
    return result;
}

}
