// A layer's JSON in three steps, so that it can be written while the rows are still being read:
// the head (table, spatial reference, the opening of "features"), each feature, then the tail
// (extent, counts). The head takes only the layer's facts, not its features.
#pragma once

#include "teno_db/layer.hpp"

#include <string>

namespace teno_db::geopackage {

void write_head(JsonWriter& json, const LayerGeometry& layer);

// `scratch` is reused between calls to hold one shape's text.
void write_feature(JsonWriter& json, std::int64_t rowid, const std::vector<Shape>& shapes, std::string& scratch);

void write_tail(JsonWriter& json, const LayerGeometry& layer);

}
