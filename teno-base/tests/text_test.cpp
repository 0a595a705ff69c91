// UTF-8 repair, trimming and RFC 3339 times: the pieces every store line goes through.
#include "teno_base/rfc3339.hpp"
#include "teno_base/text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace teno_base;

TEST(Text, ReplacesEachMaximalIllFormedSubpart)
{
    struct Case {
        std::string in, out;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    for (const auto& c : std::initializer_list<Case> {
             { "plain", "plain" }, { "caf\xC3\xA9", "caf\xC3\xA9" },
             { "a\xFF"
               "b",
                 "a" + fffd + "b" },
             { "\xE2\x82", fffd }, // truncated three-byte sequence: one replacement
             { "\xE2\x82"
               "x",
                 fffd + "x" },
             { "\xED\xA0\x80", fffd + fffd + fffd }, // surrogate: the lead byte cannot start it
             { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
             { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd }, // beyond U+10FFFF
             { "\xC0\xAF", fffd + fffd },                       // overlong
         }) {
        EXPECT_EQ(text::lossy_utf8(c.in), c.out) << c.in;
        EXPECT_EQ(text::is_utf8(c.in), c.in == c.out) << c.in;
    }
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(text::trim_white_space("   "), "");
    EXPECT_EQ(text::trim_white_space("\t a b \r\n"), "a b");
    EXPECT_EQ(text::trim_white_space("\xC2\xA0x\xE3\x80\x80"), "x");     // no-break space, ideographic space
    EXPECT_EQ(text::trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx"); // zero-width space is not White_Space
    EXPECT_EQ(text::trim_white_space("x\xFF "), "x\xFF");
    EXPECT_EQ(text::trim_white_space("\xC3\xA9"), "\xC3\xA9");
}

TEST(Rfc3339, ParsesOffsetsAsInstants)
{
    const auto utc = rfc3339::parse("2026-10-03T08:56:51Z");
    ASSERT_TRUE(utc);
    EXPECT_EQ(rfc3339::parse("2026-10-03T10:56:51+02:00"), utc);
    EXPECT_EQ(rfc3339::parse("2026-10-03t05:26:51-03:30"), utc);
    EXPECT_EQ(rfc3339::parse("2026-10-03T08:56:51.5Z")->nanos, 500000000);
    EXPECT_EQ(rfc3339::parse("1970-01-01T00:00:00Z")->seconds, 0);
    EXPECT_EQ(rfc3339::parse("2000-02-29T00:00:00Z")->seconds, 951782400);
    for (const char* bad : { "", "2026-10-03", "2026-10-03T08:56:51", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z",
             "2026-10-03T24:00:00Z", "2026-10-03T08:56:60Z", "2026-10-03T08:56:51+2:00", "2026-10-03T08:56:51Zjunk",
             "2026-10-03 08:56:51Z", "2026-10-03T08:56:51.Z", "+026-10-03T08:56:51Z" })
        EXPECT_FALSE(rfc3339::parse(bad)) << bad;
}

TEST(Rfc3339, FormatsWholeSecondsInUtc)
{
    EXPECT_EQ(rfc3339::format_utc(1791017811), "2026-10-03T08:56:51Z");
    EXPECT_TRUE(rfc3339::parse(rfc3339::now_utc()));
}

}
