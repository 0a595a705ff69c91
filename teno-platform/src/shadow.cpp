// The KWin shadow: render the theme's decoration shadow (or our own) on a 257-pixel canvas, cut
// it into eight tiles, upload them as 32-bit pixmaps over our own X connection, and name them
// in _KDE_NET_WM_SHADOW. Every X request is checked; a failed refresh frees what it made and
// leaves the published shadow alone.
#include "teno_platform/shadow.hpp"

#include "teno_glib/owned.hpp"
#include "teno_glib/weak_ref.hpp"
#include "teno_platform/caption.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <gdk/gdkx.h>
#include <xcb/xcb.h>

namespace teno_platform::shadow {

namespace {

// Caps the pixel bytes in one PutImage request. upload splits each tile into row bands of at most
// this size.
constexpr int max_upload_bytes = 60000;

// Unlike the check in controls.cpp, this one also accepts a null window and returns false for it.
bool is_x11(GdkWindow* gdk_window)
{
    return gdk_window && std::strstr(G_OBJECT_TYPE_NAME(gdk_window_get_display(gdk_window)), "X11");
}

bool maximised_or_fullscreen(GtkWindow* window)
{
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gtk_window_is_maximized(window)
        || (gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN));
}

// The text of a failed request, or nothing when it went through.
std::optional<std::string> failure_of(xcb_connection_t* connection, xcb_void_cookie_t cookie, const char* what)
{
    // Waits for the server's answer to a checked request. The error is heap-allocated by xcb and
    // is freed here.
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    if (!error)
        return std::nullopt;
    std::string text = std::string(what) + " failed with X error " + std::to_string(error->error_code);
    std::free(error);
    return text;
}

std::optional<std::uint32_t> intern(xcb_connection_t* connection, const char* name)
{
    // only_if_exists is 0, so the atom is created if the server lacks it. A null reply means the
    // request failed.
    auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
        xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    if (!reply)
        return std::nullopt;
    return reply->atom;
}

xcb_screen_t* screen_number(xcb_connection_t* connection, int number)
{
    // Counts down to the wanted screen. A negative or too-large number runs past the end and
    // yields nullptr.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; --number, xcb_screen_next(&it))
        if (number == 0)
            return it.data;
    return nullptr;
}

bool offers_shadow(xcb_connection_t* connection, xcb_screen_t* screen, std::uint32_t supported, std::uint32_t shadow)
{
    auto reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(xcb_get_property_reply(connection,
                                                                                     xcb_get_property(connection, 0,
                                                                                         screen->root, supported,
                                                                                         XCB_ATOM_ATOM, 0, 4096),
                                                                                     nullptr),
        &std::free);
    // The window manager must list the shadow atom in the root window's _NET_SUPPORTED. Anything
    // other than 32-bit data counts as not offered.
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes for this format, hence the division by 4 to count atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, shadow) != atoms + count;
}

bool has_depth_32(xcb_screen_t* screen)
{
    // The shadow pixmaps are ARGB, so the screen must offer a depth-32 visual.
    for (auto it = xcb_screen_allowed_depths_iterator(screen); it.rem; xcb_depth_next(&it))
        if (it.data->depth == 32)
            return true;
    return false;
}

