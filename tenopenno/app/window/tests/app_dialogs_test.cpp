// The file dialogs as the window tells of them: a dialog that could not be shown is said, with
// why, on every route that asks for one, and a refusal says of the edits only what is true.
#include "app_fixture.hpp"

#include "tenopenno/kept_text.hpp"

#include <teno_testing/temp_dir.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace app_testing {
namespace {

using tenopenno::ViewMode;

class DialogTest : public AppTest {
protected:
    DialogTest()
    {
        const char* path = std::getenv("PATH");
        m_path = path ? path : "";
        std::filesystem::create_directories(dir / "bin");
        setenv("PATH", (dir / "bin").c_str(), 1); // no zenity there, until one is given
    }
    ~DialogTest() override { setenv("PATH", m_path.c_str(), 1); }

    void give_zenity(const std::string& body) const
    {
        teno_testing::write_file(dir / "bin" / "zenity", "#!/bin/sh\n" + body);
        ::chmod((dir / "bin" / "zenity").c_str(), 0755);
    }
    // a.md with the old text of a save killed half-way, shown in the current tab, in the editor.
    tenopenno::App& kept_text_open(std::filesystem::path* text = nullptr)
    {
        write("a.md", "# new text, cut sh");
        {
            // Its record, unlocked once this goes, is what a killed save leaves.
            auto kept =
                tenopenno::KeptText::keep(dir / "state" / "tenosuite" / "penno" / "kept", path("a.md"), "# old\n");
            EXPECT_TRUE(kept) << kept.error().text;
            if (text && kept)
                *text = kept->text();
        }
        auto& window = start({ "a.md" });
        EXPECT_EQ(window.documents().size(), 2u);
        window.render(); // its notice is told
        window.set_mode(ViewMode::Editor);
        return window;
    }
    // Runs the frame loop until the notice starts with `start` (a dialog answers from its own thread).
    bool notice_comes(const std::string& start)
    {
        app->set_idle_wait_ms(20);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!app->notice().starts_with(start) && std::chrono::steady_clock::now() < give_up)
            app->run_frame();
        return app->notice().starts_with(start);
    }

private:
    std::string m_path;
};

// Without zenity, Ctrl+O and the kept text's Ctrl+S say that no dialog could be shown and why;
// a save that could not ask where says whether edits stay unsaved.
TEST_F(DialogTest, ADialogThatCannotBeShownIsSaidWithWhy)
{
    const std::string none = "No file dialog could be shown (zenity was not found on the PATH)";
    struct Case {
        const char* what;
        SDL_Keycode key;
        const char* typed; // before the key, in the kept text
        std::string notice;
    };
    for (const Case& c :
        { Case { "open", SDLK_O, nullptr, none }, Case { "save, nothing edited", SDLK_S, nullptr, none },
            Case { "save, edited", SDLK_S, "x", none + "; the edits are kept, unsaved" } }) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "state");
        auto& window = kept_text_open();
        if (c.typed)
            send(typed(c.typed));
        send(key(c.key, SDL_KMOD_CTRL));
        EXPECT_TRUE(notice_comes("No file dialog")) << window.notice();
        EXPECT_EQ(window.notice(), c.notice);
        EXPECT_EQ(window.documents().size(), 2u);
        app.reset();
    }
}

// The kept text chosen as the place to save it is refused; with nothing edited, no edits are
// said to be kept.
TEST_F(DialogTest, ARefusedPlaceSaysNothingOfEditsThatAreNotThere)
{
    std::filesystem::path text;
    auto& window = kept_text_open(&text);
    give_zenity("echo '" + text.string() + "'\n");
    send(key(SDLK_S, SDL_KMOD_CTRL));
    ASSERT_TRUE(notice_comes("Could not write")) << window.notice();
    EXPECT_EQ(window.notice(),
        "Could not write " + text.filename().string()
            + " (the old texts the program keeps are never written over: choose another place)");
    EXPECT_EQ(teno_testing::read_file(text), "# old\n");
}

}
}
