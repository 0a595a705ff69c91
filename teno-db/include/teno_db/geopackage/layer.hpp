// A GeoPackage layer's features as drawable shapes for the map, and one column's values for its
// labels. Both reads are bounded: a row limit, and for geometry a vertex budget; a larger layer
// answers with the first features in rowid order and says it was cut.
#pragma once

#include "teno_db/open/error.hpp"
#include "teno_db/geopackage/geometry.hpp"
#include "teno_db/rows/value.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace teno_db {
class Db;
class JsonWriter;
}

namespace teno_db::geopackage {

// The largest bounds the program asks for, and its defaults.
inline constexpr std::uint64_t max_layer_features = 200'000;
inline constexpr std::uint64_t max_layer_vertices = 2'000'000;
inline constexpr std::uint64_t default_layer_features = 50'000;
inline constexpr std::uint64_t default_layer_vertices = 500'000;

struct Feature {
    std::int64_t rowid = 0;
    std::vector<Shape> shapes;
    bool operator==(const Feature&) const = default;
};

struct LayerGeometry {
    std::string table;
    std::string geometry_column;
    std::optional<std::int64_t> srs_id;
    std::optional<std::string> srs_name;
    std::optional<std::string> srs_units;
    bool srs_web_mercator = false; // the system is Web Mercator, whatever code names it
    std::vector<Feature> features;
    // [min x, min y, max x, max y] over every finite point of the listed features.
    std::optional<std::array<double, 4>> extent;
    std::uint64_t unreadable = 0; // geometry not a blob, or not decodable
    std::uint64_t empty = 0;      // geometry NULL, or decoded to no shape
    bool truncated = false;       // stopped at the row limit or the vertex budget
};

// The features of `table`'s registered geometry column, in rowid order: at most `limit` rows are
// read, and reading stops before the feature that would take the vertex total above
// `max_vertices` (the first drawn feature is always kept).
Result<LayerGeometry> read_layer(const Db& db, std::string_view table, std::uint64_t limit, std::uint64_t max_vertices);

// The same read answered as to_json(read_layer(...)) would, but written feature by feature as the
// rows are read, so a large layer's shapes are never all held at once: the form to send on.
Result<std::string> read_layer_json(const Db& db, std::string_view table, std::uint64_t limit,
    std::uint64_t max_vertices);

// (rowid, value) of `column` for the first `limit` rows of a registered layer, in rowid order.
Result<std::vector<std::pair<std::int64_t, Value>>> read_layer_values(const Db& db, std::string_view table,
    std::string_view column, std::uint64_t limit);

// The length unit named by a WKT spatial reference definition: "degree" for a geographic system,
// "metre" for any spelling of metres, otherwise the last unit's name as written.
std::optional<std::string> units_of(std::string_view definition);

// Whether a system is Web Mercator, whose metres are ground metres only at the equator: by its
// organisation and code (EPSG 3857, 3785, 900913; ESRI 102100, 102113) or by its definition's
// names for it.
bool is_web_mercator(std::string_view organization, std::optional<std::int64_t> code, std::string_view definition);

// The object with keys table, geometry_column, srs_id, srs_name, srs_units, srs_web_mercator, features, extent,
// unreadable, empty, truncated; each feature as [rowid, [shape, ...]].
void write_json(JsonWriter& json, const LayerGeometry& layer);
std::string to_json(const LayerGeometry& layer);

// [[rowid, value], ...]
std::string to_json(const std::vector<std::pair<std::int64_t, Value>>& values);

}
