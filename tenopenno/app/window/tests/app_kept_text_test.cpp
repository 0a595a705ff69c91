// Old texts kept by saves that could not put a file back or never finished: which one is named,
// when the user is told, how their tabs read and save, when the folder is looked into.
#include "app_fixture.hpp"

#include "tenopenno/kept_text.hpp"

#include <teno_testing/temp_dir.hpp>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app_testing {
namespace {

using tenopenno::ViewMode;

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

// Holds a save's writes until the test lets them through: the save is then known to be under way.
class WriteGate : public Gate {
public:
    tenopenno::PositionedWrite writes()
    {
        return [this](int fd, const void* data, std::size_t size, off_t at) {
            wait_here();
            return ::pwrite(fd, data, size, at);
        };
    }
};

class KeptTextTest : public AppTest {
protected:
    void TearDown() override
    {
        if (m_path_before)
            setenv("PATH", m_path_before->c_str(), 1);
    }
    // The save dialog, from now on, answers `chosen`.
    void choose_in_dialogs(const std::string& chosen)
    {
        if (!m_path_before)
            m_path_before = std::getenv("PATH") ? std::getenv("PATH") : "";
        std::filesystem::create_directories(dir / "chooser");
        teno_testing::write_file(dir / "chooser" / "zenity", "#!/bin/sh\necho '" + chosen + "'\n");
        ::chmod((dir / "chooser" / "zenity").c_str(), 0755);
        setenv("PATH", (dir / "chooser").c_str(), 1);
    }
    // a.md holding `old_text`, with a second name (so that it is written in place), open in the
    // editor after a save whose writes and put-back failed part-way; answers the text kept then.
    std::filesystem::path damage_a_md(const std::string& old_text)
    {
        write("a.md", old_text);
        EXPECT_EQ(::link(path("a.md").c_str(), path("b.md").c_str()), 0);
        start({ "a.md" }, ViewMode::Editor).set_save_writes(failing_writes());
        send(typed("x"));
        send(key(SDLK_S, SDL_KMOD_CTRL));
        finish_saves();
        return kept_text_named(app->notice());
    }
    // The kept text a save's failure notice names.
    static std::filesystem::path kept_text_named(const std::string& notice)
    {
        const std::string kept_at = "its old text is kept at ";
        const std::size_t at = notice.find(kept_at);
        if (at == std::string::npos)
            return {};
        const std::size_t start = at + kept_at.size();
        return notice.substr(start, notice.find_first_of(";,", start) - start);
    }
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
    std::string told_of(const std::string& name, const std::filesystem::path& text, const std::string& use) const
    {
        return path(name) + " was being saved when the program stopped and may be damaged; its old text is kept at "
            + text.string() + ", shown in its own tab; kept old texts stay in " + kept_folder().string()
            + " until you remove them (" + use + ")";
    }

private:
    std::optional<std::string> m_path_before;
};

// With the put-back failing, every later save of the file names the old text kept by the first
// one and keeps no copy of the damaged file, whether the first notice was seen yet or not; the
// tab says the file may be damaged until a save goes through, and the old text then stays.
TEST_F(KeptTextTest, EverySaveAfterADamagingOneNamesTheFirstOldText)
{
    const std::string old_text = lines_of(64 * 1024);
    const std::filesystem::path kept = damage_a_md(old_text);
    auto& window = *app;
    ASSERT_EQ(kept_texts(), 1u);
    const std::string first = window.notice();
    const std::string kept_at = "its old text is kept at ";
    ASSERT_NE(kept, "") << first;
    EXPECT_EQ(first,
        "Could not write a.md (Input/output error) nor put its old text back, so it may be damaged; its old text is "
        "kept at "
            + kept.string() + "; the edits are kept, unsaved; kept old texts stay in " + kept_folder().string()
            + " until you remove them (1 text, 66 KB)");
    EXPECT_EQ(window.documents()[0].label, "a.md, may be damaged");
    EXPECT_STREQ(SDL_GetWindowTitle(window.window()), "Penno - a.md, may be damaged *  [editor]");

    // Saved again twice, then once the writes go through.
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again);
        window.set_save_writes(failing_writes());
        send(typed("y"));
        send(key(SDLK_S, SDL_KMOD_CTRL));
        finish_saves();
        EXPECT_NE(window.notice().find(kept_at + kept.string() + ";"), std::string::npos) << window.notice();
        EXPECT_EQ(kept_texts(), 1u) << "no copy of the damaged file";
        EXPECT_EQ(records(), 1u);
    }
    send(key(SDLK_END));
    EXPECT_EQ(records(), 0u) << "told";

    // A save put back after its first write failed leaves the file as the first one did, and says so.
    window.set_save_writes([failed = false](int fd, const void* data, std::size_t size, off_t at) mutable -> ssize_t {
        if (std::exchange(failed, true))
            return ::pwrite(fd, data, size, at);
        errno = EIO;
        return -1;
    });
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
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
    finish_saves();
    EXPECT_FALSE(window.documents()[0].text.dirty);
    EXPECT_EQ(window.documents()[0].label, "a.md");
    EXPECT_STREQ(SDL_GetWindowTitle(window.window()), "Penno - a.md  [editor]");
    EXPECT_TRUE(teno_testing::read_file(kept) == old_text) << "the first old text stays, whole";
    EXPECT_EQ(kept_texts(), 1u);
    EXPECT_EQ(records(), 0u);
}

