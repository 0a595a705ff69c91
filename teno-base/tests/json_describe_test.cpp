// Reals in messages read as a JSON reader writes them back, whole numbers with ".0".
#include "teno_base/json_describe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

TEST(JsonDescribe, NamesRealsAsTheyReadBack)
{
    for (const auto& [value, text] : std::initializer_list<std::pair<double, const char*>> { { 1.5, "1.5" },
             { 1000.0, "1000.0" }, { -0.0, "-0.0" }, { 1e16, "1e+16" }, { 0.1, "0.1" }, { HUGE_VAL, "Infinity" },
             { -HUGE_VAL, "-Infinity" }, { std::numeric_limits<double>::quiet_NaN(), "NaN" } })
        EXPECT_EQ(teno_base::json_describe::real(value), text) << value;
}

}
