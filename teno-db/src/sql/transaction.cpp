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

Transaction::~Transaction() { (void)rollback(); }

Result<void> Transaction::commit()
{
    if (!m_db)
        return {};
    if (auto done = exec(m_db, "COMMIT"); !done)
        return done;
    m_db = nullptr;
    return {};
}

Result<void> Transaction::rollback()
{
    sqlite3* db = std::exchange(m_db, nullptr);
    if (!db)
        return {};
    if (sqlite3_get_autocommit(db) == 0 && exec(db, "ROLLBACK"))
        return {};
    // SQLite ended the transaction itself after an error, or could not roll it back: the read
    // plays back a journal left beside the file, or fails as that does.
    return exec(db, "SELECT 1 FROM sqlite_master LIMIT 0");
}

Error write_error(Error error, const std::filesystem::path& file)
{
    const auto code = error.sqlite_code();
    if (code && (*code & 0xff) == SQLITE_BUSY)
        return Error::sqlite(*code, std::string(busy_write_text));
    return about_file(error, file, "could not be written");
}

}
