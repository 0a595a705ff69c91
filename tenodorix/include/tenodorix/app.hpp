// What commands are given besides their arguments: the state maps, the command line and the
// calling window. One App lives from start-up to the end of the process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "tenodorix/maps.hpp"

namespace tenodorix {

struct App {
    Maps maps;
    // argv[1..], saved before GTK could take its own options out of them.
    std::vector<std::string> arguments;
    // The running program's file, resolved once at start-up (after an update replaces the file,
    // /proc/self/exe would name a deleted one); none when it cannot be found.
    std::optional<std::filesystem::path> executable;
    // The window whose page made the current sync call; null in tests without a display.
    GtkWindow* window = nullptr;
};

// The program's file: $APPIMAGE when set, else where /proc/self/exe points.
[[nodiscard]] std::optional<std::filesystem::path> find_executable();

}
