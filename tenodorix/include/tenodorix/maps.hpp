// The program's four state maps and the fixed texts for ids and maps.
//
// | map     | value per id                    | made by                              | removed by                    |
// | Open    | the open database (teno_db::Db) | open_database, enable_editing        | close_database, enable_editing |
// | Pending | its staged changes              | stage_change                         | apply_changes, discard_changes |
// | Paths   | a file the program learned of   | dialogs, workspaces, recent, argv    | never: it only grows           |
// | Imports | a planned CSV import            | plan_import, plan_import_new         | apply_import, discard_import   |
//
// One id names a file in Paths and, while it is open, its database in Open; its staged changes
// and planned import stay under the same id when it is closed. Lock order: see state_map.hpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "teno_db/csv/csv_import.hpp"
#include "teno_db/open/db.hpp"
#include "teno_db/edit/staged.hpp"
#include "tenodorix/state_map.hpp"

namespace tenodorix {

// A CSV import planned and waiting to be applied, in the form the database layer imports it.
struct PlannedImport {
    std::string table;
    teno_db::csv::Rows rows; // the header row first
    // The table to make, for an import into a new one; none for an existing table.
    std::optional<teno_db::csv::NewTable> new_table;
};

struct Maps {
    StateMap<teno_db::Db> open { LockRank::Open };
    StateMap<teno_db::edit::Staged> pending { LockRank::Pending };
    StateMap<std::filesystem::path> paths { LockRank::Paths };
    StateMap<PlannedImport> imports { LockRank::Imports };
};

// The id is in no map the command looks it up in (and, in most commands, a map it takes is unusable).
inline constexpr std::string_view refusal_text = "that database is not open, or was not chosen in a file dialog";
// Open is unusable in open_database, enable_editing, list_objects and save_workspace.
inline constexpr std::string_view open_unknown_text = "the open databases are in an unknown state";
// Paths is unusable in pick_database and new_project.
inline constexpr std::string_view paths_unknown_text = "the chosen files are in an unknown state";
// Paths is unusable in open_workspace and save_workspace.
inline constexpr std::string_view unknown_state_text = "unknown state";

// A read the page made for a view it has left since (leave_view).
inline constexpr std::string_view left_view_text = "this read was stopped: the page moved on from what it was for";
// A count that a write of its file stopped; the page counts again (main.js has the same words).
inline constexpr std::string_view count_gave_way_text = "this count was stopped by a change to the file: count again";

[[nodiscard]] inline std::string refuse() { return std::string(refusal_text); }

}
