// The caption appearance: the desktop list, then GTK's settings and icon theme (only on the
// thread that runs GTK's main loop), then KWin's button order on KDE. Whatever cannot be read
// leaves its default; nothing here reports an error.
#include "teno_platform/caption.hpp"

#include "teno_base/files.hpp"
#include "teno_base/text.hpp"
#include "teno_base/xdg.hpp"
#include "teno_glib/owned.hpp"

#include <algorithm>
#include <array>

#include <gtk/gtk.h>

namespace teno_platform::caption {

namespace {

// GTK 3 cannot say which thread initialised it; the thread that owns the default main context
// (the one running gtk_main) is that thread in this program.
bool gtk_usable_here()
{
    return g_main_context_is_owner(g_main_context_default()) && gdk_display_get_default() != nullptr;
}

std::optional<std::string> png_of(GdkPixbuf* pixbuf)
{
    teno_glib::TextPtr buffer;
    gsize size = 0;
    teno_glib::ErrorPtr error;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, teno_glib::out(buffer), &size, "png", teno_glib::out(error), nullptr))
        return std::nullopt;
    return std::string(buffer.get(), size);
}

// The theme's icon for a name, trying its symbolic form first, as PNG bytes.
std::optional<std::string> theme_icon(GtkIconTheme* theme, const std::string& name)
{
    for (const std::string& candidate : { name + "-symbolic", name }) {
        teno_glib::ErrorPtr error;
        const teno_glib::ObjectPtr<GdkPixbuf> pixbuf(
            gtk_icon_theme_load_icon(theme, candidate.c_str(), 32, GTK_ICON_LOOKUP_FORCE_SIZE, teno_glib::out(error)));
        if (!pixbuf)
            continue;
        std::optional<std::string> png = png_of(pixbuf.get());
        if (png)
            return png;
    }
    return std::nullopt;
}

void consult_gtk(Appearance& appearance)
{
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gchar* stored = nullptr;
        g_object_get(settings, "gtk-decoration-layout", &stored, nullptr);
        if (const teno_glib::TextPtr layout { stored })
            appearance.layout = teno_base::text::lossy_utf8(layout.get());
    }
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (!theme)
        return;
    static constexpr std::array<std::pair<const char*, const char*>, 4> buttons { {
        { "minimise", "window-minimize" },
        { "maximise", "window-maximize" },
        { "restore", "window-restore" },
        { "close", "window-close" },
    } };
    for (const auto& [key, name] : buttons)
        if (auto png = theme_icon(theme, name))
            appearance.icons.emplace_back(key, png_data_url(*png));
    std::ranges::sort(appearance.icons);
}

// KWin's configuration, only when HOME is set: $XDG_CONFIG_HOME/kwinrc, else ~/.config/kwinrc.
std::optional<std::string> read_kwinrc()
{
    const auto home = teno_base::xdg::home();
    if (!home)
        return std::nullopt;
    const auto folder = teno_base::xdg::absolute_env("XDG_CONFIG_HOME").value_or(*home / ".config");
    auto text = teno_base::files::read_regular(folder / "kwinrc");
    if (!text || !teno_base::text::is_utf8(*text))
        return std::nullopt;
    return text;
}

}

Appearance appearance()
{
    const std::vector<std::string> desktops = current_desktops();
    const bool kde =
        std::ranges::any_of(desktops, [](const std::string& d) { return g_ascii_strcasecmp(d.c_str(), "kde") == 0; });
    Appearance appearance {
        .style = kde ? "breeze" : "adwaita",
        .layout = ":minimize,maximize,close",
        .corner_radius = is_rounder_desktop(desktops) ? 12 : 8,
    };
    if (gtk_usable_here())
        consult_gtk(appearance);
    if (kde)
        if (auto kwinrc = read_kwinrc())
            if (auto layout = kwin_layout(*kwinrc))
                appearance.layout = std::move(*layout);
    return appearance;
}

}
