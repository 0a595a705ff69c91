// Facts about the SQLite engine compiled into the programs.
#pragma once

#include <string>

namespace teno_db {

// The engine's version text, as sqlite_version() reports it.
std::string engine_version();

}
