/*
 * Reads a GeoPackage's catalog tables over a SQLite connection. `looks_like` recognises such a
 * file by its `application_id` or by the presence of its two core tables. `layers` joins
 * `gpkg_contents` with `gpkg_geometry_columns`, or reads the contents alone when that table is
 * absent, and then names each layer's coordinate system from `gpkg_spatial_ref_sys`.
 * `format_tables` lists which standard tables and per-column rtree tables exist, and `checks`
 * reports contents entries, geometry registrations and srs_ids that point at nothing. The row
 * readers fail on a value of an unexpected type, whereas `name_systems` and `column_exists` treat
 * anything unreadable as absent.
 */
#include "teno_db/geopackage/geopackage.hpp"

#include "teno_db/open/db.hpp"

#include "sql/stmt.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <set>

namespace teno_db::geopackage {

namespace {

// The error carries `SQLITE_MISMATCH` and the column's name, so the caller can tell which column
// held a value of the wrong type.
Error type_error(const Stmt& stmt, int i)
{
    return Error::sqlite(SQLITE_MISMATCH, "unexpected value type in column " + std::string(stmt.column_name(i)));
}

// Reads column i as text; NULL or another type fails the row.
Result<std::string> text_column(const Stmt& stmt, int i)
{
    if (stmt.column_type(i) != SQLITE_TEXT)
        return fail(type_error(stmt, i));
    return std::string(stmt.column_text(i));
}

// NULL becomes an empty optional. A value that is neither NULL nor text fails through
// `text_column`.
Result<std::optional<std::string>> optional_text_column(const Stmt& stmt, int i)
{
    if (stmt.is_null(i))
        return std::optional<std::string>();
    auto text = text_column(stmt, i);
    if (!text)
        return fail(text.error());
    return std::optional<std::string>(std::move(*text));
}

// Only INTEGER storage is accepted. A REAL such as 4326.0 fails rather than being converted.
Result<std::optional<std::int64_t>> optional_integer_column(const Stmt& stmt, int i)
{
    if (stmt.is_null(i))
        return std::optional<std::int64_t>();
    if (stmt.column_type(i) != SQLITE_INTEGER)
        return fail(type_error(stmt, i));
    return std::optional<std::int64_t>(stmt.column_int64(i));
}

// SQLite's exact, case-sensitive name comparison; any failure counts as "no such column".
bool column_exists(sqlite3* connection, const std::string& table, const std::string& column)
{
    auto count = Stmt::prepare(connection, "SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2");
    if (!count || !count->bind(1, table) || !count->bind(2, column))
        return false;
    auto row = count->step();
    return row && *row && count->column_int64(0) > 0;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// All (table_name, column_name) registrations; fails when the table is missing.
Result<Pairs> geometry_registrations(sqlite3* connection)
{
    // When `gpkg_geometry_columns` does not exist, `prepare` fails, and that failure is returned
    // to the caller. A row whose table or column name is not text fails the whole read.
    auto stmt = Stmt::prepare(connection, "SELECT table_name, column_name FROM gpkg_geometry_columns");
    if (!stmt)
        return fail(stmt.error());
    Pairs pairs;
    auto read = stmt->each_row([&](const Stmt& row) -> Result<void> {
        auto table = text_column(row, 0);
        if (!table)
            return fail(table.error());
        auto column = text_column(row, 1);
        if (!column)
            return fail(column.error());
        pairs.emplace_back(std::move(*table), std::move(*column));
        return {};
    });
    if (!read)
        return fail(read.error());
    return pairs;
}

// The column positions must match both `layers_sql` and `layers_without_geometry_sql`. Columns 0
// to 3 must be text; identifier and description are coalesced to '' in the SQL, so NULL there does
// not fail. Column 4 is an optional integer, and columns 5 and 6 are optional text that is NULL
// when a layer has no registration.
Result<Layer> layer_from_row(const Stmt& stmt)
{
    Layer layer;
    for (auto [i, field] : { std::pair { 0, &layer.table_name }, { 1, &layer.data_type }, { 2, &layer.identifier },
             { 3, &layer.description } }) {
        auto text = text_column(stmt, i);
        if (!text)
            return fail(text.error());
        *field = std::move(*text);
    }
    auto srs_id = optional_integer_column(stmt, 4);
    if (!srs_id)
        return fail(srs_id.error());
    layer.srs_id = *srs_id;
    for (auto [i, field] : { std::pair { 5, &layer.geometry_column }, { 6, &layer.geometry_type } }) {
        auto text = optional_text_column(stmt, i);
        if (!text)
            return fail(text.error());
        *field = std::move(*text);
    }
    return layer;
}

// Names each layer's system as gpkg_spatial_ref_sys does; a list that cannot be read names none.
void name_systems(sqlite3* connection, std::vector<Layer>& layers)
{
    // One prepared statement is reused for every layer, and it is reset before each bind. Layers
    // with no srs_id are skipped. So are layers whose system row is missing or has an organization
    // that is not text or a code that is not an integer; these keep their organization fields
    // unset.
    auto stmt = Stmt::prepare(connection,
        "SELECT organization, organization_coordsys_id FROM gpkg_spatial_ref_sys WHERE srs_id = ?1");
    if (!stmt)
        return;
    for (Layer& layer : layers) {
        if (!layer.srs_id)
            continue;
        stmt->reset();
        if (!stmt->bind(1, *layer.srs_id))
            continue;
        auto row = stmt->step();
        if (!row || !*row || stmt->column_type(0) != SQLITE_TEXT || stmt->column_type(1) != SQLITE_INTEGER)
            continue;
        layer.srs_organization = std::string(stmt->column_text(0));
        layer.srs_organization_id = stmt->column_int64(1);
    }
}

// The LEFT JOIN keeps layers that have no geometry registration. A table registered more than once
// yields one row, and therefore one `Layer`, per registration.
constexpr std::string_view layers_sql = "SELECT c.table_name, c.data_type, coalesce(c.identifier,''),\n"
                                        "                coalesce(c.description,''), c.srs_id,\n"
                                        "                g.column_name, g.geometry_type_name\n"
                                        "           FROM gpkg_contents c\n"
                                        "           LEFT JOIN gpkg_geometry_columns g ON g.table_name = c.table_name\n"
                                        "          ORDER BY c.table_name";

// NULLs stand in for the two geometry columns, so `layer_from_row` reads both queries in the same
// way.
constexpr std::string_view layers_without_geometry_sql =
    "SELECT c.table_name, c.data_type, coalesce(c.identifier,''),\n"
    "                coalesce(c.description,''), c.srs_id,\n"
    "                NULL, NULL\n"
    "           FROM gpkg_contents c\n"
    "          ORDER BY c.table_name";

}

// The list is built once, on first use, and shared by every later call.
const std::vector<std::string>& standard_tables()
{
    static const std::vector<std::string> names = {
        "gpkg_spatial_ref_sys",
        "gpkg_contents",
        "gpkg_geometry_columns",
        "gpkg_tile_matrix_set",
        "gpkg_tile_matrix",
        "gpkg_extensions",
        "gpkg_data_columns",
        "gpkg_data_column_constraints",
        "gpkg_metadata",
        "gpkg_metadata_reference",
        "gpkg_2d_gridded_coverage_ancillary",
        "gpkg_2d_gridded_tile_ancillary",
        "gpkgext_relations",
        "gpkg_ogr_contents",
    };
    return names;
}

// If `query_int64` fails, the application id is treated as 0. Without a matching id, the
// connection counts only when both `gpkg_contents` and `gpkg_spatial_ref_sys` exist as tables.
bool looks_like(sqlite3* connection)
{
    const std::int64_t id = query_int64(connection, "PRAGMA application_id").value_or(0);
    if (id == application_id_gp10 || id == application_id_gp11 || id == application_id_gpkg)
        return true;
    auto count = query_int64(connection,
        "SELECT count(*) FROM sqlite_master\n"
        "          WHERE type='table' AND name IN ('gpkg_contents','gpkg_spatial_ref_sys')");
    return count && *count == 2;
}

// `name_systems` runs after every row has been read, so a missing or unreadable spatial reference
// system never makes this call fail.
Result<std::vector<Layer>> layers(const Db& db)
{
    // A tiles-only file may have no gpkg_geometry_columns; its contents are still its layers.
    const bool registry = has_table(db.connection(), "gpkg_geometry_columns");
    auto stmt = Stmt::prepare(db.connection(), registry ? layers_sql : layers_without_geometry_sql);
    if (!stmt)
        return fail(stmt.error());
    std::vector<Layer> result;
    auto read = stmt->each_row([&](const Stmt& row) -> Result<void> {
        auto layer = layer_from_row(row);
        if (!layer)
            return fail(layer.error());
        result.push_back(std::move(*layer));
        return {};
    });
    if (!read)
        return fail(read.error());
    name_systems(db.connection(), result);
    return result;
}

// For a registration ("roads", "geom") this adds `rtree_roads_geom` and the `_node`, `_parent` and
// `_rowid` variants. The first `prepare` is only a probe: if the registry cannot be prepared, for
// instance because it is absent, the rtree names are skipped rather than failing. The result keeps
// `sqlite_master` rowid order and includes only wanted tables that exist.
Result<std::vector<std::string>> format_tables(const Db& db)
{
    std::set<std::string> wanted(standard_tables().begin(), standard_tables().end());
    if (Stmt::prepare(db.connection(), "SELECT table_name, column_name FROM gpkg_geometry_columns")) {
        auto pairs = geometry_registrations(db.connection());
        if (!pairs)
            return fail(pairs.error());
        for (const auto& [table, column] : *pairs) {
            const std::string base = "rtree_" + table + "_" + column;
            for (const char* suffix : { "", "_node", "_parent", "_rowid" })
                wanted.insert(base + suffix);
        }
    }
    auto stmt = Stmt::prepare(db.connection(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    if (!stmt)
        return fail(stmt.error());
    std::vector<std::string> present;
    auto read = stmt->each_row([&](const Stmt& row) {
        std::string name(row.column_text(0));
        if (wanted.contains(name))
            present.push_back(std::move(name));
    });
    if (!read)
        return fail(read.error());
    return present;
}

// Three queries run in this order: contents entries whose table or view is gone, registrations
// naming a missing column, then srs_ids missing from `gpkg_spatial_ref_sys`. A query that fails
// discards the findings gathered so far and returns the error.
Result<std::vector<Finding>> checks(const Db& db)
{
    sqlite3* connection = db.connection();
    std::vector<Finding> findings;

    auto gone = Stmt::prepare(connection,
        "SELECT c.table_name FROM gpkg_contents c\n"
        "          WHERE NOT EXISTS (SELECT 1 FROM sqlite_master m\n"
        "                             WHERE m.type IN ('table','view') AND m.name = c.table_name)");
    if (!gone)
        return fail(gone.error());
    auto listed = gone->each_row([&](const Stmt& row) -> Result<void> {
        auto table = text_column(row, 0);
        if (!table)
            return fail(table.error());
        findings.push_back({ std::move(*table), "listed in gpkg_contents but the table itself is gone" });
        return {};
    });
    if (!listed)
        return fail(listed.error());

    // Unlike in `format_tables`, a missing `gpkg_geometry_columns` table here fails the whole
    // check.
    auto pairs = geometry_registrations(connection);
    if (!pairs)
        return fail(pairs.error());
    for (const auto& [table, column] : *pairs)
        if (!column_exists(connection, table, column))
            findings.push_back(
                { table + "." + column, "registered as the geometry column but that column does not exist" });

    auto unregistered = Stmt::prepare(connection,
        "SELECT DISTINCT c.table_name, c.srs_id FROM gpkg_contents c\n"
        "          WHERE c.srs_id IS NOT NULL\n"
        "            AND NOT EXISTS (SELECT 1 FROM gpkg_spatial_ref_sys s WHERE s.srs_id = c.srs_id)");
    if (!unregistered)
        return fail(unregistered.error());
    // DISTINCT collapses duplicate rows with the same table and srs_id into one finding.
    auto found = unregistered->each_row([&](const Stmt& row) -> Result<void> {
        auto table = text_column(row, 0);
        if (!table)
            return fail(table.error());
        auto srs_id = optional_integer_column(row, 1);
        // The query already excludes NULL srs_ids. An empty optional here is still reported as a
        // type error rather than dereferenced.
        if (!srs_id || !*srs_id)
            return fail(srs_id ? type_error(row, 1) : srs_id.error());
        findings.push_back({ std::move(*table),
            "uses srs_id " + std::to_string(**srs_id) + ", which is not in gpkg_spatial_ref_sys" });
        return {};
    });
    if (!found)
        return fail(found.error());
    return findings;
}

// Keys are written in a fixed order, since `ordered_json` keeps insertion order. Each unset
// optional is written as JSON null.
void to_json(nlohmann::ordered_json& json, const Layer& layer)
{
    json = nlohmann::ordered_json::object();
    json["table_name"] = layer.table_name;
    json["data_type"] = layer.data_type;
    json["identifier"] = layer.identifier;
    json["description"] = layer.description;
    json["srs_id"] = layer.srs_id ? nlohmann::ordered_json(*layer.srs_id) : nlohmann::ordered_json(nullptr);
    json["geometry_column"] =
        layer.geometry_column ? nlohmann::ordered_json(*layer.geometry_column) : nlohmann::ordered_json(nullptr);
    json["geometry_type"] =
        layer.geometry_type ? nlohmann::ordered_json(*layer.geometry_type) : nlohmann::ordered_json(nullptr);
    json["srs_organization"] =
        layer.srs_organization ? nlohmann::ordered_json(*layer.srs_organization) : nlohmann::ordered_json(nullptr);
    json["srs_organization_id"] = layer.srs_organization_id ? nlohmann::ordered_json(*layer.srs_organization_id)
                                                            : nlohmann::ordered_json(nullptr);
}

void to_json(nlohmann::ordered_json& json, const Finding& finding)
{
    json = nlohmann::ordered_json::object();
    json["subject"] = finding.subject;
    json["problem"] = finding.problem;
}

}
