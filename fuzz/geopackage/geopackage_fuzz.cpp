// A GeoPackage made from the input: its spatial reference (any definition text), its contents
// and geometry column rows (any names and types) and a layer of arbitrary geometry blobs,
// written through the spatial-index triggers that call the ST_ functions. The file is then
// opened as the program opens it: layers, format checks, the layer's geometry (read whole and
// streamed as JSON, which must agree), its label values, and the ST_ functions over every blob.
#include "teno_db/open/db.hpp"
#include "teno_db/geopackage/geometry_functions.hpp"
#include "teno_db/geopackage/geopackage.hpp"
#include "teno_db/geopackage/layer.hpp"
#include "teno_db/sql/quote.hpp"

#include "sql/stmt.hpp"
#include "teno_fuzz/scratch.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using teno_db::quote_ident;

// Sets the application id and user version in the file header, then creates the three metadata
// tables.
constexpr const char* format_tables =
    "PRAGMA application_id = 0x47504B47; PRAGMA user_version = 10300;"
    "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, organization TEXT NOT NULL,"
    "  organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT);"
    "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT UNIQUE,"
    "  description TEXT DEFAULT '', last_change DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),"
    "  min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER);"
    "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL,"
    "  geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL,"
    "  CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name));";

// Binds the texts, blobs and numbers in order and runs one statement; false when SQLite refuses.
struct Param {
    // kind selects the bind call: bytes serves text and blobs, number serves integers.
    enum class Kind { Text, Blob, Integer } kind;
    std::string bytes;
    std::int64_t number = 0;
};

