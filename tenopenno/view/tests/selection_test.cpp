// Selecting and copying in the laid-out document: hit testing, caret moves, mouse units and the
// copied text. The document font is monospaced, so positions are computed from one character's
// width.
#include "viewer_fixture.hpp"

namespace {

using namespace tenopenno;
using viewer_testing::block;
using viewer_testing::ViewerTest;

class Selection : public ViewerTest {
protected:
    // A paragraph laid out at the top, with the index of each text piece by its text.
    void paragraph(const std::string& text, int width = 900) { lay_out({ block(BlockKind::Paragraph, text) }, width); }
    std::int32_t index_of(const std::string& text) const
    {
        for (std::size_t i = 0; i < view->pieces.size(); ++i)
            if (view->pieces[i].text == text)
                return std::int32_t(i);
        ADD_FAILURE() << "no piece " << text;
        return -1;
    }
    const TextPiece& piece(std::int32_t index) const { return view->pieces[std::size_t(index)]; }
    int char_width() const { return width_of(view->font_regular.get(), "a"); }
    // A point in viewer coordinates inside piece `index`, at `chars` characters plus `fraction`
    // of the next one from its left edge.
    std::pair<float, float> at(std::int32_t index, int chars, float fraction) const
    {
        const TextPiece& p = piece(index);
        return { p.x + float(chars * char_width()) + fraction * float(char_width()),
            p.y + float(p.h) / 2 - view->scroll_y };
    }
    PiecePos pos(std::int32_t index, std::size_t offset) const { return { index, offset }; }
};

TEST_F(Selection, HitTestFindsTheNearestCharacterEdge)
{
    paragraph("hello \xC3\xA9t\xC3\xA9 world");
    const std::int32_t hello = index_of("hello");
    const std::int32_t accented = index_of("\xC3\xA9t\xC3\xA9");
    const std::int32_t world = index_of("world");
    const TextPiece& last = piece(world);
    struct Case {
        const char* what;
        float x, y;
        PiecePos want;
    };
    const auto [ex, ey] = at(hello, 1, 0.25f);
    const auto [ex2, ey2] = at(hello, 1, 0.75f);
    const auto [ax, ay] = at(accented, 0, 0.75f);
    const auto [bx, by] = at(accented, 2, 0.25f);
    const Case cases[] = {
        { "left half of a character: before it", ex, ey, pos(hello, 1) },
        { "right half: after it", ex2, ey2, pos(hello, 2) },
        { "a two-byte character is never split", ax, ay, pos(accented, 2) },
        { "after the t, before the last character", bx, by, pos(accented, 3) },
        { "left of the line: the first piece's start", -50, ey, pos(hello, 0) },
        { "far right of the line: the last piece's end", 5000, ey, pos(world, 5) },
        { "far below: the line's first piece, left of its middle", -10, 9000, pos(hello, 0) },
        { "far below, right of its middle", last.x, 9000, pos(hello, 5) },
    };
    for (const Case& c : cases) {
        view->begin_selection(c.x, c.y);
        EXPECT_EQ(view->caret, c.want) << c.what;
        EXPECT_EQ(view->anchor, c.want) << c.what;
    }
    EXPECT_TRUE(view->selecting);
    EXPECT_FALSE(view->has_selection()) << "a click alone selects nothing";

    view->set_document(std::vector<Block> {});
    view->layout(900);
    EXPECT_EQ(view->begin_selection(10, 10), PiecePos {}) << "no text, no position";
    EXPECT_FALSE(view->selecting);
}

TEST_F(Selection, CharacterAndWordMoves)
{
    paragraph("ab \xC3\xA9 cd");
    const std::int32_t ab = index_of("ab");
    const std::int32_t accent = index_of("\xC3\xA9");
    const std::int32_t cd = index_of("cd");
    const std::int32_t space = ab + 1;

    view->move_char(true, false);
    EXPECT_EQ(view->caret, pos(ab, 1)) << "from no caret, Right goes one character into the first piece";
    view->clear_selection();
    view->move_char(false, false);
    EXPECT_EQ(view->caret, pos(ab, 0)) << "Left from no caret: the start, where it stays";
    view->move_char(false, false);
    EXPECT_EQ(view->caret, pos(ab, 0));

    view->caret = view->anchor = pos(ab, 2);
    view->move_char(true, false);
    EXPECT_EQ(view->caret, pos(space, 0)) << "the end of a piece steps to the start of the next";
    view->caret = view->anchor = pos(accent, 0);
    view->move_char(true, false);
    EXPECT_EQ(view->caret, pos(accent, 2)) << "a two-byte character is one step";
    view->move_char(false, false);
    EXPECT_EQ(view->caret, pos(accent, 0));
    view->caret = view->anchor = pos(cd, 2);
    view->move_char(true, false);
    EXPECT_EQ(view->caret, pos(cd, 2)) << "Right at the very end stays";

    // Shift extends; without it, Left and Right collapse the selection to its start or end.
    view->caret = view->anchor = pos(ab, 1);
    view->move_char(true, true);
    view->move_char(true, true);
    EXPECT_EQ(view->anchor, pos(ab, 1));
    EXPECT_EQ(view->caret, pos(space, 0));
    EXPECT_EQ(view->selected_text(), "b");
    view->move_char(false, false);
    EXPECT_EQ(view->caret, pos(ab, 1));
    EXPECT_EQ(view->anchor, pos(ab, 1));
    view->anchor = pos(cd, 1);
    view->move_char(true, false);
    EXPECT_EQ(view->caret, pos(cd, 1));

    // Words are the layout's pieces: Ctrl+Right from inside a word goes to the next piece's start,
    // Ctrl+Left to the word's own start, then to the previous piece's.
    view->caret = view->anchor = pos(ab, 1);
    view->move_word(true, false);
    EXPECT_EQ(view->caret, pos(space, 0));
    view->caret = view->anchor = pos(cd, 1);
    view->move_word(false, false);
    EXPECT_EQ(view->caret, pos(cd, 0));
    view->move_word(false, false);
    EXPECT_EQ(view->caret, pos(cd - 1, 0));
    view->caret = view->anchor = pos(cd, 1);
    view->move_word(true, false);
    EXPECT_EQ(view->caret, pos(cd, 2)) << "the last word's end";
}

TEST_F(Selection, LineMovesAndEdges)
{
    const int cw = char_width();
    // Three lines: long, short, long; the width wraps after "aaaa bbbb".
    lay_out({ block(BlockKind::Paragraph, "aaaa bbbb"), block(BlockKind::Paragraph, "cc"),
                block(BlockKind::Paragraph, "dddd eeee") },
        900);
    const std::int32_t a = index_of("aaaa"), b = index_of("bbbb"), c = index_of("cc"), d = index_of("dddd");
    view->caret = view->anchor = pos(a, 0);
    view->move_line(false, false);
    EXPECT_EQ(view->caret, pos(a, 0)) << "Up on the first line: its start";
    view->caret = view->anchor = pos(a, 3);
    view->move_line(false, false);
    EXPECT_EQ(view->caret, pos(a, 0));

    view->caret = view->anchor = pos(b, 3);
    view->move_line(true, false);
    EXPECT_EQ(view->caret, pos(c, 2)) << "past the shorter line's end: the end of the piece to the left";
    view->move_line(true, false);
    EXPECT_EQ(view->caret, pos(d, 2)) << "the x of the new caret, not a remembered column";
    view->move_line(true, false);
    view->move_line(true, false);
    EXPECT_EQ(view->caret, pos(index_of("eeee"), 4)) << "Down on the last line: its end";

    view->caret = view->anchor = pos(b, 1);
    view->move_line_edge(false, true);
    EXPECT_EQ(view->caret, pos(a, 0));
    EXPECT_EQ(view->anchor, pos(b, 1)) << "Shift+Home keeps the anchor";
    EXPECT_EQ(view->selected_text(), "aaaa b");
    view->move_line_edge(true, false);
    EXPECT_EQ(view->caret, pos(b, 4));
    view->move_document_edge(false, false);
    EXPECT_EQ(view->caret, pos(a, 0));
    view->move_document_edge(true, true);
    EXPECT_EQ(view->selected_text(), "aaaa bbbb\ncc\ndddd eeee");
    EXPECT_GT(cw, 0);
}

TEST_F(Selection, MouseUnits)
{
    lay_out({ block(BlockKind::Paragraph, "say world! now"), block(BlockKind::CodeBlock, "int x;\nint y;\n") });
    const std::int32_t world = index_of("world!");
    auto [wx, wy] = at(world, 2, 0.3f);
    view->select_word(wx, wy);
    EXPECT_EQ(view->selected_text(), "world!") << "the whole piece, punctuation included";
    EXPECT_FALSE(view->selecting);

    const std::int32_t y = index_of("int y;");
    auto [yx, yy] = at(y, 0, 0.3f);
    view->select_line(yx, yy);
    EXPECT_EQ(view->selected_text(), "int y;") << "only the code line clicked";

    // A press, a drag and a Shift press extend from the same anchor.
    auto [sx, sy] = at(index_of("say"), 1, 0.1f);
    view->begin_selection(sx, sy);
    view->drag_selection(wx, wy);
    EXPECT_EQ(view->selected_text(), "ay wo");
    view->end_selection_drag();
    view->drag_selection(yx, yy);
    EXPECT_EQ(view->selected_text(), "ay wo") << "no drag after the release";
    view->extend_selection(yx, yy);
    EXPECT_EQ(view->selected_text(), "ay world! now\nint x;");
    view->select_all();
    EXPECT_EQ(view->selected_text(), "say world! now\nint x;\nint y;");
    view->clear_selection();
    EXPECT_FALSE(view->has_selection());
}

TEST_F(Selection, CopiedTextAcrossWrapsAndBrokenWords)
{
    const int cw = char_width();
    // Wide enough for one of the words per line; the long word is broken over lines.
    const std::string long_word(40, 'x');
    paragraph("alpha beta " + long_word, 8 * cw + 40);
    view->select_all();
    const std::string copied = view->selected_text();
    EXPECT_EQ(copied, "alpha\nbeta\n" + long_word)
        << "a newline at each wrap (the spaces before it left out), the broken word whole";
    bool joined = false;
    for (const TextPiece& p : view->pieces)
        joined |= p.joined;
    EXPECT_TRUE(joined) << "the long word was broken";

    // Resizing lays out again and drops the selection.
    view->layout(900);
    EXPECT_FALSE(view->has_selection());
}

// Inline code is drawn with padding; the space next to it is still one space when copied.
TEST_F(Selection, OneSpaceBesideInlineCode)
{
    struct Case {
        std::vector<std::pair<const char*, bool>> runs; // text, code
        const char* copied;
    };
    const Case cases[] = {
        { { { "and ", false }, { "code", true } }, "and code" },
        { { { "code", true }, { " and", false } }, "code and" },
        { { { "a ", false }, { "b", true }, { " c", false } }, "a b c" },
        { { { "x", true }, { " ", false }, { "y", true } }, "x y" },
    };
    for (const Case& c : cases) {
        Block b = block(BlockKind::Paragraph);
        for (const auto& [text, code] : c.runs) {
            b.runs.push_back(viewer_testing::run(text));
            b.runs.back().code = code;
        }
        lay_out({ b });
        view->select_all();
        EXPECT_EQ(view->selected_text(), c.copied);
    }
}

// The least a copy holds, told from the blocks before any is laid out again: every byte above the
// space in the blocks wholly selected (UTF-8, punctuation and code alike; not the first and last,
// which may be cut, nor a table, which may be cut too), and never more than the text copied.
TEST_F(Selection, TheLeastACopyHoldsIsToldFromTheBlocks)
{
    std::vector<Block> blocks {
        block(BlockKind::Paragraph, "first words"),
        block(BlockKind::Paragraph, "caf\xC3\xA9 au lait,\tdeux  fois; x"),
        block(BlockKind::CodeBlock, "int main()\n{\n    return 0;\n}"),
        block(BlockKind::Heading2, "\x01odd \x7F bytes and a long word: abcdefghijklmnopqrstuvwxyz"),
        block(BlockKind::Table),
        block(BlockKind::Paragraph, "last"),
    };
    blocks[4].rows.push_back(Row { { { viewer_testing::run("cell") } }, true });
    lay_out(blocks);
    view->select_all();
    std::size_t printed = 0;
    for (std::size_t i = 1; i + 1 < blocks.size(); ++i)
        for (const tenopenno::Run& run : blocks[i].runs)
            for (const char c : std::string_view(run.text))
                printed += static_cast<unsigned char>(c) > 0x20;
    EXPECT_EQ(view->selected_size_at_least(), printed);
    EXPECT_LE(view->selected_size_at_least(), view->selected_text().size());
    view->clear_selection();
    EXPECT_EQ(view->selected_size_at_least(), 0u);
}

TEST_F(Selection, KeyboardMovesScrollTheCaretIntoView)
{
    std::vector<Block> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(block(BlockKind::Paragraph, "line " + std::to_string(i)));
    lay_out(std::move(blocks));
    ASSERT_EQ(view->viewport_height, 0) << "before the first frame";
    view->move_document_edge(true, false);
    const TextPiece& last = piece(view->caret.piece);
    EXPECT_FLOAT_EQ(view->scroll_y, last.y + float(last.h) - 500 + 24);
    view->move_document_edge(false, false);
    const float top = piece(view->caret.piece).y - 24;
    EXPECT_FLOAT_EQ(view->scroll_y, top);
    view->select_all();
    EXPECT_FLOAT_EQ(view->scroll_y, top) << "selecting all does not scroll";
}

}