// The theme's shadow around a client-side decoration of our corner radius, in the window's
// focus state, as canvas pixels.
std::expected<std::vector<std::uint32_t>, std::string> render_theme_shadow(GtkWindow* window, int scale)
{
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    if (!screen)
        return std::unexpected(std::string("Window has no screen"));
    const teno_glib::Owned<GtkWidgetPath, gtk_widget_path_unref> path(gtk_widget_path_new());
    // Styles a detached context as window.csd > decoration, so the theme's decoration rule
    // supplies the box-shadow.
    gtk_widget_path_append_type(path.get(), GTK_TYPE_WINDOW);
    gtk_widget_path_iter_add_class(path.get(), 0, "csd");
    gtk_widget_path_append_type(path.get(), GTK_TYPE_WIDGET);
    gtk_widget_path_iter_set_object_name(path.get(), 1, "decoration");
    const teno_glib::ObjectPtr<GtkStyleContext> owned_context(gtk_style_context_new());
    GtkStyleContext* context = owned_context.get();
    gtk_style_context_set_path(context, path.get());
    gtk_style_context_set_screen(context, screen);

    const teno_glib::ObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
    // Forces our corner radius on the decoration, so the theme's shadow curves the same way as the
    // X11 shape.
    const std::string css = "decoration { border-radius: " + std::to_string(caption::corner_radius()) + "px; }";
    teno_glib::ErrorPtr error;
    if (!gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, teno_glib::out(error)))
        return std::unexpected(std::string(error ? error->message : "the decoration style could not be loaded"));
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider.get()),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Active windows get the theme's normal shadow, and inactive windows get its backdrop shadow.
    gtk_style_context_set_state(context,
        gtk_window_is_active(window) ? GTK_STATE_FLAG_NORMAL : GTK_STATE_FLAG_BACKDROP);

    const int size = canvas_size * scale;
    const teno_glib::Owned<cairo_surface_t, cairo_surface_destroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
    {
        const teno_glib::Owned<cairo_t, cairo_destroy> cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), scale, scale);
        // Drawing is in logical units scaled by the scale factor. The background of the box at
        // box_offset is painted along with its shadow around it.
        gtk_render_background(context, cr.get(), box_offset, box_offset, box_size, box_size);
    }
    // Flushes pending drawing before the pixel data is read directly.
    cairo_surface_flush(surface.get());

    std::vector<std::uint32_t> canvas(static_cast<size_t>(size) * size);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // A surface that failed to be created has no data.
    if (!data)
        return std::unexpected(std::string("the shadow canvas could not be made"));
    // Copies row by row because the stride may exceed size × 4 bytes. Each uint32 is a
    // premultiplied ARGB pixel with alpha in the top byte.
    for (int row = 0; row < size; ++row)
        std::memcpy(&canvas[static_cast<size_t>(row) * size], data + static_cast<size_t>(row) * stride, size * 4);
    return canvas;
}

// Pixmaps this refresh made, freed unless the refresh keeps them.
struct PixmapSet {
    // When upload returns early, the destructor frees every pixmap made so far. Setting kept hands
    // the ids over to the Shadow instead.
    xcb_connection_t* connection;
    std::vector<std::uint32_t> ids;
    bool kept = false;
    ~PixmapSet()
    {
        if (kept)
            return;
        for (std::uint32_t id : ids)
            xcb_free_pixmap(connection, id);
        xcb_flush(connection);
    }
};

// The shadow of one window and the handlers that keep it current; kept on the window.
struct ShadowCell {
    // Emptied on destroy, which closes the X connection before the cell itself is deleted with the
    // window's data.
    std::optional<Shadow> shadow;
    GtkSettings* settings = nullptr;
    gulong theme_handler = 0;
};

constexpr const char* cell_key = "teno-platform-shadow";

void refresh_window(GtkWindow* window)
{
    // Refresh errors are ignored here, and the published shadow stays as it was.
    auto* cell = static_cast<ShadowCell*>(g_object_get_data(G_OBJECT(window), cell_key));
    if (cell && cell->shadow)
        (void)cell->shadow->refresh(window);
}

void refresh_now_cb(GObject* window, GParamSpec*, gpointer) { refresh_window(GTK_WINDOW(window)); }

// The weak reference makes a window destroyed before the idle run a no-op. G_SOURCE_REMOVE makes
// each scheduled refresh run once.
gboolean refresh_idle_cb(gpointer data)
{
    if (const auto window = teno_glib::strong_ref<GtkWindow>(data))
        refresh_window(window.get());
    return G_SOURCE_REMOVE;
}

