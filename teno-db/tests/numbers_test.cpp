// Number text: shortest fixed form and the strict parsers.
#include "teno_db/text/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(FormatReal, ShortestRoundTripWithoutExponent)
{
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        { 2.0, "2" },
        { 0.5, "0.5" },
        { -0.0, "-0" },
        { 1e-7, "0.0000001" },
        { 1e21, "1000000000000000000000" },
        { 1.5e20, "150000000000000000000" },
        { 1e23, "100000000000000000000000" },
        { -1.25e-300, "-0.00" + std::string(297, '0') + "125" },
        { 1e300, "1" + std::string(300, '0') },
        { 123.456, "123.456" },
        { 5e-324, "0." + std::string(323, '0') + "5" },
        { 1.7976931348623157e308, "17976931348623157" + std::string(292, '0') },
        { 0.1, "0.1" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { HUGE_VAL, "inf" },
        { -HUGE_VAL, "-inf" },
        { NAN, "nan" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(teno_db::format_real(c.value), c.text);
}

TEST(ParseInteger, OptionalSignAndDigitsWithinRange)
{
    EXPECT_EQ(teno_db::parse_integer("42"), 42);
    EXPECT_EQ(teno_db::parse_integer("+7"), 7);
    EXPECT_EQ(teno_db::parse_integer("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(teno_db::parse_integer("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    for (const char* bad : { "", "+", "-", "9223372036854775808", "4.0", " 1", "1 ", "1e3", "0x10", "+-1", "١" })
        EXPECT_FALSE(teno_db::parse_integer(bad)) << bad;
}

TEST(ParseReal, DecimalGrammarAndNamedValues)
{
    EXPECT_EQ(teno_db::parse_real("4.0"), 4.0);
    EXPECT_EQ(teno_db::parse_real("+.5"), 0.5);
    EXPECT_EQ(teno_db::parse_real("5."), 5.0);
    EXPECT_EQ(teno_db::parse_real("-1.5E+3"), -1500.0);
    EXPECT_EQ(teno_db::parse_real("1e999"), HUGE_VAL);
    EXPECT_EQ(teno_db::parse_real("1e-999"), 0.0);
    EXPECT_EQ(teno_db::parse_real(
                  "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "00000000000000000000000000000000000000000000000000000000000000000000000000000000000001"),
        0.0);
    EXPECT_EQ(teno_db::parse_real("-Infinity"), -HUGE_VAL);
    EXPECT_EQ(teno_db::parse_real("INF"), HUGE_VAL);
    EXPECT_TRUE(std::isnan(*teno_db::parse_real("NaN")));
    for (const char* bad : { "", ".", "e5", "1e", "1e+", "nan(1)", "0x1p3", " 1", "1,5", "infin", "1.2.3", "--1" })
        EXPECT_FALSE(teno_db::parse_real(bad)) << bad;
}

}
