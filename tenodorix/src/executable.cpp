// Where the program's own file is, and whether an update may replace it.
#include "tenodorix/app.hpp"

#include <cstdlib>

namespace tenodorix {

std::optional<std::filesystem::path> find_executable()
{
    // A non-empty APPIMAGE names the file to update, ahead of /proc/self/exe.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage)
        return std::filesystem::path(appimage);
    std::error_code error;
    // The error_code form does not throw; an unreadable link gives nothing.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty())
        return std::nullopt;
    return self;
}

bool can_update_in_place(bool appimage_set, const std::optional<std::filesystem::path>& executable)
{
    // Only an absolute path whose first folder is usr is refused: /usr/bin/tenodorix gives false,
    // while /opt/tenodorix or a relative path gives true.
    if (appimage_set)
        return true;
    if (!executable)
        return false;
    auto part = executable->begin();
    if (part == executable->end() || *part != "/")
        return true;
    ++part;
    return part == executable->end() || *part != "usr";
}

}
