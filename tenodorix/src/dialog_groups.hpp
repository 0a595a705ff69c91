// The command groups of the file dialogs, projects, imports and exports; command_table() adds them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tenodorix/commands.hpp"

namespace tenodorix {

// pick_database, new_project, open_workspace, save_workspace.
void add_dialog_commands(CommandTable& table);
// list_queries, save_query, recent_databases.
void add_project_commands(CommandTable& table);
// plan_import, plan_import_new, apply_import, discard_import, export_csv, save_as_sqlite.
void add_import_export_commands(CommandTable& table);

// The time now as whole seconds since 1970 in decimal digits; "" when the clock reads earlier.
[[nodiscard]] std::string unix_seconds_text();

// A recent file's folder as shown: "~" for the home folder's beginning (when home is valid text
// and not empty, and the folder is home itself or below it); "" for a path without a folder.
[[nodiscard]] std::string place_text(const std::filesystem::path& folder, std::string_view home);

}
