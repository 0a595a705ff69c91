// Rounded corners, resize edges and the shadow's pixels, without a display.
#include "teno_platform/caption.hpp"
#include "teno_platform/shadow.hpp"

#include <gtest/gtest.h>

namespace {

using teno_platform::caption::Edge;
namespace shadow = teno_platform::shadow;

TEST(WindowGeometry, CornerInsets)
{
    // One inset per row, from the top row down, for as many rows as the radius. Radius 8 cuts row
    // 0 in by 5 and ends in zeros. Radius 0 gives no rows.
    EXPECT_EQ(teno_platform::caption::corner_insets(8), (std::vector<int> { 5, 3, 2, 1, 1, 0, 0, 0 }));
    EXPECT_EQ(teno_platform::caption::corner_insets(12), (std::vector<int> { 9, 6, 5, 4, 3, 2, 1, 1, 1, 0, 0, 0 }));
    EXPECT_EQ(teno_platform::caption::corner_insets(1), std::vector<int> { 0 });
    EXPECT_TRUE(teno_platform::caption::corner_insets(0).empty());
}

TEST(WindowGeometry, EdgeOfAPress)
{
    struct Press {
        double x, y;
        std::optional<Edge> edge;
    };
    constexpr int w = 400;
    constexpr int h = 400;
    // A press counts as on a side within 6 pixels of it: x 5.9 is on the left side but 6 is not,
    // and w-6 is on the right side but w-6.1 is not. A corner needs one coordinate on its side and
    // the other within 14 of the adjoining side: h-14 is a corner, h-14.5 is not.
    for (const Press& p : std::initializer_list<Press> {
             { 3, 3, Edge::NorthWest },
             { 3, 100, Edge::West },
             { 100, 3, Edge::North },
             { w - 1, h - 1, Edge::SouthEast },
             { 10, 100, std::nullopt }, // inside the corner column but not near an edge
             { 5.9, 13.9, Edge::NorthWest },
             { 6, 100, std::nullopt },
             { w - 6, 100, Edge::East },
             { w - 6.1, 100, std::nullopt },
             { 100, h - 6, Edge::South },
             { 3, h - 14, Edge::SouthWest },
             { 3, h - 14.5, Edge::West },
             { w - 14, 3, Edge::NorthEast },
             { w - 14.5, 3, Edge::North },
             { 200, 200, std::nullopt },
         })
        EXPECT_EQ(teno_platform::caption::edge_for(p.x, p.y, w, h), p.edge) << p.x << "," << p.y;
}

std::uint32_t alpha_at(const std::vector<std::uint32_t>& canvas, int scale, int col, int row)
{
    // The canvas is a row-major square of side canvas_size*scale (257 at scale 1), and alpha is
    // the top byte of each pixel.
    return canvas[static_cast<size_t>(row) * shadow::canvas_size * scale + col] >> 24;
}

TEST(WindowShadow, OwnShadowFallsOffAroundTheBox)
{
    const auto active = shadow::fallback(1, true, 8);
    ASSERT_EQ(active.size(), 257u * 257u);
    struct Spot {
        int col, row;
        std::uint32_t alpha;
    };
    // Alpha fades to 0 at the canvas edge. Row 200 is darker than row 60 although it lies slightly
    // farther from the centre, so the shadow is not symmetric top to bottom.
    for (const Spot& s : std::initializer_list<Spot> { { 128, 60, 62 }, { 128, 50, 13 }, { 128, 0, 0 },
             { 128, 200, 71 }, { 60, 128, 75 }, { 128, 128, 82 } })
        EXPECT_EQ(alpha_at(active, 1, s.col, s.row), s.alpha) << s.col << "," << s.row;
    // With black premultiplied by alpha, the colour bytes stay 0.
    EXPECT_EQ(active[128] & 0xFFFFFFu, 0u) << "premultiplied black";

    // An inactive window gets a lighter shadow at the same spots: 37 instead of 62, and 48 instead
    // of 82.
    const auto inactive = shadow::fallback(1, false, 8);
    EXPECT_EQ(alpha_at(inactive, 1, 128, 60), 37u);
    EXPECT_EQ(alpha_at(inactive, 1, 128, 128), 48u);

    const auto doubled = shadow::fallback(2, true, 8);
    ASSERT_EQ(doubled.size(), 514u * 514u);
    // At scale 2 the centre moves to 256,256 but keeps the same alpha.
    EXPECT_EQ(alpha_at(doubled, 2, 256, 256), 82u);
    EXPECT_TRUE(shadow::has_shadow(active, 1));
    EXPECT_TRUE(shadow::has_shadow(doubled, 2));
}

// has_shadow needs an alpha above 1 in the top or bottom band; pixels inside the box are ignored
// even at full alpha.
TEST(WindowShadow, EmptinessLooksOnlyAtTheBands)
{
    std::vector<std::uint32_t> canvas(257u * 257u, 0);
    EXPECT_FALSE(shadow::has_shadow(canvas, 1));
    canvas[128] = 1u << 24; // alpha 1 is still nothing
    EXPECT_FALSE(shadow::has_shadow(canvas, 1));
    canvas[128 * 257 + 128] = 0xFF000000u; // inside the box
    EXPECT_FALSE(shadow::has_shadow(canvas, 1));
    canvas[62 * 257 + 128] = 2u << 24; // the last row of the top band
    EXPECT_TRUE(shadow::has_shadow(canvas, 1));
    canvas[62 * 257 + 128] = 0;
    // Row 194, mirroring row 62 from the bottom.
    canvas[(256 - 62) * 257 + 128] = 2u << 24; // the bottom band
    EXPECT_TRUE(shadow::has_shadow(canvas, 1));
}

TEST(WindowShadow, TilesUploadsAndByteOrder)
{
    std::vector<std::uint32_t> canvas(514u * 514u);
    for (size_t i = 0; i < canvas.size(); ++i)
        canvas[i] = static_cast<std::uint32_t>(i);
    // Each pixel holds its own index, so the cut shows its source. At scale 2 the tile starts at
    // row 256, column 354 and spans 160 by 2; right[160] is the next row.
    const auto right = shadow::cut_tile(canvas, 2, shadow::tiles[2]); // 80 by 1 at 177, 128
    ASSERT_EQ(right.size(), 160u * 2u);
    EXPECT_EQ(right[0], 256u * 514u + 354u);
    EXPECT_EQ(right[160], 257u * 514u + 354u);
    EXPECT_EQ(shadow::cut_tile(canvas, 2, shadow::tiles[7]).size(), 160u * 160u);

    // Rows per request shrink as the width grows but never fall below 1.
    EXPECT_EQ(shadow::rows_per_upload(80), 187); // 80 x 80 at scale 1: one request
    EXPECT_EQ(shadow::rows_per_upload(160), 93); // at scale 2: 93 then 67 rows
    EXPECT_EQ(shadow::rows_per_upload(320), 46);
    EXPECT_EQ(shadow::rows_per_upload(20000), 1);

    std::vector<std::uint32_t> pixels { 0x11223344u };
    // Bytes are swapped within each pixel only when the flag is true.
    shadow::to_server_order(pixels, false);
    EXPECT_EQ(pixels[0], 0x11223344u);
    shadow::to_server_order(pixels, true);
    EXPECT_EQ(pixels[0], 0x44332211u);

    // Scales are kept between 1 and 4.
    EXPECT_EQ(shadow::clamp_scale(6), 4);
    EXPECT_EQ(shadow::clamp_scale(0), 1);
    EXPECT_EQ(shadow::clamp_scale(2), 2);
}

}
