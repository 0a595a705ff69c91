// Reading a file the user named (a CSV to import, for one).
#pragma once

#include "teno_db/open/error.hpp"

#include <filesystem>
#include <string>

namespace teno_db {

// The whole file's bytes. Only a regular file is read, and the open never waits: a FIFO, a
// device such as /dev/zero or a folder answers an error at once instead of hanging or reading
// forever. Errors: Io (missing, unreadable, a folder), Message (not a regular file).
Result<std::string> read_regular_file(const std::filesystem::path& path);

// "{path} is not a regular file, so it is not read"
std::string not_a_regular_file(const std::filesystem::path& path);

}
