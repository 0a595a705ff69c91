#include "app_fixture.hpp"

namespace app_testing {
namespace {

using tenopenno::ViewMode;

// Nothing changes, nothing is drawn: the loop sleeps in the event wait instead of redrawing.
TEST_F(AppTest, AnIdleWindowDrawsNoFrames)
{
    write("a.md", "# A\n\ntext\n");
    auto& app = start({ "a.md" });
    app.set_idle_wait_ms(30);
    for (int i = 0; i < 3; ++i)
        app.run_frame();
    const uint64_t drawn = app.frames_drawn();
    EXPECT_EQ(app.wait_timeout(), 30);
    for (int i = 0; i < 5; ++i)
        app.run_frame();
    EXPECT_EQ(app.frames_drawn(), drawn);

    // An event draws again, once.
    SDL_Event wake {};
    wake.type = SDL_EVENT_USER;
    ASSERT_TRUE(SDL_PushEvent(&wake)) << SDL_GetError();
    app.run_frame();
    app.run_frame();
    EXPECT_EQ(app.frames_drawn(), drawn + 1);
}

// In the editor the caret blinks, so the wait ends at its next change; a pending preview too.
TEST_F(AppTest, TheWaitEndsAtTheCaretBlinkAndThePreview)
{
    write("a.md", "# A\n");
    auto& app = start({ "a.md" }, ViewMode::Editor);
    app.run_frame();
    EXPECT_LE(app.wait_timeout(), 500);
    send(typed("x"));
    EXPECT_LE(app.wait_timeout(), 120);
    EXPECT_GT(app.frames_drawn(), 0u);
}

// Once the caret has blinked for a while it stays shown: an untouched editor sleeps like the viewer.
TEST_F(AppTest, TheCaretStopsBlinkingWithoutInput)
{
    write("a.md", "# A\n");
    auto& app = start({ "a.md" }, ViewMode::Editor);
    app.set_idle_wait_ms(60000);
    app.run_frame();
    app.editor().blink_for_ms = 0; // as if it had blinked its time
    EXPECT_EQ(app.wait_timeout(), 60000);
}
}
}

