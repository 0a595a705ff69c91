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
};

void on_answer(void* userdata, const char* const* filelist, int)
{
    auto* answer = static_cast<Answer*>(userdata);
    std::lock_guard lock(answer->mutex);
    if (filelist) {
        answer->files.emplace();
        for (int i = 0; filelist[i]; ++i)
            answer->files->push_back(filelist[i]);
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

TEST_F(FileDialog, MissingZenityOrFailureIsAnError)
{
    setenv("PATH", dir.path().c_str(), 1); // no zenity there
    EXPECT_FALSE(ask().files.has_value());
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

// Whether a dialog's thread (named so by SDL) still runs in this process.
bool dialog_thread_running()
{
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", gone)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "file dialog")
            return true;
    }
    return false;
}

// A dialog whose program ignores the request to end outlives the wait at quit, and counts itself
// out only when it ends at last, however late: into a list of open dialogs that is still there
// once the program has ended (a thread sanitizer build reported the list destroyed at exit while
// such a thread still told it that it was done).
TEST_F(FileDialog, ADialogThatOutlivesTheQuitStillEndsWell)
{
    const auto release = dir / "release";
    ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
    install_fake_zenity("trap '' TERM\necho $$ > '" + (dir / "pid").string() + "'\nread line < '" + release.string()
        + "'\necho /tmp/late.md\n");
    SDL_ShowOpenFileDialog(on_answer, &answer, nullptr, nullptr, 0, nullptr, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir / "pid") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(dir / "pid")) << "the dialog never started";

    SDL_Quit(); // waits for the dialog in vain
    {
        std::lock_guard lock(answer.mutex);
        EXPECT_FALSE(answer.called) << "the dialog's program ignores the request to end";
    }
    std::ofstream(release) << "go\n";
    {
        std::unique_lock lock(answer.mutex);
        ASSERT_TRUE(answer.done.wait_for(lock, std::chrono::seconds(20), [&] { return answer.called; }));
        ASSERT_TRUE(answer.files.has_value());
        EXPECT_EQ(*answer.files, std::vector<std::string> { "/tmp/late.md" });
    }
    // The test ends (and its process with it) once the dialog's thread has ended.
    while (dialog_thread_running() && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(dialog_thread_running());
}

} // namespace
