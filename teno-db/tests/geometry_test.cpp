// Geometry blobs: decoding to shapes, summaries, bounding boxes, and blobs built to break readers.
#include "teno_db/geopackage/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace gp = teno_db::geopackage;

namespace {

using Blob = std::vector<std::uint8_t>;

// Tests the geometry-blob reader with blobs built byte by byte. Wkb writes WKB records in either
// byte order, and gp wraps a record in a GeoPackage header. Each case compares describe_blob's
// summary and decode's shapes as rendered by to_json. Besides the usual shapes, the cases cover
// header flags and envelopes, truncated and mistyped records, nesting past max_nesting, counts
// large enough to overflow a size calculation, envelopes over finite points, and JSON number
// formatting.
Blob from_hex(std::string_view hex)
{
    Blob out;
    // Takes two hex digits per byte; an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Builds WKB records in either byte order.
struct Wkb {
    // le sets the byte order of every later u32 and f64, and head writes the matching marker: 1
    // for little-endian, 0 for big.
    bool le = true;
    Blob bytes;

    Wkb& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Wkb& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (le ? 8 * i : 8 * (3 - i))));
        return *this;
    }
    Wkb& f64(double d)
    {
        std::uint64_t v;
        // memcpy takes the double's bit pattern, so NaN and -0.0 are written exactly.
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (le ? 8 * i : 8 * (7 - i))));
        return *this;
    }
    Wkb& head(std::uint32_t code) { return u8(le ? 1 : 0).u32(code); }
    // A point is 21 bytes: 1 marker byte, a 4-byte type and two 8-byte doubles. Several byte
    // counts below build on this.
    Wkb& point(double x, double y) { return head(1).f64(x).f64(y); }
    Wkb& append(const Blob& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

Blob point(double x, double y, bool le = true) { return Wkb { le }.point(x, y).bytes; }

Blob ring_polygon(std::uint32_t points)
{
    Wkb w;
    // Type 3 with one ring of `points` vertices at (i, i % 2). For example, 5 points give
    // (0,0),(1,1),(2,0),(3,1),(4,0).
    w.head(3).u32(1).u32(points);
    for (std::uint32_t i = 0; i < points; ++i)
        w.f64(i).f64(i % 2);
    return w.bytes;
}

Blob gp(std::uint8_t flags, std::int32_t srs, const Blob& wkb, std::size_t envelope_bytes = 0)
{
    Wkb w;
    w.bytes = { 'G', 'P', 0, flags };
    // Bit 0 of flags picks the byte order of the srs id only. The envelope is zero bytes of the
    // given length, and the WKB is appended unchanged in its own order.
    w.le = flags & 1;
    w.u32(static_cast<std::uint32_t>(srs));
    w.bytes.resize(w.bytes.size() + envelope_bytes);
    return w.append(wkb).bytes;
}

std::string decoded(const Blob& b)
{
    auto shapes = gp::decode(b);
    return shapes ? gp::to_json(*shapes) : "unreadable";
}

// A GeometryCollection nested `levels` deep around one point.
Blob nested_collections(std::size_t levels)
{
    Wkb w;
    // Each level adds 9 bytes: a marker, type 7 and a member count of 1.
    for (std::size_t i = 0; i < levels; ++i)
        w.head(7).u32(1);
    w.point(1, 2);
    return w.bytes;
}

TEST(Geometry, DecodesAndSummarisesTheUsualShapes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Blob blob;
        const char* summary;
        const char* shapes;
    };
    Blob multipoint = Wkb {}.head(4).u32(3).append(point(1, 2)).append(point(3, 4)).append(point(5, 6)).bytes;
    Blob multiline =
        Wkb {}.head(5).u32(2).head(2).u32(2).f64(0).f64(0).f64(1).f64(1).head(2).u32(1).f64(2).f64(2).bytes;
    Blob multipolygon = Wkb {}.head(6).u32(2).append(ring_polygon(4)).append(ring_polygon(3)).bytes;
    Blob collection = Wkb {}.head(7).u32(2).append(point(1, 2)).append(multipoint).bytes;
    // describe_blob counts vertices across all parts: 4 + 3 = 7 for the multipolygon and 1 + 3 = 4
    // for the collection. It keeps counting even where decode refuses the mixed members, and it
    // falls back to the byte count when it cannot read the record.
    const Case cases[] = {
        { "point", point(1, 2), "Point, 1 vertex", R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "big-endian point", point(1, 2, false), "Point, 1 vertex", R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "point z, iso code", Wkb {}.head(1001).f64(1).f64(2).f64(9).bytes, "Point, 1 vertex",
            R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "point z, extended flag", Wkb {}.head(0x80000001).f64(1).f64(2).f64(9).bytes, "Point, 1 vertex",
            R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "point zm with srid", Wkb {}.head(0x20000000 | 3001).u32(4326).f64(1).f64(2).f64(8).f64(9).bytes,
            "Point, 1 vertex", R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "empty point", point(nan, nan), "Point, 1 vertex", "[]" },
        { "line", from_hex("0102000000020000000000000000000000000000000000000000000000000008400000000000001040"),
            "LineString, 2 vertices", R"([{"kind":"line","parts":[[[0,0],[3,4]]]}])" },
        { "empty line", Wkb {}.head(2).u32(0).bytes, "LineString, 0 vertices", "[]" },
        { "5-point ring", ring_polygon(5), "Polygon, 5 vertices",
            R"([{"kind":"polygon","parts":[[[0,0],[1,1],[2,0],[3,1],[4,0]]]}])" },
        { "polygon without rings", Wkb {}.head(3).u32(0).bytes, "Polygon, 0 vertices", "[]" },
        { "empty rings are dropped", Wkb {}.head(3).u32(2).u32(0).u32(1).f64(7).f64(8).bytes, "Polygon, 1 vertex",
            R"([{"kind":"polygon","parts":[[[7,8]]]}])" },
        { "multipoint", multipoint, "MultiPoint, 3 vertices",
            R"([{"kind":"point","parts":[[[1,2]],[[3,4]],[[5,6]]]}])" },
        { "multilinestring", multiline, "MultiLineString, 3 vertices",
            R"([{"kind":"line","parts":[[[0,0],[1,1]],[[2,2]]]}])" },
        { "multipolygon keeps polygons apart", multipolygon, "MultiPolygon, 7 vertices",
            R"([{"kind":"polygon","parts":[[[0,0],[1,1],[2,0],[3,1]]]},{"kind":"polygon","parts":[[[0,0],[1,1],[2,0]]]}])" },
        { "collection", collection, "GeometryCollection, 4 vertices",
            R"([{"kind":"point","parts":[[[1,2]]]},{"kind":"point","parts":[[[1,2]],[[3,4]],[[5,6]]]}])" },
        { "empty collection", Wkb {}.head(7).u32(0).bytes, "GeometryCollection, 0 vertices", "[]" },
        { "multipoint holding a line",
            Wkb {}.head(4).u32(2).append(point(1, 2)).head(2).u32(2).f64(0).f64(0).f64(1).f64(1).bytes,
            "MultiPoint, 3 vertices", "unreadable" },
        { "multipolygon holding a point", Wkb {}.head(6).u32(1).append(point(1, 2)).bytes, "MultiPolygon, 1 vertex",
            "unreadable" },
        { "byte order 2 is big-endian only for summaries",
            [] {
                // Overwrites the byte-order marker of a big-endian point with 2.
                Blob b = point(1, 2, false);
                b[0] = 2;
                return b;
            }(),
            "Point, 1 vertex", "unreadable" },
        { "unknown type", Wkb {}.head(8).f64(1).f64(2).bytes, "21 bytes", "unreadable" },
        { "truncated point",
            [] {
                // Dropping the last byte leaves 20 of the 21 bytes, which cuts off the y value.
                Blob b = point(1, 2);
                b.pop_back();
                return b;
            }(),
            "20 bytes", "unreadable" },
        { "line count beyond the bytes", Wkb {}.head(2).u32(0xFFFFFFFF).f64(1).f64(2).bytes, "25 bytes", "unreadable" },
        { "a point's z beyond the bytes", Wkb {}.head(1001).f64(1).f64(2).bytes, "21 bytes", "unreadable" },
        { "srid beyond the bytes", Wkb {}.head(0x20000001).bytes, "5 bytes", "unreadable" },
        { "not a geometry", from_hex("010203"), "3 bytes", "unreadable" },
        { "nothing", {}, "0 bytes", "unreadable" },
    };
    // An unreadable summary reports the size. For example, the unknown type is 5 header bytes plus
    // two doubles, so 21 bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(gp::describe_blob(c.blob), c.summary) << c.name;
        EXPECT_EQ(decoded(c.blob), c.shapes) << c.name;
    }
}

