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

TEST(NoticeLineTest, AWithdrawnNoticeGoesWhetherShownOrWaiting)
{
    NoticeLine line;
    line.show("changed", 0);
    line.withdraw("changed", 10);
    EXPECT_EQ(line.text(), "");
    EXPECT_EQ(line.deadline(), 0u);

    line.hold("failed", 20);
    line.show("changed", 30);
    line.show("other", 40);
    line.withdraw("changed", 50);
    EXPECT_EQ(line.text(), "failed") << "a held notice that is still true stays";
    line.user_acted(60);
    EXPECT_EQ(line.text(), "other") << "the withdrawn one is never shown";
    line.withdraw("other", 70);
    EXPECT_EQ(line.text(), "");
}

// 8 px a byte, as a stand-in for the font: the default 900 px window leaves 876 px, 109 bytes.
TEST(NoticeLineTest, ALongNoticeWrapsAndKeepsItsEnd)
{
    const auto measure = [](std::string_view text) { return 8.0f * static_cast<float>(text.size()); };
    const std::string folder = "/home/someone/notes/with/a/long/folder/path/" + std::string(90, 'd');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        { "short", { "short" } },
        { "Could not write " + folder + "/a.md (No space left on device); the edits are kept, unsaved",
            { "Could not write", folder.substr(0, 109),
                folder.substr(109) + "/a.md (No space left on device); the edits are kept, unsaved" } },
        // A character is never cut: the first é would end at byte 110.
        { std::string(108, 'x') + "\u00e9\u00e9", { std::string(108, 'x'), "\u00e9\u00e9" } },
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = wrap_notice(c.text, 876, measure);
        EXPECT_EQ(lines, c.lines) << c.text;
        for (const std::string& l : lines)
            EXPECT_LE(measure(l), 876) << l;
    }
}

}
}
