// The command groups of the file dialogs, projects, imports and exports; command_table() adds them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tenodorix/commands.hpp"

namespace tenodorix {

// Choosing files in a dialog: databases, new projects and workspaces; the names are in the
// group's source, as for every group.
void add_dialog_commands(CommandTable& table);
// A project's saved queries and the recent databases.
void add_project_commands(CommandTable& table);
// CSV imports (planned, then applied or discarded), CSV exports and plain SQLite copies.
void add_import_export_commands(CommandTable& table);

// The time now as whole seconds since 1970 in decimal digits; "" when the clock reads earlier.
[[nodiscard]] std::string unix_seconds_text();

// A recent file's folder as shown: "~" for the home folder's beginning (when home is valid text
// and not empty, and the folder is home itself or below it); "" for a path without a folder.
[[nodiscard]] std::string place_text(const std::filesystem::path& folder, std::string_view home);

}
