// Workspace files: a document container holding `data/workspace.json`, the paths of several
// databases and a list of titled queries, so a working set can be reopened together. Also tells
// from a file's first bytes whether it is a database, a workspace or neither.
//
// Errors are finished texts for display (the container's pass through unchanged). Nothing here
// touches a database connection.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace teno_db::workspace {

// A titled SQL text; also what the project tables hand out.
struct SavedQuery {
    std::string title;
    std::string sql;
    friend bool operator==(const SavedQuery&, const SavedQuery&) = default;
};

struct Workspace {
    std::vector<std::string> databases;
    std::vector<SavedQuery> queries;
    friend bool operator==(const Workspace&, const Workspace&) = default;
};

// The answer of a save: the path written and how many database paths went in or were left out.
struct Saved {
    std::string path;
    std::uint64_t databases = 0;
    std::uint64_t dropped_paths = 0;
};

enum class FileShape : std::uint8_t { Database = 0, Workspace = 1, Unknown = 2 };

// "database", "workspace" or "unknown".
std::string_view shape_name(FileShape shape);

// JSON with the keys in field order ({"title", "sql"} and so on).
void to_json(nlohmann::ordered_json& json, const SavedQuery& query);
void to_json(nlohmann::ordered_json& json, const Workspace& workspace);
void to_json(nlohmann::ordered_json& json, const Saved& saved);

// Reads a SavedQuery from {"title": ..., "sql": ...} or [title, sql]; a Workspace from
// {"databases": [...], "queries": [...]} or [databases, queries]. Other keys are ignored, a key
// given twice is refused. Errors are the reader's texts.
[[nodiscard]] std::expected<SavedQuery, std::string> saved_query_from_json(const nlohmann::json& json);
[[nodiscard]] std::expected<Workspace, std::string> workspace_from_json(const nlohmann::json& json);
// Parses one JSON text (nothing may follow the value) into a Workspace.
[[nodiscard]] std::expected<Workspace, std::string> parse_workspace(std::string_view text);

// Writes the workspace file at `path`. Database paths holding U+FFFD are left out and counted:
// callers turn paths into text with U+FFFD for bytes that are not UTF-8, and such a path could not
// be written back faithfully. `saved_at` goes into the manifest as given.
[[nodiscard]] std::expected<Saved, std::string> save(const std::string& path, const Workspace& workspace,
    const std::string& saved_at);

// Reads a workspace file. A container without a readable workspace answers an empty workspace
// with a problem text; a file that is no container at all is an error.
[[nodiscard]] std::expected<std::pair<Workspace, std::optional<std::string>>, std::string> open(
    const std::string& path);

// From the first 16 bytes: the SQLite header means Database, "PK" means Workspace.
FileShape shape(const std::filesystem::path& path);

}
