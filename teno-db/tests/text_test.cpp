// Text helpers: lossy UTF-8, White_Space trimming, ASCII-only case folding, identifier quoting.
#include "teno_db/sql/quote.hpp"
#include "teno_db/text/text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        { "plain", "plain" },
        { "a\xFF"
          "b",
            "a\uFFFD"
            "b" },
        { "\xE2\x82\xAC", "\u20AC" },
        { "\xE2\x82", "\uFFFD" }, // truncated three-byte sequence: one subpart
        { "\xE2\x82"
          "A",
            "\uFFFD"
            "A" },
        { "\xC0\xAF", "\uFFFD\uFFFD" },           // overlong lead byte is never valid
        { "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD" }, // surrogate
        { "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD" },
        { "\xF0\x9F\x98\x80", "\U0001F600" },
        { "\xEF\xBF\xBD", "\uFFFD" }, // a real U+FFFD stays itself
        { "nul\0in"s, "nul\0in"s },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(teno_db::utf8_lossy(c.in), c.out) << c.in;
        EXPECT_EQ(teno_db::is_utf8(c.in), c.in == c.out) << c.in;
        // The same, past the eight-byte ASCII skip.
        EXPECT_EQ(teno_db::is_utf8("0123456789" + c.in + "abcdefgh"), c.in == c.out) << c.in;
    }
}

TEST(Utf8Lossy, CountsScalars)
{
    EXPECT_EQ(teno_db::scalar_count("SELECT 'é'"), 10u);
    EXPECT_EQ(teno_db::scalar_count("a\xFF"
                                    "b"),
        3u);
}

TEST(TrimWs, RemovesUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(teno_db::trim_ws(" \t42 \r\n"), "42");
    EXPECT_EQ(teno_db::trim_ws("\u3000\u00A0x y\u2028\u0085"), "x y");
    EXPECT_EQ(teno_db::trim_ws("   "), "");
    EXPECT_EQ(teno_db::trim_ws(""), "");
    // U+FEFF and U+200B are not White_Space.
    EXPECT_EQ(teno_db::trim_ws("\uFEFFname "), "\uFEFFname");
    EXPECT_EQ(teno_db::trim_ws("\u200B"), "\u200B");
    // Invalid bytes are kept, not trimmed.
    EXPECT_EQ(teno_db::trim_ws(" \xFF "), "\xFF");
}

TEST(AsciiCase, FoldsOnlyAsciiLetters)
{
    EXPECT_EQ(teno_db::ascii_lower("GPKG_Contents Ä"), "gpkg_contents Ä");
    EXPECT_EQ(teno_db::ascii_upper("int ü"), "INT ü");
    EXPECT_TRUE(teno_db::ascii_iequal("Roads", "rOADS"));
    EXPECT_FALSE(teno_db::ascii_iequal("Ä", "ä"));
    EXPECT_TRUE(teno_db::ascii_icontains("bigint", "INT"));
    EXPECT_FALSE(teno_db::ascii_icontains("in", "INT"));
}

TEST(QuoteIdent, DoublesInnerQuotes)
{
    EXPECT_EQ(teno_db::quote_ident("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(teno_db::quote_ident(""), "\"\"");
    EXPECT_EQ(teno_db::quote_ident("x'y z"), "\"x'y z\"");
    EXPECT_EQ(teno_db::quote_text("it's"), "'it''s'");
}

}
