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
    return roll_back(db);
}

Result<void> roll_back(sqlite3* db)
{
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
    if (moved_away(error))
        return unwritten(Error::replaced(file));
    return about_file(error, file, "could not be written");
}

Error unwritten(const Error& error) { return Error::message(error.display() + "; nothing was written"); }

Error after_rollback(std::string text, const Error& error, const std::filesystem::path& file, const Result<void>& back)
{
    if (!back)
        return Error::message(std::move(text) + ". Undoing what was written failed too (" + back.error().display()
            + "), so the file is not as it was yet: the -journal beside it holds the way back, and opening the"
              " file for editing again finishes undoing it");
    // The code stays for write_error, unless the text tells the refusal or the replaced file already.
    if (auto code = error.sqlite_code(); code && system_refusal(error, file) == 0 && !moved_away(error))
        return Error::sqlite(*code, std::move(text) + "; nothing was written");
    return unwritten(Error::message(std::move(text)));
}

namespace {

Error told_after(const Result<void>& back, const Error& error, const std::filesystem::path& file)
{
    if (back && system_refusal(error, file) == 0 && !moved_away(error))
        return error;
    return after_rollback(about_file(error, file, "could not be written").display(), error, file, back);
}

}

Error undone(Transaction& transaction, const Error& error, const std::filesystem::path& file)
{
    return told_after(transaction.rollback(), error, file);
}

Error undone(sqlite3* db, const Error& error, const std::filesystem::path& file)
{
    return told_after(roll_back(db), error, file);
}

}
