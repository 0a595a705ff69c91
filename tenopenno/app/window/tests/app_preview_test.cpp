#include "app_fixture.hpp"

namespace app_testing {
namespace {

using tenopenno::ViewMode;

std::string first_text(const tenopenno::App& app)
{
    const auto& blocks = app.documents()[0].blocks;
    return blocks && !blocks->empty() && !(*blocks)[0].runs.empty() ? (*blocks)[0].runs[0].text : "";
}

// The preview after a pause is parsed off the frame loop: a key typed while that parse is out is
// handled at once, and the parse's result, no longer the buffer's text, is never shown; the
// preview of the text with the key follows.
TEST_F(AppTest, AKeyTypedWhileThePreviewIsMadeGoesFirst)
{
    write("a.md", "A\n");
    auto& app = start({ "a.md" }, ViewMode::Editor);
    app.run_frame();
    send(typed("x"));
    // Frames until the pause is over and the parse is out (or was done in the loop and shown).
    while (!app.preview_parsing() && first_text(app) == "A")
        app.run_frame();
    send(typed("y"));
    EXPECT_EQ(app.documents()[0].text.text(), "xyA\n");
    EXPECT_EQ(first_text(app), "A") << "the preview of \"xA\" was shown before the key";
    while (app.preview_pending()) {
        app.run_frame();
        EXPECT_NE(first_text(app), "xA") << "a stale preview was shown";
    }
    EXPECT_EQ(first_text(app), "xyA");
    EXPECT_EQ(&app.viewer().blocks(), app.documents()[0].blocks.get());
}

// A tab switched to while the preview of another was being parsed keeps its own blocks.
TEST_F(AppTest, APreviewOfAnotherTabIsDropped)
{
    write("a.md", "A\n");
    write("b.md", "B\n");
    auto& app = start({ "a.md", "b.md" }, ViewMode::Editor);
    app.run_frame();
    ASSERT_EQ(app.current_index(), 1);
    send(typed("x"));
    while (!app.preview_parsing() && app.viewer().blocks()[0].runs[0].text == "B")
        app.run_frame();
    send(key(SDLK_TAB, SDL_KMOD_CTRL)); // the other tab
    ASSERT_EQ(app.current_index(), 0);
    while (app.preview_pending())
        app.run_frame();
    EXPECT_EQ(app.viewer().blocks()[0].runs[0].text, "A");
}

}
}
