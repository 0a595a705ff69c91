// The window shadow for KWin on X11. A window without a frame has no shadow; KWin draws one from
// the _KDE_NET_WM_SHADOW property: eight tile pixmaps cut from a shadow around a box, and how
// far the shadow reaches beyond the window. The tiles are the GTK theme's own shadow for a
// client-side decoration, or, when the theme draws none, a soft shadow of our own. The property
// is kept up to date on focus, scale, state and theme changes. GTK main thread only.
//
// The shadow uses an X connection of its own (xcb), separate from GDK's; dropping the shadow
// closes it, and with it the server frees the pixmaps.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtk/gtk.h>

struct xcb_connection_t;

namespace teno_platform::shadow {

// The shadow canvas: a square of 257 logical pixels with the decoration box at 64, 64, 129 by 129,
// so the shadow may reach 64 logical pixels beyond the box on every side.
inline constexpr int canvas_size = 257;
inline constexpr int box_offset = 64;
inline constexpr int box_size = 129;
inline constexpr int extent = 64;

struct Tile {
    int x, y, width, height; // logical pixels of the canvas
};

// In the order of the property: top, top-right, right, bottom-right, bottom, bottom-left, left,
// top-left.
inline constexpr std::array<Tile, 8> tiles { {
    { 128, 0, 1, 80 },
    { 177, 0, 80, 80 },
    { 177, 128, 80, 1 },
    { 177, 177, 80, 80 },
    { 128, 177, 1, 80 },
    { 0, 177, 80, 80 },
    { 0, 128, 80, 1 },
    { 0, 0, 80, 80 },
} };

// The window's scale factor as the shadow uses it: 1 to 4.
int clamp_scale(int scale);

// Our own shadow: the canvas (257 x scale pixels square, row by row) of premultiplied black with
// a Gaussian falloff around a rounded box of the corner radius, 3 logical pixels lower.
std::vector<std::uint32_t> fallback(int scale, bool active, int corner_radius);

// Whether a rendered canvas holds a shadow: any alpha above 1 in the bands above, left of and
// below the box.
bool has_shadow(std::span<const std::uint32_t> canvas, int scale);

// A tile's pixels cut from the canvas, row by row (the tile's size times the scale).
std::vector<std::uint32_t> cut_tile(std::span<const std::uint32_t> canvas, int scale, const Tile& tile);

// How many whole rows of the given width go into one image upload (at most 60000 bytes, at
// least one row).
int rows_per_upload(int width_pixels);

// The pixels in the server's image byte order: as they are for a least-significant-byte-first
// server, each value byte-swapped for a most-significant-byte-first one.
void to_server_order(std::span<std::uint32_t> pixels, bool most_significant_first);

class Shadow {
public:
    // Opens the connection and checks that the window manager offers the shadow property and
    // that the screen has 32-bit depth. Nothing when any of that fails.
    static std::optional<Shadow> open(GtkWindow* window);
    Shadow(Shadow&& other) noexcept;
    Shadow& operator=(Shadow&&) = delete;
    Shadow(const Shadow&) = delete;
    ~Shadow();

    // Draws the shadow for the window's current focus, scale and theme and publishes it; while
    // the window is maximised or fullscreen, removes the property instead. A failure leaves the
    // shadow that was published before.
    [[nodiscard]] std::expected<void, std::string> refresh(GtkWindow* window);

private:
    Shadow(xcb_connection_t* connection, int screen, std::uint32_t atom, std::uint32_t window, int scale);
    [[nodiscard]] std::expected<std::vector<std::uint32_t>, std::string> upload(
        const std::vector<std::uint32_t>& canvas);

    xcb_connection_t* m_connection = nullptr;
    int m_screen = 0;
    std::uint32_t m_atom = 0;
    std::uint32_t m_window = 0;
    int m_scale = 1;
    std::vector<std::uint32_t> m_pixmaps;
};

// Sets up the shadow for the window when the conditions hold (X11, the window manager offers the
// property, 32-bit depth, the first refresh works), else does nothing. The shadow lives until the
// window is destroyed.
void install(GtkWindow* window);

}
