#include "app_fixture.hpp"

#include "tenopenno/kept_text.hpp"

#include <teno_testing/process.hpp>
#include <teno_testing/unprivileged.hpp>

#include <filesystem>

#include <sys/stat.h>

namespace app_testing {
namespace {

using tenopenno::ViewMode;

// A file that cannot be read into the editor leaves a buffer that takes no edits: nothing typed
// can show in the viewer or be saved as if it were the file.
TEST_F(AppTest, AnUnreadableFileIsNotEditable)
{
    write("a.md", "# A\n");
    auto& app = start({ "a.md" });
    std::filesystem::remove(path("a.md"));
    std::filesystem::create_directory(path("a.md"));
    app.set_mode(ViewMode::Editor);
    const auto& document = app.documents()[0];
    EXPECT_FALSE(document.text.loaded);
    EXPECT_TRUE(document.unreadable.starts_with("Cannot edit: could not read " + path("a.md"))) << document.unreadable;
    EXPECT_EQ(app.notice(), document.unreadable);

    send(typed("x"));
    send(key(SDLK_RETURN));
    EXPECT_FALSE(document.text.dirty);
    EXPECT_EQ(document.text.text(), "");
    app.refresh_preview(true);
    ASSERT_EQ(app.documents()[0].blocks->size(), 1u);
    EXPECT_EQ((*app.documents()[0].blocks)[0].runs[0].text, "A");
    EXPECT_EQ(&app.viewer().blocks(), app.documents()[0].blocks.get()) << "the viewer shows the tab's blocks, no copy";
    app.render();

    // Once the file is back, the next switch into the editor reads it.
    std::filesystem::remove(path("a.md"));
    write("a.md", "# B\n");
    app.set_mode(ViewMode::Viewer);
    app.set_mode(ViewMode::Editor);
    EXPECT_TRUE(app.documents()[0].text.loaded);
    EXPECT_TRUE(app.documents()[0].unreadable.empty());
    EXPECT_EQ(app.documents()[0].text.text(), "# B\n");
    // Its preview is made from the text read, not kept from the file as it was.
    while (app.preview_pending())
        app.run_frame();
    EXPECT_EQ((*app.documents()[0].blocks)[0].runs[0].text, "B");
}

// A file that cannot be opened is told in the window with its reason, whether it came from the
// command line, the open dialog or a later launch; the files that could be opened still open.
TEST_F(AppTest, AFailedOpenIsToldInTheWindow)
{
    write("a.md", "# A\n");
    auto& app = start({ "missing.md", "a.md" });
    EXPECT_EQ(app.documents().size(), 1u);
    EXPECT_EQ(app.notice(), "Could not open " + path("missing.md") + ": No such file or directory");

    std::filesystem::create_directory(path("folder.md"));
    ASSERT_EQ(::mkfifo(path("fifo.md").c_str(), 0600), 0);
    write("locked.md", "# L\n");
    std::filesystem::permissions(path("locked.md"), std::filesystem::perms::none);
    const std::string expected = "Could not open " + path("folder.md") + ": not a regular file; " + path("fifo.md")
        + ": not a regular file; /dev/zero: not a regular file; " + path("locked.md") + ": Permission denied";
    // As an ordinary user: permissions do not hold for root.
    const std::string notice = teno_testing::as_unprivileged_user(dir.path(), [&] {
        app.open_documents({ path("folder.md"), path("fifo.md"), "/dev/zero", path("locked.md") });
        app.render();
        return app.notice();
    });
    EXPECT_EQ(notice.substr(0, expected.size()), expected);
}

// A save killed while it wrote a.md in place left its old text kept: the next start says so and
// shows that text in a tab, once. A temporary a killed save left beside a.md goes when it is opened.
TEST_F(AppTest, ASaveThatNeverFinishedIsToldAtTheNextStart)
{
    const std::string leftover = ".tenopenno-" + std::to_string(teno_testing::ended_process()) + "-Ab3xYz.part";
    write(leftover, "# new t");
    write("a.md", "# new text, cut sh");
    write("b.md", "# B\n");
    std::filesystem::path text;
    {
        auto kept = tenopenno::KeptText::keep(dir / "state" / "tenosuite" / "penno" / "kept", path("a.md"), "# old\n");
        ASSERT_TRUE(kept) << kept.error().text;
        text = kept->text();
    } // neither discarded nor handed over: as when its program is killed

    auto& window = start({ "a.md" });
    ASSERT_EQ(window.documents().size(), 2u);
    EXPECT_EQ(window.documents()[1].path, text.string());
    EXPECT_EQ(window.current_index(), 1);
    EXPECT_EQ(window.notice(),
        path("a.md") + " was being saved when the program stopped and may be damaged; its old text is kept at "
            + text.string() + ", shown in its own tab; kept old texts stay in "
            + (dir / "state" / "tenosuite" / "penno" / "kept").string() + " until you remove them (1 text, 6 bytes)");
    EXPECT_EQ(teno_testing::read_file(text), "# old\n");
    EXPECT_FALSE(std::filesystem::exists(dir / leftover));

    window.render();
    send(key(SDLK_DOWN)); // the notice on screen, acted on: the user has been told
    window.open_document(path("b.md"));
    EXPECT_EQ(window.documents().size(), 3u) << "told once";
    app.reset();
    EXPECT_EQ(start({ "a.md" }).documents().size(), 1u) << "told once";
}
}
}