TEST(Geometry, TrailingBytesAfterTheGeometryAreIgnored)
{
    // The extra byte after a complete point changes neither the shapes nor the summary.
    Blob b = point(1, 2);
    b.push_back(0xAB);
    EXPECT_EQ(decoded(b), R"([{"kind":"point","parts":[[[1,2]]]}])");
    EXPECT_EQ(gp::describe_blob(b), "Point, 1 vertex");
}

TEST(Geometry, ReadsTheGeoPackageHeader)
{
    struct Case {
        const char* name;
        Blob blob;
        const char* summary;
        const char* shapes;
    };
    // The cases pair flag bits with envelope sizes: 0x03 with 32 bytes, 0x05 with 48, 0x09 with
    // 64. The header alone is 8 bytes: magic, version, flags and srs. A 4-byte blob is too short
    // for that, so it is read as WKB.
    const Case cases[] = {
        { "point, srs 4326", from_hex("47500001E61000000101000000000000000000F03F0000000000000040"),
            "Point, 1 vertex, srs 4326", R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "empty flag without wkb", from_hex("47500011E6100000"), "empty geometry, srs 4326", "[]" },
        { "empty flag wins over garbage", gp(0x11, 4326, from_hex("FFFFFF")), "empty geometry, srs 4326", "[]" },
        { "big-endian srs", gp(0x00, 4326, point(1, 2)), "Point, 1 vertex, srs 4326",
            R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "srs -1", gp(0x01, -1, point(1, 2)), "Point, 1 vertex, srs -1", R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "xy envelope", gp(0x03, 0, point(1, 2), 32), "Point, 1 vertex, srs 0",
            R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "xyz envelope", gp(0x05, 0, point(1, 2), 48), "Point, 1 vertex, srs 0",
            R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "xyzm envelope", gp(0x09, 0, point(1, 2), 64), "Point, 1 vertex, srs 0",
            R"([{"kind":"point","parts":[[[1,2]]]}])" },
        { "truncated envelope", from_hex("4750000300000000000000000000000000000000"), "20 bytes, truncated",
            "unreadable" },
        { "envelope code 5", gp(0x0B, 0, point(1, 2)), "29 bytes, unreadable envelope", "unreadable" },
        { "unreadable wkb", gp(0x01, 7, from_hex("0102")), "10 bytes, unreadable geometry", "unreadable" },
        { "header alone", gp(0x01, 7, {}), "8 bytes, unreadable geometry", "unreadable" },
        { "short GP blob is wkb", from_hex("47500001"), "4 bytes", "unreadable" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gp::describe_blob(c.blob), c.summary) << c.name;
        EXPECT_EQ(decoded(c.blob), c.shapes) << c.name;
    }
    // The srs id is signed, so a field with every bit set is reported as -1.
    Blob srs_ffffffff = from_hex("47500001FFFFFFFF0101000000000000000000F03F0000000000000040");
    EXPECT_EQ(gp::describe_blob(srs_ffffffff), "Point, 1 vertex, srs -1");
}

