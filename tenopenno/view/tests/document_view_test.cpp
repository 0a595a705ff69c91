// The viewer object: fonts, drawing a frame, scrolling and the overlay scroll bar.
#include "viewer_fixture.hpp"

#include <cmath>

namespace {

using namespace tenopenno;
using viewer_testing::block;
using viewer_testing::run;
using viewer_testing::ViewerTest;

using DocumentViewTest = ViewerTest;

constexpr Uint32 background = 0xFCFCFA;

TEST(Theme, BuiltInPalette)
{
    const Theme theme = Theme::light();
    EXPECT_EQ(theme[ThemeColor::Background], (Rgba { 252, 252, 250, 255 }));
    EXPECT_EQ(theme[ThemeColor::Operator], (Rgba { 80, 80, 90, 255 }));
    EXPECT_EQ(theme.colors[27], (Rgba { 80, 80, 90, 255 }));
    for (const Rgba& c : theme.colors)
        EXPECT_EQ(c.a, 255);
}

TEST_F(DocumentViewTest, MissingRegularFontFails)
{
    DocumentView other;
    EXPECT_FALSE(other.load_fonts(renderer, "/nonexistent", 18));
    EXPECT_EQ(other.font_regular.get(), nullptr);
}

TEST_F(DocumentViewTest, EmptyViewerDrawsOnlyTheBackground)
{
    view->content_height = 5000; // stale
    view->render(900, 700);
    EXPECT_EQ(pixel(0, 0), background);
    EXPECT_EQ(pixel(893, 10), background); // no scroll bar
}

TEST_F(DocumentViewTest, ScrollBarOnlyWhenOverflowing)
{
    std::vector<Block> many(40, block(BlockKind::Paragraph, "line"));
    view->set_document(many);
    view->render(900, 700);
    ASSERT_GT(view->content_height, 700);
    EXPECT_EQ(pixel(0, 0), background);
    EXPECT_NE(pixel(900 - 3 - 3, 10), background); // the 6 px thumb
    EXPECT_EQ(pixel(900 - 3 - 8, 10), background);
    view->scrollbar_hover(895, 10);
    EXPECT_TRUE(view->scrollbar_hovered);
    view->render(900, 700);
    EXPECT_NE(pixel(900 - 3 - 8, 10), background); // 9 px when hovered

    // Overflow of at most 0.5 px: no bar, and a press there is not taken.
    view->set_document({ block(BlockKind::Paragraph, "x") });
    view->render(900, 700);
    view->render(900, int(view->content_height));
    EXPECT_FALSE(view->scrollbar_press(895, 10));
}

TEST_F(DocumentViewTest, ScrollBarGeometry)
{
    std::vector<Block> many(200, block(BlockKind::Paragraph, "line"));
    view->set_document(many);
    view->render(900, 700);
    const float overflow = view->content_height - 700;
    const float track = 694;
    const float thumb = std::max(28.0f, 700 / (700 + overflow) * track);
    const float travel = track - thumb;

    // A press on the track centres the thumb under the pointer; the drag keeps it there.
    ASSERT_TRUE(view->scrollbar_press(895, 400));
    EXPECT_TRUE(view->scrollbar_dragging);
    EXPECT_NEAR(view->scroll(), (400 - thumb / 2 - 3) / travel * overflow, 0.01);
    view->scrollbar_drag(500);
    EXPECT_NEAR(view->scroll(), (500 - thumb / 2 - 3) / travel * overflow, 0.01);
    view->scrollbar_drag(100000);
    EXPECT_NEAR(view->scroll(), overflow, 0.01);
    view->scrollbar_release();
    EXPECT_FALSE(view->scrollbar_dragging);
    EXPECT_FALSE(view->scrollbar_press(800, 400)); // outside the 14 px zone

    // Wheel: 40 px a unit, never above the top; past the end until the next frame clamps it.
    view->set_scroll(0);
    view->scroll_wheel(1);
    EXPECT_EQ(view->scroll(), 0);
    view->scroll_wheel(-2);
    EXPECT_EQ(view->scroll(), 80);
    view->set_scroll(1e9f);
    view->render(900, 700);
    EXPECT_EQ(view->scroll(), overflow);
    for (float bad : { -50.0f, std::nanf("") }) {
        view->set_scroll(bad);
        view->render(900, 700);
        EXPECT_EQ(view->scroll(), 0);
    }

    // A viewport of 6 px or less has no track: a press puts the document at the top.
    view->render(900, 5);
    ASSERT_TRUE(view->scrollbar_press(895, 2));
    EXPECT_EQ(view->scroll(), 0);
}

TEST_F(DocumentViewTest, SetDocumentResetsAndClearLayoutEmpties)
{
    view->set_document({ block(BlockKind::Paragraph, "some text") });
    view->render(900, 700);
    view->set_scroll(30);
    view->anchor = PiecePos { 0, 1 };
    view->caret = PiecePos { 0, 3 };
    view->render(900, 700); // draws a selection highlight without trouble
    view->set_document({ block(BlockKind::Paragraph, "other") });
    EXPECT_EQ(view->scroll(), 0);
    EXPECT_EQ(view->layout_width, 0);
    EXPECT_EQ(view->anchor.piece, -1);
    view->render(900, 700);
    EXPECT_EQ(view->pieces.back().text, "other");
    view->clear_layout();
    EXPECT_TRUE(view->pieces.empty());
    EXPECT_EQ(view->line_counter, 0);
}

} // namespace
