// The program's own answer records: what commands send to the page about files, databases,
// staged changes, imports and exports. Each is written as compact JSON with its keys in the
// order below and always all of them: an empty list is [], an absent optional value is null.
// Records of the database layer that they hold are written in that layer's own JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "teno_db/geopackage/geopackage.hpp"
#include "teno_db/edit/guard.hpp"
#include "teno_db/schema/schema.hpp"
#include "teno_db/files/workspace.hpp"

namespace tenodorix {

// A file just registered in Paths: {"id","name"}.
struct Chosen {
    std::string id;
    std::string name;
};

// The content of a workspace file just read: {"databases","queries","problem","missing"}.
struct OpenedWorkspace {
    std::vector<Chosen> databases; // the paths that exist, each registered under a fresh id
    std::vector<teno_db::workspace::SavedQuery> queries;
    std::optional<std::string> problem; // what reading the content reported; null when clean
    std::uint64_t missing = 0;          // database paths that no longer exist
};

// One line of the recently opened databases: {"id","name","opened","place"}.
struct RecentDatabase {
    std::string id;
    std::string name;
    std::string opened; // as the recent-documents store holds it (RFC 3339, UTC)
    std::string place;  // the folder, "~" for the home folder's beginning, "" without a parent
};

// A database just opened: {"id","name","read_only","geopackage","objects","layers","findings",
// "format_tables","project_tables"}.
struct Opened {
    std::string id;
    std::string name;
    std::optional<std::string> read_only; // the reason's text; null when writable
    bool geopackage = false;
    std::vector<teno_db::Object> objects;
    std::vector<teno_db::geopackage::Layer> layers;
    std::vector<teno_db::geopackage::Finding> findings;
    std::vector<std::string> format_tables;
    std::vector<std::string> project_tables;
};

// Facts about an open file: {"indexes","triggers","sqlite","geopackage","bytes"}.
struct Facts {
    std::vector<teno_db::Attached> indexes;
    std::vector<teno_db::Attached> triggers;
    std::string sqlite;
    std::optional<std::string> geopackage;
    std::uint64_t bytes = 0;
};

// A CSV import planned but not run: {"sentence","rows","unfilled"}.
struct Planned {
    std::string sentence;
    std::uint64_t rows = 0;
    std::vector<std::string> unfilled;
};

// A finished CSV export: {"path","rows","described_blobs"}.
struct Exported {
    std::string path;
    std::uint64_t rows = 0;
    std::uint64_t described_blobs = 0;
};

// The staged changes of one database: {"count","preview","sql","cautions","refused"}.
// A default Staging is the empty one discard_changes answers.
struct Staging {
    std::uint64_t count = 0;
    std::vector<std::string> preview;
    std::vector<std::string> sql;
    std::vector<teno_db::guard::Caution> cautions;
    bool refused = false;
};

// One stage_change, answered by what it changed so that a call costs the same however long the
// list: {"count","preview","sql","cautions","refused","replaced"}. `preview` and `sql` hold the
// staged change's own sentence and statement, which the page appends to its lists; `replaced` is
// the place in the list that an earlier edit of the same cell left (the page drops that entry
// first), else null. `count` and `cautions` are over the whole list, as in Staging.
struct StagedStep {
    std::uint64_t count = 0;
    std::string preview;
    std::string sql;
    std::vector<teno_db::guard::Caution> cautions;
    bool refused = false;
    std::optional<std::uint64_t> replaced;
    std::vector<teno_db::guard::Caution> change_cautions; // the new change's own, to show under it
};

void to_json(nlohmann::ordered_json& json, const Chosen& record);
void to_json(nlohmann::ordered_json& json, const OpenedWorkspace& record);
void to_json(nlohmann::ordered_json& json, const RecentDatabase& record);
void to_json(nlohmann::ordered_json& json, const Opened& record);
void to_json(nlohmann::ordered_json& json, const Facts& record);
void to_json(nlohmann::ordered_json& json, const Planned& record);
void to_json(nlohmann::ordered_json& json, const Exported& record);
void to_json(nlohmann::ordered_json& json, const Staging& record);
void to_json(nlohmann::ordered_json& json, const StagedStep& record);

}
