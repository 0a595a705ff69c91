// Block layout: column geometry, spacing, quotes, list markers, rules, re-layout rules and spans.
#include "viewer_fixture.hpp"

#include "tenopenno/markdown_parser.hpp"

namespace {

using namespace tenopenno;
using viewer_testing::block;
using viewer_testing::run;
using viewer_testing::ViewerTest;

using BlockLayout = ViewerTest;

TEST_F(BlockLayout, HeightsAndSpacing)
{
    lay_out({});
    EXPECT_EQ(view->content_height, 64);
    EXPECT_TRUE(view->pieces.empty());

    lay_out({ Block {} });
    EXPECT_EQ(view->content_height, 78);

    lay_out({ block(BlockKind::Heading1, "T") });
    ASSERT_EQ(view->pieces.size(), 1u);
    EXPECT_EQ(view->pieces[0].y, 60);
    EXPECT_EQ(view->content_height, 32 + 28 + height_of(view->font_heading1.get()) + 12 + 32);

    // Paragraph to paragraph 6 + 8, paragraph to code block 6 + 10.
    lay_out({ block(BlockKind::Paragraph, "a"), block(BlockKind::Paragraph, "b"), block(BlockKind::CodeBlock, "c") });
    const float line = float(height_of(view->font_regular.get()));
    auto pieces = text_pieces();
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1].y - (pieces[0].y + line), 14);
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].y - (pieces[1].y + line), 16);
}

TEST_F(BlockLayout, ListMarkersAndIndents)
{
    struct Case {
        int depth;
        bool ordered;
        int number;
        float text_x;
        std::string marker;
    };
    const Case cases[] = {
        { 0, false, 7, 72, "\xE2\x80\xA2" },
        { 1, false, 0, 72, "\xE2\x80\xA2" },
        { 3, false, 0, 120, "\xE2\x80\xA2" },
        { 1, true, 1, 72, "1." },
        { 1, true, 10, 72, "10." },
        { 2, true, -2, 96, "-2." },
    };
    for (const Case& c : cases) {
        Block item = block(BlockKind::ListItem, "item");
        item.depth = c.depth;
        item.ordered = c.ordered;
        item.number = c.number;
        lay_out({ item });
        ASSERT_EQ(view->pieces.size(), 2u) << c.marker;
        const TextPiece& marker = view->pieces[0];
        const TextPiece& text = view->pieces[1];
        EXPECT_TRUE(marker.text.empty());
        EXPECT_EQ(marker.line, text.line);
        EXPECT_EQ(text.x, c.text_x) << c.marker;
        EXPECT_EQ(marker.w, width_of(view->font_regular.get(), c.marker)) << c.marker;
        if (marker.w <= 18)
            EXPECT_EQ(marker.x, c.text_x - 18) << c.marker; // bullets: 18 px left of the text
        else
            EXPECT_EQ(marker.x + float(marker.w), c.text_x - 4) << c.marker; // wide numbers end 4 px before it
    }
}

TEST_F(BlockLayout, QuoteRuleAndNarrowViewer)
{
    lay_out(
        { block(BlockKind::Quote, "wise"), block(BlockKind::HorizontalRule), block(BlockKind::Paragraph, "after") });
    const float line = float(height_of(view->font_regular.get()));
    const float y0 = 32 + 10;
    auto pieces = text_pieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].x, 66);
    EXPECT_EQ(pieces[0].y, y0 + 4);
    ASSERT_EQ(view->bars.size(), 1u);
    EXPECT_EQ(view->bars[0].x, 48);
    EXPECT_EQ(view->bars[0].y, y0);
    EXPECT_EQ(view->bars[0].h, line + 8);
    EXPECT_EQ(view->bars[0].w, 4);
    const float rule_y = y0 + line + 8 + 10 + 16;
    ASSERT_EQ(view->rules.size(), 1u);
    EXPECT_EQ(view->rules[0].y, rule_y);
    EXPECT_EQ(view->rules[0].width, 900 - 96);
    EXPECT_EQ(pieces[1].y, rule_y + 2 + 16 + 8);

    lay_out({ block(BlockKind::HorizontalRule) }, 150);
    EXPECT_EQ(view->rules[0].width, 100);
}

