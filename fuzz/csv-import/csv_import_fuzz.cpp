// Arbitrary bytes as a CSV file to import into a scratch database: the plan for an existing
// table and the plan for a new one count the file's data rows, an import that succeeds writes
// exactly that many rows, and one that fails leaves the file as it was (no rows, no new table).
#include "teno_db/csv/csv_import.hpp"
#include "teno_db/open/db.hpp"
#include "teno_db/sql/quote.hpp"

#include "sql/stmt.hpp"
#include "teno_fuzz/scratch.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>

namespace {

using teno_db::Db;

// The columns mix NOT NULL, REAL, BLOB, a DATE default, a UNIQUE integer and a name with embedded
// quotes, so the import plans meet constraints and odd identifiers.
constexpr const char* schema = "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL, n REAL, b BLOB,"
                               " d DATE DEFAULT 'today', \"odd \"\"name\"\"\" TEXT, u INTEGER UNIQUE)";

// Built once per process and shared by every input, so each run must leave t empty and drop any
// table it creates.
Db& database()
{
    // Creates the schema through raw SQLite and closes it, then reopens through Db::open in Edit
    // mode, aborting if that yields a read-only handle.
    static Db db = [] {
        const auto path = teno_fuzz::scratch() / "import.sqlite";
        sqlite3* made = nullptr;
        if (sqlite3_open(path.c_str(), &made) != SQLITE_OK
            || sqlite3_exec(made, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_close(made);
        auto opened = Db::open(path, teno_db::Access::Edit);
        if (!opened || opened->read_only())
            std::abort();
        return std::move(*opened);
    }();
    return db;
}

std::int64_t row_count(const Db& db, const std::string& table)
{
    // The table name may come from the CSV header, so it is quoted.
    auto count = teno_db::query_int64(db.connection(), "SELECT count(*) FROM " + teno_db::quote_ident(table));
    if (!count)
        std::abort();
    return *count;
}

void run(const Db& db, const std::string& sql)
{
    if (sqlite3_exec(db.connection(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Db& db = database();
    auto rows = teno_db::csv::parse(std::string(teno_fuzz::bytes_of(data, size)));
    if (!rows) {
        if (rows.error().empty())
            std::abort();
        return 0;
    }
    // The first row is the header: three parsed rows give two data rows, and no rows give 0.
    const auto data_rows = static_cast<std::uint64_t>(rows->empty() ? 0 : rows->size() - 1);

    if (auto plan = db.plan_import("t", *rows)) {
        if (plan->rows != data_rows || plan->sentence.empty())
            std::abort();
        auto imported = db.import_csv("t", *rows);
        if (imported && *imported != data_rows)
            std::abort();
        // On failure value_or(0) expects zero rows, so a failed import must have left t unchanged.
        if (row_count(db, "t") != static_cast<std::int64_t>(imported.value_or(0)))
            std::abort();
        // Empties t for the next input, which also keeps the UNIQUE column u from refusing its
        // rows.
        run(db, "DELETE FROM t");
    }

    // Proposes the first header field as the table name, or "fuzz" when there are no rows.
    const std::string proposed = rows->empty() ? std::string("fuzz") : std::string(rows->field(0, 0));
    if (auto table = db.plan_new_table(proposed, *rows)) {
        // Planning must count the data rows and must not create the table.
        if (table->plan().rows != data_rows || teno_db::has_table(db.connection(), table->name()))
            std::abort();
        auto imported = db.import_csv_new(*table, *rows);
        // The table exists exactly when the import succeeded.
        if (teno_db::has_table(db.connection(), table->name()) != imported.has_value())
            std::abort();
        if (imported) {
            if (*imported != data_rows || row_count(db, table->name()) != static_cast<std::int64_t>(data_rows))
                std::abort();
            // Dropped so the same name can be proposed again by a later input.
            run(db, "DROP TABLE " + teno_db::quote_ident(table->name()));
        }
    }
    return 0;
}
