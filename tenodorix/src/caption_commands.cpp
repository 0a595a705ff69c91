// The window caption commands. On Linux the page draws the caption itself (the default mode),
// asks how the desktop's captions look, and has the program take the window manager's frame off
// the window and give it rounded corners, edge resizing and the KWin shadow. The maximise-button
// commands serve only the caption of another platform and change nothing here. All of them run on
// the main thread: the appearance reads GTK's settings and icon theme, the install works on the
// window, and the rest keep them company so the caption's calls stay in one place.
#include "tenodorix/commands.hpp"

#include "teno_platform/caption.hpp"
#include "teno_platform/controls.hpp"
#include "tenodorix/command_args.hpp"

namespace tenodorix {

using webhost::Kind;
using webhost::Reply;

void add_caption_commands(CommandTable& table)
{
    table.add_plain("titlebar_default", Kind::Main, [](App&) -> Reply { return true; });
    table.add_plain("titlebar_appearance", Kind::Main,
        [](App&) -> Reply { return teno_platform::caption::to_json(teno_platform::caption::appearance()); });
    // The calling window comes with the call, not from the App that every call shares.
    table.add_plain_for_window("titlebar_install", Kind::Main, [](App&, GtkWindow* window) -> Reply {
        if (!window)
            return std::unexpected(std::string("the window is gone"));
        teno_platform::caption::install_controls(window);
        return nullptr;
    });
    table.add_plain("titlebar_max_hovered", Kind::Main, [](App&) -> Reply { return false; });
    table.add<MaxButtonArgs>("titlebar_set_max_button", Kind::Main,
        [](App&, MaxButtonArgs&) -> Reply { return nullptr; });
}

}
