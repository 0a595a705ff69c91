// UTF-8 repair, trimming and RFC 3339 times: the pieces every store line goes through.
#include "teno_base/rfc3339.hpp"
#include "teno_base/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace teno_base;

// Each case pairs raw bytes with what lossy_utf8 should make of them. is_utf8 must be true exactly
// when the repair leaves the input unchanged.
TEST(Text, ReplacesEachMaximalIllFormedSubpart)
{
    struct Case {
        std::string in, out;
    };
    // The UTF-8 bytes of U+FFFD, which stand in for each ill-formed subpart.
    const std::string fffd = "\xEF\xBF\xBD";
    // A truncated but otherwise valid prefix collapses into one replacement. Bytes that no lead
    // byte may start with (surrogate, beyond U+10FFFF, overlong) each get their own, which is why
    // those cases expect three, four and two replacements.
    for (const auto& c : std::initializer_list<Case> {
             { "plain", "plain" },
             { "caf\xC3\xA9", "caf\xC3\xA9" },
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
             { fffd, fffd },                                    // a real U+FFFD stays itself
             { std::string("nul\0in", 6), std::string("nul\0in", 6) },
         }) {
        EXPECT_EQ(text::lossy_utf8(c.in), c.out) << c.in;
        EXPECT_EQ(text::is_utf8(c.in), c.in == c.out) << c.in;
        // The same, past the eight-byte ASCII skip.
        EXPECT_EQ(text::is_utf8("0123456789" + c.in + "abcdefgh"), c.in == c.out) << c.in;
    }
}

// next_scalar advances pos itself. An ill-formed subpart reads as replacement_character and moves
// pos past exactly that subpart, giving the same counts as the repair test.
TEST(Text, DecodesAndEncodesScalars)
{
    struct Case {
        std::string bytes;
        std::vector<char32_t> scalars; // as next_scalar reads them
    };
    for (const auto& c : std::initializer_list<Case> {
             { "A\xC3\xA9", { U'A', U'\u00E9' } },
             { "\xE2\x82\xAC\xF0\x9F\x98\x80", { U'\u20AC', U'\U0001F600' } },
             { "\xE2\x82"
               "A",
                 { text::replacement_character, U'A' } },
             { "\xED\xA0\x80",
                 { text::replacement_character, text::replacement_character, text::replacement_character } },
         }) {
        std::vector<char32_t> read;
        // There is no increment here: the loop ends only because next_scalar moves pos forward by
        // at least one byte on every call.
        for (std::size_t pos = 0; pos < c.bytes.size();)
            read.push_back(text::next_scalar(c.bytes, pos));
        EXPECT_EQ(read, c.scalars) << c.bytes;
    }
    // Every boundary of the encoding, and what UTF-8 cannot carry.
    for (const auto& [scalar, bytes] :
        std::initializer_list<std::pair<char32_t, std::string>> { { U'\x7F', "\x7F" }, { U'\x80', "\xC2\x80" },
            { U'\u07FF', "\xDF\xBF" }, { U'\u0800', "\xE0\xA0\x80" }, { U'\uFFFF', "\xEF\xBF\xBF" },
            { U'\U00010000', "\xF0\x90\x80\x80" }, { U'\U0010FFFF', "\xF4\x8F\xBF\xBF" },
            { char32_t(0xD800), "\xEF\xBF\xBD" }, { char32_t(0x110000), "\xEF\xBF\xBD" } }) {
        // A fresh string for each scalar, since append_utf8 adds to whatever is already there. A
        // lone surrogate and a value past U+10FFFF are both expected to come out as U+FFFD's
        // bytes.
        std::string out;
        text::append_utf8(out, scalar);
        // std::hex shows a failing scalar as its code point rather than in decimal.
        EXPECT_EQ(out, bytes) << std::hex << std::uint32_t(scalar);
    }
}

// Only characters with the White_Space property are removed, and only from the two ends; inner
// spaces stay, and any other scalar stops the trim.
TEST(Text, TrimsUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(text::trim_white_space("   "), "");
    EXPECT_EQ(text::trim_white_space("\t a b \r\n"), "a b");
    EXPECT_EQ(text::trim_white_space("\xC2\xA0x\xE3\x80\x80"), "x");     // no-break space, ideographic space
    EXPECT_EQ(text::trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx"); // zero-width space is not White_Space
    EXPECT_EQ(text::trim_white_space("\u3000\u00A0x y\u2028\u0085"), "x y");
    EXPECT_EQ(text::trim_white_space("\uFEFFname "), "\uFEFFname"); // nor is the byte order mark
    EXPECT_EQ(text::trim_white_space(""), "");
    // The invalid byte is neither trimmed nor replaced: trimming stops at it and leaves it as it
    // was.
    EXPECT_EQ(text::trim_white_space("x\xFF "), "x\xFF");
    EXPECT_EQ(text::trim_white_space("\xC3\xA9"), "\xC3\xA9");
}

// A time with an offset becomes its UTC instant: 10:56:51 at +02:00 and 05:26:51 at -03:30 both
// equal 08:56:51Z, and a lower-case t separator is accepted.
TEST(Rfc3339, ParsesOffsetsAsInstants)
{
    const auto utc = rfc3339::parse("2026-10-03T08:56:51Z");
    ASSERT_TRUE(utc);
    EXPECT_EQ(rfc3339::parse("2026-10-03T10:56:51+02:00"), utc);
    EXPECT_EQ(rfc3339::parse("2026-10-03t05:26:51-03:30"), utc);
    // A fraction of .5 seconds is kept as 500000000 nanoseconds.
    EXPECT_EQ(rfc3339::parse("2026-10-03T08:56:51.5Z")->nanos, 500000000);
    EXPECT_EQ(rfc3339::parse("1970-01-01T00:00:00Z")->seconds, 0);
    // The leap day is valid; 951782400 is exactly 11016 days of 86400 seconds after the epoch.
    EXPECT_EQ(rfc3339::parse("2000-02-29T00:00:00Z")->seconds, 951782400);
    // Each rejected text breaks one rule: a missing time or offset, month 13, a leap day in a
    // common year, hour 24, second 60, a one-digit offset hour, trailing text, a space as
    // separator, a fraction with no digits, and a sign before the year.
    for (const char* bad : { "", "2026-10-03", "2026-10-03T08:56:51", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z",
             "2026-10-03T24:00:00Z", "2026-10-03T08:56:60Z", "2026-10-03T08:56:51+2:00", "2026-10-03T08:56:51Zjunk",
             "2026-10-03 08:56:51Z", "2026-10-03T08:56:51.Z", "+026-10-03T08:56:51Z" })
        EXPECT_FALSE(rfc3339::parse(bad)) << bad;
}

// format_utc always ends in Z. The round trip through now_utc checks only that its output parses.
TEST(Rfc3339, FormatsWholeSecondsInUtc)
{
    // This is the instant from the parse test, so format_utc and parse agree on it.
    EXPECT_EQ(rfc3339::format_utc(1791017811), "2026-10-03T08:56:51Z");
    EXPECT_TRUE(rfc3339::parse(rfc3339::now_utc()));
}

}