gboolean window_state_cb(GtkWidget* window, GdkEvent*, gpointer)
{
    // Defers the refresh to idle and returns FALSE, so other window-state handlers, such as the
    // shape update, still run.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, refresh_idle_cb, teno_glib::new_weak_ref(window),
        teno_glib::free_weak_ref);
    return FALSE;
}

void theme_changed_cb(GObject*, GParamSpec*, gpointer data)
{
    // GtkSettings outlives the window, so a weak reference is used and a stale notification does
    // nothing.
    if (const auto window = teno_glib::strong_ref<GtkWindow>(data))
        refresh_window(window.get());
}

void destroy_cb(GtkWidget*, gpointer data)
{
    auto* cell = static_cast<ShadowCell*>(data);
    // Stops theme notifications for this window before its shadow and connection go away.
    if (cell->settings && cell->theme_handler)
        g_signal_handler_disconnect(cell->settings, cell->theme_handler);
    cell->theme_handler = 0;
    cell->shadow.reset();
}

}

// Limits the factor to 1 to 4, which bounds the canvas and pixmap sizes.
int clamp_scale(int scale) { return std::clamp(scale, 1, 4); }

std::vector<std::uint32_t> fallback(int scale, bool active, int corner_radius)
{
    const int size = canvas_size * scale;
    const double c = corner_radius;
    // Peak alpha is 0.32 × 255 ≈ 82 when active and 0.19 × 255 ≈ 48 when inactive.
    const double peak = active ? 0.32 * 255 : 0.19 * 255;
    std::vector<std::uint32_t> canvas(static_cast<size_t>(size) * size);
    for (int row = 0; row < size; ++row) {
        const double py = double(row) / scale + 0.5;
        // dx and dy measure how far a pixel lies beyond the box's inner rectangle, which is inset
        // by c. hypot minus c then gives the distance outside the rounded box, and that distance
        // is 0 inside it.
        const double dy = std::max((67 + c) - py, py - (196 - c));
        for (int col = 0; col < size; ++col) {
            const double px = double(col) / scale + 0.5;
            const double dx = std::max((64 + c) - px, px - (193 - c));
            const double d = std::max(std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) - c, 0.0);
            // The falloff is exp(−d²/150). At d = 10, the active alpha is round(0.513 × 81.6) =
            // 42. The RGB bytes stay 0, giving a black premultiplied shadow.
            const double alpha = std::max(std::round(std::exp(d * d / -150) * peak), 0.0);
            canvas[static_cast<size_t>(row) * size + col] = static_cast<std::uint32_t>(alpha) << 24;
        }
    }
    return canvas;
}

bool has_shadow(std::span<const std::uint32_t> canvas, int scale)
{
    const size_t size = static_cast<size_t>(canvas_size) * scale;
    // Treats alpha above 1 as visible. The loop scans the 63 × scale pixels nearest the top, left
    // and bottom edges along the middle row and column. If none of them is visible, the theme drew
    // no shadow and the fallback is used.
    const auto visible = [&](size_t row, size_t col) { return (canvas[row * size + col] >> 24) > 1; };
    for (size_t k = 0; k < static_cast<size_t>(63) * scale; ++k)
        if (visible(k, size / 2) || visible(size / 2, k) || visible(size - 1 - k, size / 2))
            return true;
    return false;
}

std::vector<std::uint32_t> cut_tile(std::span<const std::uint32_t> canvas, int scale, const Tile& tile)
{
    const size_t size = static_cast<size_t>(canvas_size) * scale;
    const size_t width = static_cast<size_t>(tile.width) * scale;
    const size_t height = static_cast<size_t>(tile.height) * scale;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(width * height);
    for (size_t row = 0; row < height; ++row) {
        // Tile coordinates are logical and are multiplied by the scale here. The tile must lie
        // inside the canvas.
        const auto start = canvas.begin() + static_cast<std::ptrdiff_t>((tile.y * scale + row) * size + tile.x * scale);
        pixels.insert(pixels.end(), start, start + static_cast<std::ptrdiff_t>(width));
    }
    return pixels;
}