// Prepares only the first statement of sql, binds params at 1-based positions and steps it to the
// end; true only on SQLITE_DONE.
bool run(sqlite3* db, const std::string& sql, const std::vector<Param>& params = {})
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        const Param& p = params[i];
        if (p.kind == Param::Kind::Integer)
            sqlite3_bind_int64(stmt, at, p.number);
        else if (p.kind == Param::Kind::Blob)
            sqlite3_bind_blob(stmt, at, p.bytes.data(), static_cast<int>(p.bytes.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text(stmt, at, p.bytes.data(), static_cast<int>(p.bytes.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

Param text(std::string s) { return { Param::Kind::Text, std::move(s) }; }
// Text and blob Params leave number at 0, and integer Params leave bytes empty.
Param integer(std::int64_t n) { return { Param::Kind::Integer, {}, n }; }

// The layer `table` with geometry column `column`, its spatial index and the triggers that keep
// the index, as a GeoPackage writer makes them.
std::string layer_sql(const std::string& table, const std::string& column)
{
    // Every name is quoted, so any input name can be used; table "roads" with column "geom" gives
    // the index rtree_roads_geom.
    const std::string t = quote_ident(table), c = quote_ident(column);
    const std::string rtree = quote_ident("rtree_" + table + "_" + column);
    // The trigger adds only non-null, non-empty geometries, calling ST_IsEmpty and the ST_Min/Max
    // functions, so these must exist on the connection before any row is inserted.
    return "CREATE TABLE " + t + " (fid INTEGER PRIMARY KEY, " + c
        + " BLOB, label);"
          "CREATE VIRTUAL TABLE "
        + rtree
        + " USING rtree(id, minx, maxx, miny, maxy);"
          "CREATE TRIGGER "
        + quote_ident("rtree_" + table + "_" + column + "_insert") + " AFTER INSERT ON " + t + " WHEN (NEW." + c
        + " NOT NULL AND NOT ST_IsEmpty(NEW." + c + ")) BEGIN INSERT OR REPLACE INTO " + rtree
        + " VALUES (NEW.fid, ST_MinX(NEW." + c + "), ST_MaxX(NEW." + c + "), ST_MinY(NEW." + c + "), ST_MaxY(NEW." + c
        + ")); END;";
}

// Writes the file; false when SQLite refuses the input's names (the file is then not read).
bool craft(const std::filesystem::path& path, FuzzedDataProvider& input)
{
    // Removes the previous run's file so each input starts from an empty database.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        std::abort();
    // Registers the geometry functions before the tables, because the trigger calls them on
    // insert; the && chain skips every later step once one fails.
    bool ok = teno_db::geopackage::register_geometry_functions(db).has_value() && run(db, "PRAGMA journal_mode = OFF")
        && run(db, "PRAGMA synchronous = OFF")
        && sqlite3_exec(db, format_tables, nullptr, nullptr, nullptr) == SQLITE_OK;
    // The srs id comes from a fixed set that includes -1 and 0.
    const std::int64_t srs = input.PickValueInArray<std::int64_t>({ -1, 0, 4326, 3857, 25832 });
    const std::string table = input.ConsumeRandomLengthString(32);
    const std::string column = input.ConsumeBool() ? std::string("geom") : input.ConsumeRandomLengthString(16);
    // The definition text is up to 300 arbitrary bytes, and the contents row sometimes names an
    // srs id that matches no spatial reference.
    ok = ok
        && run(db, "INSERT INTO gpkg_spatial_ref_sys VALUES ('s', ?, 'EPSG', ?, ?, NULL)",
            { integer(srs), integer(srs), text(input.ConsumeRandomLengthString(300)) })
        && run(db, "INSERT INTO gpkg_contents(table_name, data_type, identifier, srs_id) VALUES (?, ?, ?, ?)",
            { text(table), text(input.ConsumeBool() ? std::string("features") : input.ConsumeRandomLengthString(12)),
                text(input.ConsumeRandomLengthString(12)),
                integer(input.ConsumeBool() ? srs : input.ConsumeIntegral<std::int64_t>()) })
        && run(db, "INSERT INTO gpkg_geometry_columns VALUES (?, ?, ?, ?, ?, ?)",
            { text(table), text(column),
                text(input.ConsumeBool() ? std::string("GEOMETRY") : input.ConsumeRandomLengthString(20)), integer(srs),
                integer(input.ConsumeIntegralInRange(0, 2)), integer(input.ConsumeIntegralInRange(0, 2)) })
        && sqlite3_exec(db, layer_sql(table, column).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // The rest of the input becomes rows, each geometry bound as a blob or as text, until the
    // input runs out or an insert is refused.
    while (ok && input.remaining_bytes() > 0) {
        Param geometry { Param::Kind::Blob, input.ConsumeRandomLengthString(400) };
        if (input.ConsumeBool())
            geometry.kind = Param::Kind::Text;
        ok = run(db, "INSERT INTO " + quote_ident(table) + " (" + quote_ident(column) + ", label) VALUES (?, ?)",
            { geometry, text(input.ConsumeRandomLengthString(20)) });
    }
    // Closed before the file is reopened through Db::open.
    sqlite3_close(db);
    return ok;
}

// The ST_ functions over every geometry: an extent has all four bounds, and only an extent does.
void check_functions(const teno_db::Db& db, const std::string& table, const std::string& column)
{
    // Result column 5 flags a NULL geometry; columns 1 to 4 are the bounds.
    const std::string c = quote_ident(column);
    auto stmt = teno_db::Stmt::prepare(db.connection(),
        "SELECT ST_IsEmpty(" + c + "), ST_MinX(" + c + "), ST_MaxX(" + c + "), ST_MinY(" + c + "), ST_MaxY(" + c + "), "
            + c + " IS NULL FROM " + quote_ident(table));
    if (!stmt)
        std::abort();
    auto checked = stmt->each_row([](const teno_db::Stmt& row) -> teno_db::Result<void> {
        // bounded is true when ST_MinX is non-null; the other three bounds must be null exactly
        // when it is.
        const bool null = row.column_int64(5) != 0;
        const bool bounded = !row.is_null(1);
        for (int bound = 2; bound <= 4; ++bound)
            if (row.is_null(bound) == bounded)
                std::abort();
        // A NULL geometry gives a NULL ST_IsEmpty; otherwise ST_IsEmpty is 0 when bounded and 1
        // when not, so an empty geometry yields 1 and four nulls.
        if (null ? !row.is_null(0) : row.column_int64(0) != (bounded ? 0 : 1))
            std::abort();
        return {};
    });
    if (!checked)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = teno_fuzz::scratch() / "crafted.gpkg";
    FuzzedDataProvider input(data, size);
    // Inputs whose names or values SQLite refused are not read.
    if (!craft(path, input))
        return 0;
    auto db = teno_db::Db::open(path, teno_db::Access::Browse);
    // A file this run wrote must open and be recognized as a GeoPackage.
    if (!db || !db->geopackage())
        std::abort();
    (void)teno_db::geopackage::checks(*db);
    (void)teno_db::geopackage::format_tables(*db);
    auto layers = teno_db::geopackage::layers(*db);
    // A refusal to list layers ends the run without a check.
    if (!layers)
        return 0;
    for (const auto& layer : *layers) {
        // A generous pair of limits and a tight one (2 features, 5 vertices), so both readers meet
        // their cut-off paths, and for each pair they must agree.
        for (auto [limit, vertices] : { std::pair<std::uint64_t, std::uint64_t> { 1000, 100000 }, { 2, 5 } }) {
            auto geometry = teno_db::geopackage::read_layer(*db, layer.table_name, limit, vertices);
            auto streamed = teno_db::geopackage::read_layer_json(*db, layer.table_name, limit, vertices);
            if (geometry.has_value() != streamed.has_value())
                std::abort();
            // The streamed JSON must equal to_json of the geometry read whole.
            if (geometry && teno_db::geopackage::to_json(*geometry) != *streamed)
                std::abort();
        }
        (void)teno_db::geopackage::read_layer_values(*db, layer.table_name, "label", 1000);
        // Only layers with a geometry column get the per-row ST_ checks.
        if (layer.geometry_column)
            check_functions(*db, layer.table_name, *layer.geometry_column);
    }
    return 0;
}
