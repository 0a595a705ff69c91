// Window captions and the display back end. Everything here runs before or beside GTK; the
// back-end choice must run first in main, before GTK starts and before any thread exists,
// because it changes the process environment.
//
// The page draws the window's caption itself; `caption` tells it how the desktop's own captions
// look (style, button order, theme icons, corner radius). The window side of the caption (shape,
// edge resizing, shadow) is in controls.hpp and shadow.hpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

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

// A desktop text split at each colon ("ubuntu:GNOME" gives ubuntu, GNOME; "" gives one "").
std::vector<std::string> desktop_list(std::string_view desktop);

// XDG_CURRENT_DESKTOP split at each colon; [""] when it is unset or not valid UTF-8.
std::vector<std::string> current_desktops();

// Whether any element of the list is GNOME, Unity or Pantheon, in any ASCII case.
bool is_rounder_desktop(const std::vector<std::string>& desktops);

// 12 on GNOME, Unity and Pantheon desktops, else 8.
int corner_radius_for(std::string_view desktop);

// corner_radius_for of XDG_CURRENT_DESKTOP ("" when unset or not valid UTF-8).
int corner_radius();

// How the desktop's captions look, as the page receives it.
struct Appearance {
    std::string platform = "linux";
    std::string style;  // "breeze" on KDE, "adwaita" elsewhere
    std::string layout; // GTK decoration-layout notation, "left:right", names joined by commas
    // PNG data URLs by key, in the order close, maximise, minimise, restore; a key whose icon
    // could not be loaded is left out.
    std::vector<std::pair<std::string, std::string>> icons;
    int corner_radius = 8; // "cornerRadius", 0 to 255
};

// The record for the page: {"platform","style","layout","icons","cornerRadius"} in that order.
nlohmann::ordered_json to_json(const Appearance& appearance);

// The desktop's caption appearance. Never fails: what cannot be read keeps its default. GTK is
// consulted (layout setting, icon theme) only when it is initialised and this runs on the thread
// that owns the main loop; on KDE, KWin's button order in kwinrc overrides GTK's layout.
Appearance appearance();

// KWin's button order from the text of kwinrc: the last ButtonsOnLeft= / ButtonsOnRight= of the
// [org.kde.kdecoration2] sections, translated to decoration-layout notation (I minimize,
// A maximize, X close; other letters dropped; a missing side takes "M" on the left, "IAX" on the
// right). Nothing when neither key is there.
std::optional<std::string> kwin_layout(std::string_view kwinrc);

// The caption icon of one button as a PNG data URL, from PNG bytes.
std::string png_data_url(std::string_view png);

// Window corners: the inset of each top row (row 0 first) of a corner of radius r, in pixels.
// The bottom rows mirror them. r = 8 gives 5, 3, 2, 1, 1, 0, 0, 0.
std::vector<int> corner_insets(int r);

// The window-manager edges, numbered as GDK numbers them.
enum class Edge { NorthWest = 0, North, NorthEast, West, East, SouthWest, South, SouthEast };

// Which edge a press at (x, y) in a window of width w and height h resizes from: presses less
// than 6 pixels inside the left or top edge, or within 6 pixels of the right or bottom edge, with
// corners 14 pixels long. Nothing for any other press, which belongs to the page.
std::optional<Edge> edge_for(double x, double y, int w, int h);

}

}
