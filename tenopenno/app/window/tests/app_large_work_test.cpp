#include "app_fixture.hpp"

#include <memory>

namespace app_testing {
namespace {

using tenopenno::ViewMode;

class LargeWorkTest : public AppTest {
protected:
    // An outside change to `name`, seen and its pause over.
    void change_on_disk(const std::string& name, std::string_view bytes)
    {
        write(name, bytes);
        app->poll_file_watch(SDL_GetTicks());
        app->process_reload_deadlines(SDL_GetTicks() + 5000);
    }
};

// The editor of a large document is read and wrapped off the frame loop: the window draws and says
// so, what is typed for the tab waits and goes in, in order, once the text is there (a quit asked
// meanwhile waits for it). A tab closed meanwhile takes nothing.
TEST_F(LargeWorkTest, TheEditorOfALargeDocumentOpensWhileTheWindowAnswers)
{
    const std::string text = lines_of(2u << 20);
    write("a.md", text);
    write("b.md", text);
    write("c.md", "# C\n");
    auto& window = start({ "c.md", "b.md", "a.md" });
    auto gate = hold_work();
    send(key(SDLK_E, SDL_KMOD_CTRL));
    ASSERT_TRUE(gate->entered()) << "the text is read on the frame loop";
    EXPECT_TRUE(run_until([&] { return window.doing() == "Opening a.md\u2026"; })) << window.doing();
    expect_frames_drawn();
    send(typed("x"));
    send(key(SDLK_RETURN));
    EXPECT_FALSE(window.documents()[2].text.loaded);
    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    window.run_frame();
    EXPECT_TRUE(window.running()) << "the keys typed are not dropped by a quit";
    gate->open();
    finish_work();
    EXPECT_TRUE(window.close_question()) << "they are edits to ask about";
    send(key(SDLK_ESCAPE));
    EXPECT_FALSE(window.close_question());
    EXPECT_EQ(window.doing(), "");
    ASSERT_TRUE(window.documents()[2].text.loaded);
    EXPECT_EQ(window.documents()[2].text.text(), "x\n" + text) << "the keys typed meanwhile go in, in order";

    gate = hold_work();
    window.open_document(path("b.md")); // its tab shown
    ASSERT_TRUE(gate->entered());
    window.close_tab(1);
    gate->open();
    finish_work();
    ASSERT_EQ(window.documents().size(), 2u);
    EXPECT_EQ(window.documents()[1].title, "a.md");
    EXPECT_EQ(window.documents()[1].text.text(), "x\n" + text);
}

// A large document changed outside is read again off the frame loop; what it read is taken only
// when the tab's text is still the one it replaces: edits made meanwhile are kept, and told.
TEST_F(LargeWorkTest, AReloadOfALargeDocumentNeverTakesOverEditsMadeMeanwhile)
{
    const std::string text = lines_of(2u << 20);
    for (const bool edited : { false, true }) {
        SCOPED_TRACE(edited ? "edited meanwhile" : "not edited");
        write("a.md", text);
        auto& window = start({ "a.md" }, ViewMode::Editor);
        auto gate = hold_work();
        change_on_disk("a.md", "# changed\n" + text);
        ASSERT_TRUE(gate->entered()) << "the file is read again on the frame loop";
        EXPECT_TRUE(run_until([&] { return window.doing() == "Reloading a.md\u2026"; })) << window.doing();
        expect_frames_drawn();
        if (edited)
            send(typed("x"));
        gate->open();
        finish_work();
        EXPECT_EQ(window.doing(), "");
        const tenopenno::OpenDocument& document = window.documents()[0];
        if (edited) {
            EXPECT_EQ(document.text.text(), "x" + text);
            EXPECT_TRUE(document.text.dirty);
            EXPECT_EQ(window.notice(), "a.md changed on disk; your unsaved edits are kept");
        } else {
            EXPECT_EQ(document.text.text(), "# changed\n" + text);
            EXPECT_FALSE(document.text.dirty);
            ASSERT_FALSE(document.blocks->empty());
            EXPECT_EQ((*document.blocks)[0].runs[0].text, "changed");
        }
        app.reset();
    }
}

}
// Rows wrapped off the frame loop are drawn as taken: the pane's first frame does not wrap the
// whole text again on the loop.
TEST_F(LargeWorkTest, TheEditorsFirstFrameKeepsTheRowsItTook)
{
    SDL_Surface* surface = SDL_CreateSurface(400, 300, SDL_PIXELFORMAT_RGBA8888);
    ASSERT_TRUE(surface);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(renderer);
    {
        tenopenno::EditorView view;
        ASSERT_TRUE(view.open_font(renderer, std::string(SDL_GetBasePath()) + "assets/fonts", 15));
        tenopenno::TextBuffer buffer;
        buffer.set_text(std::string("a\nb\nc\n"));
        const SDL_FRect pane { 0, 0, 400, 300 };
        const auto columns = view.full_wrap_needed(buffer, pane);
        ASSERT_TRUE(columns);
        view.adopt_rows(buffer, *columns, { 2, 2, 2, 1 }); // as a worker would hand them
        view.render(renderer, buffer, pane, tenopenno::Theme::light());
        EXPECT_EQ(view.total_rows, 7) << "the text was wrapped again";
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
}

}
