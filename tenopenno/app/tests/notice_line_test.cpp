#include "tenopenno/notice_line.hpp"

#include <gtest/gtest.h>

namespace tenopenno {
namespace {

TEST(NoticeLineTest, TimedNoticesReplaceEachOtherAndGo)
{
    NoticeLine line;
    line.show("a", 100);
    line.show("b", 200);
    EXPECT_EQ(line.text(), "b");
    EXPECT_EQ(line.deadline(), 200 + NoticeLine::shown_ms);
    line.user_acted(300);
    EXPECT_EQ(line.text(), "b") << "a timed notice goes with time, not with a key";
    line.expire(200 + NoticeLine::shown_ms);
    EXPECT_EQ(line.text(), "");
    EXPECT_EQ(line.deadline(), 0u);
}

TEST(NoticeLineTest, AHeldNoticeStaysUntilTheUserActsAndOthersWaitTheirTurn)
{
    NoticeLine line;
    line.show("timed", 0);
    line.hold("failed", 10);
    line.show("changed", 20);
    line.hold("failed again", 30);
    line.show("changed", 40);
    line.expire(1'000'000);
    EXPECT_EQ(line.text(), "failed") << "held past any time";
    EXPECT_EQ(line.deadline(), 0u);

    line.user_acted(50);
    EXPECT_EQ(line.text(), "changed") << "the waiting notices in order, each once";
    EXPECT_EQ(line.deadline(), 50 + NoticeLine::shown_ms);
    line.expire(50 + NoticeLine::shown_ms);
    EXPECT_EQ(line.text(), "failed again");
    EXPECT_TRUE(line.held());
    line.user_acted(60);
    EXPECT_EQ(line.text(), "");
}

}
}
