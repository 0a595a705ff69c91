#include "teno_platform/caption.hpp"

#include "teno_recent/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace teno_platform {

namespace {

std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}

namespace caption {

std::vector<std::string> current_desktops()
{
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    if (!value || !teno_recent::text::is_utf8(value))
        return { "" };
    std::vector<std::string> out;
    std::string_view rest = value;
    for (;;) {
        const size_t colon = rest.find(':');
        out.emplace_back(rest.substr(0, colon));
        if (colon == std::string_view::npos)
            return out;
        rest.remove_prefix(colon + 1);
    }
}

}

bool should_prefer_x11(const DisplayEnvironment& environment)
{
    if (environment.gdk_backend || !environment.wayland_display || !environment.x11_display)
        return false;
    return std::ranges::none_of(environment.desktops, [](const std::string& desktop) {
        const std::string upper = ascii_upper(desktop);
        return upper == "GNOME" || upper == "UNITY" || upper == "PANTHEON";
    });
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
    if (should_prefer_x11(environment))
        setenv("GDK_BACKEND", "x11", 1);
}

}