TEST(Geometry, NestingIsCappedSoDeepBlobsAreUnreadableNotFatal)
{
    // Exactly max_nesting levels still decode; one level more is refused.
    EXPECT_EQ(decoded(nested_collections(gp::max_nesting)), R"([{"kind":"point","parts":[[[1,2]]]}])");
    EXPECT_EQ(gp::describe_blob(nested_collections(gp::max_nesting)), "GeometryCollection, 1 vertex");
    EXPECT_EQ(decoded(nested_collections(gp::max_nesting + 1)), "unreadable");

    // 200,000 levels: enough to overflow the stack of an unbounded recursive reader.
    Blob deep = nested_collections(200000);
    // 200,000 levels of 9 bytes plus the 21-byte point give 1,800,021 bytes.
    ASSERT_EQ(deep.size(), 1800021u);
    EXPECT_EQ(gp::describe_blob(deep), "1800021 bytes");
    EXPECT_EQ(decoded(deep), "unreadable");
    // The envelope reader refuses the same deep blob instead of recursing through it.
    EXPECT_FALSE(gp::envelope(deep));
}

TEST(Geometry, HugeCountsFailWithoutAllocating)
{
    // Counts near 2^32 times a 48-byte stride overflow 32 bits; they must fail the bounds check.
    std::uint32_t counts[] = { 0xFFFFFFFF, 0x10000000, 0x0AAAAAAB, 0x05555556 };
    for (std::uint32_t count : counts) {
        // Each record claims a huge count but holds only one pair of doubles, 25 bytes in all, so
        // decode fails and the summary falls back to the byte count.
        Blob line = Wkb {}.head(3002 | 0xC0000000).u32(count).f64(1).f64(2).bytes;
        EXPECT_EQ(decoded(line), "unreadable") << count;
        EXPECT_EQ(gp::describe_blob(line), std::to_string(line.size()) + " bytes") << count;
        // The collection claims the same huge number of members but holds one point.
        Blob members = Wkb {}.head(7).u32(count).append(point(1, 2)).bytes;
        EXPECT_EQ(decoded(members), "unreadable") << count;
    }
    // Called directly on a 21-byte point, points fails for the largest count and for a start far
    // past the end.
    auto read = gp::points(point(1, 2), 5, 0xFFFFFFFF, true, 48);
    EXPECT_FALSE(read);
    EXPECT_FALSE(gp::points(point(1, 2), 1u << 31, 1, true, 16)); // position past the end
    std::vector<gp::Shape> out;
    // collect fails when given the largest 64-bit value where 0 is passed elsewhere.
    EXPECT_FALSE(gp::collect(point(1, 2), ~std::uint64_t { 0 }, out));
}

