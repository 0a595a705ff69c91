// Inline flow: tokens, wrapping, breaking, empty lines, alignment, boxes and baselines.
#include "viewer_fixture.hpp"

namespace {

using namespace tenopenno;
using viewer_testing::block;
using viewer_testing::run;
using viewer_testing::ViewerTest;

using InlineFlow = ViewerTest;

TEST(SplitTokens, SpacesLineFeedsAndWords)
{
    struct Case {
        std::string text;
        std::vector<std::string_view> tokens;
    };
    const Case cases[] = {
        { "", {} },
        { "a  b", { "a", " ", "b" } },
        { " \t a\tb ", { " ", "a", " ", "b", " " } },
        { "a\n\nb", { "a", "\n", "\n", "b" } },
        { "x\r\n\xC3\xA9t\xC3\xA9", { "x\r", "\n", "\xC3\xA9t\xC3\xA9" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_tokens(c.text), c.tokens) << c.text;
}

TEST_F(InlineFlow, SpacesAndLineBreaks)
{
    Span span { .text = "  a  b", .font = view->font_regular.get(), .color = Rgba {} };
    view->flow_spans({ span }, Align::Left, 0, 0, 500);
    ASSERT_EQ(view->pieces.size(), 3u); // no leading space; two spaces are one piece
    EXPECT_EQ(view->pieces[1].text, " ");

    view->clear_layout();
    const float line = float(height_of(view->font_regular.get()));
    span.text = "a\n\nb\n";
    const float bottom = view->flow_spans({ span }, Align::Left, 0, 10, 500);
    ASSERT_EQ(view->pieces.size(), 2u);
    EXPECT_EQ(view->pieces[0].line, 0);
    EXPECT_EQ(view->pieces[1].line, 2); // line 1 is the empty one
    EXPECT_EQ(view->pieces[1].y, 10 + 2 * line);
    EXPECT_EQ(bottom, 10 + 3 * line); // the final line feed adds no line
    EXPECT_EQ(view->line_counter, 3);

    view->clear_layout();
    EXPECT_EQ(view->flow_spans({}, Align::Left, 0, 7, 500), 7);
    EXPECT_EQ(view->flow_spans({ Span { .text = "x", .font = nullptr } }, Align::Left, 0, 7, 500), 7);
    EXPECT_EQ(view->line_counter, 0);
}

TEST_F(InlineFlow, WrapsAndBreaksWords)
{
    const int advance = width_of(view->font_regular.get(), "a");
    Span span { .text = "aaa bbb", .font = view->font_regular.get(), .color = Rgba {} };
    // Exactly fits: "aaa bbb" is 7 characters.
    view->flow_spans({ span }, Align::Left, 0, 0, float(7 * advance));
    EXPECT_EQ(view->pieces.back().line, 0);
    view->clear_layout();
    view->flow_spans({ span }, Align::Left, 0, 0, float(7 * advance - 1));
    EXPECT_EQ(view->pieces.back().line, 1);
    EXPECT_EQ(view->pieces.back().x, 0);

    // A word wider than the line goes in joined chunks; the next word follows the last chunk.
    view->clear_layout();
    span.text = "abcdefghij k";
    view->flow_spans({ span }, Align::Left, 0, 0, float(4 * advance));
    std::vector<std::string> texts;
    for (const TextPiece& piece : view->pieces)
        texts.push_back(piece.text);
    EXPECT_EQ(texts, (std::vector<std::string> { "abcd", "efgh", "ij", " ", "k" }));
    EXPECT_FALSE(view->pieces[0].joined);
    EXPECT_TRUE(view->pieces[1].joined);
    EXPECT_TRUE(view->pieces[2].joined);
    EXPECT_EQ(view->pieces[2].line, view->pieces[4].line);

    // Narrower than one character: one (whole UTF-8) character per line.
    view->clear_layout();
    span.text = "\xC3\xA9\xC3\xA9x";
    view->flow_spans({ span }, Align::Left, 0, 0, 3);
    ASSERT_EQ(view->pieces.size(), 3u);
    EXPECT_EQ(view->pieces[0].text, "\xC3\xA9");
    EXPECT_EQ(view->pieces[2].line, 2);
}

// Punctuation right after a styled word (its own span, no space between) wraps with the word;
// a word alone on its line still lets the punctuation go.
TEST_F(InlineFlow, PunctuationStaysWithTheWordBefore)
{
    const int advance = width_of(view->font_regular.get(), "a");
    const Span plain { .text = "aaa ", .font = view->font_regular.get(), .color = Rgba {} };
    const Span bold { .text = "bbb", .font = view->font_bold.get(), .color = Rgba {} };
    const Span comma { .text = ", c", .font = view->font_regular.get(), .color = Rgba {} };
    view->flow_spans({ plain, bold, comma }, Align::Left, 0, 0, float(7 * advance));
    std::vector<std::pair<std::string, std::int32_t>> lines;
    for (const TextPiece& piece : view->pieces)
        lines.emplace_back(piece.text, piece.line);
    EXPECT_EQ(lines,
        (std::vector<std::pair<std::string, std::int32_t>> { { "aaa", 0 }, { " ", 0 }, { "bbb", 1 }, { ",", 1 },
            { " ", 1 }, { "c", 1 } }));
    EXPECT_EQ(view->pieces[2].x, 0);
    EXPECT_EQ(view->pieces[3].x, float(width_of(view->font_bold.get(), "bbb")));

    view->clear_layout();
    view->flow_spans({ bold, comma }, Align::Left, 0, 0, float(3 * advance));
    ASSERT_GE(view->pieces.size(), 2u);
    EXPECT_EQ(view->pieces[0].line, 0);
    EXPECT_EQ(view->pieces[1].text, ",");
    EXPECT_EQ(view->pieces[1].line, 1);
}

// Breaking walks the characters' widths once: the chunks are those that the font measures to fit,
// and a word of hundreds of kilobytes is laid out in one pass (it used to be shaped again for
// every line, which took minutes).
TEST_F(InlineFlow, LongWordsBreakWhereTheFontSaysTheyFit)
{
    const std::string words[] = { "abcdefghijklmnopqrstuvwxyz0123456789", "\xC3\xA9t\xC3\xA9\xE2\x86\x92=>->!=www",
        "[a]([a]([a]([a]([a](&amp;``" };
    TextTextureCache cache;
    for (const std::string& word : words) {
        for (const int limit : { 1, 25, 60, 100 }) {
            std::size_t offset = 0;
            for (const std::size_t n : cache.cut_to_width(view->font_regular.get(), word, limit)) {
                std::size_t fits = 0;
                TTF_MeasureString(view->font_regular.get(), word.data() + offset, word.size() - offset, limit, nullptr,
                    &fits);
                if (fits == 0) { // at least one whole character
                    fits = 1;
                    while (
                        offset + fits < word.size() && (static_cast<unsigned char>(word[offset + fits]) & 0xC0) == 0x80)
                        ++fits;
                }
                EXPECT_EQ(n, std::min(fits, word.size() - offset)) << word << " at " << offset << ", limit " << limit;
                offset += n;
            }
            EXPECT_EQ(offset, word.size());
        }
    }

    const int advance = width_of(view->font_regular.get(), "a");
    const std::string text = std::string(200000, 'w') + " next";
    Span span { .text = text, .font = view->font_regular.get(), .color = Rgba {} };
    view->flow_spans({ span }, Align::Left, 0, 0, float(100 * advance));
    ASSERT_EQ(view->pieces.size(), 2000u + 2);
    EXPECT_EQ(view->pieces[1999].text, std::string(100, 'w'));
    EXPECT_TRUE(view->pieces[1999].joined);
    EXPECT_EQ(view->pieces.back().text, "next");
    EXPECT_EQ(view->pieces.back().line, 2000);
}

TEST_F(InlineFlow, BoxesAlignmentAndBaseline)
{
    Span code { .text = "ab cd",
        .font = view->font_code.get(),
        .color = Rgba {},
        .has_background = true,
        .background = Rgba { 1, 1, 1, 255 } };
    view->flow_spans({ code }, Align::Left, 0, 0, 500);
    ASSERT_EQ(view->boxes.size(), 2u); // one per word, none for the space
    for (std::size_t i = 0; i < 2; ++i) {
        const TextPiece& word = view->pieces[i == 0 ? 0 : 2];
        EXPECT_EQ(view->boxes[i].w, float(word.w) + 6);
        EXPECT_EQ(view->boxes[i].x, word.x - 3);
    }

    view->clear_layout();
    const int advance = width_of(view->font_regular.get(), "a");
    Span plain { .text = "abcd", .font = view->font_regular.get(), .color = Rgba {} };
    view->flow_spans({ plain }, Align::Center, 10, 0, float(4 * advance + 100));
    EXPECT_EQ(view->pieces[0].x, 10 + 50);
    view->clear_layout();
    view->flow_spans({ plain }, Align::Right, 10, 0, float(4 * advance + 100));
    EXPECT_EQ(view->pieces[0].x, 10 + 100);

    // Mixed fonts stand on one baseline: the smaller font's top is lower by the ascent difference.
    view->clear_layout();
    Span small { .text = "x", .font = view->font_code.get(), .color = Rgba {} };
    view->flow_spans({ plain, small }, Align::Left, 0, 0, 500);
    ASSERT_EQ(view->pieces.size(), 2u);
    EXPECT_EQ(view->pieces[1].y - view->pieces[0].y,
        float(TTF_GetFontAscent(view->font_regular.get()) - TTF_GetFontAscent(view->font_code.get())));
}

// Layout only measures; a frame renders what it shows, once per distinct text, and keeps no more.
TEST_F(InlineFlow, TexturesAreMadeWhenDrawnAndShared)
{
    lay_out({ block(BlockKind::Paragraph, "the cat and the dog") });
    ASSERT_EQ(text_pieces().size(), 9u);
    EXPECT_EQ(view->texture_cache().texture_count(), 0u);
    view->render(900, 700);
    EXPECT_EQ(view->frame_textures().texture_count(), 5u); // "the", " ", "cat", "and", "dog"
    view->render(600, 700);
    EXPECT_EQ(view->frame_textures().texture_count(), 5u);
    lay_out({ block(BlockKind::Paragraph, "gone") });
    view->render(900, 700);
    EXPECT_EQ(view->frame_textures().texture_count(), 1u);
}

// A paragraph of tiny runs, one of which holds a few words (an edit in the preview), gets its
// pieces' room once: a list doubled for its last pieces would move and write tens of megabytes
// again in a document of this kind at full size.
TEST_F(InlineFlow, TinyRunsWithAFewWordsGetTheirRoomOnce)
{
    Block paragraph = block(BlockKind::Paragraph);
    for (int i = 0; i < 4000; ++i) {
        paragraph.runs.push_back(run(i % 2 == 0 ? "a" : "b"));
        paragraph.runs.back().italic = i % 2 == 0;
    }
    paragraph.runs.back().text = "b c d";
    lay_out({ paragraph });
    ASSERT_EQ(text_pieces().size(), 4004u); // "b", " ", "c", " ", "d" from the last run
    EXPECT_LT(view->pieces.capacity(), view->pieces.size() + view->pieces.size() / 4);
}

// The layout places pieces by their measured size and drawing copies the rendered texture at that
// size: the two must agree for every font and style, or text would be squeezed or stretched. Single
// letters come from a table per font once measured: the second round asks that table.
TEST_F(InlineFlow, MeasuredSizeIsTheRenderedSize)
{
    TextTextureCache cache;
    const int styles[] = { 0, TTF_STYLE_UNDERLINE, TTF_STYLE_STRIKETHROUGH,
        TTF_STYLE_UNDERLINE | TTF_STYLE_STRIKETHROUGH };
    for (int round = 0; round < 2; ++round) {
        for (TTF_Font* font :
            { view->font_regular.get(), view->font_italic.get(), view->font_heading1.get(), view->font_code.get() }) {
            for (const int style : styles) {
                for (const char* text :
                    { "word", " ", "a", "W", "gjpqy_|", "\xC3\x84\xC3\x89", "\xE2\x86\x92", "(a)," }) {
                    const TextSize size = cache.size(font, style, text);
                    const CachedText* done = cache.get(renderer, font, style, Rgba { 0, 0, 0, 255 }, text);
                    ASSERT_NE(done, nullptr) << text;
                    EXPECT_EQ(size.w, done->w) << text << " style " << style << " round " << round;
                    EXPECT_EQ(size.h, done->h) << text << " style " << style << " round " << round;
                }
            }
        }
    }
}

} // namespace
