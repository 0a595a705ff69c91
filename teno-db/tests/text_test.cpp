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

}
