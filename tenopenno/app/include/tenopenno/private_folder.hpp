// A folder that only this user can reach, for the instance socket and the print file when the
// preference folder is missing: XDG_RUNTIME_DIR when it is an absolute path, else
// /tmp/tenopenno-<uid>, made 0700 and checked (a real folder, owned by this user, closed to
// others), so that another user can neither plant a file there nor read one.
#pragma once

#include <expected>
#include <string>

namespace tenopenno {

[[nodiscard]] std::expected<std::string, std::string> private_runtime_folder();

// Makes `path` (its parent must exist) or accepts it when it is already such a folder.
[[nodiscard]] std::expected<std::string, std::string> ensure_private_folder(const std::string& path);

}
