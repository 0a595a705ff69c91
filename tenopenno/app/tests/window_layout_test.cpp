#include "tenopenno/tab_strip.hpp"
#include "tenopenno/window_layout.hpp"
#include "teno_base/text.hpp"

#include <gtest/gtest.h>

namespace tenopenno {
namespace {

TEST(WindowLayoutTest, PanesInBothModes)
{
    const auto viewer = compute_panes(900, 700, 0, ViewMode::Viewer, 0.5f);
    EXPECT_EQ(viewer.viewer, (PaneBox { 0, 0, 900, 700 }));
    EXPECT_EQ(viewer.editor.w, 0);
    EXPECT_EQ(viewer.edit_button, (PaneBox { 838, 638, 44, 44 }));

    const auto editor = compute_panes(906, 700, 36, ViewMode::Editor, 0.5f);
    EXPECT_EQ(editor.editor, (PaneBox { 0, 36, 450, 664 }));
    EXPECT_EQ(editor.splitter, (PaneBox { 450, 36, 6, 664 }));
    EXPECT_EQ(editor.viewer, (PaneBox { 456, 36, 450, 664 }));
    EXPECT_EQ(editor.content, (PaneBox { 0, 36, 906, 664 }));

    EXPECT_FLOAT_EQ(split_ratio_at(0, 1000), 0.15f);
    EXPECT_FLOAT_EQ(split_ratio_at(999, 1000), 0.85f);
    EXPECT_FLOAT_EQ(split_ratio_at(400, 1000), 0.4f);
}

TEST(WindowLayoutTest, Titles)
{
    const std::string notes = "notes.txt";
    EXPECT_EQ(compose_window_title({}), "Penno");
    EXPECT_EQ(compose_window_title({ nullptr, false, ViewMode::Editor, "" }), "Penno  [editor]");
    EXPECT_EQ(compose_window_title({ &notes, false, ViewMode::Viewer, "" }), "Penno - notes.txt");
    EXPECT_EQ(compose_window_title({ &notes, true, ViewMode::Editor, "0.5.0" }),
        "Penno - notes.txt *  [editor]  (update 0.5.0 available, run: tenopenno --update)");
}

TEST(TabStripTest, LayoutAndHitTests)
{
    const auto tabs = lay_out_tabs({ 10, 100 }, 800, 1);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].x, 4);
    EXPECT_EQ(tabs[0].width, 80);
    EXPECT_EQ(tabs[0].close_x, 56);
    EXPECT_EQ(tabs[1].x, 85);
    EXPECT_EQ(tabs[1].width, 156);

    EXPECT_EQ(tab_at(tabs, 36, 10, 3), 0);      // above the tab, still the tab
    EXPECT_EQ(tab_at(tabs, 36, 84.5f, 20), -1); // the 1 px gap
    EXPECT_EQ(tab_at(tabs, 36, 90, 36), -1);
    EXPECT_EQ(tab_at(tabs, 0, 10, 3), -1); // bar hidden
    EXPECT_TRUE(tab_close_hit(tabs, 0, 56, 25));
    EXPECT_TRUE(tab_close_hit(tabs, 0, 70, 11));
    EXPECT_FALSE(tab_close_hit(tabs, 0, 60, 26));
    EXPECT_FALSE(tab_close_hit(tabs, 2, 60, 20));
}

// Tabs that do not fit are narrowed, the longest first, and cut their names; when even that is
// not enough the strip moves so the current tab is whole.
TEST(TabStripTest, ManyTabsKeepTheCurrentOneInView)
{
    auto right_edge = [](const TabRect& tab) { return tab.x + tab.width; };

    auto tabs = lay_out_tabs({ 10, 400, 600 }, 800, 0);
    EXPECT_EQ(tabs[0].width, 80) << "a short tab keeps its width";
    EXPECT_EQ(tabs[1].width, tabs[2].width);
    EXPECT_FLOAT_EQ(right_edge(tabs[2]), 796);
    EXPECT_FLOAT_EQ(tabs[2].title_room, tabs[2].width - 56);
    EXPECT_FLOAT_EQ(tabs[2].close_x, right_edge(tabs[2]) - 28);

    const std::vector<int32_t> fourteen(14, 300);
    for (int32_t current : { 0, 5, 13 }) {
        tabs = lay_out_tabs(fourteen, 1280, current);
        const TabRect& shown = tabs[static_cast<std::size_t>(current)];
        EXPECT_GE(shown.x, 4) << current;
        EXPECT_LE(right_edge(shown), 1276) << current;
        EXPECT_GE(shown.title_room, 60) << "some of the name still shows";
        EXPECT_EQ(tab_at(tabs, 36, shown.x + 10, 20), current);
        EXPECT_TRUE(tab_close_hit(tabs, current, shown.close_x + 7, 20));
    }
}