// One file under two names is one file to the kept texts: its mark and its first kept text follow
// it whatever name it is opened and saved by, a whole save through either name clears them, and a
// later failing save keeps the text saved whole, never the damaged one.
TEST_F(KeptTextTest, ADamagedFileIsKnownByAnyOfItsNames)
{
    const std::string old_text = lines_of(64 * 1024);
    const std::filesystem::path first = damage_a_md(old_text);
    ASSERT_NE(first, "") << app->notice();
    auto& window = *app;

    // Closed unsaved, then opened by its other name: still the damaged file, named after its first text.
    window.close_tab(0);
    window.open_document(path("b.md"));
    EXPECT_EQ(window.documents()[0].label, "b.md, may be damaged");
    send(typed("y"));
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    EXPECT_EQ(kept_text_named(window.notice()), first) << window.notice();
    EXPECT_EQ(kept_texts(), 1u);

    // Saved whole through b.md: whole under both names.
    window.set_save_writes(::pwrite);
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    EXPECT_EQ(window.documents()[0].label, "b.md");
    const std::string whole = read("b.md");
    window.close_tab(0);
    window.open_document(path("a.md"));
    EXPECT_EQ(window.documents()[0].label, "a.md");

    // A failing save through a.md keeps what b.md saved whole.
    window.set_save_writes(failing_writes());
    send(typed("z"));
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    const std::filesystem::path second = kept_text_named(window.notice());
    ASSERT_NE(second, "") << window.notice();
    EXPECT_NE(second, first);
    EXPECT_TRUE(teno_testing::read_file(second) == whole) << "the text saved whole is kept";
    EXPECT_TRUE(teno_testing::read_file(first) == old_text);
}

