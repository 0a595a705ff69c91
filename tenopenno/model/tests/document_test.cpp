#include "tenopenno/document.hpp"
#include "tenopenno/markdown_parser.hpp"

#include <gtest/gtest.h>

namespace tenopenno {
namespace {

TEST(Document, DefaultsAreEmptyPlainLeftParagraphs)
{
    Block block;
    EXPECT_EQ(block.kind, BlockKind::Paragraph);
    EXPECT_EQ(block.align, Align::Left);
    EXPECT_TRUE(block.runs.empty() && block.rows.empty() && block.language.empty());
    EXPECT_EQ(block.depth, 0);
    EXPECT_FALSE(block.ordered);
    EXPECT_EQ(block.number, 0);
    tenopenno::Run run;
    EXPECT_FALSE(
        run.bold || run.italic || run.code || run.strike || run.underline || run.mark || run.image || run.has_color);
    EXPECT_EQ(run.color, (RunColor { 0, 0, 0 }));
    EXPECT_EQ(static_cast<std::uint32_t>(BlockKind::Table), 11u);
    EXPECT_EQ(static_cast<std::uint32_t>(Align::Right), 2u);
}

TEST(Document, CopiesAreIndependent)
{
    Block table;
    table.kind = BlockKind::Table;
    table.rows.push_back(Row { { { tenopenno::Run { .text = "a" } } }, true });
    std::vector<Block> original { table };
    std::vector<Block> copy = original;
    copy[0].rows[0].cells[0][0].text = "changed";
    EXPECT_EQ(original[0].rows[0].cells[0][0].text, "a");
}

// A run's text in 16 bytes: in place up to 15 bytes, else on the heap; appending across that edge,
// appending or assigning a part of itself, copying, moving and giving back room keep the bytes.
TEST(Document, RunTextKeepsItsBytesInPlaceAndOnTheHeap)
{
    EXPECT_EQ(sizeof(tenopenno::Run), 40u);
    const std::string long_text(40, 'x');
    struct Case {
        std::string start;
        std::string added;
    };
    const Case cases[] = {
        { "", "" },
        { "", "abc" },
        { "fourteen bytes", "!" },  // 15: still in place
        { "fifteen bytes!!", "?" }, // 16: to the heap
        { "short", long_text },
        { long_text, "tail" },
        { std::string("a\0b", 3), std::string("\0", 1) },
    };
    for (const Case& c : cases) {
        RunText text(c.start);
        text += c.added;
        const std::string want = c.start + c.added;
        EXPECT_EQ(text, want) << c.start;
        EXPECT_EQ(text.size(), want.size());
        EXPECT_EQ(text.is_small(), want.size() <= 15) << c.start;
        RunText copy = text;
        RunText moved = std::move(copy);
        EXPECT_EQ(moved, want);
        EXPECT_TRUE(copy.empty());
        text += text; // itself, also where the room must grow
        EXPECT_EQ(text, want + want) << c.start;
        text.assign(std::string_view(text).substr(want.size() / 2)); // a part of itself
        EXPECT_EQ(text, (want + want).substr(want.size() / 2)) << c.start;
        text.shrink_to_fit();
        EXPECT_EQ(text, (want + want).substr(want.size() / 2)) << c.start;
        EXPECT_LE(text.capacity(), std::max<std::size_t>(text.size(), 15));
    }
    // Appended a line at a time, a long run grows by doubling rather than once per line.
    RunText grown;
    std::size_t moves = 0;
    for (int line = 0; line < 2000; ++line) {
        const std::size_t room = grown.capacity();
        grown += "a line of text\n";
        moves += grown.capacity() != room;
    }
    EXPECT_EQ(grown.size(), 2000u * 15);
    EXPECT_LT(moves, 20u);
}

// Runs hold their link and image addresses as counted pointers: a copy shares the text and keeps it
// after the original is gone, assigning over one lets go of its old text, and empty text is none.
TEST(Document, SharedTextKeepsItsTextWhileAnyCopyHoldsIt)
{
    std::vector<SharedText> copies;
    {
        SharedText link("https://example.org/a");
        copies.assign(3, link);
        EXPECT_TRUE(copies[0].shares_with(link));
    }
    EXPECT_EQ(copies[2].str(), "https://example.org/a");
    SharedText moved = std::move(copies[0]);
    EXPECT_TRUE(copies[0].empty());
    EXPECT_TRUE(moved.shares_with(copies[1]));
    copies[1] = SharedText("other");
    const SharedText& same = copies[1];
    copies[1] = same; // itself: still held
    EXPECT_EQ(copies[1].str(), "other");
    EXPECT_EQ(moved.str(), "https://example.org/a");
    copies[2] = copies[1];
    moved = copies[2];
    EXPECT_TRUE(moved.shares_with(copies[1]));
    EXPECT_EQ(moved, SharedText("other")); // equal text, not one string
    EXPECT_FALSE(moved.shares_with(SharedText("other")));
    EXPECT_TRUE(SharedText("").empty());
    EXPECT_EQ(SharedText().str(), "");
}

TEST(Document, DumpIsStableAndEscapesControlBytes)
{
    Block item;
    item.kind = BlockKind::ListItem;
    item.depth = 2;
    item.ordered = true;
    item.number = 3;
    item.align = Align::Center;
    tenopenno::Run run;
    run.text = "a\n\"\x01\xff";
    run.bold = true;
    run.href = SharedText("u");
    run.underline = true;
    run.has_color = true;
    run.color = { 1, 2, 255 };
    item.runs.push_back(run);
    EXPECT_EQ(dump_blocks({ item }),
        "ListItem align=center depth=2 ordered number=3\n"
        "  run \"a\\n\\\"\\x01\xff\" bold underline href=\"u\" color=#0102ff\n");
    EXPECT_EQ(dump_blocks({}), "");
}

// A link's address is written once, at its first run: a long address over many styled words
// would otherwise be repeated for every word.
TEST(Document, DumpWritesALinksAddressOnce)
{
    std::vector<Block> blocks;
    MarkdownParser {}.parse("[**a** b](u) [c](u)", &blocks);
    EXPECT_EQ(dump_blocks(blocks),
        "Paragraph\n"
        "  run \"a\" bold underline href=\"u\"\n"
        "  run \" b\" underline href=^\n"
        "  run \" \"\n"
        "  run \"c\" underline href=\"u\"\n");
}

}
}
