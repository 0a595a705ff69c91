// Old texts kept by saves that could not put a file back or never finished: which one is named,
// when the user is told, how their tabs read and save, when the folder is looked into.
#include "app_fixture.hpp"

#include "tenopenno/kept_text.hpp"

#include <teno_testing/temp_dir.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app_testing {
namespace {

using tenopenno::ViewMode;

std::string lines_of(std::size_t bytes)
{
    std::string text;
    for (int line = 0; text.size() < bytes; ++line)
        text += "line " + std::to_string(1000000 + line) + " of the document\n";
    text.resize(bytes);
    return text;
}

// Writes that take the first 4,096 bytes of a save, then fail with an I/O error, the put-back too.
tenopenno::PositionedWrite failing_writes()
{
    auto left = std::make_shared<std::size_t>(4096);
    return [left](int fd, const void* data, std::size_t size, off_t at) -> ssize_t {
        if (*left == 0) {
            errno = EIO;
            return -1;
        }
        const ssize_t wrote = ::pwrite(fd, data, std::min(size, *left), at);
        *left -= static_cast<std::size_t>(std::max<ssize_t>(wrote, 0));
        return wrote;
    };
}

class KeptTextTest : public AppTest {
protected:
    std::filesystem::path kept_folder() const { return dir / "state" / "tenosuite" / "penno" / "kept"; }
    std::size_t kept_texts() const { return tenopenno::kept_texts_use(kept_folder()).texts; }
    std::size_t records() const
    {
        std::size_t count = 0;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(kept_folder(), missing))
            count += entry.path().extension() == ".path";
        return count;
    }
    // A save of `name` killed half-way: its old text kept, its record left unlocked.
    std::filesystem::path abandoned_save_of(const std::string& name, std::string_view old_text) const
    {
        auto kept = tenopenno::KeptText::keep(kept_folder(), path(name), old_text);
        EXPECT_TRUE(kept) << kept.error().text;
        return kept ? kept->text() : std::filesystem::path();
    }
    // Runs the frame loop until `done` holds (a dialog's answer comes from its own thread).
    template <typename Done>
    bool run_until(Done done)
    {
        app->set_idle_wait_ms(20);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < give_up)
            app->run_frame();
        return done();
    }
    std::string told_of(const std::string& name, const std::filesystem::path& text, const std::string& use) const
    {
        return path(name) + " was being saved when the program stopped and may be damaged; its old text is kept at "
            + text.string() + ", shown in its own tab; kept old texts stay in " + kept_folder().string()
            + " until you remove them (" + use + ")";
    }
};

