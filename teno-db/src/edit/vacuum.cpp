#include "teno_db/edit/vacuum.hpp"

#include "teno_db/open/db.hpp"

#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

namespace teno_db::edit {

Result<void> vacuum(const Db& db)
{
    if (auto writable = db.require_writable(); !writable)
        return writable;
    if (auto done = exec(db.connection(), "VACUUM"); !done)
        return fail(write_error(undone(db.connection(), done.error(), db.path()), db.path()));
    return {};
}

}