// For a 100-pixel-wide tile, 60000 / 400 gives 150 rows per request. Tiles wider than 15000 pixels
// still send one row at a time.
int rows_per_upload(int width_pixels) { return std::max(1, max_upload_bytes / (width_pixels * 4)); }

void to_server_order(std::span<std::uint32_t> pixels, bool most_significant_first)
{
    // Reverses each pixel's bytes when the server's image byte order is most significant first.
    if (most_significant_first)
        for (std::uint32_t& pixel : pixels)
            pixel = __builtin_bswap32(pixel);
}

// Takes ownership of the connection, which the destructor closes.
Shadow::Shadow(xcb_connection_t* connection, int screen, std::uint32_t atom, std::uint32_t window, int scale)
    : m_connection(connection)
    , m_screen(screen)
    , m_atom(atom)
    , m_window(window)
    , m_scale(scale)
{
}

// Nulls the source's connection so only one Shadow disconnects it.
Shadow::Shadow(Shadow&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_screen(other.m_screen)
    , m_atom(other.m_atom)
    , m_window(other.m_window)
    , m_scale(other.m_scale)
    , m_pixmaps(std::move(other.m_pixmaps))
{
}

Shadow::~Shadow()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::optional<Shadow> Shadow::open(GtkWindow* window)
{
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!is_x11(gdk_window))
        return std::nullopt;
    int screen = 0;
    // Opens a separate xcb connection to the same display, so these checked requests do not mix
    // with GDK's own traffic.
    xcb_connection_t* connection = xcb_connect(gdk_display_get_name(gdk_window_get_display(gdk_window)), &screen);
    // Built before the error check so every early return still disconnects, even a connection that
    // failed. The atom stays 0 until it is interned.
    Shadow shadow(connection, screen, 0, static_cast<std::uint32_t>(gdk_x11_window_get_xid(gdk_window)),
        clamp_scale(gtk_widget_get_scale_factor(GTK_WIDGET(window))));
    if (xcb_connection_has_error(connection))
        return std::nullopt;
    const auto atom = intern(connection, "_KDE_NET_WM_SHADOW");
    const auto supported = intern(connection, "_NET_SUPPORTED");
    xcb_screen_t* root = screen_number(connection, screen);
    // Gives up unless the window manager advertises the shadow atom and the screen has depth 32.
    if (!atom || !supported || !root || !offers_shadow(connection, root, *supported, *atom) || !has_depth_32(root))
        return std::nullopt;
    shadow.m_atom = *atom;
    return shadow;
}

std::expected<std::vector<std::uint32_t>, std::string> Shadow::upload(const std::vector<std::uint32_t>& canvas)
{
    // Read once per upload and applied to every tile's pixels.
    const bool msb_first = xcb_get_setup(m_connection)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    PixmapSet made { m_connection, {} };
    for (const Tile& tile : tiles) {
        const int width = tile.width * m_scale;
        const int height = tile.height * m_scale;
        std::vector<std::uint32_t> pixels = cut_tile(canvas, m_scale, tile);
        to_server_order(pixels, msb_first);
        const std::uint32_t pixmap = xcb_generate_id(m_connection);
        // The pixmap is created against our window, which selects its screen. Its size is in
        // device pixels.
        if (auto failed = failure_of(m_connection,
                xcb_create_pixmap_checked(m_connection, 32, pixmap, m_window, static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height)),
                "CreatePixmap"))
            return std::unexpected(*failed);
        // Recorded right after creation, so a later failure frees this pixmap too.
        made.ids.push_back(pixmap);
        const std::uint32_t gc = xcb_generate_id(m_connection);
        if (auto failed =
                failure_of(m_connection, xcb_create_gc_checked(m_connection, gc, pixmap, 0, nullptr), "CreateGC"))
            return std::unexpected(*failed);
        const int rows_each = rows_per_upload(width);
        std::optional<std::string> failed;
        // Sends the tile in bands, each placed at its row offset within the pixmap, and stops at
        // the first failure.
        for (int row = 0; row < height && !failed; row += rows_each) {
            const int rows = std::min(rows_each, height - row);
            failed = failure_of(m_connection,
                xcb_put_image_checked(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(width),
                    static_cast<uint16_t>(rows), 0, static_cast<int16_t>(row), 0, 32,
                    static_cast<uint32_t>(width * rows * 4),
                    reinterpret_cast<const uint8_t*>(pixels.data() + static_cast<size_t>(row) * width)),
                "PutImage");
        }
        // The GC is freed whether or not the image upload failed.
        xcb_free_gc(m_connection, gc);
        if (failed)
            return std::unexpected(*failed);
    }
    std::array<std::uint32_t, 12> value {};
    // The ids fill the first eight slots in the order of tiles. The remaining four slots all hold
    // extent × scale.
    std::copy(made.ids.begin(), made.ids.end(), value.begin());
    std::fill(value.begin() + 8, value.end(), static_cast<std::uint32_t>(extent * m_scale));
    if (auto failed = failure_of(m_connection,
            xcb_change_property_checked(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_atom, XCB_ATOM_CARDINAL, 32,
                static_cast<uint32_t>(value.size()), value.data()),
            "ChangeProperty"))
        return std::unexpected(*failed);
    xcb_flush(m_connection);
    // From here the ids belong to the caller, which frees them when they are replaced.
    made.kept = true;
    return made.ids;
}

