// Real GTK windows on an X display with a window manager (run by tools/testing/with-window-manager
// under a private Xvfb): the frame comes off, the shape has rounded corners and follows maximising,
// a press near an edge resizes, the KWin shadow is published when the window manager offers it,
// and the appearance reads GTK's settings and icon theme.
#include "teno_glib/owned.hpp"
#include "teno_platform/caption.hpp"
#include "teno_platform/controls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <future>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using namespace std::chrono_literals;

Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// Runs the main loop until the condition holds or the time is up; answers the condition.
bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        while (g_main_context_iteration(nullptr, FALSE)) { }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Runs the main loop until this client has handled everything the X server sent it up to now,
// and whatever GTK and our own handlers left for an idle moment after that.
void pump_past_x_round_trip()
{
    XSync(xdisplay(), False);
    bool idle = false;
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer done) {
            *static_cast<bool*>(done) = true;
            return G_SOURCE_REMOVE;
        },
        &idle, nullptr);
    EXPECT_TRUE(pump_until([&] { return idle; }));
}

// Runs the main loop until it has nothing left to do: every X event the server sent up to now
// handled, and no source ready or waiting for its time, so work put on a timer has run too.
bool pump_until_quiet(std::chrono::milliseconds limit = 5000ms)
{
    XSync(xdisplay(), False);
    GMainContext* context = g_main_context_default();
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (g_main_context_iteration(context, FALSE)) { }
        // One pass by hand, to learn how long the loop would sleep.
        g_main_context_acquire(context);
        gint priority = 0;
        const bool ready = g_main_context_prepare(context, &priority);
        gint timeout = -1;
        std::array<GPollFD, 64> fds {};
        const gint count =
            std::min<gint>(g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size())),
                static_cast<gint>(fds.size()));
        g_poll(fds.data(), static_cast<guint>(count), 0);
        const bool woken = std::ranges::any_of(std::span(fds.data(), static_cast<std::size_t>(count)),
            [](const GPollFD& fd) { return fd.revents != 0; });
        if (g_main_context_check(context, priority, fds.data(), count))
            g_main_context_dispatch(context);
        g_main_context_release(context);
        if (!ready && !woken && timeout < 0)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (timeout > 0)
            g_main_context_iteration(context, TRUE);
    }
}

// Runs a program with an argument list and answers its standard output; the main loop keeps
// running meanwhile, so the window answers what the program does to it.
std::string run(const std::vector<std::string>& argv)
{
    auto output = std::async(std::launch::async, [argv] {
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        teno_glib::TextPtr output;
        teno_glib::ErrorPtr error;
        g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, teno_glib::out(output),
            nullptr, nullptr, teno_glib::out(error));
        return std::string(output ? output.get() : "");
    });
    pump_until([&] { return output.wait_for(0ms) == std::future_status::ready; }, 20000ms);
    return output.get();
}

class TestWindow {
public:
    TestWindow(int width, int height) : m_window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))
    {
        gtk_window_set_default_size(m_window, width, height);
        gtk_window_move(m_window, 100, 100);
        gtk_widget_show_all(GTK_WIDGET(m_window));
        EXPECT_TRUE(pump_until(
            [&] { return gtk_widget_get_mapped(GTK_WIDGET(m_window)) && size() == std::pair(width, height); }));
        pump_past_x_round_trip();
    }
    ~TestWindow()
    {
        gtk_widget_destroy(GTK_WIDGET(m_window));
        pump_past_x_round_trip();
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    GtkWindow* get() const { return m_window; }
    Window xid() const { return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(m_window))); }
    std::string id() const { return std::to_string(xid()); }

    std::pair<int, int> size() const
    {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
        return window ? std::pair(gdk_window_get_width(window), gdk_window_get_height(window)) : std::pair(0, 0);
    }

    std::pair<int, int> origin() const
    {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(m_window)), &x, &y);
        return { x, y };
    }

    // The bounding shape as "x,y wxh" rectangles.
    std::vector<std::string> shape() const
    {
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles = XShapeGetRectangles(xdisplay(), xid(), ShapeBounding, &count, &ordering);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            const XRectangle& r = rectangles[i];
            out.push_back(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x"
                + std::to_string(r.height));
        }
        XFree(rectangles);
        return out;
    }

    std::string property(const char* name) const { return run({ "xprop", "-id", id(), name }); }

private:
    GtkWindow* m_window;
};

const std::vector<std::string> rounded_400_by_300 { "5,0 390x1", "3,1 394x1", "2,2 396x1", "1,3 398x2", "0,5 400x290",
    "1,295 398x2", "2,297 396x1", "3,298 394x1", "5,299 390x1" };

