// A file that a stopped writer left with its rollback journal, read by a user who may not roll
// it back: the last state the file was whole in is read from a private copy.
#pragma once

#include "teno_db/open/connection.hpp"
#include "teno_db/open/error.hpp"

#include <filesystem>
#include <string>

namespace teno_db {

// Whether this process may roll the journal back where it lies: write the file, read and write
// the journal, and remove it from the folder.
bool can_recover_in_place(const std::filesystem::path& path);

// A read-only connection to the file as it was before the unfinished write: the file and its
// journal are copied into a fresh temporary folder, rolled back there, and the folder is removed
// again while the connection keeps the copy open. The original and its journal are not touched.
Result<Connection> open_recovered_copy(const std::filesystem::path& path);

}
