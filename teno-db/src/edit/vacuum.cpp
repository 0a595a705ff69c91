#include "teno_db/edit/vacuum.hpp"

#include "teno_db/open/db.hpp"

#include "sql/stmt.hpp"

namespace teno_db::edit {

Result<void> vacuum(const Db& db)
{
    if (auto writable = db.require_writable(); !writable)
        return writable;
    if (auto done = exec(db.connection(), "VACUUM"); !done)
        return fail(about_file(done.error(), db.path(), "could not be written"));
    return {};
}

}
