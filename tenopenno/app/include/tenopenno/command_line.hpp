// Reading the program's arguments. Every argument is compared whole; anything that is not an
// option is a file name, whatever it looks like ("-x", "--", "-"). Options that act at once
// stop the reading: later arguments are not looked at, earlier files are dropped.
#pragma once

#include "tenopenno/view_mode.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tenopenno {

enum class StartAction { OpenWindow, PrintVersion, PrintHelp, CheckUpdate, Update, BackgroundUpdateCheck };

struct CommandLine {
    StartAction action = StartAction::OpenWindow;
    std::vector<std::string> files;
    ViewMode mode = ViewMode::Viewer;
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);

// Whether the window has somewhere to go: an X11 or Wayland display, or a video driver asked for
// by name. Without one SDL2 falls back to drawing off screen, and the program would run unseen.
// `env` reads an environment variable (nullptr when unset).
bool display_available(const std::function<const char*(const char*)>& env);

const char* app_version();
std::string version_text();
std::string help_text();

}
