// The command table is filled by groups, one source file each; command_table() calls them all.
#pragma once

#include <filesystem>
#include <string_view>

#include "tenodorix/commands.hpp"

namespace tenodorix {

// Opening, closing and reopening files and workspaces; the names are in the group's source.
void add_open_commands(CommandTable& table);
// Reading an open file: objects, rows, queries, facts and layers.
void add_browse_commands(CommandTable& table);
// Staging changes and applying or discarding them.
void add_staging_commands(CommandTable& table);

// Reads a workspace file and registers each of its databases that is still there: the answer of
// read_workspace and open_workspace. `unusable` is the text for an unusable Paths.
[[nodiscard]] webhost::Reply answer_workspace(App& app, const std::filesystem::path& path, std::string_view unusable);

}
