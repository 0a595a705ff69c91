// Text helpers: scalar counts, ASCII-only case folding, identifier quoting.
#include "teno_db/sql/quote.hpp"
#include "teno_db/text/text.hpp"

#include <gtest/gtest.h>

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

}
