// The desktop list and what follows from it without GTK: the display back-end choice, the corner
// radius, KWin's button order, and the geometry of rounded corners and resize edges.
#include "teno_platform/caption.hpp"

#include "teno_base/text.hpp"
#include "teno_glib/owned.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <glib.h>

namespace teno_platform {

namespace {

// Uppercases only the ASCII letters a to z and copies every other byte unchanged, so "gnome"
// becomes "GNOME" whatever the locale, and UTF-8 sequences pass through untouched.
std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// KWin's button letters as decoration-layout names; letters without a caption button are dropped.
std::string kwin_side(std::string_view letters)
{
    std::string names;
    // Letters map in order, so "XIA" gives "close,minimize,maximize", while "M" or "S" give
    // nothing and add no comma.
    for (char letter : letters) {
        const char* name = letter == 'I' ? "minimize" : letter == 'A' ? "maximize" : letter == 'X' ? "close" : nullptr;
        if (!name)
            continue;
        if (!names.empty())
            names += ',';
        names += name;
    }
    return names;
}

}

namespace caption {

// Splits at every colon and keeps empty pieces: "ubuntu:GNOME" gives {"ubuntu", "GNOME"}, "a::b"
// gives {"a", "", "b"}, and "" gives {""}. The result therefore never has zero entries.
std::vector<std::string> desktop_list(std::string_view desktop)
{
    std::vector<std::string> out;
    for (;;) {
        const size_t colon = desktop.find(':');
        out.emplace_back(desktop.substr(0, colon));
        if (colon == std::string_view::npos)
            return out;
        desktop.remove_prefix(colon + 1);
    }
}

std::vector<std::string> current_desktops()
{
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    // An unset or non-UTF-8 variable yields the same one-entry list that desktop_list("") would,
    // so callers see the same shape either way.
    if (!value || !teno_base::text::is_utf8(value))
        return { "" };
    return desktop_list(value);
}

bool is_rounder_desktop(const std::vector<std::string>& desktops)
{
    // The comparison is ASCII case-insensitive, and any one entry is enough, so "ubuntu:GNOME"
    // counts as rounder.
    return std::ranges::any_of(desktops, [](const std::string& desktop) {
        const std::string upper = ascii_upper(desktop);
        return upper == "GNOME" || upper == "UNITY" || upper == "PANTHEON";
    });
}

// Uses the same 12 or 8 rule as corner_radius and appearance(), so a given desktop string gets the
// same radius everywhere.
int corner_radius_for(std::string_view desktop) { return is_rounder_desktop(desktop_list(desktop)) ? 12 : 8; }

int corner_radius() { return is_rounder_desktop(current_desktops()) ? 12 : 8; }

nlohmann::ordered_json to_json(const Appearance& appearance)
{
    // Starts as an empty object so "icons" is always a JSON object, even when no theme icon was
    // found. ordered_json keeps the keys in the order of appearance.icons.
    nlohmann::ordered_json icons = nlohmann::ordered_json::object();
    for (const auto& [key, url] : appearance.icons)
        icons[key] = url;
    return {
        { "platform", appearance.platform },
        { "style", appearance.style },
        { "layout", appearance.layout },
        { "icons", std::move(icons) },
        { "cornerRadius", appearance.corner_radius },
    };
}

std::optional<std::string> kwin_layout(std::string_view kwinrc)
{
    std::optional<std::string> left;
    std::optional<std::string> right;
    bool in_decoration = false;
    while (!kwinrc.empty()) {
        const size_t end = kwinrc.find('\n');
        std::string_view line = kwinrc.substr(0, end);
        // A last line with no newline is taken whole, and the view is emptied so the loop ends.
        kwinrc.remove_prefix(end == std::string_view::npos ? kwinrc.size() : end + 1);
        // Drops a CR so CRLF files match the section and key names exactly.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = teno_base::text::trim_white_space(line);
        // Each section header switches the flag, so only keys inside [org.kde.kdecoration2] count.
        // A repeated key later in the file overrides the earlier one.
        if (line.starts_with('[')) {
            in_decoration = line == "[org.kde.kdecoration2]";
            continue;
        }
        if (!in_decoration)
            continue;
        // The key must open the trimmed line with no space before '='.
        if (line.starts_with("ButtonsOnLeft="))
            left = std::string(line.substr(std::string_view("ButtonsOnLeft=").size()));
        else if (line.starts_with("ButtonsOnRight="))
            right = std::string(line.substr(std::string_view("ButtonsOnRight=").size()));
    }
    // With neither key present the caller keeps its own default layout.
    if (!left && !right)
        return std::nullopt;
    // A missing side takes KWin's defaults. With only ButtonsOnRight=IAX the left "M" maps to
    // nothing, so the result is ":minimize,maximize,close".
    return kwin_side(left.value_or("M")) + ":" + kwin_side(right.value_or("IAX"));
}

std::string png_data_url(std::string_view png)
{
    // Encodes the raw bytes, which may contain NULs, using their explicit length. TextPtr owns the
    // string g_base64_encode returns.
    const teno_glib::TextPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()));
    return std::string("data:image/png;base64,") + encoded.get();
}