TEST(Geometry, FailureInsideARecordLeavesEarlierShapes)
{
    std::vector<gp::Shape> out;
    // collect appends to out, and the point adds one shape.
    ASSERT_TRUE(gp::collect(point(1, 2), 0, out));
    Blob broken = Wkb {}.head(7).u32(2).append(point(3, 4)).head(2).u32(9).bytes;
    // The collection's second member claims 9 points with no bytes behind them. The call fails,
    // and the point (3 4) read before that member is not kept. The shape from the earlier call
    // stays.
    EXPECT_FALSE(gp::collect(broken, 0, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(gp::to_json(out[0]), R"({"kind":"point","parts":[[[1,2]]]})");
}

TEST(Geometry, EnvelopeCoversFinitePoints)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Blob line = Wkb {}.head(2).u32(3).f64(5).f64(-1).f64(nan).f64(100).f64(-2).f64(3).bytes;
    // The middle vertex has a NaN x, so its y of 100 is skipped as well. The finite vertices give
    // x from -2 to 5 and y from -1 to 3, in the order min x, max x, min y, max y.
    EXPECT_EQ(gp::envelope(gp(0x01, 4326, line)), (gp::Envelope { -2, 5, -1, 3 }));
    EXPECT_EQ(gp::envelope(point(1, 2)), (gp::Envelope { 1, 1, 2, 2 }));
    // An empty-flag header, an all-NaN point and an unreadable blob all give no envelope.
    EXPECT_FALSE(gp::envelope(from_hex("47500011E6100000")));
    EXPECT_FALSE(gp::envelope(point(nan, nan)));
    EXPECT_FALSE(gp::envelope(from_hex("010203")));
}

TEST(Geometry, JsonWritesShortestNumbersAndNullForNonFinite)
{
    gp::Shape shape { gp::Kind::Line,
        { { { 0.1, -0.0 }, { 1e21, 123456789.125 }, { std::numeric_limits<double>::infinity(), std::nan("") } } } };
    // -0.0 keeps its sign as -0, 1e21 takes an exponent, 123456789.125 prints in full, and
    // infinity and NaN both become null.
    EXPECT_EQ(gp::to_json(shape), R"({"kind":"line","parts":[[[0.1,-0],[1e+21,123456789.125],[null,null]]]})");
    EXPECT_EQ(gp::to_json(std::vector<gp::Shape> {}), "[]");
}

}
