// GeoPackage files: recognising them, listing their contents as layers, naming the format's own
// tables, and three consistency checks. Everything here only reads.
#pragma once

#include "teno_db/open/error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace teno_db {
class Db;
}

namespace teno_db::geopackage {

// One row of gpkg_contents with the table's registered geometry column, if any.
struct Layer {
    std::string table_name;
    std::string data_type;
    std::string identifier;  // empty when NULL
    std::string description; // empty when NULL
    std::optional<std::int64_t> srs_id;
    std::optional<std::string> geometry_column;
    std::optional<std::string> geometry_type;
    // Who numbers the system and its number there, as gpkg_spatial_ref_sys gives them ("ESRI",
    // 102100); none when the system is not listed there, or they are not a text and an integer.
    std::optional<std::string> srs_organization;
    std::optional<std::int64_t> srs_organization_id;
    friend bool operator==(const Layer&, const Layer&) = default;
};

// A problem found by `checks`: subject is a table, or "table.column" for a geometry column.
struct Finding {
    std::string subject;
    std::string problem;
    friend bool operator==(const Finding&, const Finding&) = default;
};

// Application ids, the four ASCII letters read as a big-endian number.
inline constexpr std::int64_t application_id_gp10 = 0x47503130; // "GP10"
inline constexpr std::int64_t application_id_gp11 = 0x47503131; // "GP11"
inline constexpr std::int64_t application_id_gpkg = 0x47504B47; // "GPKG"

// The standard's format tables, in the standard's order.
const std::vector<std::string>& standard_tables();

// Whether the connection's file is a GeoPackage: a GeoPackage application id, or both
// gpkg_contents and gpkg_spatial_ref_sys as tables. Never fails: doubt answers false.
bool looks_like(sqlite3* connection);

// Every row of gpkg_contents, by table name. Without gpkg_geometry_columns (a tiles-only file)
// the rows are still listed, with no geometry column.
Result<std::vector<Layer>> layers(const Db& db);

// The format tables that exist, in schema order: the standard ones and the four R*Tree tables
// of each registered geometry column.
Result<std::vector<std::string>> format_tables(const Db& db);

// Contents without a table, geometry columns without a column, unregistered reference systems.
Result<std::vector<Finding>> checks(const Db& db);

void to_json(nlohmann::ordered_json& json, const Layer& layer);
void to_json(nlohmann::ordered_json& json, const Finding& finding);

}
