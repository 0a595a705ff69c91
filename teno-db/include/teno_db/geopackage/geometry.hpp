// Reading GeoPackage geometry blobs (a short "GP" header followed by WKB) and plain WKB blobs.
//
// Everything here is a pure function of the bytes: nothing fails loudly, what cannot be read is
// reported by the result. Blobs come from any file the user opens, so every size and offset is
// computed in 64 bits, nesting of collections is capped at `max_nesting`, and nothing is
// allocated from a count before the bytes behind that count were found to be there.
// Only x and y of every point are read; z and m values are skipped over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace teno_db::geopackage {

using Bytes = std::span<const std::uint8_t>;

enum class Kind : std::uint8_t { Point = 0, Line = 1, Polygon = 2 };

// "point", "line" or "polygon".
const char* kind_name(Kind kind);

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

using Part = std::vector<Point>;

// One drawable shape. Point: one part per point; line: one part per line string; polygon: one part
// per ring, exterior first, closing point included.
struct Shape {
    Kind kind = Kind::Point;
    std::vector<Part> parts;
    bool operator==(const Shape&) const = default;
};

// Collections nested deeper than this are unreadable. Real data nests a level or two; the cap
// keeps a crafted blob from exhausting the stack.
inline constexpr int max_nesting = 64;

// The shapes of a GeoPackage or WKB blob. None: unreadable; an empty list: an empty geometry.
std::optional<std::vector<Shape>> decode(Bytes blob);

// Reads one WKB record at `p` (nested `depth` collections deep) and appends its shapes to `out`.
// Answers the position after the record, or none when it is unreadable; then `out` is unchanged.
std::optional<std::uint64_t> collect(Bytes data, std::uint64_t p, std::vector<Shape>& out, int depth = 0);

// Reads `count` points of `stride` bytes each from `p`: the points and the position after them.
std::optional<std::pair<std::vector<Point>, std::uint64_t>> points(Bytes data, std::uint64_t p, std::uint32_t count,
    bool little_endian, std::uint64_t stride);

struct Walked {
    const char* type_name;
    std::uint64_t vertices;
    std::uint64_t end;
};

// The lenient reading used for summaries: type name, vertex count and end of one WKB record.
std::optional<Walked> walk(Bytes data, std::uint64_t p, int depth = 0);

// "{type}, 1 vertex" or "{type}, {n} vertices"; none when the bytes are not a WKB record.
std::optional<std::string> describe_wkb(Bytes wkb);

// A one-line summary of any blob: the geometry with its vertex count and srs, or its size.
std::string describe_blob(Bytes blob);

// The bounding box of a blob's readable, finite points.
struct Envelope {
    double min_x;
    double max_x;
    double min_y;
    double max_y;
    bool operator==(const Envelope&) const = default;
};

// None when the blob is unreadable, empty, or holds no point with finite coordinates.
std::optional<Envelope> envelope(Bytes blob);

// Appends a shape as compact JSON: {"kind":"point","parts":[[[x,y],...],...]}; coordinates in the
// shortest form that reads back to the same value, a non-finite one as null.
void append_json(std::string& out, const Shape& shape);
std::string to_json(const Shape& shape);
std::string to_json(const std::vector<Shape>& shapes);

}