TEST_F(BlockLayout, LaysOutAgainOnlyWhenNeeded)
{
    lay_out({ block(BlockKind::Paragraph, "text") });
    view->bars.push_back(Bar {}); // a marker that a new pass would clear
    view->layout(900);
    EXPECT_EQ(view->bars.size(), 1u);
    view->layout(901);
    EXPECT_TRUE(view->bars.empty());

    // Only text-less quotes: nothing but bars, so every call lays out again.
    lay_out({ block(BlockKind::Quote) });
    EXPECT_EQ(view->content_height, 32 + 10 + 8 + 10 + 32);
    view->bars.push_back(Bar {});
    view->layout(900);
    EXPECT_EQ(view->bars.size(), 1u);
}

TEST_F(BlockLayout, SpanRules)
{
    Block heading = block(BlockKind::Heading2);
    tenopenno::Run bold_italic = run("x");
    bold_italic.bold = bold_italic.italic = true;
    tenopenno::Run code = run("y");
    code.code = true;
    heading.runs = { bold_italic, code };
    lay_out({ heading });
    ASSERT_EQ(view->pieces.size(), 2u);
    EXPECT_EQ(view->pieces[0].font, view->font_heading2.get());
    EXPECT_EQ(view->pieces[1].font, view->font_code.get());
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].fill, view->theme[ThemeColor::InlineCodeBackground]);

    const Rgba text = view->theme[ThemeColor::Text];
    tenopenno::Run link = run("l");
    link.href = SharedText("u");
    tenopenno::Run marked_code = run("m");
    marked_code.code = marked_code.mark = true;
    tenopenno::Run colored = run("c");
    colored.has_color = true;
    colored.color = { 1, 2, 3 };
    colored.mark = true;
    tenopenno::Run image = run("i");
    image.image = true;
    EXPECT_EQ(view->make_span(link, BlockKind::Paragraph, text).color, view->theme[ThemeColor::Link]);
    EXPECT_EQ(view->make_span(image, BlockKind::Quote, text).color, view->theme[ThemeColor::Link]);
    Span span = view->make_span(marked_code, BlockKind::Paragraph, text);
    EXPECT_EQ(span.color, text);
    EXPECT_EQ(span.background, view->theme[ThemeColor::MarkBackground]);
    span = view->make_span(colored, BlockKind::Paragraph, text);
    EXPECT_EQ(span.color, (Rgba { 1, 2, 3, 255 }));
    EXPECT_TRUE(span.has_background);
    EXPECT_EQ(view->block_color(BlockKind::Heading6), view->theme[ThemeColor::Heading6]);
    EXPECT_EQ(view->block_color(BlockKind::Quote), view->theme[ThemeColor::QuoteText]);
}

} // namespace

namespace {

std::vector<Block> parsed(const std::string& markdown)
{
    std::vector<Block> blocks;
    MarkdownParser {}.parse(markdown, &blocks);
    return blocks;
}

// Everything a layout drew, in order, for comparing two layouts.
std::string drawn(const DocumentView& view)
{
    std::string out = "height " + std::to_string(view.content_height) + "\n";
    for (const TextPiece& p : view.pieces)
        out += "piece " + p.text + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " line "
            + std::to_string(p.line) + (p.joined ? " joined" : "") + "\n";
    for (const Box& b : view.boxes)
        out += "box " + std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x"
            + std::to_string(b.h) + " " + std::to_string(b.fill.r) + (b.has_outline ? " outline" : "") + "\n";
    for (const Bar& b : view.bars)
        out += "bar " + std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.h) + "\n";
    for (const Rule& r : view.rules)
        out += "rule " + std::to_string(r.y) + "\n";
    return out;
}