// The wheel moves the strip within what it overflows and it stays there; following the current
// tab moves it only as far as that tab needs.
TEST(TabStripTest, TheStripScrollsWithinItsOverflow)
{
    const std::vector<int32_t> fourteen(14, 300);
    auto tabs = lay_out_tabs(fourteen, 1280, 0);
    const float overflow = max_strip_shift(tabs, 1280);
    ASSERT_GT(overflow, 0);
    EXPECT_EQ(strip_shift(tabs), 0);
    EXPECT_EQ(max_strip_shift(lay_out_tabs({ 10, 100 }, 800, 0), 800), 0) << "nothing to scroll";

    tabs = lay_out_tabs(fourteen, 1280, 0, 200, StripScroll::Free);
    EXPECT_EQ(strip_shift(tabs), 200) << "the first tab may leave sight while the wheel moves the strip";
    EXPECT_EQ(strip_shift(lay_out_tabs(fourteen, 1280, 0, overflow + 500, StripScroll::Free)), overflow);
    EXPECT_EQ(strip_shift(lay_out_tabs(fourteen, 1280, 0, -50, StripScroll::Free)), 0);

    // Showing a tab already in sight keeps the strip; one out of sight brings it just in.
    tabs = lay_out_tabs(fourteen, 1280, 13);
    const float at_end = strip_shift(tabs);
    EXPECT_EQ(at_end, overflow);
    EXPECT_EQ(strip_shift(lay_out_tabs(fourteen, 1280, 12, at_end)), at_end);
    tabs = lay_out_tabs(fourteen, 1280, 0, at_end);
    EXPECT_EQ(strip_shift(tabs), 0);
}

// A title's width in tests of the cut: ten pixels a character, the ellipsis one character.
float width_of(std::string_view text)
{
    float characters = 0;
    for (char byte : text)
        characters += teno_base::text::is_continuation_byte(byte) ? 0 : 1;
    return characters * 10;
}

// A cut title keeps its start and its end around an ellipsis, cut between characters.
TEST(TabStripTest, CutTitlesKeepTheirStartAndEnd)
{
    const struct {
        std::string title;
        float room;
        std::string shown;
    } cases[] = {
        { "notes.md", 80, "notes.md" },
        { "report-2026-march.md", 100, "repo\u2026ch.md" },
        { "report-2026-march.md", 160, "report\u2026-march.md" },
        { "report-2026-april.md", 160, "report\u2026-april.md" },
        { "\u00e9t\u00e9-\u00e0-l\u2019\u00eele.md", 70, "\u00e9t\u00e9\u2026.md" }, // never inside a character
        { "abc.md", 10, "\u2026" },
        { "abc.md", 5, "" },
    };
    for (const auto& c : cases) {
        const std::string shown = fit_title(c.title, c.room, width_of);
        EXPECT_EQ(shown, c.shown) << c.title << " in " << c.room;
        EXPECT_LE(width_of(shown), c.room) << c.title;
    }
}

// Cut titles of tabs whose names differ near their end keep enough of the end to tell them apart,
// cut between characters; a name no end tells apart from another keeps the usual cut.
TEST(TabStripTest, CutTitlesThatDifferNearTheirEndStayApart)
{
    const struct {
        std::vector<std::string_view> titles;
        float room;
        std::vector<std::string> shown;
    } cases[] = {
        { { "quarterly-draft-1.md", "quarterly-draft-11.md" }, 80, { "qu\u2026-1.md", "qu\u202611.md" } },
        { { "quarterly-draft-1.md", "quarterly-draft-11.md", "quarterly-draft-111.md" }, 80,
            { "qu\u2026-1.md", "q\u2026-11.md", "q\u2026111.md" } },
        // The last character's bytes share their end: the cut keeps the whole character.
        { { "cahier-\u00e9.md", "cahier-\u0129.md" }, 70, { "ca\u2026\u00e9.md", "ca\u2026\u0129.md" } },
        // The same name in two folders, or one name the end of another: no end tells them apart.
        { { "notes-for-the-week.md", "notes-for-the-week.md" }, 80, { "not\u2026k.md", "not\u2026k.md" } },
        { { "1.md", "quarterly-draft-1.md" }, 80, { "1.md", "qu\u2026-1.md" } },
        // An end too long to show with the ellipsis: the usual cut.
        { { "report-alpha-final.md", "report-gamma-final.md" }, 80, { "rep\u2026l.md", "rep\u2026l.md" } },
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < c.titles.size(); ++i) {
            const std::string shown = fit_title(c.titles[i], c.room, width_of, telling_end(c.titles[i], c.titles));
            EXPECT_EQ(shown, c.shown[i]) << c.titles[i];
            EXPECT_LE(width_of(shown), c.room) << c.titles[i];
        }
    }
}

TEST(TabStripTest, TitlesAndCloseRule)
{
    EXPECT_EQ(title_from_path("a/b.md"), "b.md");
    EXPECT_EQ(title_from_path("a\\b.txt"), "b.txt");
    EXPECT_EQ(title_from_path("dir/"), "");
    EXPECT_EQ(title_from_path("x"), "x");

    // Tabs A B C D with C (2) current: closing C or A keeps number 2 (D); closing D keeps C.
    EXPECT_EQ(current_after_close(2, 3), 2);
    EXPECT_EQ(current_after_close(3, 3), 2);
    EXPECT_EQ(current_after_close(0, 0), -1);
}

}
}
