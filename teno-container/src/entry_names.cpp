/*
 * Classifies container entries by the extension of their last path component. lower_extension
 * extracts that extension, is_text_entry uses it to choose between text and asset, and mime_for
 * maps it to the type written into an asset's data URL.
 */
#include "entry_names.hpp"

#include "teno_container/container.hpp"

#include <array>
#include <utility>

namespace teno_container {

std::optional<std::string> lower_extension(std::string_view name)
{
    // Trailing slashes are dropped first, so "dir/a.txt/" still yields "txt".
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    std::size_t slash = name.rfind('/');
    std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // Without this check, ".." would yield an empty extension from its second full stop.
    if (file == "..")
        return std::nullopt;
    std::size_t dot = file.rfind('.');
    // "a." passes this check and yields an empty extension, which matches no known type.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    std::string extension(file.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

bool is_text_entry(std::string_view name)
{
    // Anything under assets/ is an asset whatever its extension, so "assets/notes.txt" is kept as
    // bytes.
    if (name.starts_with("assets/"))
        return false;
    std::optional<std::string> extension = lower_extension(name);
    if (!extension)
        return false;
    constexpr std::array<std::string_view, 7> text_extensions = { "js", "htm", "css", "txt", "svg", "html", "json" };
    for (std::string_view text : text_extensions) {
        if (*extension == text)
            return true;
    }
    return false;
}

std::string mime_for(const std::string& name)
{
    // Extensions are compared byte for byte, so one that is not UTF-8 never matches.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types = { {
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "webp", "image/webp" },
        { "gif", "image/gif" },
        { "svg", "image/svg+xml" },
        { "ttf", "font/ttf" },
        { "otf", "font/otf" },
        { "woff", "font/woff" },
        { "woff2", "font/woff2" },
        { "mp3", "audio/mpeg" },
        { "mp4", "video/mp4" },
    } };
    // A name with no extension falls straight through to the default.
    if (std::optional<std::string> extension = lower_extension(name)) {
        for (const auto& [known, type] : types) {
            if (*extension == known)
                return std::string(type);
        }
    }
    return "application/octet-stream";
}

}