// The kept text's tab saved as its document's other tab makes one tab of that file; with unsaved
// edits in that tab, which would be lost, the save is refused with the reason and nothing changes.
TEST_F(KeptTextTest, AKeptTextSavedOverAnOpenFileLeavesOneTab)
{
    for (const bool edited : { false, true }) {
        SCOPED_TRACE(edited ? "its tab edited" : "its tab as read");
        std::filesystem::remove_all(kept_folder());
        write("a.md", "# new text, cut sh");
        const std::filesystem::path text = abandoned_save_of("a.md", "# old\n");
        auto& window = start({ "a.md" }, ViewMode::Editor);
        ASSERT_EQ(window.documents().size(), 2u);
        if (edited) {
            send(key(SDLK_TAB, SDL_KMOD_CTRL));
            send(typed("e"));
            send(key(SDLK_TAB, SDL_KMOD_CTRL));
        }
        ASSERT_EQ(window.current_index(), 1);
        choose_in_dialogs(path("a.md"));
        send(key(SDLK_S, SDL_KMOD_CTRL));
        if (edited) {
            ASSERT_TRUE(run_until([&] { return window.notice().starts_with("Could not write"); }));
            EXPECT_EQ(window.notice(),
                "Could not write a.md (it is open in another tab with unsaved edits: save or close that tab first); "
                "the edits are kept, unsaved");
            EXPECT_EQ(window.documents().size(), 2u);
            EXPECT_EQ(read("a.md"), "# new text, cut sh");
        } else {
            ASSERT_TRUE(run_until([&] { return window.documents().size() == 1 && !window.saves_pending(); }));
            EXPECT_EQ(window.documents()[0].label, "a.md");
            EXPECT_EQ(window.documents()[0].path, path("a.md"));
            EXPECT_EQ(read("a.md"), "# old\n");
        }
        app.reset();
    }
}

// A file a failed save left damaged stays known across a restart until a save of it goes through
// whole: its tab says so, and a failing save names the text kept first, not a copy of the damage.
TEST_F(KeptTextTest, ADamagedFileIsRememberedAcrossARestart)
{
    const std::string old_text = lines_of(64 * 1024);
    const std::filesystem::path first = damage_a_md(old_text);
    ASSERT_NE(first, "") << app->notice();
    send(key(SDLK_END));
    app.reset(); // quit, the edits discarded

    auto& window = start({ "a.md" }, ViewMode::Editor);
    EXPECT_EQ(window.documents()[0].label, "a.md, may be damaged");
    // Changed by another program and read again: nothing says the file is whole now.
    write("a.md", read("a.md") + "more\n");
    window.poll_file_watch(1000);
    window.process_reload_deadlines(1150);
    ASSERT_TRUE(window.documents()[0].text.text().ends_with("more\n")) << "read again";
    EXPECT_EQ(window.documents()[0].label, "a.md, may be damaged") << "reloaded, still not saved whole";
    window.set_save_writes(failing_writes());
    send(typed("y"));
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    EXPECT_EQ(kept_text_named(window.notice()), first) << window.notice();
    EXPECT_EQ(kept_texts(), 1u) << "no copy of the damaged file";

    window.set_save_writes(::pwrite);
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    EXPECT_EQ(window.documents()[0].label, "a.md");
    app.reset();
    EXPECT_EQ(start({ "b.md" }).documents()[0].label, "b.md") << "saved whole: forgotten";
    EXPECT_TRUE(teno_testing::read_file(first) == old_text);
}

// A save killed while its whole new text was being synced left the file holding that text: the
// record knows the text (its length and hash), so the next start says nothing and the copy no one
// was told of goes; a file holding anything else is told as maybe damaged. An old text told of
// before stays, and its file is whole from then on.
TEST_F(KeptTextTest, AFileHoldingTheTextBeingSavedIsNotToldDamaged)
{
    const std::string new_text = "# new text, whole\n";
    struct Case {
        const char* what;
        std::string on_disk;
        bool damaged_before;
        bool told;
    };
    const Case cases[] = {
        { "the new text whole", new_text, false, false },
        { "the new text cut", new_text.substr(0, 14), false, true },
        { "the new text and more", new_text + "x", false, true },
        { "the new text whole, the file damaged before", new_text, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kept_folder());
        write("a.md", c.on_disk);
        std::filesystem::path text;
        if (c.damaged_before) {
            auto earlier = tenopenno::KeptText::keep(kept_folder(), path("a.md"), "# old\n");
            ASSERT_TRUE(earlier);
            earlier->told();
            text = earlier->text();
            ASSERT_TRUE(tenopenno::remember_damaged({ *tenopenno::file_id(path("a.md")), path("a.md"), text }));
            ASSERT_TRUE(tenopenno::KeptText::keep_again(path("a.md"), text, tenopenno::text_sum(new_text)));
        } else {
            auto kept =
                tenopenno::KeptText::keep(kept_folder(), path("a.md"), "# old\n", tenopenno::text_sum(new_text));
            ASSERT_TRUE(kept);
            text = kept->text();
        }
        auto& window = start({ "a.md" });
        EXPECT_EQ(window.documents().size(), c.told ? 2u : 1u);
        EXPECT_EQ(window.documents()[0].label, c.told ? "a.md, may be damaged" : "a.md");
        if (!c.told) {
            EXPECT_EQ(window.notice(), "");
            EXPECT_EQ(records(), 0u);
            EXPECT_EQ(std::filesystem::exists(text), c.damaged_before) << "only a text told of stays";
        }
        app.reset();
        EXPECT_EQ(start({ "a.md" }).documents()[0].label, c.told ? "a.md, may be damaged" : "a.md");
        app.reset();
    }
}

