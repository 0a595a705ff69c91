#include "tenodorix/ids.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using tenodorix::make_id;

TEST(Ids, MadeFromRandomBytesAndTheClock)
{
    std::array<std::uint8_t, 16> zeros {};
    EXPECT_EQ(make_id(zeros, 1), "01" + std::string(30, '0'));
    EXPECT_EQ(make_id(zeros, 0), std::string(32, '0'));
    std::array<std::uint8_t, 16> random {};
    random[0] = 0xab;
    random[1] = 0x01;
    random[15] = 0xf0;
    unsigned __int128 clock = 0x01ab; // byte 0 is 0xab, byte 1 is 0x01: equal bytes give "00"
    clock |= static_cast<unsigned __int128>(0x0f) << 120;
    EXPECT_EQ(make_id(random, clock), "0000" + std::string(26, '0') + "ff");
}

TEST(Ids, FreshIdsHaveTheFormatAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        std::string id = tenodorix::fresh_id();
        ASSERT_EQ(id.size(), 32u);
        ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 10000u);
}

TEST(Ids, ThePathRegisteredTwiceGetsTwoIdsAndAnUnusableMapNone)
{
    tenodorix::Maps maps;
    auto first = tenodorix::register_path(maps.paths, "/data/a.db");
    auto second = tenodorix::register_path(maps.paths, "/data/a.db");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    {
        auto paths = maps.paths.lock();
        EXPECT_EQ(*paths->find(*first), "/data/a.db");
        EXPECT_EQ(*paths->find(*second), "/data/a.db");
    }
    EXPECT_THROW(
        {
            auto paths = maps.paths.lock();
            throw std::runtime_error("x");
        },
        std::runtime_error);
    EXPECT_FALSE(tenodorix::register_path(maps.paths, "/data/b.db"));
}

TEST(Ids, DisplayName)
{
    struct Case {
        std::string path;
        std::string name;
    };
    const Case cases[] = {
        { "/data/a.db", "a.db" },
        { "a.db", "a.db" },
        { "/data/maps/", "maps" },
        { "/data/maps/.", "maps" },
        { "/", "/" },
        { "", "" },
        { ".", "." },
        { "/data/..", "/data/.." },
        { "/data/caf\xe9.db", "caf\xEF\xBF\xBD.db" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tenodorix::display_name(c.path), c.name) << c.path;
}
