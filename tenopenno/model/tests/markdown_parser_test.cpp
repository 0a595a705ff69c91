// Markdown text to the model, compared through the dump form so that a failure shows the whole
// document.
#include "tenopenno/markdown_parser.hpp"

#include "teno_testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include <sys/mman.h>
#include <unistd.h>

namespace tenopenno {
namespace {

std::string dump_of(std::string_view markdown)
{
    std::vector<Block> blocks;
    EXPECT_TRUE(MarkdownParser {}.parse(markdown, &blocks));
    return dump_blocks(blocks);
}

struct Case {
    const char* name;
    const char* markdown;
    const char* dump;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MarkdownCases : public testing::TestWithParam<Case> { };

TEST_P(MarkdownCases, BuildsTheModel)
{
    EXPECT_EQ(dump_of(GetParam().markdown), GetParam().dump) << GetParam().markdown;
}

const Case inline_cases[] = {
    { "empty", "", "" },
    { "heading1", "# a", "Heading1\n  run \"a\"\n" },
    { "heading6", "###### a", "Heading6\n  run \"a\"\n" },
    { "bold_then_plain", "**a** b", "Paragraph\n  run \"a\" bold\n  run \" b\"\n" },
    { "entity_merges", "a &amp; b", "Paragraph\n  run \"a & b\"\n" },
    { "entities", "&euro; &#65; &#x41; &#0; &copy;", "Paragraph\n  run \"&euro; A A &#0; \xC2\xA9\"\n" },
    { "entities_past_unicode", "&#xD800;&#x110000;&#1114112;",
        "Paragraph\n  run \"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"\n" },
    { "soft_and_hard_breaks", "a\nb  \nc", "Paragraph\n  run \"a b\\nc\"\n" },
    { "link", "[x](notes.html)", "Paragraph\n  run \"x\" underline href=\"notes.html\"\n" },
    { "empty_link", "[x]()", "Paragraph\n  run \"x\"\n" },
    { "link_target_entities", "[x](a&euro;b)",
        "Paragraph\n  run \"x\" underline href=\"a\xE2\x82\xAC"
        "b\"\n" },
    { "image_alt", "![alt](a/b/c.png)", "Paragraph\n  run \"alt\" image src=\"a/b/c.png\"\n" },
    { "image_label_from_src", "![](a/b/c.png?v=1) [x]() [y](u)",
        "Paragraph\n  run \"c.png\" image src=\"a/b/c.png?v=1\"\n  run \" x \"\n  run \"y\" underline href=\"u\"\n" },
    { "image_without_anything", "![]()", "Paragraph\n  run \"image\" image src=\"\"\n" },
    { "image_in_link", "[![p](i.png)](u) t",
        "Paragraph\n  run \"p\" underline image href=\"u\" src=\"i.png\"\n  run \" t\"\n" },
    { "text_after_image_never_merges", "![a](i)b", "Paragraph\n  run \"a\" image src=\"i\"\n  run \"b\"\n" },
    { "image_description_keeps_styles_as_text", "![a *b* &amp;](i)", "Paragraph\n  run \"a b &\" image src=\"i\"\n" },
    { "nested_image", "![a ![b](i) c](o)",
        "Paragraph\n  run \"b\" image src=\"i\"\n  run \" c\"\n  run \"image\" image src=\"\"\n" },
    { "inline_html", "a <b>x</b> c", "Paragraph\n  run \"a \"\n  run \"x\" bold\n  run \" c\"\n" },
    { "inline_color", "<span style='color:#00f'>x</span>", "Paragraph\n  run \"x\" color=#0000ff\n" },
    { "tag_across_line_end", "a <span\nstyle=\"color:red\">x</span> c", "Paragraph\n  run \"a x c\"\n" },
    { "inline_break_and_quote", "a<br>b <q>c</q>",
        "Paragraph\n  run \"a\\nb \xE2\x80\x9C"
        "c\xE2\x80\x9D\"\n" },
    { "closing_img_does_nothing", "a</img>b", "Paragraph\n  run \"ab\"\n" },
    { "strike_and_code", "~~s~~ `c`", "Paragraph\n  run \"s\" strike\n  run \" \"\n  run \"c\" code\n" },
};
INSTANTIATE_TEST_SUITE_P(Inline, MarkdownCases, testing::ValuesIn(inline_cases),
    [](const auto& info) { return std::string(info.param.name); });

const Case block_cases[] = {
    { "fenced_language", "```python extra\nx\n```", "CodeBlock language=\"python\"\n  run \"x\\n\"\n" },
    { "indented_code", "    x\n", "CodeBlock\n  run \"x\\n\"\n" },
    { "ordered_from_one", "1. a\n2. b",
        "ListItem depth=1 ordered number=1 list_start\n  run \"a\"\nListItem depth=1 ordered number=2\n  run \"b\"\n" },
    { "ordered_from_three", "3. a\n4. b",
        "ListItem depth=1 ordered number=3 list_start\n  run \"a\"\nListItem depth=1 ordered number=4\n  run \"b\"\n" },
    { "ordered_from_zero", "0. a", "ListItem depth=1 ordered list_start\n  run \"a\"\n" },
    { "nested_bullets", "- a\n  - b",
        "ListItem depth=1 list_start\n  run \"a\"\nListItem depth=2 list_start\n  run \"b\"\n" },
    { "task_item", "- [x] done", "ListItem depth=1 list_start\n  run \"done\"\n" },
    { "loose_item", "- a\n\n  b", "ListItem depth=1 list_start\n  run \"a\"\n  run \"\\n\\nb\"\n" },
    { "loose_item_styled_second_paragraph", "- a\n\n  **b**",
        "ListItem depth=1 list_start\n  run \"a\"\n  run \"\\n\\n\"\n  run \"b\" bold\n" },
    { "quote_paragraphs", "> a\n>\n> b", "Quote\n  run \"a\"\n  run \"\\n\\nb\"\n" },
    { "nested_quote", "> > a", "Quote\nQuote\n  run \"a\"\n" },
    { "quote_with_heading", "> # h\n> p", "Quote\nHeading1\n  run \"h\"\nParagraph\n  run \"p\"\n" },
    { "quote_starting_with_list", "> - a", "Quote\nListItem depth=1 list_start\n  run \"a\"\n" },
    { "rule_between_paragraphs", "a\n\n---\n\nb", "Paragraph\n  run \"a\"\nHorizontalRule\nParagraph\n  run \"b\"\n" },
    { "table", "| a | b |\n|:-:|---|\n| c | d |",
        "Table\n  row header\n    cell\n      run \"a\"\n    cell\n      run \"b\"\n"
        "  row\n    cell\n      run \"c\"\n    cell\n      run \"d\"\n" },
    { "html_block_between_paragraphs", "a\n\n<div>\nx\n</div>\n\nb",
        "Paragraph\n  run \"a\"\nParagraph\n  run \"x \"\nParagraph\n  run \"b\"\n" },
    { "html_table_block", "<table><thead><tr><th>H</th></tr></thead><tr><td>a</td><td>b</td></tr></table>\n",
        "Table\n  row header\n    cell\n      run \"H\"\n  row\n    cell\n      run \"a\"\n    cell\n      run "
        "\"b\"\n" },
    { "html_nested_list_block", "<ul><li>a<ul><li>b</li></ul>c</li></ul>\n",
        "ListItem depth=1 list_start\n  run \"a\"\nListItem depth=2 list_start\n  run \"b\"\nParagraph\n  run "
        "\"c\"\n" },
    { "byte_order_mark_skipped_once",
        "\xEF\xBB\xBF# T\n\n\xEF\xBB\xBF"
        "b",
        "Heading1\n  run \"T\"\nParagraph\n  run \"\xEF\xBB\xBF"
        "b\"\n" },
    { "html_pre_block", "<pre class=\"x language-Py\"><code>\nx = 1 &lt; 2\n</code></pre>\n",
        "CodeBlock language=\"Py\"\n  run \"x = 1 < 2\\n\"\n" },
};
INSTANTIATE_TEST_SUITE_P(Blocks, MarkdownCases, testing::ValuesIn(block_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownParser, ParseClearsTheOutputFirst)
{
    std::vector<Block> blocks(3);
    EXPECT_TRUE(MarkdownParser {}.parse("", &blocks));
    EXPECT_TRUE(blocks.empty());
}

// A parse told to stop ends with false; one whose flag stays clear builds the whole document.
TEST(MarkdownParser, AParseToldToStopFails)
{
    const std::string text = "# A\n\n*a*b*c*\n";
    std::vector<Block> whole;
    ASSERT_TRUE(MarkdownParser {}.parse(text, &whole));
    std::atomic<bool> stop { false };
    std::vector<Block> blocks;
    EXPECT_TRUE(MarkdownParser {}.parse(text, &blocks, &stop));
    EXPECT_EQ(blocks, whole);
    stop = true;
    EXPECT_FALSE(MarkdownParser {}.parse(text, &blocks, &stop));
}

TEST(MarkdownParser, ParseFileReadsBytesAndLeavesOutputAloneWhenUnreadable)
{
    teno_testing::TempDir dir;
    std::vector<Block> blocks(2);
    MarkdownParser parser;
    EXPECT_FALSE(parser.parse_file((dir / "missing.md").string(), &blocks));
    EXPECT_EQ(blocks.size(), 2u);
    EXPECT_FALSE(parser.parse_file(dir.path().string(), &blocks)); // a directory is no file
    EXPECT_EQ(blocks.size(), 2u);

    teno_testing::write_file(dir / "empty.md", "");
    EXPECT_TRUE(parser.parse_file((dir / "empty.md").string(), &blocks));
    EXPECT_TRUE(blocks.empty());

    teno_testing::write_file(dir / "doc.md", std::string("# T\n\na\0b\xff\n", 10));
    EXPECT_TRUE(parser.parse_file((dir / "doc.md").string(), &blocks));
    EXPECT_EQ(dump_blocks(blocks),
        "Heading1\n  run \"T\"\nParagraph\n  run \"a\xEF\xBF\xBD"
        "b\xff\"\n");
}

TEST(MarkdownParser, NulBytesBecomeReplacementCharactersOnce)
{
    std::vector<Block> blocks;
    MarkdownParser {}.parse(std::string_view("a\0b\n\n<div>\nc\0\0d\n</div>\n", 23), &blocks);
    EXPECT_EQ(dump_blocks(blocks),
        "Paragraph\n  run \"a\xEF\xBF\xBD"
        "b\"\nParagraph\n  run \"c\xEF\xBF\xBD\xEF\xBF\xBD"
        "d \"\n");
}

// A long address over many styled words is held once: every run of the link shares it, so the
// model (and each copy of it) stays the size of the input.
TEST(MarkdownParser, RunsOfOneLinkShareItsAddress)
{
    const std::string address(10000, 'x');
    std::vector<Block> blocks;
    MarkdownParser {}.parse("[**a** b *c* `d`](" + address + ") [e](" + address + ")", &blocks);
    ASSERT_EQ(blocks.size(), 1u);
    const std::vector<tenopenno::Run>& runs = blocks[0].runs;
    ASSERT_EQ(runs.size(), 7u); // a, " b ", c, " ", d in the link; " ", e
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(runs[i].href.str(), address) << i;
        EXPECT_TRUE(runs[i].href.shares_with(runs[0].href)) << i;
    }
    EXPECT_TRUE(runs[5].href.empty());
    EXPECT_FALSE(runs[6].href.shares_with(runs[0].href)); // another link, equal by content
    EXPECT_EQ(runs[6].href, runs[0].href);

    const std::vector<Block> copy = blocks;
    EXPECT_TRUE(copy[0].runs[4].href.shares_with(runs[0].href));
}

std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A paragraph of many tiny runs gets its run list at about its length once it is long enough to
// tell, instead of doubling it (each doubling writes every run again into fresh memory); room an
// estimate took and the paragraph did not use is given back. The runs are as ever.
TEST(MarkdownParser, ManyTinyRunsAreBuiltWithoutRegrowing)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t runs;      // in the first block
        std::size_t separator; // index of the "\n\n" run of a second paragraph, or 0
    };
    const Case cases[] = {
        { "one paragraph", repeated("*a*b", 3000) + "\n\nafter *x*\n", 6000, 0 },
        { "list item of two paragraphs", "- " + repeated("*a*b", 2000) + "\n\n  " + repeated("*a*b", 1500) + "\n", 7001,
            4000 },
        // The last "b" and the plain words are one run.
        { "dense, then plain", repeated("*a*b", 1000) + repeated(" plain words", 50000) + "\n", 2000, 0 },
    };
    for (const Case& c : cases) {
        std::vector<Block> blocks;
        ASSERT_TRUE(MarkdownParser {}.parse(c.text, &blocks)) << c.name;
        ASSERT_FALSE(blocks.empty()) << c.name;
        const std::vector<tenopenno::Run>& runs = blocks[0].runs;
        ASSERT_EQ(runs.size(), c.runs) << c.name;
        EXPECT_LE(runs.capacity(), runs.size() + runs.size() / 16) << c.name;
        for (std::size_t i = 0, at = 0; i < runs.size(); ++i) {
            if (c.separator != 0 && i == c.separator) {
                EXPECT_EQ(runs[i].text, "\n\n") << c.name;
                at = 0;
                continue;
            }
            const std::string_view text = runs[i].text;
            EXPECT_EQ(i + 1 < runs.size() ? text : text.substr(0, 1), at % 2 == 0 ? "a" : "b") << c.name << " " << i;
            EXPECT_EQ(runs[i].italic, at % 2 == 0) << c.name << " " << i;
            ++at;
        }
    }
}

// Text that md4c hands over a line at a time grows by doubling; once its block is done, what it did
// not use is given back, or a document's paragraphs would hold up to twice their text.
TEST(MarkdownParser, TextReadALineAtATimeHoldsLittleMoreThanItself)
{
    for (const char* markdown : { "", "> ", "- ", "# " }) {
        std::string text = markdown;
        for (int i = 0; i < 700; ++i)
            text += "a line of a paragraph written in lines\n";
        std::vector<Block> blocks;
        ASSERT_TRUE(MarkdownParser {}.parse(text, &blocks)) << markdown;
        ASSERT_FALSE(blocks.empty()) << markdown;
        for (const Block& block : blocks)
            for (const tenopenno::Run& run : block.runs)
                EXPECT_LE(run.text.capacity(), run.text.size() + run.text.size() / 8) << markdown;
    }
}

// A text the caller owns is parsed where it lies: the same document as from a copy, the text given
// back as it was, and no second buffer when the text has the room for md4c's padding.
TEST(MarkdownParser, ATextParsedInPlaceIsNotCopied)
{
    const std::string texts[] = { "", "# Title\n\nsome *text* `code`", "\xEF\xBB\xBF# After a mark\n",
        "| a |\n|---|\n| b |", "<div>\n<p>html</p>\n</div>\n" + std::string(5000, 'x') };
    for (const std::string& original : texts) {
        std::vector<Block> copied;
        ASSERT_TRUE(MarkdownParser {}.parse(original, &copied)) << original;
        std::string text = original;
        std::vector<Block> in_place;
        ASSERT_TRUE(MarkdownParser {}.parse_in_place(text, &in_place)) << original;
        EXPECT_EQ(dump_blocks(in_place), dump_blocks(copied)) << original;
        EXPECT_EQ(text, original);

        std::string roomy = original;
        roomy.reserve(original.size() + 64);
        const char* buffer = roomy.data();
        ASSERT_TRUE(MarkdownParser {}.parse_in_place(roomy, &in_place)) << original;
        EXPECT_EQ(roomy.data(), buffer) << original;
        EXPECT_EQ(roomy, original);
        EXPECT_EQ(dump_blocks(in_place), dump_blocks(copied)) << original;
    }
}

// Deeply nested or unclosed constructs must stay linear; a quadratic path would take minutes here.
TEST(MarkdownParser, PathologicalNestingFinishes)
{
    std::string spans;
    for (int i = 0; i < 50000; ++i)
        spans += "<span>a";
    std::string quotes(20000, '>');
    quotes += " a\n";
    std::string html_block = "<div>\n";
    for (int i = 0; i < 50000; ++i)
        html_block += "<span><a>x<ol start=2147483647><li>";
    std::string style = "<span style='";
    for (int i = 0; i < 50000; ++i)
        style += "color:x ";
    style += "'>t";
    for (const std::string* text : { &spans, &quotes, &html_block, &style }) {
        std::vector<Block> blocks;
        MarkdownParser {}.parse(*text, &blocks);
        EXPECT_FALSE(blocks.empty());
    }
}

// A text that ends right before an unreadable page: any read past its end faults. md4c looks past
// the end of a document that ends in a digit at the start of a line.
TEST(MarkdownParser, NeverReadsPastTheEndOfTheText)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* mapped = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* memory = static_cast<char*>(mapped);
    ASSERT_EQ(::mprotect(memory + page, page, PROT_NONE), 0);
    for (const std::string_view text : { "1", "> 1", "# a\n\n12", "- [", "&#x", "<a href=" }) {
        char* at = memory + page - text.size();
        std::memcpy(at, text.data(), text.size());
        std::vector<Block> blocks;
        MarkdownParser {}.parse(std::string_view(at, text.size()), &blocks);
        EXPECT_FALSE(blocks.empty()) << text;
    }
    ::munmap(mapped, 2 * page);
}

// The sample a new user opens first shows what the viewer draws: links, images, emphasis, code,
// lists, quotes and tables, and names the keys, printing among them.
TEST(MarkdownParser, TheWelcomeDocumentShowsWhatTheViewerDoes)
{
    const char* source = std::getenv("TENO_SOURCE_DIR");
    ASSERT_TRUE(source);
    std::vector<Block> blocks;
    ASSERT_TRUE(MarkdownParser {}.parse_file(std::string(source) + "/samples/welcome.md", &blocks));
    std::set<BlockKind> kinds;
    bool link = false, image = false, bold = false, italic = false, strike = false, code = false, mark = false;
    bool color = false;
    std::string text;
    for (const Block& block : blocks) {
        kinds.insert(block.kind);
        std::vector<const tenopenno::Run*> runs;
        for (const tenopenno::Run& run : block.runs)
            runs.push_back(&run);
        for (const Row& row : block.rows)
            for (const auto& cell : row.cells)
                for (const tenopenno::Run& run : cell)
                    runs.push_back(&run);
        for (const tenopenno::Run* run : runs) {
            link |= !run->href.empty();
            image |= run->image && !run->image_src.empty();
            bold |= run->bold;
            italic |= run->italic;
            strike |= run->strike;
            code |= run->code;
            mark |= run->mark;
            color |= run->has_color;
            text += std::string(run->text) + "\n";
        }
    }
    for (const BlockKind kind : { BlockKind::Heading1, BlockKind::Heading2, BlockKind::Paragraph, BlockKind::ListItem,
             BlockKind::CodeBlock, BlockKind::Quote, BlockKind::Table })
        EXPECT_TRUE(kinds.contains(kind)) << static_cast<int>(kind);
    EXPECT_TRUE(link && image && bold && italic && strike && code && mark && color);
    for (const char* key : { "Ctrl+P", "Ctrl+O", "Ctrl+S", "Ctrl+E", "Ctrl+W" })
        EXPECT_NE(text.find(key), std::string::npos) << key;
}
}
}
