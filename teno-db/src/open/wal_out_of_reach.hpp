// A file in write-ahead-log mode that this user may read in a folder they may not write. SQLite
// reads such a file through the -shm beside it (read-only where it may not write it) and the -wal
// there; where they are missing and it may not make them, its first read fails with "attempt to
// write a readonly database" or "unable to open database file".
#pragma once

#include "teno_db/open/connection.hpp"
#include "teno_db/open/error.hpp"

#include <filesystem>
#include <string>

namespace teno_db {

// Whether a first read of `path` that failed with the extended code `code` failed on the files
// beside a file in WAL mode.
[[nodiscard]] bool wal_files_out_of_reach(int code, const std::filesystem::path& path);

// A read-only connection that reads the file alone, never looking for a -shm or -wal, where no
// -wal beside it holds changes (its content is all in the file); otherwise the refusal, naming the
// file, what stops it and what the user can do. Another program's later writes, which only
// someone who may write the folder can make, are not seen.
[[nodiscard]] Result<Connection> open_without_wal_files(const std::filesystem::path& path);

// The name that opens `file` so: a "file:" URI with immutable=1.
[[nodiscard]] std::string immutable_name(const std::string& file);

}