// The numbers of an xprop line such as "NAME(CARDINAL) = 1, 2, 3".
std::vector<unsigned long> numbers(const std::string& xprop_line)
{
    std::vector<unsigned long> out;
    const size_t equals = xprop_line.find('=');
    if (equals == std::string::npos)
        return out;
    std::stringstream rest(xprop_line.substr(equals + 1));
    std::string item;
    while (std::getline(rest, item, ','))
        out.push_back(std::stoul(item, nullptr, 0));
    return out;
}

// Offers the KWin shadow on the root window's _NET_SUPPORTED, or takes it away again.
void offer_shadow(bool offer)
{
    Display* display = xdisplay();
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom shadow = XInternAtom(display, "_KDE_NET_WM_SHADOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type, &format, &count,
        &after, &data);
    std::vector<Atom> atoms;
    for (unsigned long i = 0; i < count; ++i)
        if (reinterpret_cast<Atom*>(data)[i] != shadow)
            atoms.push_back(reinterpret_cast<Atom*>(data)[i]);
    XFree(data);
    if (offer)
        atoms.push_back(shadow);
    XChangeProperty(display, DefaultRootWindow(display), supported, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    XSync(display, False);
}

// The size and depth of a pixmap, or nothing when the server no longer has it.
std::optional<std::string> pixmap_geometry(unsigned long id)
{
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    const Status found = XGetGeometry(xdisplay(), id, &root, &x, &y, &width, &height, &border, &depth);
    if (gdk_x11_display_error_trap_pop(display) || !found)
        return std::nullopt;
    return std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(depth);
}

// Whether this client can take the pointer: nobody (the window manager in a resize, or a grab of
// ours left behind) holds it.
bool pointer_is_free()
{
    Display* display = xdisplay();
    const int grabbed = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
        GrabModeAsync, None, None, CurrentTime);
    if (grabbed == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return grabbed == GrabSuccess;
}

void maximise(GtkWindow* window, bool on)
{
    if (on)
        gtk_window_maximize(window);
    else
        gtk_window_unmaximize(window);
    ASSERT_TRUE(pump_until([&] { return bool(gtk_window_is_maximized(window)) == on; }));
}

// The window manager has taken the frame off: the window's origin stays where it is from now on.
bool unframed(const TestWindow& window)
{
    return window.property("_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0") != std::string::npos;
}

// Counts the button presses GTK has handled, while it lives.
class HandledPresses {
public:
    HandledPresses() { gdk_event_handler_set(handle, &m_count, nullptr); }
    ~HandledPresses()
    {
        gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    }
    HandledPresses(const HandledPresses&) = delete;
    HandledPresses& operator=(const HandledPresses&) = delete;

    int count() const { return m_count; }

private:
    static void handle(GdkEvent* event, gpointer count)
    {
        gtk_main_do_event(event);
        if (event->type == GDK_BUTTON_PRESS)
            ++*static_cast<int*>(count);
    }
    int m_count = 0;
};

gboolean count_release_cb(GtkWidget*, GdkEventButton*, gpointer count)
{
    ++*static_cast<int*>(count);
    return FALSE;
}

class CaptionWindow : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CURRENT_DESKTOP", "KDE", 1); // corner radius 8
        unsetenv("XDG_CONFIG_HOME");
        offer_shadow(false);
    }
};

TEST_F(CaptionWindow, InstalledWindowHasNoFrameAndRoundedCornersThatFollowMaximising)
{
    TestWindow window(400, 300);
    EXPECT_EQ(window.shape(), std::vector<std::string> { "0,0 400x300" });
    teno_platform::caption::install_controls(window.get());

    EXPECT_TRUE(pump_until([&] {
        return window.property("_MOTIF_WM_HINTS").find("= 0x2, 0x0, 0x0, 0x0, 0x0") != std::string::npos;
    })) << window.property("_MOTIF_WM_HINTS");
    EXPECT_TRUE(pump_until([&] { return unframed(window); }))
        << "the window manager still frames it: " << window.property("_NET_FRAME_EXTENTS");
    EXPECT_TRUE(pump_until([&] { return window.shape() == rounded_400_by_300; }))
        << testing::PrintToString(window.shape());

    maximise(window.get(), true);
    const auto whole_window = [&] {
        const auto [width, height] = window.size();
        return std::vector<std::string> { "0,0 " + std::to_string(width) + "x" + std::to_string(height) };
    };
    EXPECT_TRUE(pump_until([&] { return window.size() != std::pair(400, 300) && window.shape() == whole_window(); }))
        << testing::PrintToString(window.shape());
    maximise(window.get(), false);
    EXPECT_TRUE(pump_until([&] { return window.shape() == rounded_400_by_300; }))
        << testing::PrintToString(window.shape());

    // Without the shadow offered, none is published.
    EXPECT_NE(window.property("_KDE_NET_WM_SHADOW").find("not found"), std::string::npos);
}

