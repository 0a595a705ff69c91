// Raw HTML blocks to blocks, compared through the dump form.
#include "tenopenno/html_import.hpp"

#include <gtest/gtest.h>

namespace tenopenno {
namespace {

struct Case {
    const char* name;
    const char* html;
    const char* dump;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HtmlBlockCases : public testing::TestWithParam<Case> { };

TEST_P(HtmlBlockCases, Imports)
{
    std::vector<Block> blocks;
    import_html_block(GetParam().html, &blocks);
    EXPECT_EQ(dump_blocks(blocks), GetParam().dump) << GetParam().html;
}

const Case cases[] = {
    { "empty", "", "" },
    { "empty_div", "<div>\n</div>", "" },
    { "comment_then_text", "<!-- note -->Hello", "Paragraph\n  run \"Hello\"\n" },
    { "unterminated_comment", "a<!-- b", "Paragraph\n  run \"a\"\n" },
    { "unterminated_declaration", "a<!DOCTYPE", "Paragraph\n  run \"a\"\n" },
    { "script_skipped", "<script>x</script>y", "Paragraph\n  run \"y\"\n" },
    { "script_skipped_any_case", "<SCRIPT>x</Script>y", "Paragraph\n  run \"y\"\n" },
    { "unclosed_style", "<style>p {}", "" },
    { "quoted_gt", "<p title='x>y'>z</p>", "Paragraph\n  run \"z\"\n" },
    { "two_paragraphs", "<p>a</p>\n<p>b</p>", "Paragraph\n  run \"a\"\nParagraph\n  run \"b\"\n" },
    { "paragraph_then_text", "<p>Hello</p>World", "Paragraph\n  run \"Hello\"\nParagraph\n  run \"World\"\n" },
    { "blockquote", "<blockquote>q</blockquote>", "Quote\n  run \"q\"\n" },
    { "blockquote_paragraph", "<blockquote><p>q</p></blockquote>", "Paragraph\n  run \"q\"\n" },
    { "ordered_start", "<ol start='3'><li>a</li><li>b</li></ol>",
        "ListItem depth=1 ordered number=3 list_start\n  run \"a\"\nListItem depth=1 ordered number=4\n  run \"b\"\n" },
    { "start_without_digits", "<ol start=x><li>a</ol>", "ListItem depth=1 ordered list_start\n  run \"a\"\n" },
    { "start_at_the_top", "<ol start=99999999999><li>a<li>b</ol>",
        "ListItem depth=1 ordered number=2147483647 list_start\n  run \"a\"\nListItem depth=1 ordered "
        "number=2147483647\n  run "
        "\"b\"\n" },
    { "nested_lists", "<ul><li>a<ul><li>b</li></ul>c</li></ul>",
        "ListItem depth=1 list_start\n  run \"a\"\nListItem depth=2 list_start\n  run \"b\"\nParagraph\n  run "
        "\"c\"\n" },
    { "li_outside_list", "<li>a<li>b", "ListItem depth=1 list_start\n  run \"a\"\nListItem depth=1\n  run \"b\"\n" },
    // Two lists in a row stay two; an item dropped as empty does not use up its list's start.
    { "lists_in_a_row", "<ol><li>a</ol><ol><li></li><li>b</ol>",
        "ListItem depth=1 ordered number=1 list_start\n  run \"a\"\nListItem depth=1 ordered number=2 list_start\n"
        "  run \"b\"\n" },
    { "table_head_body", "<table><thead><tr><th>H</th></tr></thead><tr><td>a</td><td>b</td></tr></table>",
        "Table\n  row header\n    cell\n      run \"H\"\n  row\n    cell\n      run \"a\"\n    cell\n      run "
        "\"b\"\n" },
    { "th_makes_header_row", "<table><tr><th>H</th></tr></table>", "Table\n  row header\n    cell\n      run \"H\"\n" },
    { "text_outside_cells", "<table>x<tr><td>a</td></tr></table>",
        "Table\n  row\n    cell\n      run \"a\"\nParagraph\n  run \"x\"\n" },
    { "cell_after_closed_row", "<table><tr><td>a</td></tr><td>b</td></table>",
        "Table\n  row\n    cell\n      run \"a\"\n    cell\n      run \"b\"\n" },
    { "empty_table", "<table></table>", "Table\n" },
    { "unclosed_table", "<table><tr><td>a", "Table\n  row\n    cell\n      run \"a\"\n" },
    { "paragraph_in_cell", "<table><tr><td><p>a</p></td></tr></table>", "Table\n  row\n    cell\n      run \"a\"\n" },
    { "rules", "<hr></hr>", "HorizontalRule\nHorizontalRule\n" },
    { "inline_styles", "<b>bold</b> and <i>it</i>",
        "Paragraph\n  run \"bold\" bold\n  run \" and \"\n  run \"it\" italic\n" },
    { "break_inside", "<p>a<br>b</p>", "Paragraph\n  run \"a\\nb\"\n" },
    { "trailing_break_removed", "<b>a</b><br>", "Paragraph\n  run \"a\" bold\n" },
    { "lone_less_than", "a < b", "Paragraph\n  run \"a < b\"\n" },
    { "less_than_digit", "x<3", "Paragraph\n  run \"x<3\"\n" },
    { "centre", "<center><p>x</p></center>", "Paragraph align=center\n  run \"x\"\n" },
    { "div_align", "<div align='right'>y</div>z", "Paragraph align=right\n  run \"y\"\nParagraph\n  run \"z\"\n" },
    { "heading_align", "<h2 align='center'>T</h2>", "Heading2 align=center\n  run \"T\"\n" },
    { "h7_is_no_heading", "<h7>x</h7>", "Paragraph\n  run \"x\"\n" },
    { "summary_is_bold", "<summary>S</summary>", "Paragraph\n  run \"S\" bold\n" },
    { "blank_blocks_vanish", "<p>  </p><h1></h1>", "" },
    { "stray_closers", "</blockquote></ul></div>text", "Paragraph\n  run \"text\"\n" },
    { "whitespace_collapses", "<p> a \n\t b </p>", "Paragraph\n  run \"a b \"\n" },
    { "space_survives_tag_boundary", "<p>a <b>b</b> c</p>",
        "Paragraph\n  run \"a \"\n  run \"b\" bold\n  run \" c\"\n" },
    { "entity_space_collapses", "<p>a&#32;&#32;b</p>", "Paragraph\n  run \"a b\"\n" },
    { "image", "<p><img src='dir/pic.png?x=1'> t</p>",
        "Paragraph\n  run \"pic.png\" image src=\"dir/pic.png?x=1\"\n  run \" t\"\n" },
    { "closing_img_does_nothing", "<p>a</img></p>", "Paragraph\n  run \"a\"\n" },
    { "inline_color_and_link", "<a href=u><font color=red>x</font></a>",
        "Paragraph\n  run \"x\" underline href=\"u\" color=#dc2626\n" },
    { "unterminated_tag", "a<p title='x", "Paragraph\n  run \"a\"\n" },
    { "nested_table_replaces_outer", "<table><tr><td>a<table><tr><td>b</td></tr></table>c</td></tr></table>",
        "Table\n  row\n    cell\n      run \"b\"\nParagraph\n  run \"c\"\n" },
    { "rule_in_cell_lands_first", "<table><tr><td>a<hr>b</td></tr></table>",
        "HorizontalRule\nTable\n  row\n    cell\n      run \"ab\"\n" },
};
INSTANTIATE_TEST_SUITE_P(Html, HtmlBlockCases, testing::ValuesIn(cases),
    [](const auto& info) { return std::string(info.param.name); });

const Case pre_cases[] = {
    { "empty_pre", "<pre></pre>", "CodeBlock\n  run \"\"\n" },
    { "pre_class", "<pre class='language-python'>x</pre>", "CodeBlock language=\"python\"\n  run \"x\"\n" },
    { "code_class", "<pre><code class='lang-js'>x</code></pre>", "CodeBlock language=\"js\"\n  run \"x\"\n" },
    { "empty_pre_language_lets_code_decide", "<pre class='language-'><code class='language-go'>x</code></pre>",
        "CodeBlock language=\"go\"\n  run \"x\"\n" },
    { "language_before_lang", "<pre class='lang-js Language-Py'>x</pre>", "CodeBlock language=\"Py\"\n  run \"x\"\n" },
    { "line_feeds_around_code", "<pre>\n<code>\nx\n</code></pre>", "CodeBlock\n  run \"x\\n\"\n" },
    { "two_leading_line_feeds", "<pre>\n\nx</pre>", "CodeBlock\n  run \"\\nx\"\n" },
    { "crlf_removed_cr_kept", "<pre>\r\nx</pre><pre>\rx</pre>", "CodeBlock\n  run \"x\"\nCodeBlock\n  run \"\\rx\"\n" },
    { "upper_case_code", "<pre><CODE>x</CODE></pre>", "CodeBlock\n  run \"x\"\n" },
    { "text_before_code", "<pre>x <code>y</code></pre>", "CodeBlock\n  run \"x <code>y</code>\"\n" },
    { "several_code_elements", "<pre><code>a</code><b><code>b</code></pre>",
        "CodeBlock\n  run \"a</code><b><code>b\"\n" },
    { "missing_closing_code", "<pre><code>a &lt;b&gt;</pre>", "CodeBlock\n  run \"a <b>\"\n" },
    { "missing_closing_pre", "<pre>a\n<p>b", "CodeBlock\n  run \"a\\n<p>b\"\n" },
    { "text_before_pre_first", "<p>t<pre>c</pre>u",
        "Paragraph\n  run \"t\"\nCodeBlock\n  run \"c\"\nParagraph\n  run \"u\"\n" },
    { "pre_in_list_is_plain", "<ol><li><center><pre>c</pre></center></li></ol>", "CodeBlock\n  run \"c\"\n" },
};
INSTANTIATE_TEST_SUITE_P(Pre, HtmlBlockCases, testing::ValuesIn(pre_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlBlockImport, ClosingTagSearch)
{
    EXPECT_EQ(find_closing_tag("<pre>x</PRE>", "pre", 0), 6u);
    EXPECT_EQ(find_closing_tag("x</prefix>", "pre", 0), 1u);
    EXPECT_EQ(find_closing_tag("</pre>x</pre>", "pre", 1), 7u);
    EXPECT_EQ(find_closing_tag("</pr", "pre", 0), std::string_view::npos);
    EXPECT_EQ(find_closing_tag("", "pre", 5), std::string_view::npos);
}

TEST(HtmlBlockImport, AppendsAfterExistingBlocks)
{
    std::vector<Block> blocks(1);
    import_html_block("<p>a</p>", &blocks);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].runs[0].text, "a");
}

}
}
