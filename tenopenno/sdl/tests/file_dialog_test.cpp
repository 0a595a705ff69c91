// The open-file dialog through a fake zenity: arguments arrive as a list (no shell), and the
// callback reports a choice, a cancel or an error as SDL3 does.
#include <SDL3/SDL.h>

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool called = false;
    std::optional<std::vector<std::string>> files; // nullopt: error
    std::string error;                             // SDL's, on the callback's thread
};

void on_answer(void* userdata, const char* const* filelist, int)
{
    auto* answer = static_cast<Answer*>(userdata);
    std::lock_guard lock(answer->mutex);
    if (filelist) {
        answer->files.emplace();
        for (int i = 0; filelist[i]; ++i)
            answer->files->push_back(filelist[i]);
    } else {
        answer->error = SDL_GetError();
    }
    answer->called = true;
    answer->done.notify_all();
}

class FileDialog : public ::testing::Test {
protected:
    void install_fake_zenity(const std::string& body)
    {
        auto script = dir / "zenity";
        teno_testing::write_file(script, "#!/bin/sh\n" + body);
        chmod(script.c_str(), 0755);
        setenv("PATH", dir.path().c_str(), 1);
    }
    Answer& ask()
    {
        static const SDL_DialogFileFilter filters[] = { { "Markdown files", "md;markdown;txt" },
            { "All files $(touch pwned)", "*" } };
        SDL_ShowOpenFileDialog(on_answer, &answer, nullptr, filters, 2, nullptr, false);
        std::unique_lock lock(answer.mutex);
        EXPECT_TRUE(answer.done.wait_for(lock, std::chrono::seconds(20), [&] { return answer.called; }));
        return answer;
    }

    teno_testing::TempDir dir;
    Answer answer;
};

TEST_F(FileDialog, ChosenFileArrivesWithTheArgumentsAsAList)
{
    install_fake_zenity(
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (dir / "args").string() + "'\necho /tmp/notes/a.md\n");
    Answer& got = ask();
    ASSERT_TRUE(got.files.has_value());
    EXPECT_EQ(*got.files, std::vector<std::string> { "/tmp/notes/a.md" });
    EXPECT_EQ(teno_testing::read_file(dir / "args"),
        "--file-selection\n--title=Open\n--file-filter=Markdown files | *.md *.markdown *.txt\n"
        "--file-filter=All files $(touch pwned) | *\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST_F(FileDialog, CancelGivesAnEmptyList)
{
    install_fake_zenity("exit 1\n");
    Answer& got = ask();
    ASSERT_TRUE(got.files.has_value());
    EXPECT_TRUE(got.files->empty());
}

// A dialog that could not be shown answers an error whose text says why.
TEST(FileDialogFailure, SaysWhyNoDialogWasShown)
{
    struct Case {
        const char* zenity; // nullptr: none on the PATH
        std::string error;
    };
    for (const Case& c :
        { Case { nullptr, "zenity was not found on the PATH" }, Case { "exit 5\n", "zenity failed (exit status 5)" },
            Case { "kill -KILL $$\n", "zenity ended abnormally" } }) {
        SCOPED_TRACE(c.error);
        teno_testing::TempDir dir;
        if (c.zenity) {
            teno_testing::write_file(dir / "zenity", std::string("#!/bin/sh\n") + c.zenity);
            chmod((dir / "zenity").c_str(), 0755);
        }
        setenv("PATH", dir.path().c_str(), 1);
        Answer answer;
        SDL_ShowOpenFileDialog(on_answer, &answer, nullptr, nullptr, 0, nullptr, false);
        std::unique_lock lock(answer.mutex);
        ASSERT_TRUE(answer.done.wait_for(lock, std::chrono::seconds(20), [&] { return answer.called; }));
        EXPECT_FALSE(answer.files.has_value());
        EXPECT_EQ(answer.error, c.error);
    }
}

// A dialog still open when the program quits goes with it, and answers as failed.
TEST_F(FileDialog, QuitEndsTheOpenDialogs)
{
    install_fake_zenity("echo $$ > '" + (dir / "pid").string() + "'\nexec /bin/sleep 600\n");
    SDL_ShowOpenFileDialog(on_answer, &answer, nullptr, nullptr, 0, nullptr, false);
    pid_t program = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         program == 0 && std::chrono::steady_clock::now() < end;) {
        if (std::filesystem::exists(dir / "pid"))
            program = std::atoi(teno_testing::read_file(dir / "pid").c_str());
        if (program == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(program, 0) << "the dialog never started";

    SDL_Quit();
    {
        std::lock_guard lock(answer.mutex);
        EXPECT_TRUE(answer.called);
        EXPECT_FALSE(answer.files.has_value());
    }
    const bool still_there = kill(program, 0) == 0;
    EXPECT_FALSE(still_there) << "the dialog outlived the program";
    if (still_there) {
        kill(program, SIGKILL);
        std::unique_lock lock(answer.mutex); // the late answer still lands in this test's `answer`
        answer.done.wait_for(lock, std::chrono::seconds(20), [&] { return answer.called; });
    } else {
        EXPECT_EQ(errno, ESRCH);
    }
}

// Whether process `pid` still runs: a zombie has ended.
bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto state = line.rfind(')');
    return state == std::string::npos || line.substr(state + 2, 1) != "Z";
}

// A dialog whose program ignores the request to end is killed at quit with what it started: the
// quit does not wait for it, and the dialog answers as failed.
TEST_F(FileDialog, ADialogThatIgnoresTheRequestToEndIsKilledAtQuit)
{
    install_fake_zenity("trap '' TERM\n/bin/sleep 600 &\necho $! > '" + (dir / "helper").string() + "'\necho $$ > '"
        + (dir / "pid").string() + "'\nwait\n");
    SDL_ShowOpenFileDialog(on_answer, &answer, nullptr, nullptr, 0, nullptr, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir / "pid") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(dir / "pid")) << "the dialog never started";
    const pid_t program = std::atoi(teno_testing::read_file(dir / "pid").c_str());
    const pid_t helper = std::atoi(teno_testing::read_file(dir / "helper").c_str());
    ASSERT_GT(program, 0);
    ASSERT_GT(helper, 0);

    SDL_Quit();
    {
        std::lock_guard lock(answer.mutex);
        EXPECT_TRUE(answer.called);
        EXPECT_FALSE(answer.files.has_value());
    }
    EXPECT_FALSE(running(program)) << "the dialog outlived the program";
    // The helper's end closed the dialog's output, which the quit waited for; it may still be
    // on its way out.
    while (running(helper) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(running(helper)) << "what the dialog started outlived the program";
    for (const pid_t left : { program, helper })
        if (running(left))
            kill(left, SIGKILL);
    std::unique_lock lock(answer.mutex); // a late answer still lands in this test's `answer`
    answer.done.wait_for(lock, std::chrono::seconds(20), [&] { return answer.called; });
}

} // namespace