// With the put-back failing, every later save of the file names the old text kept by the first
// one and keeps no copy of the damaged file, whether the first notice was on screen yet or not;
// the tab says the file may be damaged until a save goes through, and the old text then stays.
TEST_F(KeptTextTest, EverySaveAfterADamagingOneNamesTheFirstOldText)
{
    const std::string old_text = lines_of(64 * 1024);
    write("a.md", old_text);
    ASSERT_EQ(::link(path("a.md").c_str(), path("b.md").c_str()), 0);
    auto& window = start({ "a.md" }, ViewMode::Editor);
    window.set_save_writes(failing_writes());
    send(typed("x"));
    send(key(SDLK_S, SDL_KMOD_CTRL));
    ASSERT_EQ(kept_texts(), 1u);
    const std::string first = window.notice();
    const std::string kept_at = "its old text is kept at ";
    ASSERT_NE(first.find(kept_at), std::string::npos) << first;
    const std::filesystem::path kept = first.substr(first.find(kept_at) + kept_at.size(),
        first.find("; the edits") - first.find(kept_at) - kept_at.size());
    EXPECT_EQ(first,
        "Could not write a.md (Input/output error) nor put its old text back, so it may be damaged; its old text is "
        "kept at "
            + kept.string() + "; the edits are kept, unsaved; kept old texts stay in " + kept_folder().string()
            + " until you remove them (1 text, 66 KB)");
    EXPECT_EQ(window.documents()[0].label, "a.md, may be damaged");
    EXPECT_STREQ(SDL_GetWindowTitle(window.window()), "Penno - a.md, may be damaged *  [editor]");

    // Saved again before the notice was drawn, then after it, then once the writes go through.
    for (const bool drawn : { false, true }) {
        SCOPED_TRACE(drawn ? "after the notice was drawn" : "before the notice was drawn");
        if (drawn)
            window.render();
        window.set_save_writes(failing_writes());
        send(typed("y"));
        send(key(SDLK_S, SDL_KMOD_CTRL));
        EXPECT_NE(window.notice().find(kept_at + kept.string() + ";"), std::string::npos) << window.notice();
        EXPECT_EQ(kept_texts(), 1u) << "no copy of the damaged file";
        EXPECT_EQ(records(), 1u);
    }
    window.render();
    EXPECT_EQ(records(), 0u) << "told";

    // A save put back after its first write failed leaves the file as the first one did, and says so.
    window.set_save_writes([failed = false](int fd, const void* data, std::size_t size, off_t at) mutable -> ssize_t {
        if (std::exchange(failed, true))
            return ::pwrite(fd, data, size, at);
        errno = EIO;
        return -1;
    });
    send(key(SDLK_S, SDL_KMOD_CTRL));
    EXPECT_EQ(window.notice(),
        "Could not write a.md (Input/output error); an earlier save could not put it back, so it may be damaged; its "
        "old text is kept at "
            + kept.string() + "; the edits are kept, unsaved; kept old texts stay in " + kept_folder().string()
            + " until you remove them (1 text, 66 KB)");
    EXPECT_EQ(kept_texts(), 1u);
    window.render();
    EXPECT_EQ(records(), 0u);

    window.set_save_writes(::pwrite);
    send(key(SDLK_S, SDL_KMOD_CTRL));
    EXPECT_FALSE(window.documents()[0].text.dirty);
    EXPECT_EQ(window.documents()[0].label, "a.md");
    EXPECT_STREQ(SDL_GetWindowTitle(window.window()), "Penno - a.md  [editor]");
    EXPECT_TRUE(teno_testing::read_file(kept) == old_text) << "the first old text stays, whole";
    EXPECT_EQ(kept_texts(), 1u);
    EXPECT_EQ(records(), 0u);
}

// A start that stops (kill -9) after it found a save that never finished, before its notice was on
// screen, leaves the record: the next start tells it, and only a notice drawn makes it go.
TEST_F(KeptTextTest, ASaveThatNeverFinishedIsToldUntilTheNoticeIsOnScreen)
{
    write("a.md", "# new text, cut sh");
    const std::filesystem::path text = abandoned_save_of("a.md", "# old\n");
    std::filesystem::path record = text;
    record.replace_extension(".path");
    const pid_t stopped = ::fork();
    if (stopped == 0) {
        start({ "a.md" });
        ::raise(SIGKILL); // the start has opened the kept text's tab and holds its notice
        ::_exit(1);
    }
    ASSERT_GT(stopped, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(stopped, &status, 0), stopped);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(std::filesystem::is_symlink(record)) << "not told";

    auto& window = start({ "a.md" });
    EXPECT_EQ(window.notice(), told_of("a.md", text, "1 text, 6 bytes"));
    EXPECT_TRUE(std::filesystem::is_symlink(record));
    window.render();
    EXPECT_FALSE(std::filesystem::exists(record)) << "told";
    EXPECT_EQ(teno_testing::read_file(text), "# old\n");
    app.reset();
    EXPECT_EQ(start({ "a.md" }).documents().size(), 1u) << "told once";
    EXPECT_TRUE(std::filesystem::exists(text)) << "the old text stays";
}

