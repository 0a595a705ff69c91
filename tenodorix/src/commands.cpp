#include "tenodorix/commands.hpp"

#include <cstdlib>
#include <unistd.h>

#include "tenodorix/command_args.hpp"

namespace tenodorix {

using webhost::Kind;
using webhost::Reply;

std::optional<std::filesystem::path> find_executable()
{
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage)
        return std::filesystem::path(appimage);
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty())
        return std::nullopt;
    return self;
}

bool can_update_in_place(bool appimage_set, const std::optional<std::filesystem::path>& executable)
{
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

namespace {

void add_window_commands(CommandTable& table)
{
    // On Linux the page draws the title bar itself and its maximise button needs no native help.
    table.add_plain("titlebar_default", Kind::Sync, [](App&) -> Reply { return true; });
    table.add_plain("titlebar_max_hovered", Kind::Sync, [](App&) -> Reply { return false; });
    table.add<MaxButtonArgs>("titlebar_set_max_button", Kind::Sync, [](App&, MaxButtonArgs&) -> Reply { return nullptr; });
}

void add_update_commands(CommandTable& table)
{
    table.add_plain("can_update_in_place", Kind::Sync, [](App& app) -> Reply {
        return can_update_in_place(std::getenv("APPIMAGE") != nullptr, app.executable);
    });
}

}

CommandTable command_table()
{
    CommandTable table;
    add_window_commands(table);
    add_update_commands(table);
    return table;
}

}
