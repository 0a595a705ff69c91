/*
 * Holds the window and process operations the page can call, each registered in a CommandTable
 * against a WindowOps. WindowOps records the last mouse press from GTK button events, so a move or
 * resize drag can start from that press, and only while press_held finds the button still down.
 * Most window operations go through on_window, which refuses them once the window is gone.
 * watchClose, exit and relaunch run without a window, and quit the main loop directly if none is
 * left. start_detached launches a new copy of this program for relaunch.
 */
#include "webhost/operations.hpp"

#include "teno_base/process.hpp"

#include <array>
#include <climits>
#include <utility>

#include <unistd.h>

namespace webhost {

using nlohmann::ordered_json;

void WindowOps::remember_press(const GdkEventButton* event)
{
    // Root coordinates and the event time are kept because the GTK move and resize drags below
    // must be given the press that began them.
    press_button = static_cast<int>(event->button);
    press_x_root = static_cast<int>(event->x_root);
    press_y_root = static_cast<int>(event->y_root);
    press_time = event->time;
}

void WindowOps::remember_release(const GdkEventButton* event)
{
    // Only releasing the recorded button clears it, so letting go of another button leaves the
    // held press usable.
    if (static_cast<int>(event->button) == press_button)
        press_button = 0;
}

bool WindowOps::press_held() const
{
    // Buttons 1 to 5 are the ones with a GDK modifier mask; zero means no press is recorded.
    if (press_button < 1 || press_button > 5 || !window)
        return false;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (!surface)
        return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
    if (!pointer)
        return false;
    GdkModifierType state {};
    gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &state);
    // The button masks sit in consecutive bits, so for button 3 the shift is 2, which gives
    // BUTTON3_MASK; the press counts only while the pointer state still shows that button down.
    return (state & (GDK_BUTTON1_MASK << (press_button - 1))) != 0;
}

std::string operation_not_allowed_text(std::string_view name) { return std::string(name) + " is not allowed"; }

std::expected<void, std::string> start_detached(const std::filesystem::path& program,
    const std::vector<std::string>& arguments)
{
    if (program.empty())
        return std::unexpected(std::string("the program's own file is not known"));
    // The program path becomes argv[0], followed by the arguments unchanged.
    std::vector<std::string> argv { program.string() };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // A session of its own, so it outlives this one's terminal; reaped here if this program lives on.
    const auto started = teno_base::process::start(argv, { .session = teno_base::process::Session::New });
    if (!started)
        return std::unexpected("cannot start " + program.string() + ": " + started.error());
    teno_base::process::reap_in_background(*started);
    return {};
}