// A save is written off the frame loop: while a large one is written the window draws and says what
// it is doing, what is typed for its tab waits and is handled in order once the text is written,
// and closing the window waits for the save.
TEST_F(KeptTextTest, TheWindowAnswersWhileASaveIsWritten)
{
    write("a.md", lines_of(5u << 20));
    ASSERT_EQ(::link(path("a.md").c_str(), path("b.md").c_str()), 0);
    write("c.md", "# C\n");
    auto& window = start({ "c.md", "a.md" }, ViewMode::Editor);
    window.render();
    send(typed("x"));
    auto gate = std::make_unique<WriteGate>();
    window.set_save_writes(gate->writes());
    send(key(SDLK_S, SDL_KMOD_CTRL));
    ASSERT_TRUE(gate->entered());
    EXPECT_TRUE(run_until([&] { return !window.saving().empty(); }));
    EXPECT_EQ(window.saving(), "Saving a.md\u2026");
    const uint64_t frames = window.frames_drawn();
    window.want_frame();
    window.run_frame();
    EXPECT_EQ(window.frames_drawn(), frames + 1) << "the loop draws while the save is written";
    send(typed("y"));
    send(key(SDLK_RETURN));
    EXPECT_EQ(window.documents()[1].text.text().substr(0, 7), "xline 1") << "the keys wait";
    gate->open();
    finish_saves();
    EXPECT_EQ(read("a.md").substr(0, 7), "xline 1");
    EXPECT_EQ(window.saving(), "");
    EXPECT_EQ(window.documents()[1].text.text().substr(0, 9), "xy\nline 1") << "then are handled, in order";
    EXPECT_TRUE(window.documents()[1].text.dirty);

    gate = std::make_unique<WriteGate>();
    window.set_save_writes(gate->writes());
    send(key(SDLK_S, SDL_KMOD_CTRL));
    ASSERT_TRUE(gate->entered());
    send(of_type(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    window.run_frame();
    EXPECT_TRUE(window.running()) << "closing waits for the save";
    EXPECT_FALSE(window.close_question());
    gate->open();
    finish_saves();
    EXPECT_FALSE(window.running()) << "then closes: nothing is left unsaved";
    EXPECT_EQ(read("a.md").substr(0, 9), "xy\nline 1");
}

// A program killed while its save writes a file in place leaves the file's old text kept: the next
// start tells it, the text whole.
TEST_F(KeptTextTest, AProgramKilledMidSaveTellsTheOldTextAtItsNextStart)
{
    const std::string old_text = lines_of(256 * 1024);
    write("a.md", old_text);
    ASSERT_EQ(::link(path("a.md").c_str(), path("b.md").c_str()), 0);
    int halted[2];
    ASSERT_EQ(::pipe2(halted, O_CLOEXEC), 0);
    const pid_t stopped = ::fork();
    if (stopped == 0) {
        start({ "a.md" }, ViewMode::Editor);
        auto done = std::make_shared<std::size_t>(0);
        app->set_save_writes([done, out = halted[1]](int fd, const void* data, std::size_t size, off_t at) -> ssize_t {
            if (*done == 4096) {
                [[maybe_unused]] const ssize_t told = ::write(out, "h", 1);
                for (;;)
                    ::pause();
            }
            const ssize_t wrote = ::pwrite(fd, data, std::min<std::size_t>(size, 4096 - *done), at);
            *done += static_cast<std::size_t>(std::max<ssize_t>(wrote, 0));
            return wrote;
        });
        send(typed("x"));
        send(key(SDLK_S, SDL_KMOD_CTRL));
        for (;;)
            app->run_frame();
    }
    ASSERT_GT(stopped, 0);
    ::close(halted[1]);
    char halt = 0;
    const ssize_t got = ::read(halted[0], &halt, 1);
    ::close(halted[0]);
    ::kill(stopped, SIGKILL);
    ::waitpid(stopped, nullptr, 0);
    ASSERT_EQ(got, 1) << "the save ended before it wrote";
    EXPECT_EQ(read("a.md").substr(0, 7), "xline 1");

    auto& window = start({ "a.md" });
    const std::filesystem::path text = kept_text_named(window.notice());
    ASSERT_NE(text, "") << window.notice();
    EXPECT_TRUE(window.notice().starts_with(path("a.md") + " was being saved when the program stopped"));
    EXPECT_TRUE(teno_testing::read_file(text) == old_text);
    EXPECT_EQ(window.documents()[0].label, "a.md, may be damaged");
}

// A save that never finished is told until the user has seen its notice: drawn is not enough (a
// start killed just after the notice's first frame tells it again); acted on (a key, a click) or
// on screen long enough to read is.
TEST_F(KeptTextTest, ASaveThatNeverFinishedIsToldUntilItsNoticeIsSeen)
{
    write("a.md", "# new text, cut sh");
    const std::filesystem::path text = abandoned_save_of("a.md", "# old\n");
    std::filesystem::path record = text;
    record.replace_extension(".path");
    const pid_t stopped = ::fork();
    if (stopped == 0) {
        start({ "a.md" });
        app->render(); // the notice's first frame
        ::raise(SIGKILL);
        ::_exit(1);
    }
    ASSERT_GT(stopped, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(stopped, &status, 0), stopped);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(std::filesystem::is_symlink(record)) << "drawn, not seen";

    for (const bool acted : { true, false }) {
        SCOPED_TRACE(acted ? "acted on" : "read");
        auto& window = start({ "a.md" });
        EXPECT_EQ(window.notice(), told_of("a.md", text, "1 text, 6 bytes"));
        window.render();
        const auto drawn = std::chrono::steady_clock::now();
        EXPECT_TRUE(std::filesystem::is_symlink(record));
        if (acted) {
            send(key(SDLK_DOWN));
        } else {
            EXPECT_TRUE(run_until([&] { return !std::filesystem::exists(record); }));
            EXPECT_GE(std::chrono::steady_clock::now() - drawn, std::chrono::milliseconds(2900));
        }
        EXPECT_FALSE(std::filesystem::exists(record)) << "told";
        EXPECT_EQ(teno_testing::read_file(text), "# old\n");
        app.reset();
        EXPECT_EQ(start({ "a.md" }).documents().size(), 1u) << "told once";
        EXPECT_TRUE(std::filesystem::exists(text)) << "the old text stays";
        app.reset();
        // Again for the next case.
        ASSERT_TRUE(tenopenno::KeptText::keep_again(path("a.md"), text));
    }
}

// The kept text's tab is named after its document, the document's tab says it may be damaged
// until it is saved whole, and Ctrl+S in the kept text asks where, offering the document: the kept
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

        // The document read again from disk shows what the file holds now, still marked: only a
        // save of it made whole says it is whole.
        write("a.md", "# restored\n");
        window.poll_file_watch(SDL_GetTicks());
        window.process_reload_deadlines(SDL_GetTicks() + 5000);
        EXPECT_EQ(first_text(window.documents()[0]), "restored");
        EXPECT_EQ(window.documents()[0].label, "a.md, may be damaged");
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