TEST_F(CaptionWindow, ShapeUsesTheDesktopsRadius)
{
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    TestWindow window(400, 300);
    teno_platform::caption::install_controls(window.get());
    EXPECT_TRUE(pump_until([&] { return window.shape().size() == 15; }));
    const auto shape = window.shape();
    ASSERT_EQ(shape.size(), 15u) << testing::PrintToString(shape);
    EXPECT_EQ(shape.front(), "9,0 382x1");
    EXPECT_EQ(shape[7], "0,9 400x282");
}

TEST_F(CaptionWindow, PressNearAnEdgeResizesTheWindow)
{
    struct Drag {
        int x, y; // where the press starts, in the window
        bool resizable;
        bool grows;
    };
    for (const Drag& d : std::initializer_list<Drag> {
             { 397, 150, true, true },  // the right edge
             { 397, 292, true, true },  // the bottom-right corner, inside the rounded shape
             { 200, 150, true, false }, // the middle belongs to the page
             { 393, 150, true, false }, // 7 pixels in: not an edge
             { 397, 150, false, false },
         }) {
        int releases = 0; // outlives the window, whose handler counts into it
        TestWindow window(400, 300);
        gtk_window_set_resizable(window.get(), d.resizable);
        g_signal_connect(window.get(), "button-release-event", G_CALLBACK(count_release_cb), &releases);
        teno_platform::caption::install_controls(window.get());
        ASSERT_TRUE(pump_until([&] { return unframed(window); }));
        const auto [left, top] = window.origin();
        const std::string x = std::to_string(left + d.x);
        const std::string y = std::to_string(top + d.y);
        run({ "xdotool", "mousemove", x, y, "sleep", "0.2", "mousedown", "1", "sleep", "0.2", "mousemove",
            std::to_string(left + d.x + 30), y, "sleep", "0.1", "mousemove", std::to_string(left + d.x + 60),
            std::to_string(top + d.y + 40), "sleep", "0.2", "mouseup", "1" });
        if (d.grows) {
            EXPECT_TRUE(pump_until([&] { return window.size().first >= 450; }))
                << d.x << "," << d.y << " gave " << window.size().first;
        } else {
            // A press handed to the window manager for resizing ends there; one the window kept
            // ends here, after every motion of the drag.
            EXPECT_TRUE(pump_until([&] { return releases > 0; })) << d.x << "," << d.y << " ended elsewhere";
            EXPECT_EQ(window.size(), std::pair(400, 300)) << d.x << "," << d.y;
        }
        if (d.y == 292 && d.grows) {
            EXPECT_GE(window.size().second, 330) << "a corner resizes both ways";
        }
    }
}

// Nothing of the window is touched after it goes (the sanitizers watch), and no grab outlives it.
TEST_F(CaptionWindow, WindowDestroyedWhilePressed)
{
    for (const int x : { 200, 397 }) {
        auto window = std::make_unique<TestWindow>(400, 300);
        teno_platform::caption::install_controls(window->get());
        ASSERT_TRUE(pump_until([&] { return unframed(*window); }));
        const auto [left, top] = window->origin();
        const HandledPresses presses;
        run({ "xdotool", "mousemove", std::to_string(left + x), std::to_string(top + 150), "sleep", "0.2", "mousedown",
            "1", "sleep", "0.2" });
        EXPECT_TRUE(pump_until([&] { return presses.count() > 0; })) << "the press at " << x << " never came";
        window.reset();
        run({ "xdotool", "mouseup", "1" });
        EXPECT_TRUE(pump_until(pointer_is_free)) << "the pointer is still held after a press at " << x;
    }
}

