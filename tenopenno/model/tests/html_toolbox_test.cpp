#include "tenopenno/html_import.hpp"

#include <gtest/gtest.h>

namespace tenopenno {
namespace {

TEST(HtmlToolbox, TrimTakesOnlyTheFiveSpaceBytes)
{
    EXPECT_EQ(trim_ascii_space("\v a \r\n"), "\v a");
    EXPECT_EQ(trim_ascii_space(" \t\f "), "");
}

TEST(HtmlToolbox, DecodeEntities)
{
    const std::pair<const char*, const char*> cases[] = {
        { "a &amp; b", "a & b" },
        { "&AMP;", "&AMP;" },
        { "&dagger;&Dagger;", "\xE2\x80\xA0\xE2\x80\xA1" },
        { "&#x1F600;", "\xF0\x9F\x98\x80" },
        { "&#65abc;", "A" },
        { "&#0;&#;&#x;&;&nosuchname;", "&#0;&#;&#x;&;&nosuchname;" },
        { "AT&T", "AT&T" },
        { "&&amp;", "&&" },
        { "&abcdefghijkl;", "&abcdefghijkl;" }, // a 12-byte name is too long
        { "&#xD800;|&#x110000;|&#-5;", "\xEF\xBF\xBD|\xEF\xBF\xBD|&#-5;" },
        { "&#32;&#x20;&#X41;", "  A" },
        { "&#9999999999;", "\xEF\xBF\xBD" },
        { "&#99999999999;", "&#99999999999;" }, // the name is too long to look at
        { "&euro;&check;", "\xE2\x82\xAC\xE2\x9C\x93" },
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(decode_entities(in), out) << in;
}

TEST(HtmlToolbox, ParseTag)
{
    HtmlTag tag = parse_html_tag("<B Class=X>");
    EXPECT_EQ(tag.name, "b");
    ASSERT_EQ(tag.attributes.size(), 1u);
    EXPECT_EQ(tag.attributes[0].name, "class");
    EXPECT_EQ(tag.attributes[0].value, "X");

    tag = parse_html_tag("</a>");
    EXPECT_EQ(tag.name, "a");
    EXPECT_TRUE(tag.closing);
    tag = parse_html_tag("<br/>");
    EXPECT_EQ(tag.name, "br");
    EXPECT_TRUE(tag.self_closing);

    const std::tuple<const char*, const char*, const char*> values[] = {
        { "<input disabled>", "disabled", "" },
        { "<a b = 'c d'>", "b", "c d" },
        { "<a title='x>y'>", "title", "x>y" },
        { "<a href=x&amp;y>", "href", "x&y" },
        { "<a href=a/b\"c>", "href", "a/b\"c" },
        { "<a t='unterminated", "t", "unterminated" },
    };
    for (auto [text, name, value] : values) {
        tag = parse_html_tag(text);
        ASSERT_EQ(tag.attributes.size(), 1u) << text;
        EXPECT_EQ(tag.attributes[0].name, name) << text;
        EXPECT_EQ(tag.attributes[0].value, value) << text;
    }
    EXPECT_TRUE(parse_html_tag("<a =x>").attributes.empty());
    EXPECT_EQ(parse_html_tag("x").name, "");
    EXPECT_EQ(parse_html_tag("<").name, "");
    EXPECT_EQ(parse_html_tag("<>").name, "");
    EXPECT_EQ(parse_html_tag("<a").name, "a");
    // A stray ">" inside the tag is stepped over and the attributes after it still count.
    tag = parse_html_tag("<!-- a > b -->");
    EXPECT_EQ(tag.name, "!--");
    tag = parse_html_tag("<a >> b=c>");
    ASSERT_EQ(tag.attributes.size(), 1u);
    EXPECT_EQ(tag.attributes[0].name, "b");
}

TEST(HtmlToolbox, FirstAttributeOfAName)
{
    HtmlTag tag = parse_html_tag("<a x=1 x=2>");
    EXPECT_EQ(html_attribute(tag, "x"), "1");
    EXPECT_EQ(html_attribute(tag, "y"), "");
}

TEST(HtmlToolbox, CssColors)
{
    const std::tuple<const char*, int, int, int> good[] = {
        { "#f0a", 255, 0, 170 },
        { "#FF8000", 255, 128, 0 },
        { " Red ", 220, 38, 38 },
        { "rgb(300, -5, 12)", 255, 0, 12 },
        { "rgb(10)", 10, 0, 0 },
        { "rgba(1,2,3,0.5)", 1, 2, 3 },
        { "rgb()", 0, 0, 0 },
        { "RGB(50%, 1.9, x)", 50, 1, 0 },
        { "crimson", 185, 28, 28 },
    };
    for (auto [text, r, g, b] : good) {
        std::uint8_t rgb[3] = { 9, 9, 9 };
        ASSERT_TRUE(parse_css_color(text, rgb)) << text;
        EXPECT_EQ(rgb[0], r) << text;
        EXPECT_EQ(rgb[1], g) << text;
        EXPECT_EQ(rgb[2], b) << text;
    }
    for (const char* text : { "#12345", "#ff", "transparent", "rgb 1 2 3", "", "#ggg", "rgb(1" }) {
        std::uint8_t rgb[3] = { 9, 9, 9 };
        EXPECT_FALSE(parse_css_color(text, rgb)) << text;
        EXPECT_EQ(rgb[0], 9);
    }
}

TEST(HtmlToolbox, Alignment)
{
    const std::pair<const char*, Align> cases[] = {
        { "<p align=\"Center \">", Align::Center },
        { "<p style=\"text-align:right\">", Align::Right },
        { "<p style='text-align: justify'>", Align::Right }, // the fallback below
        { "<p style='color:red'>", Align::Right },
        { "<p align=\"middle\">", Align::Right },
        { "<p align=left style='text-align:center'>", Align::Left },
    };
    for (auto [text, align] : cases)
        EXPECT_EQ(parse_alignment(parse_html_tag(text), Align::Right), align) << text;
}

struct Recorder {
    std::vector<std::string> calls;
    static void text(void* self, const std::string& t) { static_cast<Recorder*>(self)->calls.push_back("text:" + t); }
    static void image(void* self, const std::string& alt, const std::string& src)
    {
        static_cast<Recorder*>(self)->calls.push_back("image:" + alt + "|" + src);
    }
    static void brk(void* self) { static_cast<Recorder*>(self)->calls.push_back("break"); }
};

TEST(InlineHtml, CountersNeverGoBelowZero)
{
    InlineStyle style;
    InlineHtmlSink sink { &style, nullptr, nullptr, nullptr, nullptr };
    handle_inline_html("<b>", sink);
    handle_inline_html("<strong/>", sink);
    handle_inline_html("</b>", sink);
    EXPECT_EQ(style.bold, 1);
    handle_inline_html("</i>", sink);
    EXPECT_EQ(style.italic, 0);
    for (const char* tag :
        { "<u>", "<ins>", "<s>", "<del>", "<kbd>", "<mark>", "<cite>", "<sub>", "<sup>", "<!-- note -->" })
        handle_inline_html(tag, sink);
    EXPECT_EQ(style.underline, 2);
    EXPECT_EQ(style.strike, 2);
    EXPECT_EQ(style.code, 1);
    EXPECT_EQ(style.mark, 1);
    EXPECT_EQ(style.italic, 1);
}

TEST(InlineHtml, ColourEntries)
{
    const std::tuple<const char*, bool, int, int, int> cases[] = {
        { "<span style='color:#00f'>", false, 0, 0, 255 },
        { "<span>", true, 0, 0, 0 },
        { "<font color=red>", false, 220, 38, 38 },
        { "<span style='background-color: red'>", true, 0, 0, 0 },
        { "<span style='background-color: red; color: blue'>", false, 37, 99, 235 },
        { "<span style='color: nosuch' color='red'>", false, 220, 38, 38 },
    };
    for (auto [text, inherit, r, g, b] : cases) {
        InlineStyle style;
        handle_inline_html(text, InlineHtmlSink { &style });
        ASSERT_EQ(style.colors.size(), 1u) << text;
        EXPECT_EQ(style.colors[0].inherit, inherit) << text;
        EXPECT_EQ(style.colors[0].r, r) << text;
        EXPECT_EQ(style.colors[0].g, g) << text;
        EXPECT_EQ(style.colors[0].b, b) << text;
    }
    InlineStyle style;
    handle_inline_html("<span style='color:red'>", InlineHtmlSink { &style });
    handle_inline_html("<span>", InlineHtmlSink { &style });
    EXPECT_TRUE(run_in_style(style, "x").has_color); // an inheriting entry is passed over
    handle_inline_html("</span>", InlineHtmlSink { &style });
    handle_inline_html("</span>", InlineHtmlSink { &style });
    handle_inline_html("</span>", InlineHtmlSink { &style });
    EXPECT_TRUE(style.colors.empty());
    EXPECT_FALSE(run_in_style(style, "x").has_color);
}

TEST(InlineHtml, LinksAndTheirTargets)
{
    InlineStyle style;
    handle_inline_html("<a href='u'>", InlineHtmlSink { &style });
    handle_inline_html("<a>", InlineHtmlSink { &style });
    tenopenno::Run run = run_in_style(style, "x");
    EXPECT_EQ(run.href.str(), "u"); // the empty inner target is passed over
    EXPECT_TRUE(run.underline);
    handle_inline_html("</a>", InlineHtmlSink { &style });
    handle_inline_html("</a>", InlineHtmlSink { &style });
    EXPECT_EQ(run_in_style(style, "x").href.str(), "");
    EXPECT_FALSE(run_in_style(style, "x").underline);
}

TEST(InlineHtml, SinkCalls)
{
    InlineStyle style;
    Recorder recorder;
    InlineHtmlSink sink { &style, &recorder, &Recorder::text, &Recorder::image, &Recorder::brk };
    for (const char* tag :
        { "<q>", "</q>", "<img title='t' src='s'>", "<img alt=a title=t>", "</img>", "<br>", "</br>" })
        handle_inline_html(tag, sink);
    EXPECT_EQ(recorder.calls,
        (std::vector<std::string> { "text:\xE2\x80\x9C", "text:\xE2\x80\x9D", "image:t|s", "image:a|", "break",
            "break" }));
    InlineHtmlSink no_text { &style, &recorder, nullptr, nullptr, nullptr };
    handle_inline_html("<q>", no_text);
    handle_inline_html("<br>", no_text);
    EXPECT_EQ(recorder.calls.size(), 6u);
}

TEST(InlineHtml, ImageLabels)
{
    EXPECT_EQ(image_label("alt", "x/y.png"), "alt");
    EXPECT_EQ(image_label("", "dir/pic.png?x=1"), "pic.png");
    EXPECT_EQ(image_label("", "a/"), "image");
    EXPECT_EQ(image_label("", "pic"), "pic");
    EXPECT_EQ(image_label("", ""), "image");
}

}
}