std::string sample_document(const std::string& last)
{
    std::string doc = "# Title\n\n| a | b |\n|---|---|\n| one | two |\n\n";
    for (int i = 0; i < 60; ++i)
        doc += "Paragraph " + std::to_string(i) + " with `code` and *words* that wrap somewhere.\n\n> quote\n\n";
    doc += "- item\n\n---\n\n| x |\n|---|\n| y |\n\n```c\nint x;\n```\n\n" + last + "\n";
    return doc;
}

} // namespace

// A long document is laid out a budget's worth per frame, the first blocks first; the pieces are
// the same as those of a layout done at once.
TEST_F(BlockLayout, LayoutWithinAFrameBudgetGoesOnWhereItStopped)
{
    const std::vector<Block> blocks = parsed(sample_document("end"));
    lay_out(blocks);
    const std::string whole = drawn(*view);

    view->set_document(std::vector<Block> {});
    view->render(900, 700);
    view->set_document(blocks);
    view->layout_budget_ms = 1e-6; // one block per frame
    view->render(900, 700);
    EXPECT_TRUE(view->layout_pending());
    EXPECT_FALSE(view->pieces.empty());
    int frames = 1;
    while (view->layout_pending() && frames < 1000) {
        view->render(900, 700);
        ++frames;
    }
    EXPECT_EQ(std::size_t(frames), blocks.size());
    EXPECT_EQ(drawn(*view), whole);
}

// One block of many thousand lines (a large paste) does not hold up a frame either: a paragraph,
// quote or list item stops inside when the slice is spent and goes on in the next, ending as it
// would in one go; nothing is rendered for lines that were never drawn.
TEST_F(BlockLayout, ALongParagraphIsLaidOutOverSlices)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + " of a large paste\n";
    for (const BlockKind kind : { BlockKind::Paragraph, BlockKind::Quote, BlockKind::ListItem }) {
        const std::vector<Block> blocks { block(kind, text), block(BlockKind::Paragraph, "after") };
        view->clear_layout();
        lay_out(blocks);
        const std::string whole = drawn(*view);

        view->clear_layout();
        view->set_document(blocks);
        view->layout_budget_ms = 0.001;
        view->render(900, 700);
        EXPECT_TRUE(view->layout_pending()) << int(kind);
        EXPECT_LT(view->pieces.size(), 1000u) << int(kind);
        for (int slices = 0; view->layout_pending() && slices < 100000; ++slices)
            view->continue_layout(900, 0.001);
        view->render(900, 700);
        view->layout_budget_ms = 0;
        EXPECT_EQ(drawn(*view), whole) << int(kind);
        EXPECT_LT(view->texture_cache().texture_count(), 2u) << int(kind); // a list marker
        EXPECT_LT(view->frame_textures().texture_count(), 300u) << int(kind);
    }
}

// An edit near the end keeps the layout of the blocks before it and lays out only the rest, with
// the same result as laying out the new document afresh.
TEST_F(BlockLayout, AnEditedDocumentKeepsTheLayoutOfItsUnchangedStart)
{
    lay_out(parsed(sample_document("| h |\n|---|\n| new |")));
    const std::string fresh = drawn(*view);

    view->clear_layout();
    lay_out(parsed(sample_document("end")));
    const SDL_Texture* first = view->pieces.front().texture;
    view->set_document(parsed(sample_document("| h |\n|---|\n| new |")));
    EXPECT_EQ(view->layout_width, 900) << "kept, not stale";
    EXPECT_TRUE(view->layout_pending());
    view->layout(900);
    EXPECT_EQ(view->pieces.front().texture, first);
    EXPECT_EQ(drawn(*view), fresh);

    // And back, and with nothing changed at all.
    view->set_document(parsed(sample_document("end")));
    view->layout(900);
    const std::string back = drawn(*view);
    view->set_document(std::vector<Block>(view->blocks()));
    view->layout(900);
    EXPECT_EQ(drawn(*view), back);
    view->clear_layout();
    lay_out(parsed(sample_document("end")));
    EXPECT_EQ(drawn(*view), back);
}
