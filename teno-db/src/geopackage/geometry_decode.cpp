// Turning geometry blobs into drawable shapes for the map, and their bounding boxes.
// The reading is strict: anything that does not fit, an unknown byte order or type, a member of
// the wrong kind inside a multi-geometry, or nesting past `max_nesting` makes the blob unreadable.
#include "teno_db/geopackage/geometry.hpp"

#include "geopackage/wkb_read.hpp"

#include <algorithm>
#include <cmath>

namespace teno_db::geopackage {

using wkb::Type;

const char* kind_name(Kind kind)
{
    switch (kind) {
    case Kind::Point:
        return "point";
    case Kind::Line:
        return "line";
    case Kind::Polygon:
        return "polygon";
    }
    return "point";
}

std::optional<std::pair<std::vector<Point>, std::uint64_t>> points(Bytes data, std::uint64_t p, std::uint32_t count,
    bool little_endian, std::uint64_t stride)
{
    // count < 2^32 and stride is at most 48, so the product cannot overflow 64 bits.
    std::uint64_t span = std::uint64_t { count } * stride;
    if (!wkb::fits(data, p, span) || (count > 0 && stride < 16))
        return std::nullopt;
    std::vector<Point> out;
    // The bytes behind every point were just found to be there, so this is bounded by the blob.
    out.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t at = p + i * stride;
        out.push_back({ wkb::f64_at(data, at, little_endian), wkb::f64_at(data, at + 8, little_endian) });
    }
    return std::pair { std::move(out), p + span };
}

namespace {

using Collected = std::optional<std::uint64_t>;

// A braced list would copy the points (initializer lists are const); this moves them.
Shape single_part(Kind kind, Part&& part)
{
    Shape shape { kind, {} };
    shape.parts.push_back(std::move(part));
    return shape;
}

Collected collect_point(Bytes data, const wkb::Head& h, std::vector<Shape>& out)
{
    auto read = points(data, h.body, 1, h.little_endian, h.stride);
    if (!read)
        return std::nullopt;
    const Point& pt = read->first.front();
    // NaN coordinates are how WKB writes an empty point.
    if (std::isfinite(pt.x) && std::isfinite(pt.y))
        out.push_back(single_part(Kind::Point, std::move(read->first)));
    return read->second;
}

Collected collect_line(Bytes data, const wkb::Head& h, std::vector<Shape>& out)
{
    auto count = wkb::count_at(data, h.body, h.little_endian);
    if (!count)
        return std::nullopt;
    auto read = points(data, count->second, count->first, h.little_endian, h.stride);
    if (!read)
        return std::nullopt;
    if (!read->first.empty())
        out.push_back(single_part(Kind::Line, std::move(read->first)));
    return read->second;
}

Collected collect_polygon(Bytes data, const wkb::Head& h, std::vector<Shape>& out)
{
    auto rings = wkb::count_at(data, h.body, h.little_endian);
    if (!rings)
        return std::nullopt;
    std::uint64_t p = rings->second;
    Shape polygon { Kind::Polygon, {} };
    // Every ring takes at least four bytes, so a false count runs out of bytes quickly.
    for (std::uint32_t r = 0; r < rings->first; ++r) {
        auto count = wkb::count_at(data, p, h.little_endian);
        if (!count)
            return std::nullopt;
        auto read = points(data, count->second, count->first, h.little_endian, h.stride);
        if (!read)
            return std::nullopt;
        p = read->second;
        if (!read->first.empty())
            polygon.parts.push_back(std::move(read->first));
    }
    if (!polygon.parts.empty())
        out.push_back(std::move(polygon));
    return p;
}

// MultiPoint and MultiLineString: the members' parts gathered into one shape of that kind.
Collected collect_gathered(Bytes data, const wkb::Head& h, Kind kind, std::vector<Shape>& out, int depth)
{
    auto count = wkb::count_at(data, h.body, h.little_endian);
    if (!count)
        return std::nullopt;
    std::uint64_t p = count->second;
    Shape gathered { kind, {} };
    std::vector<Shape> member;
    for (std::uint32_t i = 0; i < count->first; ++i) {
        member.clear();
        auto end = collect(data, p, member, depth + 1);
        if (!end)
            return std::nullopt;
        p = *end;
        for (Shape& s : member) {
            if (s.kind != kind)
                return std::nullopt;
            for (Part& part : s.parts)
                gathered.parts.push_back(std::move(part));
        }
    }
    if (!gathered.parts.empty())
        out.push_back(std::move(gathered));
    return p;
}

// MultiPolygon and GeometryCollection: each member's shapes stay shapes of their own.
Collected collect_members(Bytes data, const wkb::Head& h, bool polygons_only, std::vector<Shape>& out, int depth)
{
    auto count = wkb::count_at(data, h.body, h.little_endian);
    if (!count)
        return std::nullopt;
    std::uint64_t p = count->second;
    for (std::uint32_t i = 0; i < count->first; ++i) {
        std::size_t before = out.size();
        auto end = collect(data, p, out, depth + 1);
        if (!end)
            return std::nullopt;
        p = *end;
        if (polygons_only
            && std::any_of(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(),
                [](const Shape& s) { return s.kind != Kind::Polygon; }))
            return std::nullopt;
    }
    return p;
}

}

std::optional<std::uint64_t> collect(Bytes data, std::uint64_t p, std::vector<Shape>& out, int depth)
{
    if (depth > max_nesting)
        return std::nullopt;
    auto h = wkb::head_at(data, p, true);
    if (!h)
        return std::nullopt;
    std::size_t mark = out.size();
    Collected end;
    switch (h->type) {
    case Type::Point:
        end = collect_point(data, *h, out);
        break;
    case Type::LineString:
        end = collect_line(data, *h, out);
        break;
    case Type::Polygon:
        end = collect_polygon(data, *h, out);
        break;
    case Type::MultiPoint:
        end = collect_gathered(data, *h, Kind::Point, out, depth);
        break;
    case Type::MultiLineString:
        end = collect_gathered(data, *h, Kind::Line, out, depth);
        break;
    case Type::MultiPolygon:
        end = collect_members(data, *h, true, out, depth);
        break;
    case Type::GeometryCollection:
        end = collect_members(data, *h, false, out, depth);
        break;
    }
    if (!end)
        out.resize(mark); // a failure inside discards what this record appended
    return end;
}

std::optional<std::vector<Shape>> decode(Bytes blob)
{
    Bytes wkb_bytes = blob;
    if (auto header = wkb::gp_header(blob)) {
        if (header->empty())
            return std::vector<Shape> {};
        if (!header->envelope_valid() || blob.size() < header->length())
            return std::nullopt;
        wkb_bytes = blob.subspan(header->length());
    }
    std::vector<Shape> shapes;
    if (!collect(wkb_bytes, 0, shapes))
        return std::nullopt;
    return shapes;
}

std::optional<Envelope> envelope(Bytes blob)
{
    auto shapes = decode(blob);
    if (!shapes)
        return std::nullopt;
    std::optional<Envelope> box;
    for (const Shape& shape : *shapes)
        for (const Part& part : shape.parts)
            for (const Point& pt : part) {
                if (!std::isfinite(pt.x) || !std::isfinite(pt.y))
                    continue;
                if (!box) {
                    box = Envelope { pt.x, pt.x, pt.y, pt.y };
                    continue;
                }
                box->min_x = std::min(box->min_x, pt.x);
                box->max_x = std::max(box->max_x, pt.x);
                box->min_y = std::min(box->min_y, pt.y);
                box->max_y = std::max(box->max_y, pt.y);
            }
    return box;
}

}
