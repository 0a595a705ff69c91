// Argument reading and the texts printed by --version and --help.
#include "tenopenno/command_line.hpp"

#include <string_view>

namespace tenopenno {

const char* app_version() { return "0.4.4"; }

std::string version_text() { return std::string("tenopenno ") + app_version() + "\n"; }

std::string help_text()
{
    return std::string("tenopenno ") + app_version()
        + " - lightweight markdown viewer and editor\n"
          "\n"
          "Usage: tenopenno [options] [file.md ...]\n"
          "\n"
          "Options:\n"
          "  -v, --viewer        open in the viewer (the default)\n"
          "  -e, --editor,\n"
          "      --edit          open in the editor, source beside the render\n"
          "  -V, --version       print version and exit\n"
          "  -h, --help          show this help and exit\n"
          "      --check-update  check whether a newer release is available\n"
          "      --update        download and install the latest release\n";
}

CommandLine parse_command_line(const std::vector<std::string>& arguments)
{
    CommandLine result;
    for (const std::string& argument : arguments) {
        const std::string_view a = argument;
        auto act_now = [&](StartAction action) {
            result.action = action;
            result.files.clear();
        };
        if (a == "-V" || a == "--version") {
            act_now(StartAction::PrintVersion);
            return result;
        }
        if (a == "-h" || a == "--help") {
            act_now(StartAction::PrintHelp);
            return result;
        }
        if (a == "--check-update" || a == "--update" || a == "--bg-update-check") {
            act_now(a == "--check-update" ? StartAction::CheckUpdate
                    : a == "--update"     ? StartAction::Update
                                          : StartAction::BackgroundUpdateCheck);
            return result;
        }
        if (a == "-v" || a == "--viewer")
            result.mode = ViewMode::Viewer;
        else if (a == "-e" || a == "--editor" || a == "--edit")
            result.mode = ViewMode::Editor;
        else
            result.files.push_back(argument);
    }
    return result;
}

bool display_available(const std::function<const char*(const char*)>& env)
{
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER" }) {
        const char* value = env(name);
        if (value && *value)
            return true;
    }
    return false;
}

}
