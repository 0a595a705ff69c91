// Replacing an installed file whole: the new bytes go to a temporary file in the same folder,
// which gets the old file's mode, is synced to disk and renamed over it. On any failure the old
// file stays as it was and no temporary is left behind.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace teno_update {

[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& target,
    std::string_view bytes);

}
