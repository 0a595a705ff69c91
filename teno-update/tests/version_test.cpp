/*
 * Tests parse_version on texts it must accept and texts it must refuse, checking what text it
 * keeps. Also checks that comparison reads parts as numbers and treats missing parts as zero.
 */
#include "teno_update/version.hpp"

#include <gtest/gtest.h>

namespace teno_update {
namespace {

TEST(Version, ReadsDigitsAndDotsWithAnOptionalV)
{
    struct Case {
        const char* text;
        const char* read; // nullptr: refused
    };
    // Refused: empty parts, a suffix, a trailing space, a doubled v, ten digits in one part, a
    // text too long, markup, and a non-ASCII digit.
    const Case cases[] = {
        { "0.4.5", "0.4.5" },
        { "v1.2", "1.2" },
        { "V10", "10" },
        { "0.4.4.1", "0.4.4.1" },
        { "", nullptr },
        { "v", nullptr },
        { "1..2", nullptr },
        { ".1", nullptr },
        { "1.", nullptr },
        { "0.5.0-beta", nullptr },
        { "1.2 ", nullptr },
        { "vv1", nullptr },
        { "1234567890", nullptr },
        { "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15", nullptr },
        { "<b>1</b>", nullptr },
        { "１.2", nullptr },
    };
    for (const Case& c : cases) {
        auto version = parse_version(c.text);
        if (c.read) {
            ASSERT_TRUE(version) << c.text;
            // The kept text drops the leading v, so "V10" reads as "10".
            EXPECT_EQ(version->text, c.read);
        } else {
            EXPECT_FALSE(version) << c.text;
        }
    }
}

TEST(Version, ComparesPartsAsNumbers)
{
    auto v = [](const char* text) { return *parse_version(text); };
    EXPECT_GT(v("0.4.10"), v("0.4.9"));
    EXPECT_EQ(v("1.0"), v("1"));
    EXPECT_LT(v("0.4.4"), v("0.4.4.1"));
    EXPECT_EQ(v("v0.4.4"), v("0.4.4"));
    // A nine-digit part, the largest the parser accepts, still compares as a number.
    EXPECT_GT(v("999999999"), v("0.9"));
}

}
}
