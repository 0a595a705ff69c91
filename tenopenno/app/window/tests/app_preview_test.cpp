#include "app_fixture.hpp"

namespace app_testing {
namespace {

using tenopenno::ViewMode;

std::string first_text(const std::vector<tenopenno::Block>& blocks)
{
    return !blocks.empty() && !blocks[0].runs.empty() ? std::string(blocks[0].runs[0].text) : "";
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

// The preview of an edit changes the tab's blocks where they lie: the document is never parsed into
// a second whole copy beside the one shown, and the blocks are those of the edited text, after
// keys at the end, in the middle, a new line and an undo. While something else holds the blocks,
// the change goes to a copy and the holder's blocks stay as they were.
TEST_F(AppTest, ThePreviewChangesTheBlocksWhereTheyLie)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Paragraph " + std::to_string(i) + " with *some* words.\n\n";
    write("a.md", text);
    auto& app = start({ "a.md" }, ViewMode::Editor);
    app.run_frame();
    tenopenno::TextBuffer& buffer = app.current_document()->text;
    const std::vector<tenopenno::Block>* blocks = app.documents()[0].blocks.get();
    auto previewed = [&] {
        while (app.preview_pending() || app.viewer().layout_pending())
            app.run_frame();
        std::vector<tenopenno::Block> whole;
        EXPECT_TRUE(tenopenno::MarkdownParser {}.parse(buffer.text(), &whole));
        return tenopenno::dump_blocks(*app.documents()[0].blocks) == tenopenno::dump_blocks(whole);
    };
    buffer.set_cursor(buffer.line_count() - 1, 0, false);
    send(typed("end"));
    EXPECT_TRUE(previewed()) << "typed at the end";
    EXPECT_EQ(app.documents()[0].blocks.get(), blocks) << "a second copy of the blocks was made";
    EXPECT_EQ(&app.viewer().blocks(), blocks);
    buffer.set_cursor(300, 3, false);
    send(typed("x"));
    send(key(SDLK_RETURN));
    send(key(SDLK_RETURN));
    EXPECT_TRUE(previewed()) << "typed in the middle and a new paragraph";
    EXPECT_EQ(app.documents()[0].blocks->size(), 302u);
    send(key(SDLK_Z, SDL_KMOD_CTRL));
    EXPECT_TRUE(previewed()) << "undone";
    EXPECT_EQ(app.documents()[0].blocks.get(), blocks);

    const tenopenno::SharedBlocks held = app.documents()[0].blocks;
    const std::string held_dump = tenopenno::dump_blocks(*held);
    send(typed("y"));
    EXPECT_TRUE(previewed()) << "typed while another holder reads the blocks";
    EXPECT_EQ(tenopenno::dump_blocks(*held), held_dump);
    EXPECT_EQ(&app.viewer().blocks(), app.documents()[0].blocks.get());
}

}
}
