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
    ASSERT_TRUE(app.documents()[1].text.dirty);

    // Cancel (Esc) keeps the tab and its edits; the question also swallows other keys.
    send(key(SDLK_W, SDL_KMOD_CTRL));
    ASSERT_TRUE(app.close_question());
    EXPECT_EQ(app.documents().size(), 2u);
    send(key(SDLK_TAB, SDL_KMOD_CTRL));
    app.render();
    send(key(SDLK_ESCAPE));
    EXPECT_FALSE(app.close_question());
    EXPECT_EQ(app.documents().size(), 2u);
    EXPECT_EQ(app.current_index(), 1);

    // Discard closes without writing.
    send(key(SDLK_W, SDL_KMOD_CTRL));
    send(key(SDLK_TAB));
    send(key(SDLK_RETURN));
    EXPECT_EQ(app.documents().size(), 1u);
    EXPECT_EQ(read("b.md"), "# B\n");

    // Save (the focused answer) writes, then closes.
    send(typed("y"));
    send(key(SDLK_W, SDL_KMOD_CTRL));
    send(key(SDLK_RETURN));
    finish_saves();
    EXPECT_TRUE(app.documents().empty());
    EXPECT_EQ(read("a.md"), "y# A\n");
}

TEST_F(AppTest, ClosingTheWindowAsksAndAFailedSaveKeepsItOpen)
{
    write("a.md", "# A\n");
    EXPECT_TRUE(start({ "a.md" }, ViewMode::Editor).running());
    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    EXPECT_FALSE(app->running()) << "nothing unsaved: the window just closes";

    auto& window = start({ "a.md" }, ViewMode::Editor);
    send(typed("x"));
    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    ASSERT_TRUE(window.close_question());
    EXPECT_EQ(window.close_question()->message, "Save changes to a.md before closing?");
    send(key(SDLK_C));
    EXPECT_TRUE(window.running());

    // Saving onto something that is no longer a file fails: told in the window, nothing closes.
    std::filesystem::remove(path("a.md"));
    std::filesystem::create_directory(path("a.md"));
    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    send(key(SDLK_S));
    finish_saves();
    EXPECT_TRUE(window.running());
    EXPECT_TRUE(window.documents()[0].text.dirty);
    EXPECT_TRUE(window.notice().starts_with("Could not write a.md (")) << window.notice();
    window.render();

    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    send(key(SDLK_D));
    EXPECT_FALSE(window.running());
}

// The key that answers the question is used up by it: its text input, which follows the key
// press, reaches no editor (not the tab asked about, nor the one that becomes current).
TEST_F(AppTest, TheAnsweringKeyTypesNothing)
{
    struct Case {
        SDL_Keycode key;
        const char* text;
        bool whole_window;
    };
    const Case cases[] = {
        { SDLK_C, "c", false },
        { SDLK_D, "d", false },
        { SDLK_S, "s", false },
        { SDLK_SPACE, " ", false },
        { SDLK_C, "c", true },
    };
    for (const Case& c : cases) {
        write("a.md", "A\n");
        write("b.md", "B\n");
        auto& window = start({ "a.md", "b.md" }, ViewMode::Editor);
        send(typed("x"));
        send(c.whole_window ? of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED) : key(SDLK_W, SDL_KMOD_CTRL));
        ASSERT_TRUE(window.close_question());
        send(key(c.key));
        send(typed(c.text));
        finish_saves();
        EXPECT_FALSE(window.close_question()) << c.text;
        for (const tenopenno::OpenDocument& document : window.documents())
            EXPECT_EQ(document.text.text().find(c.text[0]), std::string::npos) << c.text << " in " << document.title;
        EXPECT_EQ(read("b.md").find(c.text[0]), std::string::npos) << c.text;
        // The next key types again.
        send(key(SDLK_Q));
        send(typed("q"));
        EXPECT_NE(window.current_document()->text.text().find('q'), std::string::npos) << c.text;
        app.reset();
    }
}

TEST_F(AppTest, EscWithUnsavedEditsIsRefusedInTheWindow)
{
    write("a.md", "# A\n");
    auto& app = start({ "a.md" }, ViewMode::Editor);
    send(typed("x"));
    send(key(SDLK_ESCAPE)); // leaves the editor
    send(key(SDLK_ESCAPE)); // would quit
    EXPECT_TRUE(app.running());
    EXPECT_TRUE(app.notice().starts_with("Unsaved edits")) << app.notice();
}

}
}
