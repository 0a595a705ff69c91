// Replacing an installed file whole: the new bytes go to a temporary file in the same folder,
// which gets the old file's mode, is synced to disk and renamed over it. On any failure the old
// file stays as it was and no temporary is left behind.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "teno_base/new_file.hpp"

namespace teno_update {

// A new version of an installed file, written beside it as its bytes arrive, so a download is
// never held whole in memory. It replaces the file only when put in place; dropped before that,
// its temporary is removed.
class Replacement {
public:
    [[nodiscard]] static std::expected<Replacement, std::string> beside(const std::filesystem::path& target);

    [[nodiscard]] std::expected<void, std::string> append(std::string_view bytes);
    [[nodiscard]] std::uint64_t size() const { return m_size; }
    // Shows `check` every byte written so far (mapped from the file, not copied) and answers its verdict.
    [[nodiscard]] std::expected<void, std::string> check(
        const std::function<std::expected<void, std::string>(std::string_view)>& check) const;
    // Syncs the file and renames it over the target.
    [[nodiscard]] std::expected<void, std::string> put_in_place();

private:
    Replacement(std::filesystem::path target, teno_base::files::NewFile file)
        : m_target(std::move(target))
        , m_file(std::move(file))
    {
    }
    std::filesystem::path m_target;
    teno_base::files::NewFile m_file;
    std::uint64_t m_size = 0;
};

[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& target,
    std::string_view bytes);

}
