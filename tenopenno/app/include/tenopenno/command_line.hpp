// Reading the program's arguments. Every argument is compared whole; anything that is not an
// option is a file name, whatever it looks like ("-x", "--", "-"). Options that act at once
// stop the reading: later arguments are not looked at, earlier files are dropped.
#pragma once

#include "tenopenno/view_mode.hpp"

#include <string>
#include <vector>

namespace tenopenno {

enum class StartAction { OpenWindow, PrintVersion, PrintHelp };

struct CommandLine {
    StartAction action = StartAction::OpenWindow;
    std::vector<std::string> files;
    ViewMode mode = ViewMode::Viewer;
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);

const char* app_version();
std::string version_text();
std::string help_text();

}