// The kept text's tab is named after its document, the document's tab says it may be damaged
// until it is reloaded, and Ctrl+S in the kept text asks where, offering the document: the kept
// text itself is never written, not even when it is the place chosen.
TEST_F(KeptTextTest, AKeptTextIsNamedAfterItsDocumentAndSavedWhereTheUserSays)
{
    const char* saved_path = std::getenv("PATH");
    const std::string path_before = saved_path ? saved_path : "";
    struct RestorePath {
        std::string value;
        ~RestorePath() { setenv("PATH", value.c_str(), 1); }
    } restore { path_before };
    struct Case {
        const char* what;
        std::string chosen; // empty: the kept text itself
    };
    for (const Case& c : { Case { "another file", "c.md" }, Case { "the kept text", "" } }) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kept_folder());
        write("a.md", "# new text, cut sh");
        std::filesystem::remove(path("c.md"));
        const std::filesystem::path text = abandoned_save_of("a.md", "# old\n");
        auto& window = start({ "a.md" });
        ASSERT_EQ(window.documents().size(), 2u);
        EXPECT_EQ(window.documents()[0].label, "a.md, may be damaged");
        EXPECT_EQ(window.documents()[1].label, "a.md, old text kept when a save failed");
        window.render();

        const std::string chosen = c.chosen.empty() ? text.string() : path(c.chosen);
        const auto fake = dir / "bin";
        std::filesystem::create_directories(fake);
        teno_testing::write_file(fake / "zenity",
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (dir / "args").string() + "'\necho '"
                + chosen + "'\n");
        ::chmod((fake / "zenity").c_str(), 0755);
        setenv("PATH", fake.c_str(), 1);
        window.set_mode(ViewMode::Editor);
        send(typed("x"));
        send(key(SDLK_S, SDL_KMOD_CTRL));
        if (c.chosen.empty()) {
            EXPECT_TRUE(run_until([&] { return window.notice().starts_with("Could not write"); }));
            EXPECT_EQ(window.notice(),
                "Could not write " + text.filename().string()
                    + " (the old texts the program keeps are never written over: choose another place); the edits "
                      "are kept, unsaved");
            EXPECT_TRUE(window.documents()[1].text.dirty);
        } else {
            ASSERT_TRUE(run_until([&] { return !window.documents()[1].text.dirty; }));
            EXPECT_EQ(read("c.md"), "x# old\n");
            EXPECT_EQ(window.documents()[1].path, chosen);
            EXPECT_EQ(window.documents()[1].label, "c.md");
        }
        EXPECT_EQ(teno_testing::read_file(text), "# old\n") << "never written";
        EXPECT_EQ(teno_testing::read_file(dir / "args"),
            "--file-selection\n--save\n--confirm-overwrite\n--title=Save As\n--filename=" + path("a.md")
                + "\n--file-filter=Markdown files | *.md *.markdown *.txt\n--file-filter=All files | *\n");

        // The document read again from disk is what the file holds now.
        write("a.md", "# restored\n");
        window.poll_file_watch(SDL_GetTicks());
        window.process_reload_deadlines(SDL_GetTicks() + 5000);
        EXPECT_EQ(window.documents()[0].label, "a.md");
        app.reset();
    }
}

// The kept texts' folder is looked into when the program starts and when a document is opened,
// not at every turn of the frame loop.
TEST_F(KeptTextTest, TheFolderIsLookedIntoWhenADocumentOpens)
{
    write("a.md", "# A\n");
    write("b.md", "# B\n");
    auto& window = start({ "a.md" });
    const std::filesystem::path text = abandoned_save_of("a.md", "# old\n");
    window.set_idle_wait_ms(0);
    for (int frame = 0; frame < 3; ++frame)
        window.run_frame();
    EXPECT_EQ(window.documents().size(), 1u);
    EXPECT_EQ(window.notice(), "");
    window.open_document(path("b.md"));
    ASSERT_EQ(window.documents().size(), 3u);
    EXPECT_EQ(window.documents()[2].path, text.string());
}

