#include "tenopenno/soft_wrap.hpp"

#include <gtest/gtest.h>

namespace tenopenno {
namespace {

TEST(SoftWrapTest, BreaksAfterSpacesOrHard)
{
    struct Case {
        std::string_view line;
        int32_t columns;
        std::vector<int32_t> starts;
    };
    const Case cases[] = {
        { "", 8, { 0 } },
        { "aaaa bbbb", 8, { 0, 5 } },
        { "aaaaaaaa", 8, { 0 } },
        { "aaaaaaaaaaaaaaaaa", 8, { 0, 8, 16 } },
        { "ab cd ef gh", 8, { 0, 6 } },
        { "a\tb", 2, { 0, 2 } },
        { "\xC3\xA9\xC3\xA9\xC3\xA9", 2, { 0, 4 } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wrap_line(c.line, c.columns), c.starts) << c.line;
        EXPECT_EQ(count_rows(c.line, c.columns), static_cast<int32_t>(c.starts.size())) << c.line;
    }
}

TEST(SoftWrapTest, CharacterCounting)
{
    const std::string_view text = "a\xC3\xA9z";
    EXPECT_EQ(utf8_count_chars(text, 0, 4), 3);
    EXPECT_EQ(utf8_count_chars(text, 1, 3), 1);
    EXPECT_EQ(utf8_advance_chars(text, 0, 4, 2), 3);
    EXPECT_EQ(utf8_advance_chars(text, 0, 3, 9), 3);
    EXPECT_EQ(utf8_advance_chars(text, 1, 4, 0), 1);
}

}
}
