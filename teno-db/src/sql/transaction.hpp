// A transaction that rolls back unless committed.
#pragma once

#include "teno_db/open/error.hpp"

#include <filesystem>
#include <string>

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
    // Rolls back when neither committed nor rolled back yet.
    ~Transaction();

    // A failed COMMIT (a deferred foreign key, a busy file, a full disk) leaves the transaction
    // to rollback() or the destructor.
    Result<void> commit();
    // Ends the transaction without its changes and leaves the file as it was before BEGIN. After
    // an I/O error, a full disk among them, SQLite ends the transaction itself but leaves the
    // pages it wrote in the file, with the journal that undoes them beside it, until the
    // connection next reads; that read is made here. An error means the file is not yet back.
    Result<void> rollback();

private:
    explicit Transaction(sqlite3* db) : m_db(db) { }
    sqlite3* m_db = nullptr;
};

// The error of a write to `file` done in a Transaction, for the page: a file another program
// kept locked past the busy time-out says so in words (SQLite says "database is locked"), a
// system refusal names the file (about_file), a file replaced since it was opened says so and
// that nothing was written; others pass as they are.
[[nodiscard]] Error write_error(Error error, const std::filesystem::path& file);

// A write refused before it wrote anything, told as such: `error`'s text with "; nothing was
// written" added (a Message).
[[nodiscard]] Error unwritten(const Error& error);

// A failed write to `file` told in `text`, after its rollback (`back`, the rollback's outcome):
// "; nothing was written" added, or, when undoing failed too, where the way back is. Keeps the
// code of `error` for write_error unless the system refused the write, which `text` tells already.
[[nodiscard]] Error after_rollback(std::string text, const Error& error, const std::filesystem::path& file,
    const Result<void>& back);

// Puts the file back as it was before a write on `db` that failed: rolls back the transaction
// still open, or, where SQLite ended it itself after an I/O error, reads, which plays back the
// journal it left beside the file. An error means the file is not yet back.
[[nodiscard]] Result<void> roll_back(sqlite3* db);

// A write to `file` that failed with `error` inside `transaction`, rolled back here. A write the
// system refused (a full disk, a folder this user may not write) names the file and says whether
// anything was written; any other failure is `error`, for write_error, unless undoing failed.
[[nodiscard]] Error undone(Transaction& transaction, const Error& error, const std::filesystem::path& file);
// The same for a write that was its own transaction (VACUUM), put back by roll_back(db).
[[nodiscard]] Error undone(sqlite3* db, const Error& error, const std::filesystem::path& file);

template <class T>
[[nodiscard]] Result<T> explain_write(const std::filesystem::path& file, Result<T> result)
{
    if (!result)
        return fail(write_error(std::move(result.error()), file));
    return result;
}

}
