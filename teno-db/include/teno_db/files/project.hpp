// Project files: ordinary SQLite files tagged with the application id "TDRX" that hold the two
// project tables (saved queries, column layouts). Saving a query into any writable database
// creates the tables; only the application id makes a file a project.
#pragma once

#include "teno_db/open/db.hpp"
#include "teno_db/open/error.hpp"
#include "teno_db/files/workspace.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace teno_db::project {

inline constexpr std::int64_t application_id = 0x54445258; // "TDRX"
inline constexpr std::int64_t geopackage_id = 0x47504B47;  // "GPKG"

// What to do when something is already at the target path. Either way the new file is made
// beside it and only put in place once it is complete.
enum class Existing { Refuse, Replace };

// True exactly when the application id reads "TDRX"; false when it cannot be read.
bool is_project(const Db& db);

// The project tables present, "tenodorix_query" before "tenodorix_layout"; none unless a project.
std::vector<std::string> own_tables(const Db& db);

// Saves (or replaces) the query `name`, creating the project tables when missing.
Result<void> save_query(Db& db, std::string_view name, std::string_view sql, std::string_view created);

// The saved queries by name in byte order; none when there is no query table.
Result<std::vector<workspace::SavedQuery>> queries(const Db& db);

// Makes a new, empty project file at `path`.
Result<void> create(const std::filesystem::path& path, Existing existing = Existing::Refuse);

// Writes a compacted copy of the database to `path` without the project tables: a plain SQLite
// file, or a GeoPackage tagged "GPKG". The open database is not changed.
Result<void> save_as_sqlite(const Db& db, const std::filesystem::path& path, Existing existing = Existing::Refuse);

}
