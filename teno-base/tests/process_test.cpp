// Starting outside programs: what the started program holds and where its streams go.
#include "teno_base/process.hpp"

#include "teno_testing/descriptors.hpp"
#include "teno_testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace {

namespace process = teno_base::process;
using process::Stream;

// Everything the reading end gives until the writers are gone.
std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
    return text;
}

TEST(Start, TheProgramHoldsOnlyTheStandardStreamsWhateverThisProcessLeaks)
{
    teno_testing::TempDir dir;
    const std::string list = (dir / "list").string();
    const teno_testing::HeldDescriptors leaked;
    // ls runs as a child of the shell, listing the shell's descriptors (255: the script bash reads).
    const auto script = dir / "list-fds";
    teno_testing::write_file(script, "#!/bin/bash\nls /proc/$$/fd > " + list + "\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);

    const auto started = process::start({ script.string() });
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(process::wait_for(*started), 0);
    EXPECT_EQ(teno_testing::read_file(list), "0\n1\n2\n255\n");
}

TEST(Start, StreamsGoWhereTheyAreSent)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const auto started = process::start({ "sh", "-c", "cat; echo out; echo err >&2" },
        { Stream::null_device(), Stream::from(fds[1]), Stream::null_device() });
    ::close(fds[1]);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(read_all(fds[0]), "out\n");
    ::close(fds[0]);
    EXPECT_EQ(process::wait_for(*started), 0);

    const auto failing = process::start({ "sh", "-c", "exit 7" });
    ASSERT_TRUE(failing);
    EXPECT_EQ(process::wait_for(*failing), 7);
}

// A thread that blocks signals (SDL's threads block SIGTERM) starts a program that can be ended.
TEST(Start, TheProgramBlocksNoSignals)
{
    std::string blocked;
    std::thread([&] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, nullptr), 0);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const auto started = process::start({ "grep", "SigBlk", "/proc/self/status" },
            { Stream::null_device(), Stream::from(fds[1]), Stream::inherited() });
        ::close(fds[1]);
        ASSERT_TRUE(started) << started.error();
        blocked = read_all(fds[0]);
        ::close(fds[0]);
        EXPECT_EQ(process::wait_for(*started), 0);
    }).join();
    EXPECT_EQ(blocked, "SigBlk:\t0000000000000000\n");
}

TEST(Start, ANewSessionIsLedByTheProgram)
{
    for (const auto session : { process::Session::Same, process::Session::New }) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        // Prints its own pid and its session's id (the sixth field of its stat line).
        const auto started = process::start({ "sh", "-c", "read -r a b c d e sid rest < /proc/$$/stat; echo $$ $sid" },
            { Stream::null_device(), Stream::from(fds[1]), Stream::inherited(), session });
        ::close(fds[1]);
        ASSERT_TRUE(started) << started.error();
        const std::string line = read_all(fds[0]);
        ::close(fds[0]);
        EXPECT_EQ(process::wait_for(*started), 0);
        const std::string own = std::to_string(*started);
        EXPECT_EQ(line == own + " " + own + "\n", session == process::Session::New) << line;
    }
}

TEST(Start, AMissingProgramSaysWhy)
{
    for (const std::string program : { "/nonexistent/program", "teno-no-such-program" }) {
        const auto started = process::start({ program });
        ASSERT_FALSE(started) << program;
        EXPECT_EQ(started.error(), "No such file or directory");
    }
    EXPECT_FALSE(process::start({}));
}

}
