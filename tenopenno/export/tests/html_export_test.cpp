#include "tenopenno/html_export.hpp"

#include "tenopenno/markdown_parser.hpp"

#include <gtest/gtest.h>

namespace tenopenno {
namespace {

const Theme theme = Theme::light();

std::string body_of(const std::vector<Block>& blocks)
{
    std::string page = document_to_html(blocks, theme, "t");
    std::size_t begin = page.find("</head><body>\n") + 14;
    std::size_t end = page.rfind("</body></html>\n");
    return page.substr(begin, end - begin);
}

std::string body_of_markdown(std::string_view markdown)
{
    std::vector<Block> blocks;
    MarkdownParser {}.parse(markdown, &blocks);
    return body_of(blocks);
}

tenopenno::Run text_run(std::string text)
{
    tenopenno::Run run;
    run.text = std::move(text);
    return run;
}

Block item(bool ordered, int depth, std::string text)
{
    Block block;
    block.kind = BlockKind::ListItem;
    block.ordered = ordered;
    block.depth = depth;
    block.number = ordered ? 5 : 0;
    block.runs.push_back(text_run(std::move(text)));
    return block;
}

TEST(HtmlExport, EmptyDocumentIsTheFixedPage)
{
    const std::string page = document_to_html({}, theme, "");
    const std::string expected =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title></title>\n<style>\n"
        "html,body { margin: 0; padding: 0; }\n"
        "body { font-family: -apple-system, 'Segoe UI', Cantarell, 'Helvetica Neue', Arial, sans-serif; "
        "background: #fcfcfa; color: #2d2d32; max-width: 48em; margin: 2em auto; padding: 0 1.5em; line-height: 1.55; "
        "}\n"
        "h1 { color: #1e3a8a; }\nh2 { color: #0665a6; }\nh3 { color: #0f766e; }\nh4 { color: #654321; }\n"
        "h5 { color: #50505a; }\nh6 { color: #6e6e78; }\n"
        "pre { background: #f4f4f5; border: 1px solid #e4e4e7; padding: 0.75em 1em; overflow-x: auto; "
        "border-radius: 4px; font-family: 'JetBrains Mono', ui-monospace, Menlo, Consolas, monospace; "
        "font-size: 0.92em; line-height: 1.45; white-space: pre; }\n"
        "code { background: #faf0ee; color: #b91c1c; padding: 1px 4px; border-radius: 3px; "
        "font-family: 'JetBrains Mono', ui-monospace, Menlo, Consolas, monospace; font-size: 0.92em; }\n"
        "pre code { background: none; color: #27272a; padding: 0; border-radius: 0; font-size: 1em; }\n"
        "pre .k { color: #8b22aa; }\npre .s { color: #167e4b; }\npre .n { color: #c85014; }\n"
        "pre .c { color: #82828c; }\npre .f { color: #1e5ac8; }\npre .t { color: #06788c; }\n"
        "pre .b { color: #b43282; }\npre .o { color: #50505a; }\n"
        "blockquote { border-left: 4px solid #94a3b8; color: #52525b; padding: 0.2em 1em; margin: 1em 0; }\n"
        "hr { border: none; border-top: 1px solid #d4d4d8; margin: 2em 0; }\n"
        "table { border-collapse: collapse; margin: 1em 0; width: 100%; font-size: 0.95em; }\n"
        "th, td { border: 1px solid #e4e4e7; padding: 6px 10px; text-align: left; vertical-align: top; }\n"
        "thead { background: #f4f4f5; }\n"
        "ul, ol { padding-left: 1.6em; }\n"
        "li { margin: 0.2em 0; }\n"
        "@media print {\n  body { max-width: none; margin: 0; padding: 0; background: white; }\n"
        "  pre, blockquote, table { page-break-inside: avoid; }\n  h1, h2, h3 { page-break-after: avoid; }\n}\n"
        "</style>\n"
        "<script>window.addEventListener('load',function(){setTimeout(function(){window.print();},250);});</script>\n"
        "</head><body>\n</body></html>\n";
    EXPECT_EQ(page, expected);
}

TEST(HtmlExport, TitleAndTextAreEscaped)
{
    EXPECT_NE(document_to_html({}, theme, "a & <b>").find("<title>a &amp; &lt;b&gt;</title>"), std::string::npos);
    EXPECT_EQ(html_escape("&<>\"'\n\xff"), "&amp;&lt;&gt;&quot;&#39;\n\xff");
    EXPECT_EQ(css_color(252, 252, 250), "#fcfcfa");
    EXPECT_EQ(css_color(0, 15, 255), "#000fff");
}

struct Case {
    const char* name;
    const char* markdown;
    const char* body;
};

TEST(HtmlExport, MarkdownDocuments)
{
    const Case cases[] = {
        { "nested wrappers", "[***x***](u)", "<p><a href=\"u\"><strong><em><u>x</u></em></strong></a></p>\n" },
        { "one anchor per link", "[**a** b](u) [c](u)",
            "<p><a href=\"u\"><strong><u>a</u></strong><u> b</u></a> <a href=\"u\"><u>c</u></a></p>\n" },
        { "every wrapper", "<span style='color:red'><mark><s><code>x</code></s></mark></span>",
            "<p><span style=\"color:#dc2626\"><mark><del><code>x</code></del></mark></span></p>\n" },
        { "image in link is bare", "[![a\"b](i.png?x=1&y=2)](u)",
            "<p><img src=\"i.png?x=1&amp;y=2\" alt=\"a&quot;b\"></p>\n" },
        { "hard break", "a  \nb", "<p>a<br>\nb</p>\n" },
        { "headings", "# a\n###### b", "<h1>a</h1>\n<h6>b</h6>\n" },
        { "quote and rule", "> q\n\n---", "<blockquote>q</blockquote>\n<hr>\n" },
        { "javascript link is text", "[y](javascript:alert(1))", "<p><u>y</u></p>\n" },
        { "code trailing newline", "```py\nx = 1\n```",
            "<pre data-lang=\"py\"><code>x <span class=o>=</span> <span class=n>1</span></code></pre>\n" },
        { "code tab and empty last line", "```\na\tb\n\n```", "<pre><code>a\tb\n</code></pre>\n" },
        { "code escapes", "```\n<&>\n```", "<pre><code><span class=o>&lt;&amp;&gt;</span></code></pre>\n" },
        { "empty code", "```rust\n```", "<pre data-lang=\"rust\"><code></code></pre>\n" },
        { "table", "| a | b |\n|---|---|\n| c | d |",
            "<table>\n<thead>\n<tr><th>a</th><th>b</th></tr>\n</thead>\n<tbody>\n<tr><td>c</td><td>d</td></tr>\n</"
            "tbody>\n</table>\n" },
        { "centre", "<p align=center>x</p>\n", "<p style=\"text-align:center\">x</p>\n" },
        // Lists nest as the viewer shows them, and an ordered list keeps its numbers.
        { "nested list inside an ordered one", "1. one\n2. two\n   - nested a\n3. three\n",
            "<ol>\n  <li>one</li>\n  <li>two\n<ul>\n  <li>nested a</li>\n</ul>\n</li>\n  <li>three</li>\n</ol>\n" },
        { "three levels back to the first", "- a\n  - b\n    - c\n- d\n",
            "<ul>\n  <li>a\n<ul>\n  <li>b\n<ul>\n  <li>c</li>\n</ul>\n</li>\n</ul>\n</li>\n  <li>d</li>\n</ul>\n" },
        { "other kind at the same depth", "- a\n  - b\n  1. c\n",
            "<ul>\n  <li>a\n<ul>\n  <li>b</li>\n</ul>\n<ol>\n  <li>c</li>\n</ol>\n</li>\n</ul>\n" },
        { "start number", "3. c\n4. d\n\npara\n\n7) g\n",
            "<ol start=\"3\">\n  <li>c</li>\n  <li>d</li>\n</ol>\n<p>para</p>\n<ol start=\"7\">\n  "
            "<li>g</li>\n</ol>\n" },
        { "start at zero", "0. z\n", "<ol start=\"0\">\n  <li>z</li>\n</ol>\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(body_of_markdown(c.markdown), c.body) << c.name;
}

// Each list the viewer shows apart is a list of its own on the page, numbered as the viewer
// numbers it: the browser would otherwise count on through the lists before it.
TEST(HtmlExport, ListsStayApartAsTheViewerShowsThem)
{
    const Case cases[] = {
        { "apart by a comment", "1. a\n2. b\n\n<!-- x -->\n\n1. c\n2. d\n",
            "<ol>\n  <li>a</li>\n  <li>b</li>\n</ol>\n<ol>\n  <li>c</li>\n  <li>d</li>\n</ol>\n" },
        { "second one starting at 3", "1. a\n\n<!-- x -->\n\n3. c\n",
            "<ol>\n  <li>a</li>\n</ol>\n<ol start=\"3\">\n  <li>c</li>\n</ol>\n" },
        { "bullets apart by a comment", "- a\n\n<!-- x -->\n\n- b\n",
            "<ul>\n  <li>a</li>\n</ul>\n<ul>\n  <li>b</li>\n</ul>\n" },
        { "1) after 1.", "1. a\n2. b\n1) c\n2) d\n",
            "<ol>\n  <li>a</li>\n  <li>b</li>\n</ol>\n<ol>\n  <li>c</li>\n  <li>d</li>\n</ol>\n" },
        { "after a quoted list", "> 1. a\n> 2. b\n\n1. c\n2. d\n",
            "<blockquote></blockquote>\n<ol>\n  <li>a</li>\n  <li>b</li>\n</ol>\n<ol>\n  <li>c</li>\n  "
            "<li>d</li>\n</ol>\n" },
        { "nested lists each from 1", "1. a\n   1. x\n   2. y\n2. b\n   1. z\n",
            "<ol>\n  <li>a\n<ol>\n  <li>x</li>\n  <li>y</li>\n</ol>\n</li>\n  <li>b\n<ol>\n  <li>z</li>\n</ol>\n</li>\n"
            "</ol>\n" },
        { "nested lists apart in one item", "- a\n\n  1. x\n\n  <!-- x -->\n\n  1. y\n",
            "<ul>\n  <li>a\n<ol>\n  <li>x</li>\n</ol>\n<ol>\n  <li>y</li>\n</ol>\n</li>\n</ul>\n" },
        { "raw HTML lists in a row", "<ol start=2><li>a</ol><ol><li>b</ol>\n",
            "<ol start=\"2\">\n  <li>a</li>\n</ol>\n<ol>\n  <li>b</li>\n</ol>\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(body_of_markdown(c.markdown), c.body) << c.name;
}

// The page is not written beside the document: a relative image is found through the
// document's folder; any other source is left as written.
TEST(HtmlExport, RelativeImagesResolveAgainstTheDocumentsFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        { "images/red.png", "file:///my%20docs/images/red.png" },
        { "../up.png?v=1&w=2", "file:///my%20docs/../up.png?v=1&amp;w=2" },
        { "\t pics/x.png ", "file:///my%20docs/pics/x.png" },
        { "/abs/x.png", "/abs/x.png" },
        { "//host/x.png", "//host/x.png" },
        { "https://example.org/x.png", "https://example.org/x.png" },
        { "FILE:///x.png", "FILE:///x.png" },
        { "data:image/png;base64,AA", "data:image/png;base64,AA" },
        { "", "" },
    };
    for (const auto& [src, written] : cases) {
        tenopenno::Run image = text_run("red box");
        image.image = true;
        image.image_src = tenopenno::SharedText(src);
        Block paragraph;
        paragraph.runs = { image };
        const std::string page = document_to_html({ paragraph }, theme, "t", "file:///my%20docs/");
        EXPECT_NE(page.find("<img src=\"" + std::string(written) + "\" alt=\"red box\">"), std::string::npos)
            << src << "\n"
            << page.substr(page.find("<body>"));
        EXPECT_NE(document_to_html({ paragraph }, theme, "t").find("<img src=\"" + html_escape(src) + "\""),
            std::string::npos)
            << "no folder: as written";
    }
}

TEST(HtmlExport, BlocksBuiltByHand)
{
    Block empty_right;
    empty_right.align = Align::Right;
    EXPECT_EQ(body_of({ Block {}, empty_right }), "<p></p>\n<p style=\"text-align:right\"></p>\n");

    // A jump of two levels nests once; an ordered list starting at 5 says so.
    EXPECT_EQ(body_of({ item(false, 1, "a"), item(false, 3, "b"), item(false, 1, "c"), item(true, 1, "d"),
                  item(true, 1, "e") }),
        "<ul>\n  <li>a\n<ul>\n  <li>b</li>\n</ul>\n</li>\n  <li>c</li>\n</ul>\n"
        "<ol start=\"5\">\n  <li>d</li>\n  <li>e</li>\n</ol>\n");

    Block table;
    table.kind = BlockKind::Table;
    table.rows = { Row { { { text_run("h") } }, true }, Row { { { text_run("b") } }, false },
        Row { { { text_run("h2") } }, true } };
    EXPECT_EQ(body_of({ table }),
        "<table>\n<thead>\n<tr><th>h</th></tr>\n</thead>\n<tbody>\n<tr><td>b</td></tr>\n</tbody>\n"
        "<thead>\n<tr><th>h2</th></tr>\n</thead>\n</table>\n");
    Block no_rows;
    no_rows.kind = BlockKind::Table;
    EXPECT_EQ(body_of({ no_rows }), "<table>\n</table>\n");

    Block code;
    code.kind = BlockKind::CodeBlock;
    code.runs = { text_run("a\n"), text_run("\n") }; // two trailing newlines: one empty last line
    EXPECT_EQ(body_of({ code }), "<pre><code>a\n</code></pre>\n");

    tenopenno::Run colored_image = text_run("i");
    colored_image.image = true;
    colored_image.image_src = tenopenno::SharedText("s");
    colored_image.has_color = true;
    colored_image.bold = true;
    EXPECT_EQ(runs_to_html({ colored_image, text_run("x"), text_run("x") }), "<img src=\"s\" alt=\"i\">xx");
}

// Many styled words inside one link with a long address: the page grows with the input, not with
// the words times the address.
TEST(HtmlExport, LongLinkOverManyWordsIsWrittenOnce)
{
    std::string markdown = "[";
    for (int i = 0; i < 2000; ++i)
        markdown += "**a** ";
    markdown += "](" + std::string(20000, 'x') + ")\n";
    const std::string body = body_of_markdown(markdown);
    EXPECT_LT(body.size(), 4 * markdown.size());
    EXPECT_EQ(body.find("<a href="), body.rfind("<a href="));
}

TEST(HtmlExport, LinkSchemes)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://x", true },
        { "HTTP://x", true },
        { "mailto:a@b", true },
        { "file:///tmp/a", true },
        { "notes.html", true },
        { "#top", true },
        { "../a:b", true },
        { "?q=1", true },
        { "a b:c", true },
        { "javascript:alert(1)", false },
        { " JavaScript:x", false },
        { "java\tscript:x", false },
        { "\x01javascript:x", false },
        { "vbscript:x", false },
        { "data:text/html,x", false },
        { "ftp://x", false },
    };
    for (auto [href, allowed] : cases)
        EXPECT_EQ(exportable_link(href), allowed) << href;
}

}
}
