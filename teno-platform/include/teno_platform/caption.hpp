// Window captions and the display back end. Everything here runs before or beside GTK; the
// back-end choice must run first in main, before GTK starts and before any thread exists,
// because it changes the process environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace teno_platform {

// Sets GDK_BACKEND=x11 when both a Wayland and an X11 display are present, no back end was
// chosen, and the desktop is not GNOME, Unity or Pantheon: the window shape and the KWin
// shadow need X11.
void prefer_server_side_decorations();

// What the back-end choice looks at.
struct DisplayEnvironment {
    std::optional<std::string> gdk_backend; // set, even to "", means the user chose
    bool wayland_display = false;
    bool x11_display = false;
    std::vector<std::string> desktops;
};

// Whether the choice above sets GDK_BACKEND=x11 in this environment.
bool should_prefer_x11(const DisplayEnvironment& environment);

namespace caption {

// XDG_CURRENT_DESKTOP split at each colon; [""] when it is unset or not valid UTF-8.
std::vector<std::string> current_desktops();

}

}