// A save long enough to hold the window says so on screen before it writes a byte.
TEST_F(KeptTextTest, ALongSaveSaysSoBeforeItWrites)
{
    struct Case {
        const char* what;
        std::size_t size;
        bool told;
    };
    for (const Case& c : { Case { "5 MB", 5u << 20, true }, Case { "100 KB", 100u << 10, false } }) {
        SCOPED_TRACE(c.what);
        write("a.md", lines_of(c.size));
        std::filesystem::remove(path("b.md"));
        ASSERT_EQ(::link(path("a.md").c_str(), path("b.md").c_str()), 0);
        auto& window = start({ "a.md" }, ViewMode::Editor);
        window.render();
        send(typed("x"));
        const uint64_t frames = window.frames_drawn();
        std::string shown;
        uint64_t drawn = 0;
        window.set_save_writes([&](int fd, const void* data, std::size_t size, off_t at) {
            if (shown.empty() && drawn == 0) {
                shown = window.saving();
                drawn = window.frames_drawn() - frames;
            }
            return ::pwrite(fd, data, size, at);
        });
        send(key(SDLK_S, SDL_KMOD_CTRL));
        EXPECT_EQ(shown, c.told ? "Saving a.md\u2026" : "");
        EXPECT_EQ(drawn, c.told ? 1u : 0u);
        EXPECT_EQ(window.saving(), "");
        EXPECT_EQ(read("a.md").substr(0, 7), "xline 1");
        app.reset();
    }
}

// A notice of two lines keeps clear of the edit button: the button is drawn whole above it.
TEST_F(KeptTextTest, TheEditButtonStaysAboveTheNotice)
{
    write("a.md", "# A\n");
    auto& window = start({ "a.md" });
    window.open_document(path(std::string(60, 'm') + ".md"));
    int width = 0, height = 0;
    SDL_GetCurrentRenderOutputSize(window.renderer(), &width, &height);
    ASSERT_EQ(window.notice_lines(width).size(), 2u) << window.notice();
    window.render();
    const auto pixel = [&](int x, int y) {
        SDL_Rect one { x, y, 1, 1 };
        SDL_Surface* surface = SDL_RenderReadPixels(window.renderer(), &one);
        EXPECT_NE(surface, nullptr) << SDL_GetError();
        const Uint32 value = surface ? *static_cast<Uint32*>(surface->pixels) & 0xffffff : 0;
        SDL_DestroySurface(surface);
        return value;
    };
    const Uint32 bar = pixel(2, height - 2);
    int top = height - 1;
    while (top > 0 && pixel(2, top - 1) == bar)
        --top;
    const int left_of_centre = width - 40 - 15; // on the disc, clear of the pencil
    for (int y = top; y < height; ++y)
        ASSERT_EQ(pixel(left_of_centre, y), bar) << "the notice is drawn whole at y " << y;
    const auto& link = window.viewer().theme[tenopenno::ThemeColor::Link];
    // The disc, a little lighter than the link colour where the window shows through it.
    const Uint32 disc = pixel(left_of_centre, top - 18 - 22);
    EXPECT_LT(std::abs(static_cast<int>((disc >> 16) & 0xff) - link.r), 40) << std::hex << disc;
    EXPECT_LT(std::abs(static_cast<int>((disc >> 8) & 0xff) - link.g), 40) << std::hex << disc;
    EXPECT_LT(std::abs(static_cast<int>(disc & 0xff) - link.b), 40) << std::hex << disc;

    // Pressed there, it switches to the editor.
    SDL_Event press {};
    press.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = static_cast<float>(left_of_centre);
    press.button.y = static_cast<float>(top - 40);
    send(press);
    EXPECT_EQ(window.mode(), ViewMode::Editor);
}

}
}
