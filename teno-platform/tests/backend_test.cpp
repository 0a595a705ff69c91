// The display back-end choice, driven through the real process environment.
#include "teno_platform/caption.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

struct Case {
    const char* gdk_backend;
    const char* wayland;
    const char* display;
    const char* desktop;
    // nullptr means GDK_BACKEND must be absent afterwards, which differs from the empty string.
    const char* expected_backend; // nullptr: left unset
};

void set_or_unset(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// x11 is chosen only when GDK_BACKEND is unset, both WAYLAND_DISPLAY and DISPLAY exist, and no
// desktop entry is GNOME, Unity or pantheon in any case. "GNOME-Classic" and an entry with a
// leading non-UTF-8 byte do not count as GNOME. A GDK_BACKEND already set, even to empty, is left
// as it is.
TEST(DisplayBackend, PrefersX11OnlyWhenBothDisplaysExistAndNothingWasChosen)
{
    for (const auto& c : std::initializer_list<Case> {
             { nullptr, "wayland-0", ":1", "sway", "x11" },
             { nullptr, "wayland-0", ":1", "KDE", "x11" },
             { nullptr, "wayland-0", ":1", nullptr, "x11" },
             { nullptr, "wayland-0", ":1", "GNOME", nullptr },
             { nullptr, "wayland-0", ":1", "ubuntu:GNOME", nullptr },
             { nullptr, "wayland-0", ":1", "gnome", nullptr },
             { nullptr, "wayland-0", ":1", "Unity", nullptr },
             { nullptr, "wayland-0", ":1", "X-Cinnamon:pantheon", nullptr },
             { nullptr, "wayland-0", ":1", "GNOME-Classic", "x11" },
             { nullptr, "wayland-0", ":1",
                 "\xFF"
                 "GNOME",
                 "x11" },
             { "", "wayland-0", ":1", "sway", "" },
             { "wayland", "wayland-0", ":1", "sway", "wayland" },
             { nullptr, nullptr, ":1", "sway", nullptr },
             { nullptr, "wayland-0", nullptr, "sway", nullptr },
         }) {
        set_or_unset("GDK_BACKEND", c.gdk_backend);
        set_or_unset("WAYLAND_DISPLAY", c.wayland);
        set_or_unset("DISPLAY", c.display);
        set_or_unset("XDG_CURRENT_DESKTOP", c.desktop);
        // The choice is written into the process environment, so it is read back with getenv.
        teno_platform::prefer_server_side_decorations();
        const char* backend = std::getenv("GDK_BACKEND");
        // Both sides become optionals so unset and empty compare as different.
        EXPECT_EQ(backend ? std::optional<std::string>(backend) : std::nullopt,
            c.expected_backend ? std::optional<std::string>(c.expected_backend) : std::nullopt)
            << (c.desktop ? c.desktop : "(unset)") << " wayland=" << (c.wayland ? c.wayland : "-")
            << " display=" << (c.display ? c.display : "-");
    }
}

// Every colon splits, and empty entries are kept. An unset variable gives one empty entry, not an
// empty list.
TEST(DisplayBackend, DesktopListSplitsAtColons)
{
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    EXPECT_EQ(teno_platform::caption::current_desktops(), (std::vector<std::string> { "ubuntu", "GNOME" }));
    setenv("XDG_CURRENT_DESKTOP", "a::", 1);
    EXPECT_EQ(teno_platform::caption::current_desktops(), (std::vector<std::string> { "a", "", "" }));
    unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(teno_platform::caption::current_desktops(), std::vector<std::string> { "" });
}

}
