// One row, one key: a row named by its rowid is named the way the table names it.
#pragma once

#include "teno_db/edit/change.hpp"

namespace teno_db {
class Db;
}

namespace teno_db::edit {

// The change with a row key of rowid, oid or _rowid_ (any letter case) named by the table's
// INTEGER PRIMARY KEY column instead, when the table has one: that column is the rowid, so an
// edit or deletion of the row by either name is one edit or deletion. Other changes, and keys
// the table cannot tell, come back as they were.
Change with_row_key_named(const Db& db, Change change);

}
