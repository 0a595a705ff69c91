// Shapes as compact JSON for the map view. Coordinates use the shortest text that reads back to
// the same double; JSON has no NaN or infinity, so those are written as null.
#include "teno_db/geopackage/geometry.hpp"

#include <charconv>
#include <cmath>

namespace teno_db::geopackage {

namespace {

void append_number(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

}

void append_json(std::string& out, const Shape& shape)
{
    out += R"({"kind":")";
    out += kind_name(shape.kind);
    out += R"(","parts":[)";
    for (std::size_t i = 0; i < shape.parts.size(); ++i) {
        if (i)
            out += ',';
        out += '[';
        const Part& part = shape.parts[i];
        for (std::size_t j = 0; j < part.size(); ++j) {
            if (j)
                out += ',';
            out += '[';
            append_number(out, part[j].x);
            out += ',';
            append_number(out, part[j].y);
            out += ']';
        }
        out += ']';
    }
    out += "]}";
}

std::string to_json(const Shape& shape)
{
    std::string out;
    append_json(out, shape);
    return out;
}

std::string to_json(const std::vector<Shape>& shapes)
{
    std::string out = "[";
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (i)
            out += ',';
        append_json(out, shapes[i]);
    }
    out += ']';
    return out;
}

}