TEST_F(CaptionWindow, KWinShadowIsPublishedWhenOfferedAndFollowsMaximising)
{
    offer_shadow(true);
    TestWindow window(400, 300);
    teno_platform::caption::install_controls(window.get());
    EXPECT_TRUE(pump_until([&] { return numbers(window.property("_KDE_NET_WM_SHADOW")).size() == 12; }));
    const auto value = numbers(window.property("_KDE_NET_WM_SHADOW"));
    ASSERT_EQ(value.size(), 12u) << window.property("_KDE_NET_WM_SHADOW");
    EXPECT_EQ(std::vector<unsigned long>(value.begin() + 8, value.end()),
        (std::vector<unsigned long> { 64, 64, 64, 64 }));
    EXPECT_NE(window.property("_KDE_NET_WM_SHADOW").find("(CARDINAL)"), std::string::npos);
    const std::vector<std::string> sizes { "1x80@32", "80x80@32", "80x1@32", "80x80@32", "1x80@32", "80x80@32",
        "80x1@32", "80x80@32" };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(pixmap_geometry(value[i]), sizes[i]) << "tile " << i;

    // A second install (the page loaded again) keeps the one shadow it has, then and later.
    teno_platform::caption::install_controls(window.get());
    EXPECT_TRUE(pump_until_quiet()) << "the main loop keeps finding work";
    EXPECT_EQ(numbers(window.property("_KDE_NET_WM_SHADOW")), value);

    maximise(window.get(), true);
    EXPECT_TRUE(
        pump_until([&] { return window.property("_KDE_NET_WM_SHADOW").find("not found") != std::string::npos; }));
    maximise(window.get(), false);
    std::vector<unsigned long> restored;
    EXPECT_TRUE(pump_until([&] { return (restored = numbers(window.property("_KDE_NET_WM_SHADOW"))).size() == 12; }));
    ASSERT_EQ(restored.size(), 12u);
    EXPECT_NE(restored[0], value[0]) << "new pixmaps after restoring";
    EXPECT_EQ(pixmap_geometry(restored[1]), "80x80@32");
    EXPECT_EQ(pixmap_geometry(value[1]), std::nullopt) << "the old pixmaps are freed";
    offer_shadow(false);
}

bool is_png_data_url(const std::string& url, int size)
{
    static const std::regex pattern("^data:image/png;base64,[A-Za-z0-9+/=]+$");
    if (!std::regex_match(url, pattern))
        return false;
    gsize length = 0;
    const teno_glib::MemoryPtr<guchar> png(
        g_base64_decode(url.c_str() + std::string("data:image/png;base64,").size(), &length));
    const teno_glib::ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    const bool loaded = gdk_pixbuf_loader_write(loader.get(), png.get(), length, nullptr)
        && gdk_pixbuf_loader_close(loader.get(), nullptr);
    // The loader's own: it goes with the loader.
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    return pixbuf && gdk_pixbuf_get_width(pixbuf) == size && gdk_pixbuf_get_height(pixbuf) == size;
}

TEST_F(CaptionWindow, AppearanceReadsGtkOnItsOwnThreadOnly)
{
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    const auto found = teno_platform::caption::appearance();
    gchar* stored = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-decoration-layout", &stored, nullptr);
    const teno_glib::TextPtr gtk_layout(stored);
    EXPECT_EQ(found.layout, gtk_layout.get());
    std::vector<std::string> keys;
    for (const auto& [key, url] : found.icons) {
        keys.push_back(key);
        EXPECT_TRUE(is_png_data_url(url, 32)) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string> { "close", "maximise", "minimise", "restore" }));

    // A missing icon theme: only GTK's own built-in icons, if any, and nothing that is not a PNG.
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    teno_glib::StrvPtr saved_path;
    gint saved_count = 0;
    gtk_icon_theme_get_search_path(theme, teno_glib::out(saved_path), &saved_count);
    const gchar* nowhere[] = { "/nonexistent-icon-folder" };
    gtk_icon_theme_set_search_path(theme, nowhere, 1);
    g_object_set(gtk_settings_get_default(), "gtk-icon-theme-name", "no-such-theme", nullptr);
    for (const auto& [key, url] : teno_platform::caption::appearance().icons)
        EXPECT_TRUE(is_png_data_url(url, 32)) << key;
    gtk_icon_theme_set_search_path(theme, const_cast<const gchar**>(saved_path.get()), saved_count);
    gtk_settings_reset_property(gtk_settings_get_default(), "gtk-icon-theme-name");

    // Elsewhere GTK is left alone: the defaults stay.
    auto elsewhere = std::async(std::launch::async, [] { return teno_platform::caption::appearance(); }).get();
    EXPECT_EQ(elsewhere.layout, ":minimize,maximize,close");
    EXPECT_TRUE(elsewhere.icons.empty());
}

}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // As in the program: this thread runs GTK's main loop.
    g_main_context_acquire(g_main_context_default());
    return RUN_ALL_TESTS();
}
