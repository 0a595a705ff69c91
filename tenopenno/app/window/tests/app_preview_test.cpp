#include "app_fixture.hpp"

namespace app_testing {
namespace {

using tenopenno::ViewMode;

std::string first_text(const std::vector<tenopenno::Block>& blocks)
{
    return !blocks.empty() && !blocks[0].runs.empty() ? blocks[0].runs[0].text : "";
}

std::string first_text(const tenopenno::App& app) { return first_text(*app.documents()[0].blocks); }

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

// A tab left while its preview is parsed gets that preview, and shows it when it comes back; the
// tab switched to keeps its own blocks.
TEST_F(AppTest, ATabLeftWhileItsPreviewIsParsedGetsIt)
{
    write("a.md", "A\n");
    write("b.md", "B\n");
    auto& app = start({ "a.md", "b.md" }, ViewMode::Editor);
    app.run_frame();
    ASSERT_EQ(app.current_index(), 1);
    send(typed("QU"));
    while (!app.preview_parsing() && first_text(app.viewer().blocks()) == "B")
        app.run_frame();
    send(key(SDLK_TAB, SDL_KMOD_CTRL)); // the other tab
    ASSERT_EQ(app.current_index(), 0);
    while (app.preview_pending())
        app.run_frame();
    EXPECT_EQ(first_text(app.viewer().blocks()), "A");
    EXPECT_EQ(first_text(*app.documents()[1].blocks), "QUB") << "the left tab's preview was dropped";
    send(key(SDLK_TAB, SDL_KMOD_CTRL));
    EXPECT_EQ(first_text(app.viewer().blocks()), "QUB");
}

// A tab left within the pause after typing, before its preview was asked for, has it made when it
// is shown again.
TEST_F(AppTest, ATabLeftBeforeItsPreviewWasAskedForGetsItWhenShown)
{
    write("a.md", "A\n");
    write("b.md", "B\n");
    auto& app = start({ "a.md", "b.md" }, ViewMode::Editor);
    app.run_frame();
    send(typed("QU"));
    send(key(SDLK_TAB, SDL_KMOD_CTRL));
    while (app.preview_pending())
        app.run_frame();
    EXPECT_EQ(first_text(app.viewer().blocks()), "A");
    send(key(SDLK_TAB, SDL_KMOD_CTRL));
    while (app.preview_pending())
        app.run_frame();
    EXPECT_EQ(first_text(app.viewer().blocks()), "QUB");
    EXPECT_EQ(&app.viewer().blocks(), app.documents()[1].blocks.get());
}

}
}
