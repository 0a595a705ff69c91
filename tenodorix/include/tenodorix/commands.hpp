// The command table: every command the page may call, by name, with its kind (sync on the command
// thread in the order sent, main for what touches GTK, or a task on a worker), its argument
// reader (command_args.hpp) and its body. A command joins the table when its body exists; until
// then the page gets "Command {name} not found".
#pragma once

#include <filesystem>
#include <optional>

#include "tenodorix/app.hpp"
#include "webhost/commands.hpp"

namespace tenodorix {

using CommandTable = webhost::CommandTable<App>;

[[nodiscard]] CommandTable command_table();

// The window caption commands (titlebar_*).
void add_caption_commands(CommandTable& table);

}