std::expected<void, std::string> Shadow::refresh(GtkWindow* window)
{
    // When maximised or fullscreen, the shadow is withdrawn but the current pixmaps are kept.
    if (maximised_or_fullscreen(window)) {
        if (auto failed =
                failure_of(m_connection, xcb_delete_property_checked(m_connection, m_window, m_atom), "DeleteProperty"))
            return std::unexpected(*failed);
        xcb_flush(m_connection);
        return {};
    }
    // Re-read on each refresh, so a scale change redraws at the new size.
    m_scale = clamp_scale(gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    auto canvas = render_theme_shadow(window, m_scale);
    if (!canvas)
        return std::unexpected(canvas.error());
    if (!has_shadow(*canvas, m_scale))
        *canvas = fallback(m_scale, gtk_window_is_active(window), caption::corner_radius());
    auto published = upload(*canvas);
    if (!published)
        return std::unexpected(published.error());
    // The old pixmaps are freed only after the new property names the replacements. On any earlier
    // failure they stay published.
    for (std::uint32_t old : std::exchange(m_pixmaps, std::move(*published)))
        xcb_free_pixmap(m_connection, old);
    xcb_flush(m_connection);
    return {};
}

void install(GtkWindow* window)
{
    auto shadow = Shadow::open(window);
    // Nothing is kept unless the first refresh succeeds. Otherwise the Shadow's destructor closes
    // the connection.
    if (!shadow || !shadow->refresh(window))
        return;
    // The window's object data owns the cell, and the cell is deleted when that data is released.
    auto* cell = new ShadowCell { std::move(shadow), gtk_settings_get_default(), 0 };
    g_object_set_data_full(G_OBJECT(window), cell_key, cell,
        [](gpointer data) { delete static_cast<ShadowCell*>(data); });
    g_signal_connect(window, "notify::is-active", G_CALLBACK(refresh_now_cb), nullptr);
    g_signal_connect(window, "notify::scale-factor", G_CALLBACK(refresh_now_cb), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(window_state_cb), nullptr);
    // Theme changes are followed only when default settings exist.
    if (cell->settings)
        cell->theme_handler = g_signal_connect_data(cell->settings, "notify::gtk-theme-name",
            G_CALLBACK(theme_changed_cb), teno_glib::new_weak_ref(window), teno_glib::free_weak_ref, GConnectFlags(0));
    // The cell pointer stays valid for this handler because the window's data is released only
    // after destroy.
    g_signal_connect(window, "destroy", G_CALLBACK(destroy_cb), cell);
}

}
