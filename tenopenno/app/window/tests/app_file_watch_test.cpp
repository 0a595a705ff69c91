#include "app_fixture.hpp"

#include <teno_testing/small_tmpfs.hpp>

#include <filesystem>

#include <unistd.h>

namespace app_testing {
namespace {

using tenopenno::ViewMode;

class FileWatchTest : public AppTest {
protected:
    // What the frame loop does: events seen at one time, the deadlines run once every pause and
    // retry asked for then has passed.
    void frame()
    {
        clock += 10000;
        app->poll_file_watch(clock);
        app->process_reload_deadlines(clock + 5000);
    }
    uint64_t clock = uint64_t { 1 } << 40;
    void replace_by_rename(const std::string& name, std::string_view bytes)
    {
        write(name + ".tmp", bytes);
        std::filesystem::rename(path(name + ".tmp"), path(name));
    }
};

TEST_F(FileWatchTest, OutsideChangesReloadTheTab)
{
    write("a.md", "# one\n");
    auto& app = start({ "a.md" });
    ASSERT_GE(app.documents()[0].disk.watch, 0);

    write("a.md", "# two\n");
    app.poll_file_watch(1000);
    app.process_reload_deadlines(1149);
    EXPECT_EQ(first_text(app.documents()[0]), "one") << "not before the pause";
    app.process_reload_deadlines(1150);
    EXPECT_EQ(first_text(app.documents()[0]), "two");
    EXPECT_EQ(app.viewer().blocks(), *app.documents()[0].blocks) << "the shown tab shows the new text";

    // An editor's atomic save: the new file is followed, and so are its later changes.
    replace_by_rename("a.md", "# three\n");
    frame();
    EXPECT_EQ(first_text(app.documents()[0]), "three");
    ASSERT_GE(app.documents()[0].disk.watch, 0);
    write("a.md", "# four\n");
    frame();
    EXPECT_EQ(first_text(app.documents()[0]), "four");

    // Deleted, and written anew later: the path is watched again once something is there.
    std::filesystem::remove(path("a.md"));
    frame();
    EXPECT_EQ(app.documents()[0].disk.watch, -1);
    EXPECT_EQ(first_text(app.documents()[0]), "four") << "a missing file keeps the last content";
    write("a.md", "# five\n");
    frame();
    EXPECT_EQ(first_text(app.documents()[0]), "five");
    write("a.md", "# six\n");
    frame();
    EXPECT_EQ(first_text(app.documents()[0]), "six");
}

// A failed save says why and stays on screen until the user acts; a change on disk told
// meanwhile waits its turn.
TEST_F(FileWatchTest, AFailedSaveIsToldUntilTheUserActs)
{
    write("a.md", "# one\n");
    std::filesystem::create_directory(path("folder"));
    auto& app = start({ "a.md" }, ViewMode::Editor);
    send(typed("x"));
    std::filesystem::create_directory_symlink(path("folder"), path("link"));
    std::filesystem::rename(path("link"), path("a.md"));
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    const std::string failed = "Could not write a.md (Is a directory); the edits are kept, unsaved";
    EXPECT_EQ(app.notice(), failed);
    frame();
    EXPECT_EQ(app.notice(), failed) << "the change on disk waits";
    app.render();
    EXPECT_EQ(app.notice(), failed);

    send(key(SDLK_RIGHT));
    EXPECT_NE(app.notice().find("changed on disk; your unsaved edits are kept"), std::string::npos) << app.notice();
    EXPECT_TRUE(app.documents()[0].text.dirty);
}

// The notice names the file, and one too long for the window wraps: the reason is always read.
TEST_F(FileWatchTest, AFailedSavesReasonShowsAtTheDefaultWidth)
{
    const std::string name = std::string(120, 'n') + ".md";
    write(name, "# one\n");
    std::filesystem::create_directory(path("folder"));
    auto& app = start({ name }, ViewMode::Editor);
    send(typed("x"));
    std::filesystem::create_directory_symlink(path("folder"), path("link"));
    std::filesystem::rename(path("link"), path(name));
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    EXPECT_EQ(app.notice(), "Could not write " + name + " (Is a directory); the edits are kept, unsaved");
    const std::vector<std::string> lines = app.notice_lines(900);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_TRUE(lines.back().ends_with("the edits are kept, unsaved")) << lines.back();
    auto without_spaces = [](std::string text) {
        std::erase(text, ' ');
        return text;
    };
    std::string drawn;
    for (const std::string& line : lines)
        drawn += line;
    EXPECT_EQ(without_spaces(drawn), without_spaces(app.notice()));
}

// On a real full disk a save fails with the file untouched, and neither that failed write nor the
// save that goes through once there is room is taken for a change on disk; an outside change
// still is, and its notice goes when a save makes it untrue.
TEST_F(FileWatchTest, OnlyOutsideChangesAreToldAsChangesOnDisk)
{
    teno_testing::SmallTmpfs disk("256k");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    std::string text = "# title\n";
    while (text.size() < 100 * 1024)
        text += "a line of the document that is long enough\n";
    text.resize(100 * 1024);
    const auto file = disk / "a.md";
    teno_testing::write_file(file, text);
    auto& app = start({ file.string() }, ViewMode::Editor);
    send(typed("abc"));
    disk.fill_leaving(0);
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    EXPECT_EQ(app.notice(),
        "Could not write a.md (No space left on device); the edits are kept, unsaved: free some disk space, then save "
        "again");
    EXPECT_TRUE(teno_testing::read_file(file) == text) << "the file is as it was";
    app.poll_file_watch(SDL_GetTicks());
    app.process_reload_deadlines(SDL_GetTicks() + 5000);
    send(key(SDLK_END));
    EXPECT_EQ(app.notice(), "") << "the failed write was the program's own";
    EXPECT_TRUE(app.documents()[0].text.dirty);

    std::filesystem::remove(disk / "filler");
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    EXPECT_TRUE(teno_testing::read_file(file) == "abc" + text);
    app.poll_file_watch(SDL_GetTicks());
    app.process_reload_deadlines(SDL_GetTicks() + 5000);
    EXPECT_EQ(app.notice(), "");
    EXPECT_FALSE(app.documents()[0].text.dirty);

    send(typed("x"));
    teno_testing::write_file(file, "# outside\n");
    frame();
    EXPECT_EQ(app.notice(), "a.md changed on disk; your unsaved edits are kept");
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    EXPECT_EQ(app.notice(), "") << "the save made it untrue";
    EXPECT_EQ(teno_testing::read_file(file), app.documents()[0].text.text());
    teno_testing::write_file(file, "# outside again\n");
    frame();
    EXPECT_EQ(app.documents()[0].text.text(), "# outside again\n") << "the watch follows the saved file";
}

// A buffer with unsaved edits is never replaced from disk, and the user is told.
TEST_F(FileWatchTest, UnsavedEditsAreNotOverwritten)
{
    write("a.md", "# one\n");
    auto& app = start({ "a.md" }, ViewMode::Editor);
    send(typed("x"));
    ASSERT_TRUE(app.documents()[0].text.dirty);
    replace_by_rename("a.md", "# outside\n");
    frame();
    EXPECT_EQ(app.documents()[0].text.text(), "x# one\n");
    EXPECT_NE(app.notice().find("unsaved edits are kept"), std::string::npos) << app.notice();
    ASSERT_GE(app.documents()[0].disk.watch, 0) << "watched again after the rename";

    // The program's own save is not taken for an outside change.
    send(key(SDLK_S, SDL_KMOD_CTRL));
    finish_saves();
    EXPECT_FALSE(app.documents()[0].text.dirty);
    app.poll_file_watch(SDL_GetTicks());
    EXPECT_EQ(app.documents()[0].disk.reload_deadline, 0u);
    EXPECT_EQ(read("a.md"), "x# one\n");
}

// Another name of an open file (another spelling of its path, a hard link, a symbolic link) shows
// its tab, which follows the file whatever name it is changed by: one file is one document.
TEST_F(FileWatchTest, AnotherNameOfAnOpenFileShowsItsTab)
{
    write("a.md", "# one\n");
    write("b.md", "# B\n");
    std::filesystem::create_directory(path("sub"));
    ASSERT_EQ(::link(path("a.md").c_str(), path("hard.md").c_str()), 0);
    std::filesystem::create_symlink(path("a.md"), path("soft.md"));
    auto& app = start({ "a.md", "b.md" });
    for (const char* name : { "sub/../a.md", "hard.md", "soft.md" }) {
        SCOPED_TRACE(name);
        if (app.current_index() == 0)
            send(key(SDLK_TAB, SDL_KMOD_CTRL));
        ASSERT_EQ(app.current_index(), 1);
        app.open_document(path(name));
        ASSERT_EQ(app.documents().size(), 2u);
        EXPECT_EQ(app.current_index(), 0);
        EXPECT_EQ(app.notice(), path(name) + " is the file open as a.md, shown in its tab");
    }
    write("hard.md", "# two\n");
    frame();
    EXPECT_EQ(first_text(app.documents()[0]), "two");
}

// The watch wakes the idle loop: a write is drawn without any input event. (Without the wake the
// first frame would sleep out the whole idle wait.)
TEST_F(FileWatchTest, AChangeWakesTheIdleLoop)
{
    write("a.md", "# one\n");
    auto& app = start({ "a.md" });
    app.set_idle_wait_ms(600000);
    app.run_frame();
    write("a.md", "# two\n");
    for (int i = 0; i < 10 && first_text(app.documents()[0]) != "two"; ++i)
        app.run_frame();
    EXPECT_EQ(first_text(app.documents()[0]), "two");
}

}
}
