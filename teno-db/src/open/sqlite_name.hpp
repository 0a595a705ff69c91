// The name a file is opened under. Connections here take URI names, so a relative path that
// happens to start with "file:" would be read as a URI (with its query options); "./" in front
// keeps it a plain path.
#pragma once

#include <string>

namespace teno_db {

inline std::string sqlite_name(const std::string& path) { return path.starts_with("file:") ? "./" + path : path; }

}
