#include "tenodorix/commands.hpp"

namespace tenodorix {

using webhost::Kind;
using webhost::Reply;

namespace {

struct MaxButtonArgs {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

void add_window_commands(CommandTable& table)
{
    // On Linux the title bar is drawn by the page and the maximise button needs no native help.
    table.add_plain("titlebar_default", Kind::Sync, [](App&) -> Reply { return true; });
    table.add_plain("titlebar_max_hovered", Kind::Sync, [](App&) -> Reply { return false; });
    table.add<MaxButtonArgs>(
        "titlebar_set_max_button", Kind::Sync,
        [](webhost::ArgReader& r, MaxButtonArgs& a) {
            r.required("x", a.x);
            r.required("y", a.y);
            r.required("width", a.width);
            r.required("height", a.height);
        },
        [](App&, MaxButtonArgs&) -> Reply { return nullptr; });
}

}

CommandTable command_table()
{
    CommandTable table;
    add_window_commands(table);
    return table;
}

}
