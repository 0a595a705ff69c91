// One-line summaries of blobs, shown wherever a blob value appears (row grid, query results,
// CSV export). The walk here is more lenient than the decoder: any byte-order byte but 1 reads as
// big-endian, NaN points count as vertices and members of a multi-geometry may be of any type.
#include "teno_db/geopackage/geometry.hpp"

#include "geopackage/wkb_read.hpp"

namespace teno_db::geopackage {

using wkb::Type;

namespace {

// A type value outside the seven listed cases falls through to the name "Geometry".
const char* type_name(Type type)
{
    switch (type) {
    case Type::Point:
        return "Point";
    case Type::LineString:
        return "LineString";
    case Type::Polygon:
        return "Polygon";
    case Type::MultiPoint:
        return "MultiPoint";
    case Type::MultiLineString:
        return "MultiLineString";
    case Type::MultiPolygon:
        return "MultiPolygon";
    case Type::GeometryCollection:
        return "GeometryCollection";
    }
    return "Geometry";
}

// A count followed by that many points: the count and the position after them.
std::optional<std::pair<std::uint32_t, std::uint64_t>> counted_points(Bytes data, std::uint64_t p, const wkb::Head& h)
{
    auto count = wkb::count_at(data, p, h.little_endian);
    if (!count)
        return std::nullopt;
    // The count is widened to 64 bits before it is multiplied by the stride. A count near 2^32
    // times a stride of, say, 32 therefore cannot wrap, and `fits` rejects any span that runs past
    // the blob's end.
    std::uint64_t span = std::uint64_t { count->first } * h.stride;
    if (!wkb::fits(data, count->second, span))
        return std::nullopt;
    return std::pair { count->first, count->second + span };
}

}

// Returns the type name, the vertex total and the offset just past this geometry. A collection
// uses that offset to find where its next member starts. Recursion deeper than `max_nesting` fails
// instead of descending further.
std::optional<Walked> walk(Bytes data, std::uint64_t p, int depth)
{
    if (depth > max_nesting)
        return std::nullopt;
    auto h = wkb::head_at(data, p, false);
    if (!h)
        return std::nullopt;
    const char* name = type_name(h->type);
    switch (h->type) {
    case Type::Point:
        if (!wkb::fits(data, h->body, h->stride))
            return std::nullopt;
        return Walked { name, 1, h->body + h->stride };
    case Type::LineString: {
        auto line = counted_points(data, h->body, *h);
        if (!line)
            return std::nullopt;
        return Walked { name, line->first, line->second };
    }
    // The vertex total is summed over every ring. For example, an outer ring of 5 points and a
    // hole of 4 points report 9 vertices.
    case Type::Polygon: {
        auto rings = wkb::count_at(data, h->body, h->little_endian);
        if (!rings)
            return std::nullopt;
        std::uint64_t at = rings->second;
        std::uint64_t vertices = 0;
        for (std::uint32_t r = 0; r < rings->first; ++r) {
            auto ring = counted_points(data, at, *h);
            if (!ring)
                return std::nullopt;
            vertices += ring->first;
            at = ring->second;
        }
        return Walked { name, vertices, at };
    }
    case Type::MultiPoint:
    case Type::MultiLineString:
    case Type::MultiPolygon:
    case Type::GeometryCollection: {
        auto count = wkb::count_at(data, h->body, h->little_endian);
        if (!count)
            return std::nullopt;
        std::uint64_t at = count->second;
        std::uint64_t vertices = 0;
        // Each member is read from the offset where the previous member ended, with its own
        // header. One member that cannot be read fails the whole walk.
        for (std::uint32_t i = 0; i < count->first; ++i) {
            auto member = walk(data, at, depth + 1);
            if (!member)
                return std::nullopt;
            vertices += member->vertices;
            at = member->end;
        }
        return Walked { name, vertices, at };
    }
    }
    return std::nullopt;
}

std::optional<std::string> describe_wkb(Bytes wkb_bytes)
{
    auto walked = walk(wkb_bytes, 0);
    if (!walked)
        return std::nullopt;
    std::string text = walked->type_name;
    // Only a total of exactly one uses the singular, so an empty line string reads as ", 0
    // vertices".
    if (walked->vertices == 1)
        return text + ", 1 vertex";
    return text + ", " + std::to_string(walked->vertices) + " vertices";
}

// Without a GeoPackage header, the blob is tried as bare WKB, and failing that it is shown only as
// its byte count. With a header, the checks run in this order: bad envelope, short blob, empty
// flag, then the WKB that follows the header.
std::string describe_blob(Bytes blob)
{
    std::string size = std::to_string(blob.size()) + " bytes";
    auto header = wkb::gp_header(blob);
    if (!header) {
        if (auto summary = describe_wkb(blob))
            return *summary;
        return size;
    }
    if (!header->envelope_valid())
        return size + ", unreadable envelope";
    std::string srs = "srs " + std::to_string(header->srs_id);
    // Only headers whose `envelope_code` is not 0 are measured against the blob here. This check
    // runs before the empty check, so a short blob is reported as truncated even when it is
    // flagged empty.
    if (header->envelope_code != 0 && blob.size() < header->length())
        return size + ", truncated";
    if (header->empty())
        return "empty geometry, " + srs;
    // The WKB starts right after the header, including any envelope. That is why the span skips
    // `header->length()` bytes.
    auto summary = describe_wkb(blob.subspan(header->length()));
    if (!summary)
        return size + ", unreadable geometry";
    return *summary + ", " + srs;
}

}
