// A layer's geometry as one compact JSON text, written as it goes: at the largest bounds it holds
// two million coordinate pairs, far too many for a document tree.
#include "geopackage/layer_json.hpp"

#include "teno_db/text/json_writer.hpp"

namespace teno_db::geopackage {

namespace {

template <class T, class Write>
void optional_member(JsonWriter& json, std::string_view key, const std::optional<T>& value, Write write)
{
    json.key(key);
    if (value)
        write(*value);
    else
        json.null();
}

}

void write_head(JsonWriter& json, const LayerGeometry& layer)
{
    json.begin_object();
    json.key("table").string(layer.table);
    json.key("geometry_column").string(layer.geometry_column);
    optional_member(json, "srs_id", layer.srs_id, [&](std::int64_t id) { json.integer(id); });
    optional_member(json, "srs_name", layer.srs_name, [&](const std::string& name) { json.string(name); });
    optional_member(json, "srs_units", layer.srs_units, [&](const std::string& units) { json.string(units); });
    json.key("srs_web_mercator").boolean(layer.srs_web_mercator);
    json.key("features").begin_array();
}

void write_feature(JsonWriter& json, std::int64_t rowid, const std::vector<Shape>& shapes, std::string& scratch)
{
    json.begin_array().integer(rowid).begin_array();
    for (const Shape& shape : shapes) {
        scratch.clear();
        append_json(scratch, shape);
        json.raw(scratch);
    }
    json.end_array().end_array();
}

void write_tail(JsonWriter& json, const LayerGeometry& layer)
{
    json.end_array();
    optional_member(json, "extent", layer.extent, [&](const std::array<double, 4>& extent) {
        json.begin_array();
        for (double v : extent)
            json.real(v);
        json.end_array();
    });
    json.key("unreadable").unsigned_integer(layer.unreadable);
    json.key("empty").unsigned_integer(layer.empty);
    json.key("truncated").boolean(layer.truncated);
    json.end_object();
}

void write_json(JsonWriter& json, const LayerGeometry& layer)
{
    write_head(json, layer);
    std::string scratch;
    for (const Feature& feature : layer.features)
        write_feature(json, feature.rowid, feature.shapes, scratch);
    write_tail(json, layer);
}

std::uint64_t vertex_count(const std::vector<Shape>& shapes)
{
    std::uint64_t n = 0;
    for (const Shape& shape : shapes)
        for (const Part& part : shape.parts)
            n += part.size();
    return n;
}

std::size_t json_room(std::uint64_t features, std::uint64_t vertices)
{
    return static_cast<std::size_t>(1024 + 64 * features + 40 * vertices);
}

std::string to_json(const LayerGeometry& layer)
{
    std::uint64_t vertices = 0;
    for (const Feature& feature : layer.features)
        vertices += vertex_count(feature.shapes);
    std::string out;
    out.reserve(json_room(layer.features.size(), vertices));
    JsonWriter json(out);
    write_json(json, layer);
    return out;
}

std::string to_json(const std::vector<std::pair<std::int64_t, Value>>& values)
{
    std::string out;
    JsonWriter json(out);
    json.begin_array();
    for (const auto& [rowid, value] : values) {
        json.begin_array().integer(rowid);
        write_json(json, value);
        json.end_array();
    }
    json.end_array();
    return out;
}

}
