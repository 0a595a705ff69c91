// GeoPackage layers for the map: read-layer, read-layer-values.
#include "command.hpp"

#include "teno_db/geopackage/layer.hpp"
#include "teno_db/text/numbers.hpp"

#include <algorithm>

namespace tdb_probe {
namespace {

namespace gpkg = teno_db::geopackage;

// A bound as the program passes it: the default when absent, 0 taken as 1, at most `most`.
teno_db::Result<std::uint64_t> bound(Args a, std::size_t i, std::string_view what, std::uint64_t fallback,
    std::uint64_t most)
{
    // An absent argument gives the fallback without any parsing, so read-layer FILE TABLE reads
    // default_layer_features features.
    if (a.size() <= i)
        return fallback;
    auto n = teno_db::parse_integer(a[i]);
    // Text that parse_integer refuses and negative numbers are errors. 0 passes here and is lifted
    // to 1 by the clamp below.
    if (!n || *n < 0)
        return teno_db::fail(
            teno_db::Error::message(std::string(what) + " must be a whole number from 0, not " + a[i]));
    // Negatives were refused above, so the cast keeps the value. The clamp then maps 0 to 1 and
    // anything above most to most: LIMIT 0 reads one feature, and a huge LIMIT reads
    // max_layer_features.
    return std::clamp<std::uint64_t>(static_cast<std::uint64_t>(*n), 1, most);
}

// read-layer FILE TABLE [LIMIT [MAX_VERTICES]]
teno_db::Result<std::string> read_layer(Args a)
{
    auto limit = bound(a, 2, "LIMIT", gpkg::default_layer_features, gpkg::max_layer_features);
    auto vertices = bound(a, 3, "MAX_VERTICES", gpkg::default_layer_vertices, gpkg::max_layer_vertices);
    // Both bounds are parsed before the file is opened, so a bad number fails without touching the
    // database. When both are bad, the LIMIT error is the one reported.
    if (!limit || !vertices)
        return teno_db::fail(limit ? vertices.error() : limit.error());
    auto db = open_for_reading(a[0]);
    if (!db)
        return teno_db::fail(db.error());
    // A plain SQLite file is refused here with a sentence rather than being passed on to
    // read_layer_json.
    if (!db->geopackage())
        return teno_db::fail(teno_db::Error::message("this file is not a GeoPackage, so it has no layers to draw"));
    return gpkg::read_layer_json(*db, a[1], *limit, *vertices);
}

// read-layer-values FILE TABLE COLUMN [LIMIT]
teno_db::Result<std::string> read_layer_values(Args a)
{
    // Here LIMIT is the fourth argument, after COLUMN, and it takes the same feature bounds as
    // read-layer.
    auto limit = bound(a, 3, "LIMIT", gpkg::default_layer_features, gpkg::max_layer_features);
    if (!limit)
        return teno_db::fail(limit.error());
    auto db = open_for_reading(a[0]);
    if (!db)
        return teno_db::fail(db.error());
    // Unlike read-layer, there is no GeoPackage check here. A column that is not found comes back
    // as the reader's own error.
    auto values = gpkg::read_layer_values(*db, a[1], a[2], *limit);
    if (!values)
        return teno_db::fail(values.error());
    return gpkg::to_json(*values);
}

const Registration registrations[] = {
    Registration { { "read-layer", "FILE TABLE [LIMIT [MAX_VERTICES]]", 2, 4, read_layer } },
    Registration { { "read-layer-values", "FILE TABLE COLUMN [LIMIT]", 3, 4, read_layer_values } },
};

}
}
