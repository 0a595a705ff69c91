#include "app_fixture.hpp"

#include "tenopenno/print_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace app_testing {
namespace {

class PrintTest : public AppTest {
protected:
    void SetUp() override
    {
        // The desktop's opener is a script that notes the URL it was given, and each call in a log.
        std::filesystem::create_directories(dir / "bin");
        write("bin/xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/../opened-log\"\n"
            "printf '%s' \"$1\" > \"$(dirname \"$0\")/../opened.tmp\"\nmv \"$(dirname "
            "\"$0\")/../opened.tmp\" \"$(dirname \"$0\")/../opened\"\n");
        std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
        saved_path = std::getenv("PATH");
        setenv("PATH", ((dir / "bin").string() + ":" + saved_path).c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data home#1").c_str(), 1);
    }
    void TearDown() override { setenv("PATH", saved_path.c_str(), 1); }
    // The URL the opener got, once it has run (it runs as a process of its own).
    std::string opened_url()
    {
        for (int i = 0; i < 200 && !std::filesystem::exists(dir / "opened"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(dir / "opened") ? read("opened") : "";
    }
    std::string saved_path;
};

TEST_F(PrintTest, ThePageGoesToThePreferenceFolderAndOpensInTheBrowser)
{
    write("a.md", "# Title\n\n[bad](javascript:alert(1)) and [good](https://example.org)\n");
    auto& app = start({});
    send(key(SDLK_P, SDL_KMOD_CTRL));
    const auto print_file = dir / "data home#1" / "pnote" / "print.html";
    EXPECT_FALSE(std::filesystem::exists(print_file)) << "nothing to print without a document";

    app.open_document(path("a.md"));
    send(key(SDLK_P, SDL_KMOD_CTRL));
    ASSERT_TRUE(std::filesystem::exists(print_file));
    const std::string html = teno_testing::read_file(print_file);
    EXPECT_NE(html.find("Title"), std::string::npos);
    EXPECT_NE(html.find("href=\"https://example.org\""), std::string::npos);
    EXPECT_EQ(html.find("javascript:"), std::string::npos);
    struct stat info { };
    ASSERT_EQ(::stat(print_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string folder = (dir / "data%20home%231" / "pnote" / "print.html").string();
    EXPECT_EQ(opened_url(), "file://" + folder);
}

// The page lies in the program's folder, not the document's: its relative images are written
// as the document's folder's file:// URL.
TEST_F(PrintTest, RelativeImagesAreFoundFromThePrintedPage)
{
    std::filesystem::create_directories(dir / "my docs");
    write("my docs/a.md", "![red box](images/red.png) ![remote](https://example.org/x.png)\n");
    start({ "my docs/a.md" });
    send(key(SDLK_P, SDL_KMOD_CTRL));
    const std::string html = teno_testing::read_file(dir / "data home#1" / "pnote" / "print.html");
    const std::string folder = tenopenno::file_url(dir.path().string()) + "/my%20docs/";
    EXPECT_NE(html.find("<img src=\"" + folder + "images/red.png\" alt=\"red box\">"), std::string::npos) << html;
    EXPECT_NE(html.find("<img src=\"https://example.org/x.png\""), std::string::npos);
}

// The page is of the text as typed: before its preview was made, and in a tab left and shown
// again before its preview was asked for.
TEST_F(PrintTest, ThePageIsOfTheTextAsTyped)
{
    write("a.md", "A\n");
    write("b.md", "B\n");
    auto& app = start({ "a.md", "b.md" }, tenopenno::ViewMode::Editor);
    app.run_frame();
    const auto print_file = dir / "data home#1" / "pnote" / "print.html";
    send(typed("QU"));
    send(key(SDLK_P, SDL_KMOD_CTRL));
    EXPECT_NE(teno_testing::read_file(print_file).find("QUB"), std::string::npos);

    send(typed("x"));
    send(key(SDLK_TAB, SDL_KMOD_CTRL));
    while (app.preview_pending())
        app.run_frame();
    send(key(SDLK_TAB, SDL_KMOD_CTRL));
    send(key(SDLK_P, SDL_KMOD_CTRL));
    EXPECT_NE(teno_testing::read_file(print_file).find("QUxB"), std::string::npos);
    EXPECT_EQ(&app.viewer().blocks(), app.documents()[1].blocks.get()) << "the viewer shows what was printed";
    // Both pages were opened (the opener ends before the test's folder goes).
    const auto opened = [&] {
        return std::filesystem::exists(dir / "opened-log") ? std::ranges::count(read("opened-log"), '\n') : 0;
    };
    for (int i = 0; i < 200 && opened() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(opened(), 2);
}

// A large document's page is made and written off the frame loop, of its text as it stood when
// asked: the window draws and says so meanwhile, and what is typed then is not printed.
TEST_F(PrintTest, ALargeDocumentsPageIsMadeWhileTheWindowAnswers)
{
    std::string text = "# Title\n\n";
    std::string last;
    while (text.size() < 200000) {
        last = "A paragraph of the document, " + std::to_string(text.size()) + ".";
        text += last + "\n\n";
    }
    write("a.md", text);
    auto& app = start({ "a.md" }, tenopenno::ViewMode::Editor);
    app.set_work_from_bytes(100000);
    finish_work(); // its editor wrapped at that size
    const auto print_file = dir / "data home#1" / "pnote" / "print.html";
    send(typed("Z"));
    auto gate = hold_work();
    send(key(SDLK_P, SDL_KMOD_CTRL));
    ASSERT_TRUE(gate->entered()) << "the page is made on the frame loop";
    EXPECT_TRUE(run_until([&] { return app.doing() == "Printing a.md\u2026"; })) << app.doing();
    expect_frames_drawn();
    send(typed("Q"));
    EXPECT_FALSE(std::filesystem::exists(print_file));
    gate->open();
    finish_work();
    EXPECT_EQ(app.doing(), "");
    const std::string html = teno_testing::read_file(print_file);
    EXPECT_NE(html.find("Z# Title"), std::string::npos);
    EXPECT_NE(html.find(last), std::string::npos) << "the page is whole";
    EXPECT_EQ(html.find("ZQ"), std::string::npos) << "what was typed after the print is not on its page";
    EXPECT_EQ(opened_url(), "file://" + (dir / "data%20home%231" / "pnote" / "print.html").string());
}

TEST_F(PrintTest, ALinkInThePrintFilesPlaceIsNotFollowed)
{
    write("a.md", "# Title\n");
    write("victim.txt", "keep me");
    std::filesystem::create_directories(dir / "data home#1" / "pnote");
    const auto print_file = dir / "data home#1" / "pnote" / "print.html";
    std::filesystem::create_symlink(path("victim.txt"), print_file);
    auto& app = start({ "a.md" });
    send(key(SDLK_P, SDL_KMOD_CTRL));
    EXPECT_EQ(read("victim.txt"), "keep me");
    EXPECT_NE(app.notice().find("Print: could not write"), std::string::npos) << app.notice();
    // With the link gone the next print opens the page: the failed print must not have opened it before.
    std::filesystem::remove(print_file);
    send(key(SDLK_P, SDL_KMOD_CTRL));
    const std::string url = "file://" + (dir / "data%20home%231" / "pnote" / "print.html").string();
    EXPECT_EQ(opened_url(), url);
    EXPECT_EQ(read("opened-log"), url + "\n") << "only the second print opens the page";
}

}
}
