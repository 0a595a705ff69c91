// The program's own state that commands are given: the command-line arguments and the calling
// window (more arrives with the state maps).
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace tenodorix {

struct App {
    // argv[1..], saved before GTK could take its own options out of them.
    std::vector<std::string> arguments;
    // The window whose page made the current sync call; null in tests without a display.
    GtkWindow* window = nullptr;
};

}
