// Names of documents as the window compares them: absolute, and one key for one path however it is
// spelled. A file reached by two paths is known by its FileId instead (file_identity.hpp).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace tenopenno {

inline std::filesystem::path absolute_path(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

// One name for a path however a tab or a record spells it: absolute, links followed.
inline std::string document_key(const std::filesystem::path& path)
{
    const std::filesystem::path absolute = absolute_path(path);
    std::error_code error;
    std::filesystem::path real = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : real).string();
}

}
