#include "teno_db/edit/row_key.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/sql/quote.hpp"
#include "teno_db/text/text.hpp"

#include "sql/stmt.hpp"

#include <sqlite3.h>

namespace teno_db::edit {

namespace {

bool names_rowid(std::string_view column)
{
    return ascii_iequal(column, "rowid") || ascii_iequal(column, "oid") || ascii_iequal(column, "_rowid_");
}

}

Change with_row_key_named(const Db& db, Change change)
{
    RowKey* key = nullptr;
    if (auto* u = std::get_if<Update>(&change.edit))
        key = &u->key;
    else if (auto* d = std::get_if<Delete>(&change.edit))
        key = &d->key;
    if (!key || !names_rowid(key->column))
        return change;
    // SQLite names the column a result comes from: the INTEGER PRIMARY KEY column for the rowid of
    // a table that has one; "rowid" otherwise, or the table's own column of that name.
    auto stmt = Stmt::prepare(db.connection(),
        "SELECT " + quote_ident(key->column) + " FROM " + quote_ident(change.table()) + " LIMIT 0");
    if (!stmt)
        return change;
    const char* origin = sqlite3_column_origin_name(stmt->get(), 0);
    if (origin && !names_rowid(origin))
        key->column = origin;
    return change;
}

}
