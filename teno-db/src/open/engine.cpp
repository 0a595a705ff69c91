#include "teno_db/open/engine.hpp"

#include <sqlite3.h>

namespace teno_db {

std::string engine_version() { return sqlite3_libversion(); }

}
