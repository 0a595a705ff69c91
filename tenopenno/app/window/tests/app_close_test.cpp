#include "app_fixture.hpp"

#include <filesystem>

namespace app_testing {
namespace {

using tenopenno::ViewMode;

TEST_F(AppTest, ClosingADirtyTabAsksFirst)
{
    write("a.md", "# A\n");
    write("b.md", "# B\n");
    auto& app = start({ "a.md", "b.md" }, ViewMode::Editor);
    send(typed("x"));
    ASSERT_TRUE(app.documents[1].text.dirty);

    // Cancel (Esc) keeps the tab and its edits; the question also swallows other keys.
    send(key(SDLK_W, SDL_KMOD_CTRL));
    ASSERT_TRUE(app.pending_close);
    EXPECT_EQ(app.documents.size(), 2u);
    send(key(SDLK_TAB, SDL_KMOD_CTRL));
    app.render();
    send(key(SDLK_ESCAPE));
    EXPECT_FALSE(app.pending_close);
    EXPECT_EQ(app.documents.size(), 2u);
    EXPECT_EQ(app.current, 1);

    // Discard closes without writing.
    send(key(SDLK_W, SDL_KMOD_CTRL));
    send(key(SDLK_TAB));
    send(key(SDLK_RETURN));
    EXPECT_EQ(app.documents.size(), 1u);
    EXPECT_EQ(read("b.md"), "# B\n");

    // Save (the focused answer) writes, then closes.
    send(typed("y"));
    send(key(SDLK_W, SDL_KMOD_CTRL));
    send(key(SDLK_RETURN));
    EXPECT_TRUE(app.documents.empty());
    EXPECT_EQ(read("a.md"), "y# A\n");
}

TEST_F(AppTest, ClosingTheWindowAsksAndAFailedSaveKeepsItOpen)
{
    write("a.md", "# A\n");
    auto& app = start({ "a.md" }, ViewMode::Editor);
    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    EXPECT_FALSE(app.running) << "nothing unsaved: the window just closes";

    app.running = true;
    send(typed("x"));
    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    ASSERT_TRUE(app.pending_close);
    EXPECT_EQ(app.pending_close->question.message, "Save changes to a.md before closing?");
    send(key(SDLK_C));
    EXPECT_TRUE(app.running);

    // Saving onto something that is no longer a file fails: told in the window, nothing closes.
    std::filesystem::remove(path("a.md"));
    std::filesystem::create_directory(path("a.md"));
    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    send(key(SDLK_S));
    EXPECT_TRUE(app.running);
    EXPECT_TRUE(app.documents[0].text.dirty);
    EXPECT_TRUE(app.notice.starts_with("Could not write " + path("a.md"))) << app.notice;
    app.render();

    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    send(key(SDLK_D));
    EXPECT_FALSE(app.running);
}

TEST_F(AppTest, EscWithUnsavedEditsIsRefusedInTheWindow)
{
    write("a.md", "# A\n");
    auto& app = start({ "a.md" }, ViewMode::Editor);
    send(typed("x"));
    send(key(SDLK_ESCAPE)); // leaves the editor
    send(key(SDLK_ESCAPE)); // would quit
    EXPECT_TRUE(app.running);
    EXPECT_TRUE(app.notice.starts_with("Unsaved edits")) << app.notice;
}

}
}
