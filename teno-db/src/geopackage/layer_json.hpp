// A layer's JSON in three steps, so that it can be written while the rows are still being read:
// the head (table, spatial reference, the opening of "features"), each feature, then the tail
// (extent, counts). The head takes only the layer's facts, not its features.
#pragma once

#include "teno_db/geopackage/layer.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace teno_db::geopackage {

std::uint64_t vertex_count(const std::vector<Shape>& shapes);

// Room to reserve for the JSON of that many features and vertices (typical coordinates take under
// 40 bytes a vertex): growing tens of megabytes by doubling copies them again and again and
// touches about twice the memory.
std::size_t json_room(std::uint64_t features, std::uint64_t vertices);

void write_head(JsonWriter& json, const LayerGeometry& layer);

// `scratch` is reused between calls to hold one shape's text.
void write_feature(JsonWriter& json, std::int64_t rowid, const std::vector<Shape>& shapes, std::string& scratch);

void write_tail(JsonWriter& json, const LayerGeometry& layer);

}
