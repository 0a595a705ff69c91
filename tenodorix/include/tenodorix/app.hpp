// What commands are given besides their arguments: the state maps, the command line and the
// file dialogs. One App lives from start-up to the end of the process and is shared by every
// call at once (tasks run on workers), so nothing of one call is kept here: the calling window
// comes with the call (webhost::CommandTable::add_for_window).
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tenodorix/maps.hpp"
#include "tenodorix/view_reads.hpp"
#include "webhost/dialogs.hpp"

namespace tenodorix {

struct App {
    Maps maps;
    // argv[1..], saved before GTK could take its own options out of them.
    std::vector<std::string> arguments;
    // The running program's file, resolved once at start-up (after an update replaces the file,
    // /proc/self/exe would name a deleted one); none when it cannot be found.
    std::optional<std::filesystem::path> executable;
    // Shows the dialog commands' file choosers: GTK's, or a script in tools and tests. Without
    // one, the dialog commands answer no_dialogs_text.
    std::shared_ptr<webhost::DialogProvider> dialogs;
    // Set when the window has closed: every open database's reads stop at their next look at the
    // clock, so the program's end waits for none of them to use up its time budget.
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);
    // The page's reads by the view they are for, so leaving a view stops them (leave_view).
    ViewReads view_reads;
};

// The window has closed: every read stops at once, the one under way too, so the program's end
// waits for none of them.
inline void stop_reads(App& app)
{
    app.closing->store(true);
    app.view_reads.interrupt_all();
}

inline constexpr std::string_view no_dialogs_text = "no file dialog can be shown here";

// The program's file: $APPIMAGE when set, else where /proc/self/exe points.
[[nodiscard]] std::optional<std::filesystem::path> find_executable();

// Whether the program may replace its own file: always under an AppImage ($APPIMAGE set, even
// empty); never when its file is unknown or lies in /usr (compared by path components).
[[nodiscard]] bool can_update_in_place(bool appimage_set, const std::optional<std::filesystem::path>& executable);

}
