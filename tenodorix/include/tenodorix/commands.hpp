// The command table: every command the page may call, by name, with its argument reader, its
// kind (sync on the main thread, or a task on a worker) and its body. A command joins the table
// when its body exists.
#pragma once

#include "tenodorix/app.hpp"
#include "webhost/commands.hpp"

namespace tenodorix {

using CommandTable = webhost::CommandTable<App>;

[[nodiscard]] CommandTable command_table();

}
