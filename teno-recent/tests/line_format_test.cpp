// The store's line format, byte for byte on writing and tolerant on reading.
#include "teno_recent/recent.hpp"

#include <gtest/gtest.h>

namespace {

using teno_recent::RecentEntry;

TEST(LineFormat, WritesCompactJsonInKeyOrderWithTheFixedEscapes)
{
    // Keys come out in the order app, path, title, opened, with no white space between tokens,
    // even though reading accepts any key order.
    EXPECT_EQ(teno_recent::to_line({ "dorix", "/home/user/maps/parcels.gpkg", "parcels.gpkg", "2026-10-03T08:56:51Z" }),
        R"({"app":"dorix","path":"/home/user/maps/parcels.gpkg","title":"parcels.gpkg","opened":"2026-10-03T08:56:51Z"})");
    const std::string title = std::string("q\"b\\s/\b\f\n\r\t") + '\x01' + "\x1f\x7f" + "\xC3\xA9\xE2\x82\xAC";
    EXPECT_EQ(teno_recent::to_line({ "penno", "/a", title, "t" }),
        R"({"app":"penno","path":"/a","title":"q\"b\\s/\b\f\n\r\t\u0001\u001f)"
        "\x7f\xC3\xA9\xE2\x82\xAC"
        R"(","opened":"t"})");
}

TEST(LineFormat, ReadsWhatItWrites)
{
    const RecentEntry entry { "dorix", "/x/\"y\"\n", "t\x01", "2026-10-03T08:56:51Z" };
    // Quotes, a line feed and a control byte in the fields survive writing and then reading
    // unchanged, compared field by field through RecentEntry's equality.
    EXPECT_EQ(teno_recent::parse_recent_line(teno_recent::to_line(entry)), entry);
}

TEST(LineFormat, ReadingRules)
{
    const RecentEntry expected { "dorix", "/p", "t", "o" };
    struct Case {
        const char* line;
        bool valid;
    };
    // Key order, surrounding spaces, unknown keys of any shape, a repeated unknown key and one
    // trailing carriage return are tolerated; a missing, repeated, null or non-string known field,
    // a non-object root, anything after the object, an empty or unfinished line and a lone
    // surrogate escape make the line invalid.
    for (const auto& c : std::initializer_list<Case> {
             { R"({"opened":"o","title":"t","path":"/p","app":"dorix"})", true },
             { R"(  {"app":"dorix","path":"/p","title":"t","opened":"o","extra":[1,{"a":null}]}  )", true },
             { "{\"app\":\"dorix\",\"path\":\"/p\",\"title\":\"t\",\"opened\":\"o\"}\r", true },
             { R"({"app":"dorix","path":"/p","title":"t","opened":"o","x":1,"x":2})", true },
             { R"({"app":"dorix","path":"/p","title":"t"})", false },
             { R"({"app":"dorix","path":"/p","title":"t","opened":"o","app":"dorix"})", false },
             { R"({"app":"dorix","path":"/p","title":7,"opened":"o"})", false },
             { R"({"app":"dorix","path":"/p","title":null,"opened":"o"})", false },
             { R"({"app":"dorix","path":["/p"],"title":"t","opened":"o"})", false },
             { R"([{"app":"dorix","path":"/p","title":"t","opened":"o"}])", false },
             { R"({"app":"dorix","path":"/p","title":"t","opened":"o"}{})", false },
             { R"({"app":"dorix","path":"/p","title":"t","opened":"o"} x)", false },
             { R"("just a string")", false },
             { "", false },
             { "{", false },
             { R"({"app":"dorix","path":"/p\ud800","title":"t","opened":"o"})", false },
         }) {
        const auto parsed = teno_recent::parse_recent_line(c.line);
        EXPECT_EQ(parsed.has_value(), c.valid) << c.line;
        // Contents are compared only for lines meant to be valid, so a wrongly accepted line is
        // reported once, by the check above.
        if (parsed && c.valid) {
            EXPECT_EQ(*parsed, expected) << c.line;
        }
    }
    // A forget line needs both a forget time and a path; without "forget" the line is not one.
    const auto forget = teno_recent::parse_forget_line(R"({"forget":"2026-10-03T08:56:51Z","path":"/x/a.md"})");
    ASSERT_TRUE(forget);
    EXPECT_EQ(forget->path, "/x/a.md");
    EXPECT_FALSE(teno_recent::parse_forget_line(R"({"path":"/x/a.md"})"));
}

TEST(LineFormat, SurvivesDeepNestingAndHugeValues)
{
    // 200,000 nested brackets inside an unknown key must still parse, and a 10 MiB
    // (10,485,760-byte) title is read whole: no single value is cut short.
    std::string deep = R"({"app":"dorix","path":"/p","title":"t","opened":"o","deep":)" + std::string(200000, '[')
        + std::string(200000, ']') + "}";
    EXPECT_TRUE(teno_recent::parse_recent_line(deep));
    std::string huge = R"({"app":"dorix","path":"/p","title":")" + std::string(10 << 20, 'x') + R"(","opened":"o"})";
    EXPECT_EQ(teno_recent::parse_recent_line(huge)->title.size(), size_t(10 << 20));
}

}
