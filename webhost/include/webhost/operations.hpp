// The window and process operations the page may ask of the program besides its commands.
// Anything not in this table is refused with "{operation} is not allowed".
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "webhost/commands.hpp"

namespace webhost {

// What the operations act on: the one window, and what the host remembers for them.
struct WindowOps {
    GtkWindow* window = nullptr;
    // Asks to close the way the window manager does: the page's close-requested listeners decide.
    std::function<void()> request_close;
    // Whether the page listens for close-requested.
    bool close_watched = false;
    int exit_status = 0;
    // What process.relaunch starts.
    std::filesystem::path program;
    std::vector<std::string> arguments;
    int last_width = -1;
    int last_height = -1;
    // The last button press on the page, for starting a window move or resize; press_button is 0
    // once that button was released.
    int press_button = 0;
    int press_x_root = 0;
    int press_y_root = 0;
    guint32 press_time = 0;

    void remember_press(const GdkEventButton* event);
    void remember_release(const GdkEventButton* event);
    // Whether the pressed button is still down, as the display server sees it now. A move or resize
    // started after the release (a click whose press and release came at once reaches the page's
    // handler late) would follow the pointer with no button held.
    [[nodiscard]] bool press_held() const;
};

[[nodiscard]] std::string operation_not_allowed_text(std::string_view name);

// window.close, window.destroy, window.minimize, window.toggleMaximize, window.isMaximized,
// window.setTitle {title}, window.startDragging, window.startResizeDragging {direction},
// window.innerSize, window.watchClose {watch}, process.exit {code}, process.relaunch.
[[nodiscard]] CommandTable<WindowOps> window_operations();

// Starts program with arguments, detached from this process (its own session, no descriptor
// but the standard three), without waiting for it.
[[nodiscard]] std::expected<void, std::string> start_detached(const std::filesystem::path& program,
    const std::vector<std::string>& arguments);

}
