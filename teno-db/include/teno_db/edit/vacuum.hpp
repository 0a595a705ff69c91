// Rebuilding a database opened for writing in place, so it takes no more room than it needs.
#pragma once

#include "teno_db/open/error.hpp"

namespace teno_db {
class Db;
}

namespace teno_db::edit {

// Runs VACUUM on the database's own connection; Error::ReadOnly on a read-only handle.
[[nodiscard]] Result<void> vacuum(const Db& db);

}
