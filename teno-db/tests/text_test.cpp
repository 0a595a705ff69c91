// Text helpers: scalar counts, ASCII-only case folding, identifier quoting, JSON strings.
#include "teno_db/sql/quote.hpp"
#include "teno_db/text/json_writer.hpp"
#include "teno_db/text/text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace std::string_literals;

TEST(Utf8Lossy, CountsScalars)
{
    EXPECT_EQ(teno_db::scalar_count("SELECT 'é'"), 10u);
    EXPECT_EQ(teno_db::scalar_count("a\xFF"
                                    "b"),
        3u);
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

TEST(JsonString, EscapesWhereverTheCharacterFalls)
{
    // Plain text is scanned in blocks: each character that needs a look sits at every place
    // within and across them, among plain ASCII, and reads as nlohmann writes it.
    const std::string looked_at[] = { "\"", "\\", "\n", "\t", "\x01", "\x1f", "\x7f", " ", "~", "\u00e9", "\u20ac",
        "\U0001F600", "\xff", "\x80", "\xef\xbf\xbd" };
    for (const std::string& one : looked_at) {
        for (std::size_t at = 0; at <= 40; ++at) {
            const std::string text = std::string(at, 'a') + one + std::string(40 - at, 'b');
            std::string out;
            teno_db::append_json_string(out, text);
            EXPECT_EQ(out, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                << at << " " << one;
        }
    }
}

TEST(JsonString, CopiesValidUtf8AndReplacesInvalidAmongCharactersPastAscii)
{
    // Each piece, after a run of two-, three- and four-byte characters shifted to every place of
    // a sixteen-byte block, then followed by more such characters or by nothing.
    const std::string fffd = "\xef\xbf\xbd";
    const struct {
        std::string piece;
        std::string written;
    } cases[] = {
        { "\u00e9", "\u00e9" },
        { "\u20ac", "\u20ac" },
        { "\U0001F600", "\U0001F600" },
        { fffd, fffd }, // a real U+FFFD stays one
        { "\"", "\\\"" },
        { "\\", "\\\\" },
        { "\n", "\\n" },
        { "\x01", "\\u0001" },
        { "\xff", fffd },
        { "\x80", fffd },
        { "\xe2\x82", fffd },        // a three-byte character cut short
        { "\xf0\x9f\x98", fffd },    // a four-byte one
        { "\xc0\xaf", fffd + fffd }, // overlong
        { "\xe0\x80\x80", fffd + fffd + fffd },
        { "\xed\xa0\x80", fffd + fffd + fffd },            // a surrogate
        { "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd }, // past U+10FFFF
        { "\xf5", fffd },
    };
    const std::string wide = "\u00e9\u20ac\U0001F600";
    for (const auto& c : cases) {
        for (std::size_t shift = 0; shift < 16; ++shift) {
            const std::string before = std::string(shift, 'a') + wide + wide + wide;
            for (const std::string& after : { wide + std::string(20, 'x'), std::string() }) {
                std::string out;
                teno_db::append_json_string(out, before + c.piece + after);
                EXPECT_EQ(out, '"' + before + c.written + after + '"') << shift << " " << c.written;
            }
        }
    }
}

TEST(JsonString, ItsSizeAndWhereToCutItForARoom)
{
    // Every kind of character that a string writes differently, alone and among others, cut for
    // every room from nothing to more than it takes.
    const std::string texts[] = { "plain ascii text that runs past sixteen bytes", "quote \" and back\\slash",
        "\n\t\r\b\f line breaks", "\x01\x02\x1f controls", "\u00e9\u20ac\U0001F600 past ascii \u00e9\u20ac\U0001F600",
        std::string(40, '\x01') + "x", "bad \xff\xc0\xaf bytes \xe2\x82" };
    for (const std::string& text : texts) {
        // Bytes that are not UTF-8 have no characters to keep whole.
        const bool valid = text.find("bad") == std::string::npos;
        std::string whole;
        teno_db::append_json_string(whole, text);
        EXPECT_EQ(teno_db::json_string_size(text), whole.size()) << text;
        const teno_db::JsonStringSize measured = teno_db::measure_json_string(text);
        EXPECT_EQ(measured.bytes, whole.size()) << text;
        EXPECT_EQ(measured.utf8, valid) << text;
        std::size_t last = 0;
        for (std::size_t most = 0; most <= whole.size(); ++most) {
            const std::size_t end = teno_db::json_string_cut(text, most);
            ASSERT_LE(end, text.size());
            EXPECT_TRUE(!valid || end == text.size() || (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80)
                << "inside a character: " << text << " " << most;
            const std::size_t size = teno_db::json_string_size(text.substr(0, end)) - 2;
            EXPECT_LE(size, most) << text << " " << most;
            EXPECT_GE(end, last) << text << " " << most;
            last = end;
            // The next character would not have fitted.
            if (end < text.size()) {
                std::size_t next = end + 1;
                while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                    ++next;
                EXPECT_GT(teno_db::json_string_size(text.substr(0, next)) - 2, most) << text << " " << most;
            }
        }
        EXPECT_EQ(last, text.size());
    }
}

}
