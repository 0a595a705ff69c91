// The command table is filled by groups, one source file each; command_table() calls them all.
#pragma once

#include <filesystem>
#include <string_view>

#include "tenodorix/commands.hpp"

namespace tenodorix {

// open_database, close_database, enable_editing, file_shape, read_workspace, launch_workspace.
void add_open_commands(CommandTable& table);
// list_objects, foreign_keys, read_rows, count_rows, follow_key, run_query, file_facts,
// read_layer, read_layer_values.
void add_browse_commands(CommandTable& table);
// stage_change, apply_changes, discard_changes.
void add_staging_commands(CommandTable& table);

// Reads a workspace file and registers each of its databases that is still there: the answer of
// read_workspace and open_workspace. `unusable` is the text for an unusable Paths.
[[nodiscard]] webhost::Reply answer_workspace(App& app, const std::filesystem::path& path, std::string_view unusable);

}