std::vector<int> corner_insets(int r)
{
    std::vector<int> insets;
    for (int i = 0; i < r; ++i) {
        // m is the distance from the circle's centre row to row i's centre. For r = 8 and i = 0, m
        // = 7.5, sqrt(64 − 56.25) ≈ 2.78, and ceil(8 − 2.78 − 0.5) = 5 pixels are cut on each
        // side. For i = 7, ceil(−0.48) = 0. If r ≤ 0 the result is empty.
        const double m = r - i - 0.5;
        const double k = std::ceil(r - std::sqrt(double(r) * r - m * m) - 0.5);
        insets.push_back(std::max(0, static_cast<int>(k)));
    }
    return insets;
}

std::optional<Edge> edge_for(double x, double y, int w, int h)
{
    // Only presses within 6 pixels of a side start a resize. Within 14 pixels of a corner they
    // pick the diagonal edge. For an 800×600 window, (3, 100) is West, (3, 10) is NorthWest, (100,
    // 3) is North, and (20, 10) is nothing.
    constexpr double band = 6;
    constexpr double corner = 14;
    if (!(x < band || y < band || x >= w - band || y >= h - band))
        return std::nullopt;
    const bool top = y < corner;
    const bool bottom = y >= h - corner;
    if (x < corner)
        return top ? Edge::NorthWest : bottom ? Edge::SouthWest : Edge::West;
    if (x >= w - corner)
        return top ? Edge::NorthEast : bottom ? Edge::SouthEast : Edge::East;
    if (top)
        return Edge::North;
    if (bottom)
        return Edge::South;
    return std::nullopt;
}

}

bool should_prefer_x11(const DisplayEnvironment& environment)
{
    // X11 is chosen only when GDK_BACKEND is unset, both WAYLAND_DISPLAY and DISPLAY exist, and no
    // rounder desktop is listed. For example, a KDE session running Xwayland gets X11, while GNOME
    // stays on Wayland.
    if (environment.gdk_backend || !environment.wayland_display || !environment.x11_display)
        return false;
    return !caption::is_rounder_desktop(environment.desktops);
}

void prefer_server_side_decorations()
{
    const char* backend = std::getenv("GDK_BACKEND");
    const DisplayEnvironment environment {
        .gdk_backend = backend ? std::optional<std::string>(backend) : std::nullopt,
        .wayland_display = std::getenv("WAYLAND_DISPLAY") != nullptr,
        .x11_display = std::getenv("DISPLAY") != nullptr,
        .desktops = caption::current_desktops(),
    };
    // GDK reads GDK_BACKEND when it opens its display, so this has an effect only if it runs
    // before that.
    if (should_prefer_x11(environment))
        setenv("GDK_BACKEND", "x11", 1);
}

}
