#include "app_fixture.hpp"

#include <teno_testing/allocations.hpp>

#include <atomic>

namespace app_testing {
namespace {

std::string clipboard()
{
    char* held = SDL_GetClipboardText();
    std::string text = held ? held : "";
    SDL_free(held);
    return text;
}

std::atomic<std::size_t> asked { 0 };

// Takes half a megabyte.
bool takes_half_a_megabyte(std::size_t bytes)
{
    asked = bytes;
    return bytes <= 500000 || SDL_SetError("too large for this clipboard");
}

// Everything selected in the viewer and copied, where the clipboard takes less: refused at once
// from the blocks, without laying the document out again to build its text, and the clipboard
// keeps what it held. A selection within the limit is copied.
TEST_F(AppTest, AViewerCopyTheClipboardRefusesIsNeverBuilt)
{
    std::string text;
    for (int paragraph = 0; paragraph < 2000; ++paragraph) {
        for (int word = 0; word < 60; ++word)
            text += "wordy" + std::to_string(word) + " ";
        text += "\n\n";
    }
    write("a.md", text);
    auto& app = start({ "a.md" });
    app.editor().clipboard_check = takes_half_a_megabyte;
    app.run_frame();
    while (app.viewer().layout_pending())
        app.run_frame();
    ASSERT_TRUE(SDL_SetClipboardText("kept"));
    send(key(SDLK_A, SDL_KMOD_CTRL));
    {
        teno_testing::LargestAllocation probe;
        send(key(SDLK_C, SDL_KMOD_CTRL));
        EXPECT_EQ(app.notice(), "Nothing was copied: too large for this clipboard");
        if (teno_testing::LargestAllocation::available()) {
            EXPECT_LT(probe.bytes(), std::size_t(400000)) << "the refused text was built";
        }
    }
    EXPECT_GT(asked.load(), std::size_t(500000));
    EXPECT_LE(asked.load(), text.size());
    char* held = SDL_GetClipboardText();
    EXPECT_STREQ(held, "kept");
    SDL_free(held);

    app.editor().clipboard_check = [](std::size_t bytes) { return bytes <= 10000000; };
    send(key(SDLK_C, SDL_KMOD_CTRL));
    held = SDL_GetClipboardText();
    EXPECT_EQ(std::string(held).substr(0, 20), "wordy0 wordy1 wordy2");
    EXPECT_GT(std::string(held).size(), std::size_t(900000));
    SDL_free(held);
}

// A large selection is read a slice a frame while the window draws, and comes whole; one whose
// document changes before it is read is dropped, and told.
TEST_F(AppTest, ALargeViewerCopyIsReadWhileTheWindowDraws)
{
    std::string text;
    for (int paragraph = 0; paragraph < 300; ++paragraph) {
        for (int word = 0; word < 40; ++word)
            text += "wordy" + std::to_string(word) + " ";
        text += "\n\n";
    }
    write("a.md", text);
    write("b.md", "# B\n");
    auto& app = start({ "b.md", "a.md" });
    app.set_work_from_bytes(10000);
    app.run_frame();
    while (app.viewer().layout_pending())
        app.run_frame();
    app.viewer().layout_budget_ms = 1e-6; // a slice of the least the copy reads
    send(key(SDLK_A, SDL_KMOD_CTRL));
    const std::string whole = app.viewer().selected_text();
    ASSERT_GT(whole.size(), std::size_t(60000));
    ASSERT_TRUE(SDL_SetClipboardText("kept"));
    send(key(SDLK_C, SDL_KMOD_CTRL));
    EXPECT_TRUE(clipboard() == "kept") << "the whole selection was read at once";
    const uint64_t frames = app.frames_drawn();
    EXPECT_TRUE(run_until([&] { return clipboard() != "kept"; }));
    EXPECT_GT(app.frames_drawn(), frames);
    EXPECT_TRUE(clipboard() == whole);
    EXPECT_EQ(app.notice(), "");

    ASSERT_TRUE(SDL_SetClipboardText("kept"));
    send(key(SDLK_C, SDL_KMOD_CTRL));
    send(key(SDLK_TAB, SDL_KMOD_CTRL));
    EXPECT_TRUE(run_until([&] { return !app.notice().empty(); }));
    EXPECT_EQ(app.notice(), "Nothing was copied: the document or its view changed while it was being copied");
    EXPECT_EQ(clipboard(), "kept");
}

}
}
