// Tables (column fitting, rows, grid) and code blocks (lines, tabs, wide tokens).
#include "viewer_fixture.hpp"

namespace {

using namespace tenopenno;
using viewer_testing::block;
using viewer_testing::run;
using viewer_testing::ViewerTest;

using TableLayout = ViewerTest;
using CodeLayout = ViewerTest;

Row row(std::vector<std::string> cells, bool header = false)
{
    Row r;
    r.header = header;
    for (std::string& text : cells) {
        r.cells.emplace_back();
        if (!text.empty())
            r.cells.back().push_back(run(std::move(text)));
    }
    return r;
}

Block table(std::vector<Row> rows)
{
    Block b;
    b.kind = BlockKind::Table;
    b.rows = std::move(rows);
    return b;
}

TEST_F(TableLayout, NaturalWidthGridAndRowLines)
{
    const int advance = width_of(view->font_regular.get(), "a");
    // Column 1 "abcd" (regular, widened by the bold header "H"), column 2 empty, column 3 ragged.
    view->set_document({ table({ row({ "H", "", "x" }, true), row({ "abcd", "" }) }) });
    view->layout(900);
    const float c1 = float(std::max(4 * advance, width_of(view->font_bold.get(), "H"))) + 20;
    const float c2 = 18 + 20;
    const float c3 = float(std::max(18, width_of(view->font_bold.get(), "x"))) + 20;
    ASSERT_EQ(view->bars.size(), 2u);
    EXPECT_EQ(view->bars[0].x, 48 + c1);
    EXPECT_EQ(view->bars[1].x, 48 + c1 + c2);
    const Box& outline = view->boxes.back();
    EXPECT_TRUE(outline.has_outline);
    EXPECT_EQ(outline.w, c1 + c2 + c3);

    // The header fill is first; rows are text height + 12; the header's line is the border colour.
    const float row_height = float(height_of(view->font_regular.get())) + 12;
    EXPECT_EQ(view->boxes.front().fill, view->theme[ThemeColor::CodeBackground]);
    EXPECT_EQ(view->boxes.front().h, float(height_of(view->font_bold.get())) + 12);
    ASSERT_EQ(view->rules.size(), 2u);
    EXPECT_EQ(view->rules[0].color, view->theme[ThemeColor::Border]);
    EXPECT_EQ(view->rules[1].color, view->theme[ThemeColor::CodeBackground]);
    EXPECT_EQ(view->rules[1].y, view->rules[0].y + row_height);
    EXPECT_EQ(view->pieces[0].font, view->font_bold.get()); // header cell
    EXPECT_EQ(view->pieces[0].x, 48 + 10);
}

TEST_F(TableLayout, HeaderFillsOfEveryTableComeFirstLatestFirst)
{
    view->set_document(
        { table({ row({ "a" }, true), row({ "`b`" }) }), table({ row({ "c" }, true), row({ "d" }, true) }) });
    view->layout(900);
    ASSERT_GE(view->boxes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view->boxes[std::size_t(i)].fill, view->theme[ThemeColor::CodeBackground]) << i;
    EXPECT_GT(view->boxes[0].y, view->boxes[1].y); // the second table's second header row
    EXPECT_GT(view->boxes[1].y, view->boxes[2].y);
    EXPECT_FALSE(view->boxes[3].has_fill); // then the first table's outline
}

TEST_F(TableLayout, NarrowViewerShrinksAndEmptyRows)
{
    const std::string long_word(40, 'w');
    view->set_document({ table({ row({ long_word, "b" }), row({ "", "" }) }) });
    view->layout(300); // wrap 204, below the minima
    const float total = view->boxes.back().w;
    EXPECT_NEAR(total, 204, 0.01);
    ASSERT_EQ(view->bars.size(), 1u);
    // The long word breaks across lines inside its cell.
    EXPECT_TRUE(text_pieces()[1].joined);
    // The empty last row is as high as the regular font plus 12.
    ASSERT_EQ(view->rules.size(), 2u);
    EXPECT_EQ(view->rules[1].y - view->rules[0].y, float(height_of(view->font_regular.get())) + 12);

    view->set_document({ table({ row({ "only" }) }) });
    view->layout(900);
    EXPECT_TRUE(view->bars.empty());
    view->set_document({ table({}) });
    view->layout(900);
    EXPECT_EQ(view->content_height, 32 + 12 + 12 + 32);
}

std::vector<Row> numbered_columns(int count)
{
    std::vector<std::string> head, body;
    for (int c = 0; c < count; ++c) {
        head.push_back("h" + std::to_string(c));
        body.push_back("c" + std::to_string(c));
    }
    return { row(head, true), row(body) };
}

// Too many columns to squeeze readably (200 used to be slivers of single letters, then were cut at
// the right edge): every column keeps its words whole, the table runs past the edge and the view
// scrolls sideways to its last column.
TEST_F(TableLayout, ManyColumnsRunPastTheEdgeAndScrollSideways)
{
    view->set_document({ block(BlockKind::Paragraph, "above"), table(numbered_columns(200)) });
    view->render(900, 700);
    const std::vector<TextPiece> shown = text_pieces();
    ASSERT_EQ(shown.size(), 1u + 400u);
    for (const TextPiece& piece : shown)
        EXPECT_FALSE(piece.joined) << piece.text;
    EXPECT_EQ(view->bars.size(), 199u); // a line between neighbouring columns
    const TextPiece& last = shown.back();
    EXPECT_EQ(last.text, "c199");
    const Box& outline = view->boxes.back();
    EXPECT_GT(outline.w, 900);
    EXPECT_EQ(view->content_width, 48 + outline.w + 48);
    EXPECT_LT(last.x + float(last.w), view->content_width);

    // The wheel sideways stops where the table's right margin meets the viewer's right edge.
    view->scroll_sideways(1e6f);
    view->render(900, 700);
    EXPECT_EQ(view->scroll_x, view->content_width - 900);
    // What shows at a point is what lies there once scrolled: the last cell is drawn and selectable.
    const float at_x = last.x - view->scroll_x;
    const float at_y = last.y - view->scroll_y;
    ASSERT_GT(at_x, 0);
    ASSERT_LT(at_x + float(last.w), 900);
    const Uint32 background = pixel(2, 2);
    bool drawn = false;
    for (int dx = 0; dx < last.w && !drawn; ++dx)
        for (int dy = 0; dy < last.h && !drawn; ++dy)
            drawn = pixel(int(at_x) + dx, int(at_y) + dy) != background;
    EXPECT_TRUE(drawn);
    view->select_word(at_x + 2, at_y + 2);
    EXPECT_EQ(view->selected_text(), "c199");

    view->scroll_sideways(-1e6f);
    EXPECT_EQ(view->scroll_x, 0);
    // A document without a wide table never scrolls sideways.
    view->set_document({ table(numbered_columns(3)) });
    view->scroll_sideways(5);
    view->render(900, 700);
    EXPECT_EQ(view->content_width, 0);
    EXPECT_EQ(view->scroll_x, 0);
}

// Thousands of columns are cut once the table is very wide, and an ellipsis right of the table says
// there is more.
TEST_F(TableLayout, ThousandsOfColumnsAreCutWithAnEllipsis)
{
    view->set_document({ table(numbered_columns(5000)) });
    view->layout(900);
    const std::vector<TextPiece> shown = text_pieces();
    ASSERT_GT(shown.size(), 200u);
    EXPECT_LT(shown.size(), 2000u);
    const TextPiece& more = view->pieces.back();
    EXPECT_TRUE(more.text.empty());
    EXPECT_GT(more.x, 48 + view->boxes.back().w);
    EXPECT_EQ(view->content_width, more.x + float(more.w) + 48);
}

TEST_F(CodeLayout, LinesTabsAndBox)
{
    const float lh = float(height_of(view->font_code.get()));
    struct Case {
        std::string text;
        int lines;
    };
    const Case cases[] = { { "x\n", 1 }, { "", 1 }, { "a\n\nb", 3 }, { "a\n\n", 2 } };
    for (const Case& c : cases) {
        lay_out({ block(BlockKind::CodeBlock, c.text) });
        ASSERT_EQ(view->boxes.size(), 1u);
        EXPECT_EQ(view->boxes[0].h, float(c.lines) * lh + 20) << c.text;
        EXPECT_EQ(view->boxes[0].w, 900 - 96);
        EXPECT_EQ(view->line_counter, c.lines) << c.text;
    }
    lay_out({ block(BlockKind::CodeBlock, "\tx\ty") });
    std::string text;
    for (const TextPiece& piece : view->pieces)
        text += piece.text;
    EXPECT_EQ(text, "    x    y");
    EXPECT_EQ(view->pieces[0].x, 48 + 14);
    EXPECT_EQ(view->pieces[0].y, 32 + 10 + 10);

    // One piece per line, coloured only when drawn.
    Block python = block(BlockKind::CodeBlock, "def f(x):\n");
    python.language = "python";
    lay_out({ python });
    ASSERT_EQ(view->pieces.size(), 1u);
    EXPECT_EQ(view->pieces[0].text, "def f(x):");
    EXPECT_EQ(view->pieces[0].w, width_of(view->font_code.get(), "def f(x):"));
    EXPECT_EQ(view->pieces[0].code_block, 0);
}

// A large block costs its text: layout renders nothing, and a frame colours and renders only the
// lines it shows (every token of a megabyte of code used to become a texture up front).
TEST_F(CodeLayout, LargeBlocksRenderOnlyTheLinesDrawn)
{
    std::string code;
    for (int i = 0; i < 20000; ++i)
        code += "let v" + std::to_string(i) + " = \"s" + std::to_string(i) + "\";\n";
    Block js = block(BlockKind::CodeBlock, code);
    js.language = "js";
    view->set_document({ block(BlockKind::Paragraph, "p"), js });
    view->render(900, 700);
    EXPECT_EQ(text_pieces().size(), 20001u);
    EXPECT_EQ(view->texture_cache().texture_count(), 0u);
    EXPECT_LT(view->frame_textures().texture_count(), 300u); // the tokens of one screen

    // The first code line is drawn, its keyword in the keyword colour.
    const TextPiece& first = view->pieces[1];
    ASSERT_EQ(first.text, "let v0 = \"s0\";");
    const Rgba keyword = view->theme[ThemeColor::Keyword];
    bool keyword_drawn = false;
    for (int x = int(first.x); x < int(first.x) + width_of(view->font_code.get(), "let"); ++x)
        for (int y = int(first.y); y < int(first.y) + first.h; ++y)
            keyword_drawn =
                keyword_drawn || pixel(x, y) == (Uint32(keyword.r) << 16 | Uint32(keyword.g) << 8 | keyword.b);
    EXPECT_TRUE(keyword_drawn);
}

// A block of many lines does not hold up a frame: the layout stops between its lines when the
// slice is spent and goes on in the next, ending as it would in one go.
TEST_F(CodeLayout, ALongBlockIsLaidOutOverSlices)
{
    std::string code;
    for (int i = 0; i < 20000; ++i)
        code += "x = " + std::to_string(i) + "\n";
    view->set_document(
        { block(BlockKind::Paragraph, "p"), block(BlockKind::CodeBlock, code), block(BlockKind::Paragraph, "after") });
    view->continue_layout(900, 0.001); // the paragraph
    view->continue_layout(900, 0.001); // the start of the code
    EXPECT_TRUE(view->layout_pending());
    EXPECT_GT(text_pieces().size(), 1u);
    EXPECT_LT(text_pieces().size(), 20001u);
    int slices = 2;
    while (view->layout_pending() && slices < 100000) {
        view->continue_layout(900, 0.001);
        ++slices;
    }
    EXPECT_GT(slices, 3);
    const std::vector<TextPiece> shown = text_pieces();
    ASSERT_EQ(shown.size(), 20002u);
    EXPECT_EQ(shown[20000].text, "x = 19999");
    EXPECT_EQ(shown.back().text, "after");
    const float lh = float(height_of(view->font_code.get()));
    EXPECT_FLOAT_EQ(shown[20000].y, shown[1].y + 19999 * lh);
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].h, 20000 * lh + 20);
    EXPECT_GT(shown.back().y, view->boxes[0].y + view->boxes[0].h);
    EXPECT_EQ(view->line_counter, 20002);
}

TEST_F(CodeLayout, WideTokensAreSplitIntoAdjacentChunks)
{
    const std::string line(3000, 'x'); // about 30000 px of code font
    lay_out({ block(BlockKind::CodeBlock, line) });
    ASSERT_GT(view->pieces.size(), 1u);
    std::string text;
    float next_x = view->pieces[0].x;
    for (const TextPiece& piece : view->pieces) {
        EXPECT_LE(piece.w, 4096);
        EXPECT_EQ(piece.x, next_x);
        next_x += float(piece.w);
        text += piece.text;
    }
    EXPECT_EQ(text, line);
}

} // namespace