namespace {

constexpr std::string_view no_window_text = "the window is gone";
constexpr std::string_view no_press_text = "no mouse button is pressed on the window";

struct TitleArgs {
    std::string title;
};
struct DirectionArgs {
    std::string direction;
};
struct WatchArgs {
    bool watch = false;
};
struct ExitArgs {
    std::int64_t code = 0;
};

std::optional<GdkWindowEdge> edge_named(std::string_view name)
{
    // Names are matched exactly, case included; any other text gives nullopt, and the caller
    // reports an unknown direction.
    static constexpr std::array<std::pair<std::string_view, GdkWindowEdge>, 8> edges { {
        { "North", GDK_WINDOW_EDGE_NORTH },
        { "South", GDK_WINDOW_EDGE_SOUTH },
        { "East", GDK_WINDOW_EDGE_EAST },
        { "West", GDK_WINDOW_EDGE_WEST },
        { "NorthEast", GDK_WINDOW_EDGE_NORTH_EAST },
        { "NorthWest", GDK_WINDOW_EDGE_NORTH_WEST },
        { "SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST },
        { "SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST },
    } };
    for (const auto& [edge_name, edge] : edges) {
        if (edge_name == name)
            return edge;
    }
    return std::nullopt;
}

// Window operations act on a window that still exists; every one answers null unless it says.
template <class Act>
auto on_window(Act act)
{
    return [act](WindowOps& ops, auto&&... args) -> Reply {
        if (!ops.window)
            return std::unexpected(std::string(no_window_text));
        // The arguments are passed on as lvalues, so the parsed args struct reaches act by
        // reference.
        return act(ops, args...);
    };
}

}

CommandTable<WindowOps> window_operations()
{
    CommandTable<WindowOps> table;
    table.add_plain("window.close", Kind::Sync, on_window([](WindowOps& ops) -> Reply {
        ops.request_close();
        return nullptr;
    }));
    table.add_plain("window.destroy", Kind::Sync, on_window([](WindowOps& ops) -> Reply {
        gtk_widget_destroy(GTK_WIDGET(ops.window));
        return nullptr;
    }));
    table.add_plain("window.minimize", Kind::Sync, on_window([](WindowOps& ops) -> Reply {
        gtk_window_iconify(ops.window);
        return nullptr;
    }));
    table.add_plain("window.toggleMaximize", Kind::Sync, on_window([](WindowOps& ops) -> Reply {
        if (gtk_window_is_maximized(ops.window))
            gtk_window_unmaximize(ops.window);
        else
            gtk_window_maximize(ops.window);
        return nullptr;
    }));
    table.add_plain("window.isMaximized", Kind::Sync,
        on_window([](WindowOps& ops) -> Reply { return static_cast<bool>(gtk_window_is_maximized(ops.window)); }));
    table.add_plain("window.innerSize", Kind::Sync, on_window([](WindowOps& ops) -> Reply {
        int width = 0;
        int height = 0;
        gtk_window_get_size(ops.window, &width, &height);
        // An ordered object, so width always comes before height in the reply.
        return ordered_json { { "width", width }, { "height", height } };
    }));
    table.add<TitleArgs>(
        "window.setTitle", Kind::Sync, [](ArgReader& r, TitleArgs& a) { r.required("title", a.title); },
        on_window([](WindowOps& ops, TitleArgs& a) -> Reply {
            gtk_window_set_title(ops.window, a.title.c_str());
            return nullptr;
        }));
    table.add_plain("window.startDragging", Kind::Sync, on_window([](WindowOps& ops) -> Reply {
        // Checked at call time because the recorded press may already have been released by the
        // time the page asks.
        if (!ops.press_held())
            return std::unexpected(std::string(no_press_text));
        gtk_window_begin_move_drag(ops.window, ops.press_button, ops.press_x_root, ops.press_y_root, ops.press_time);
        return nullptr;
    }));
    table.add<DirectionArgs>(
        "window.startResizeDragging", Kind::Sync,
        [](ArgReader& r, DirectionArgs& a) { r.required("direction", a.direction); },
        on_window([](WindowOps& ops, DirectionArgs& a) -> Reply {
            auto edge = edge_named(a.direction);
            if (!edge)
                return std::unexpected("unknown resize direction " + a.direction);
            // The direction is checked first, so a bad name is reported even when no button is
            // held.
            if (!ops.press_held())
                return std::unexpected(std::string(no_press_text));
            gtk_window_begin_resize_drag(ops.window, *edge, ops.press_button, ops.press_x_root, ops.press_y_root,
                ops.press_time);
            return nullptr;
        }));
    table.add<WatchArgs>(
        "window.watchClose", Kind::Sync, [](ArgReader& r, WatchArgs& a) { r.required("watch", a.watch); },
        [](WindowOps& ops, WatchArgs& a) -> Reply {
            // Not wrapped in on_window, so the flag can be set or cleared even after the window is
            // gone.
            ops.close_watched = a.watch;
            return nullptr;
        });
    table.add<ExitArgs>(
        "process.exit", Kind::Sync, [](ArgReader& r, ExitArgs& a) { r.required("code", a.code); },
        [](WindowOps& ops, ExitArgs& a) -> Reply {
            // Codes outside the int range become 1: 3000000000 gives 1, while -5 stays -5. With no
            // window left, the GTK main loop is quit directly.
            ops.exit_status = (a.code < INT_MIN || a.code > INT_MAX) ? 1 : static_cast<int>(a.code);
            if (ops.window)
                gtk_widget_destroy(GTK_WIDGET(ops.window));
            else
                gtk_main_quit();
            return nullptr;
        });
    table.add_plain("process.relaunch", Kind::Sync, [](WindowOps& ops) -> Reply {
        // The new copy is started before anything is torn down, so a failed start leaves this
        // process running and reports the error.
        auto started = start_detached(ops.program, ops.arguments);
        if (!started)
            return std::unexpected(started.error());
        // A successful relaunch ends this process with status 0.
        ops.exit_status = 0;
        if (ops.window)
            gtk_widget_destroy(GTK_WIDGET(ops.window));
        else
            gtk_main_quit();
        return nullptr;
    });
    return table;
}

}
