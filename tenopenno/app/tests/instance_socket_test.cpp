#include "tenopenno/instance_socket.hpp"
#include "tenopenno/private_folder.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace tenopenno {
namespace {

using teno_testing::TempDir;

TEST(InstanceMessage, IsBuiltFromAbsolutePathsOrNotAtAll)
{
    TempDir dir;
    teno_testing::write_file(dir / "a.md", "# A\n");
    std::filesystem::create_symlink(dir / "a.md", dir / "link.md");
    const std::string real = std::filesystem::canonical(dir / "a.md").string();
    struct Case {
        const char* what;
        std::vector<std::string> files;
        ViewMode mode;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        { "no files", {}, ViewMode::Viewer, "RAISE\nMODE viewer\n" },
        { "editor mode", {}, ViewMode::Editor, "RAISE\nMODE editor\n" },
        { "a link goes as its target", { (dir / "link.md").string() }, ViewMode::Viewer,
            "RAISE\n" + real + "\nMODE viewer\n" },
        { "a missing file against the working folder", { "missing.md" }, ViewMode::Viewer,
            "RAISE\n/work/missing.md\nMODE viewer\n" },
        { "a missing absolute file unchanged", { "/no/such.md" }, ViewMode::Viewer,
            "RAISE\n/no/such.md\nMODE viewer\n" },
        { "a line feed in a name cannot travel", { (dir / "a.md").string(), "x\nMODE editor" }, ViewMode::Viewer,
            std::nullopt },
        { "too long for one message", std::vector<std::string>(40, "/" + std::string(2000, 'x')), ViewMode::Viewer,
            std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_instance_message(c.files, c.mode, "/work"), c.message) << c.what;
}

TEST(InstanceMessage, IsReadOnlyWhenWhole)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool whole;
        bool raise;
        std::vector<std::string> paths;
        ViewMode mode;
    };
    const Case cases[] = {
        { "files and mode", "RAISE\n/a.md\n/b c.md\nMODE editor\n", true, true, { "/a.md", "/b c.md" },
            ViewMode::Editor },
        { "mode only", "MODE viewer\n", true, false, {}, ViewMode::Viewer },
        { "empty and relative lines are skipped", "RAISE\n\nnotes.md\n/a.md\r\nMODE viewer\n", true, true,
            { "/a.md\r" }, ViewMode::Viewer },
        { "cut before the mode line", "RAISE\n/a.md\n", false, false, {}, ViewMode::Viewer },
        { "mode line without its line feed", "RAISE\nMODE viewer", false, false, {}, ViewMode::Viewer },
        { "read up to a zero byte", std::string("RAISE\n/a.md\nMODE viewer\n\0/b.md\n", 32), true, true, { "/a.md" },
            ViewMode::Viewer },
        { "a zero byte before the mode line", std::string("RAISE\n\0MODE viewer\n", 19), false, false, {},
            ViewMode::Viewer },
        { "nothing", "", false, false, {}, ViewMode::Viewer },
    };
    for (const Case& c : cases) {
        const auto message = parse_instance_message(c.bytes);
        ASSERT_EQ(message.has_value(), c.whole) << c.what;
        if (!message)
            continue;
        EXPECT_EQ(message->raise, c.raise) << c.what;
        EXPECT_EQ(message->paths, c.paths) << c.what;
        EXPECT_EQ(message->mode, c.mode) << c.what;
    }
}

// A raw client: connects to a path and returns the socket (or -1).
int connect_raw(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket file whose program is gone: bound, never listened on or closed without removal.
void leave_stale_socket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    }
    TempDir dir;
    std::string path = (dir / "tenopenno.sock").string();
};

TEST_F(InstanceServerTest, HandsFilesToTheRunningServer)
{
    EXPECT_EQ(instance_socket_path(), path);
    EXPECT_FALSE(forward_to_running_instance({ "/a.md" }, ViewMode::Viewer)) << "nobody listens";
    InstanceServer server;
    ASSERT_TRUE(server.start(path));
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_TRUE(forward_to_running_instance({ "/a.md", "/b.md" }, ViewMode::Editor));
    EXPECT_EQ(server.poll(1), std::vector<std::string> { "RAISE\n/a.md\n/b.md\nMODE editor\n" });
    server.stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(forward_to_running_instance({}, ViewMode::Viewer));
}

// A stale socket is replaced; a live one is never taken over, and its owner keeps the path.
TEST_F(InstanceServerTest, ReplacesAStaleSocketButNeverALiveOne)
{
    leave_stale_socket(path);
    InstanceServer first;
    ASSERT_TRUE(first.start(path)) << "a stale socket is replaced";
    InstanceServer second;
    const auto refused = second.start(path);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("another window is listening"), std::string::npos);
    second.stop();
    EXPECT_TRUE(forward_to_running_instance({}, ViewMode::Viewer)) << "the first still answers";
    EXPECT_EQ(first.poll(1).size(), 1u);

    // A server whose path was taken over leaves the new socket alone when it stops.
    std::filesystem::remove(path);
    InstanceServer third;
    ASSERT_TRUE(third.start(path));
    first.stop();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(forward_to_running_instance({}, ViewMode::Viewer));
}

TEST_F(InstanceServerTest, RefusesWhatIsNotItsOwn)
{
    InstanceServer server;
    teno_testing::write_file(path, "a file");
    EXPECT_FALSE(server.start(path)) << "a plain file is not removed";
    EXPECT_EQ(teno_testing::read_file(path), "a file");
    EXPECT_FALSE(server.start((dir / std::string(120, 'x')).string())) << "a path too long is not cut";

    // The private fallback folder must be closed to others and owned by this user.
    const std::string folder = (dir / "private").string();
    ASSERT_TRUE(ensure_private_folder(folder));
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(folder, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    EXPECT_FALSE(ensure_private_folder(folder));
    std::filesystem::create_symlink(dir.path(), dir / "link");
    EXPECT_FALSE(ensure_private_folder((dir / "link").string())) << "a link is not a folder";
}

// A client that sends nothing, or far too much, is dropped; the others are read meanwhile.
TEST_F(InstanceServerTest, SilentAndFloodingClientsAreDropped)
{
    InstanceServer server;
    ASSERT_TRUE(server.start(path));
    const int silent = connect_raw(path);
    ASSERT_GE(silent, 0);
    const int flooding = connect_raw(path);
    ASSERT_GE(flooding, 0);
    std::thread flood([flooding] {
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 10; ++i)
            if (::send(flooding, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0)
                break;
        ::close(flooding);
    });
    ASSERT_TRUE(forward_to_running_instance({ "/a.md" }, ViewMode::Viewer));
    std::vector<std::string> messages;
    for (int i = 0; i < 100000 && (messages.empty() || server.dropped == 0); ++i) {
        for (std::string& message : server.poll(1000))
            messages.push_back(std::move(message));
        std::this_thread::yield();
    }
    flood.join();
    EXPECT_EQ(messages, std::vector<std::string> { "RAISE\n/a.md\nMODE viewer\n" });
    EXPECT_EQ(server.dropped, 1u) << "the flood";
    EXPECT_TRUE(server.reading()) << "the silent client waits for its deadline";
    EXPECT_TRUE(server.poll(1000 + instance_read_ms).empty());
    EXPECT_FALSE(server.reading());
    EXPECT_EQ(server.dropped, 2u);
    ::close(silent);
}

}
}
