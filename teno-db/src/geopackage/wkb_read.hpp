// Byte-level reading shared by the geometry decoder and the blob summaries: bounds checks in 64
// bits, numbers in either byte order, the WKB record head and the GeoPackage header.
#pragma once

#include "teno_db/geopackage/geometry.hpp"

#include <bit>
#include <cstdint>
#include <optional>

namespace teno_db::geopackage::wkb {

// True when `n` bytes are there at `p` (no overflow whatever p and n are).
inline bool fits(Bytes data, std::uint64_t p, std::uint64_t n) { return p <= data.size() && n <= data.size() - p; }

inline std::uint32_t u32_at(Bytes data, std::uint64_t p, bool little_endian)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t byte = data[p + (little_endian ? 3 - i : i)];
        v = (v << 8) | byte;
    }
    return v;
}

inline double f64_at(Bytes data, std::uint64_t p, bool little_endian)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        std::uint64_t byte = data[p + (little_endian ? 7 - i : i)];
        v = (v << 8) | byte;
    }
    return std::bit_cast<double>(v);
}

enum class Type { Point = 1, LineString, Polygon, MultiPoint, MultiLineString, MultiPolygon, GeometryCollection };

// The byte order, type and point size of a record, and where its body starts.
struct Head {
    bool little_endian;
    Type type;
    std::uint64_t stride;
    std::uint64_t body;
};

// Reads a record head at p. Strict: a byte-order byte other than 0 or 1 is unreadable; lenient:
// anything but 1 reads as big-endian.
inline std::optional<Head> head_at(Bytes data, std::uint64_t p, bool strict)
{
    if (!fits(data, p, 5))
        return std::nullopt;
    std::uint8_t order = data[p];
    if (strict && order > 1)
        return std::nullopt;
    bool little_endian = order == 1;
    std::uint32_t code = u32_at(data, p + 1, little_endian);
    std::uint32_t type = (code & 0x0FFFFFFFu) % 1000;
    if (type < 1 || type > 7)
        return std::nullopt;
    std::uint64_t stride = 16;
    switch ((code & 0xFFFFu) / 1000) {
    case 1: // Z
    case 2: // M
        stride += 8;
        break;
    case 3: // ZM
        stride += 16;
        break;
    default:
        break;
    }
    if (code & 0x80000000u)
        stride += 8;
    if (code & 0x40000000u)
        stride += 8;
    std::uint64_t body = p + 5 + ((code & 0x20000000u) ? 4 : 0);
    return Head { little_endian, static_cast<Type>(type), stride, body };
}

// A count at p and the position after it.
inline std::optional<std::pair<std::uint32_t, std::uint64_t>> count_at(Bytes data, std::uint64_t p, bool little_endian)
{
    if (!fits(data, p, 4))
        return std::nullopt;
    return std::pair { u32_at(data, p, little_endian), p + 4 };
}

// The GeoPackage binary header: "GP", version, flags, srs id, then an envelope whose size the
// flags give. Blobs shorter than 8 bytes or without the magic are taken as plain WKB.
struct GpHeader {
    std::uint8_t flags;
    int envelope_code;
    std::int32_t srs_id;

    bool empty() const { return flags & 0x10; }
    bool envelope_valid() const { return envelope_code <= 4; }
    std::uint64_t length() const
    {
        static constexpr std::uint64_t lengths[] = { 8, 40, 56, 56, 72 };
        return lengths[envelope_code];
    }
};

inline std::optional<GpHeader> gp_header(Bytes blob)
{
    if (blob.size() < 8 || blob[0] != 'G' || blob[1] != 'P')
        return std::nullopt;
    std::uint8_t flags = blob[3];
    auto srs = static_cast<std::int32_t>(u32_at(blob, 4, flags & 1));
    return GpHeader { flags, (flags >> 1) & 7, srs };
}

}