namespace app_testing {
namespace {

// A line of hundreds of kilobytes wraps into thousands of editor rows; only those on screen are
// rendered, before and after a key.
TEST_F(AppTest, TheEditorRendersOnlyTheRowsOnScreen)
{
    write("line.md", std::string(200000, 'w') + "\n");
    auto& app = start({ "line.md" }, ViewMode::Editor);
    app.run_frame();
    auto rendered_rows = [&] { return app.editor().rendered_rows(); };
    ASSERT_GT(app.editor().rows_of_line(0), 1000);
    EXPECT_GT(rendered_rows(), 0u);
    EXPECT_LT(rendered_rows(), 100u);
    send(typed("x"));
    app.run_frame();
    const int32_t columns = app.editor().wrap_columns;
    EXPECT_EQ(app.editor().rows_of_line(0), (200001 + columns - 1) / columns) << "the wrap follows the key";
    EXPECT_LT(rendered_rows(), 100u);
}

// A long document shows its first screen before the rest is laid out: frames keep coming while the
// layout goes on, a budget's worth at a time.
TEST_F(AppTest, ALongDocumentIsDrawnBeforeItIsLaidOut)
{
    std::string doc = "# Long\n\n";
    for (int i = 0; i < 800; ++i)
        doc += "Paragraph " + std::to_string(i) + " of some words to lay out here.\n\n";
    write("long.md", doc);
    auto& app = start({ "long.md" });
    app.run_frame();
    EXPECT_EQ(app.frames_drawn(), 1u);
    EXPECT_TRUE(app.viewer().layout_pending());
    EXPECT_EQ(app.wait_timeout(), 0);
    int frames = 1;
    while (app.viewer().layout_pending() && frames < 100000) {
        app.run_frame();
        ++frames;
    }
    EXPECT_GT(app.frames_drawn(), 1u);
    EXPECT_FALSE(app.viewer().layout_pending());
    EXPECT_GT(app.viewer().content_height, 800 * 20);
}

SDL_Event wheel(float x, float y)
{
    SDL_Event event {};
    event.type = SDL_EVENT_MOUSE_WHEEL;
    event.wheel.x = x;
    event.wheel.y = y;
    return event;
}

// A table wider than the viewer: the wheel's sideways axis, or the wheel with Shift, moves the view
// sideways; the plain wheel only up and down.
TEST_F(AppTest, TheWheelScrollsAWideTableSideways)
{
    std::string head = "|", rule = "|";
    for (int c = 0; c < 200; ++c) {
        head += " column" + std::to_string(c) + " |";
        rule += "---|";
    }
    write("wide.md", head + "\n" + rule + "\n" + head + "\n");
    auto& app = start({ "wide.md" });
    while (app.viewer().layout_pending() || app.frames_drawn() == 0)
        app.run_frame();
    send(wheel(-2, 0)); // left of the start: stays there
    EXPECT_EQ(app.viewer().scroll_x, 0);
    send(wheel(3, 0));
    const float right = app.viewer().scroll_x;
    EXPECT_GT(right, 0);
    send(wheel(0, -1));
    EXPECT_EQ(app.viewer().scroll_x, right);
    SDL_SetModState(SDL_KMOD_SHIFT);
    send(wheel(0, -1)); // Shift and the wheel turned towards the user: right
    EXPECT_GT(app.viewer().scroll_x, right);
    send(wheel(0, 2));
    EXPECT_LT(app.viewer().scroll_x, right);
    SDL_SetModState(SDL_KMOD_NONE);
}

// Over a strip with tabs out of sight the wheel moves the strip, and the strip stays there until
// another tab is shown; over a strip where every tab shows, it scrolls the document.
TEST_F(AppTest, TheWheelOverAFullTabStripBringsHiddenTabsIn)
{
    float mouse_x = -1, mouse_y = -1;
    SDL_GetMouseState(&mouse_x, &mouse_y);
    ASSERT_LT(mouse_y, 36) << "the pointer of the dummy driver rests over the tab bar";
    std::string doc;
    for (int i = 0; i < 300; ++i)
        doc += "Line " + std::to_string(i) + "\n\n";
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("quarterly-report-draft-" + std::to_string(i) + ".md");
        write(names.back(), doc);
    }
    auto& app = start({ names[0], names[1] });
    auto draw = [&] {
        while (app.viewer().layout_pending() || app.frames_drawn() == 0)
            app.run_frame();
        app.render();
    };
    draw();
    const float first_x = app.tabs().at(0).x;
    send(wheel(0, -2));
    draw();
    EXPECT_GT(app.viewer().scroll(), 0) << "every tab shows: the wheel scrolls the document";
    EXPECT_EQ(app.tabs().at(0).x, first_x);

    std::vector<std::string> rest;
    for (std::size_t i = 2; i < names.size(); ++i)
        rest.push_back(path(names[i]));
    app.open_documents(rest);
    draw();
    const float scroll = app.viewer().scroll();
    const float end_x = app.tabs().at(0).x;
    ASSERT_LT(end_x, 4) << "the last tab is shown, the first is out of sight";
    send(wheel(0, 1)); // towards the first tabs
    draw();
    EXPECT_GT(app.tabs().at(0).x, end_x);
    send(wheel(0, 100));
    draw();
    draw();
    EXPECT_EQ(app.tabs().at(0).x, 4) << "the strip stays where the wheel left it";
    EXPECT_EQ(app.viewer().scroll(), scroll) << "the document did not move";

    send(key(SDLK_TAB, SDL_KMOD_CTRL)); // from the last tab to the first: in sight already
    draw();
    EXPECT_EQ(app.current_index(), 0);
    EXPECT_EQ(app.tabs().at(0).x, 4);
}
}
}
