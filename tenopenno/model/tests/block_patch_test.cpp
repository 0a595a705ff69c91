// A new parse made as a change of the old document: applied to the old blocks it gives the whole
// parse of the new text, and an edit in one place keeps only the blocks around it.
#include "tenopenno/block_patch.hpp"
#include "tenopenno/markdown_parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tenopenno {
namespace {

std::vector<Block> parsed(std::string text)
{
    std::vector<Block> blocks;
    EXPECT_TRUE(MarkdownParser {}.parse_in_place(text, &blocks));
    return blocks;
}

std::string paragraphs(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += "Paragraph " + std::to_string(i) + " with *some* words.\n\n";
    return text;
}

TEST(BlockPatchTest, AppliedToTheOldBlocksItIsTheNewParse)
{
    const std::string many = paragraphs(0, 100);
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::size_t most_kept; // blocks the patch may hold
    };
    const Case cases[] = {
        { "typed at the end", many, many + "x", 1 },
        { "typed in the middle", many, paragraphs(0, 50) + "x" + paragraphs(50, 100), 1 },
        { "a paragraph added", many, paragraphs(0, 50) + "New.\n\n" + paragraphs(50, 100), 1 },
        { "a paragraph removed", many, paragraphs(0, 50) + paragraphs(51, 100), 0 },
        { "the first block changed", many, "# Title\n\n" + paragraphs(1, 100), 1 },
        { "thirty paragraphs pasted", many, paragraphs(0, 50) + paragraphs(200, 230) + paragraphs(50, 100), 30 },
        { "thirty paragraphs removed", many, paragraphs(0, 30) + paragraphs(60, 100), 40 },
        { "a line under a paragraph makes it a heading", many,
            paragraphs(0, 50) + "Title\n===\n\n" + paragraphs(50, 100), 1 },
        { "a definition changes a link before it", "[a][r]\n\n" + many, "[a][r]\n\n" + many + "[r]: https://e.org\n",
            1 },
        { "a fence opened runs to the end", many, paragraphs(0, 99) + "```\n" + paragraphs(99, 100), 1 },
        { "everything removed", many, "", 0 },
        { "from nothing", "", many, 100 },
        { "the same text", many, many, 0 },
        { "the same paragraph twice more", paragraphs(0, 1), paragraphs(0, 1) + paragraphs(0, 1) + paragraphs(0, 1),
            2 },
    };
    for (const Case& c : cases) {
        const std::vector<Block> old_blocks = parsed(c.before);
        BlockPatch patch(old_blocks);
        std::string text = c.after;
        ASSERT_TRUE(MarkdownParser {}.parse_in_place(text, [&](Block&& block) { patch.add(std::move(block)); }))
            << c.name;
        patch.finish();
        EXPECT_LE(patch.middle().size(), c.most_kept) << c.name;
        std::vector<Block> blocks = old_blocks;
        std::vector<Block> replaced;
        std::move(patch).apply(blocks, &replaced);
        EXPECT_EQ(dump_blocks(blocks), dump_blocks(parsed(c.after))) << c.name;
    }
}

}
}
