// Opening an address through a fake xdg-open: the address arrives whole, and the opener holds no
// descriptor of ours but the standard streams.
#include <SDL3/SDL.h>

#include <teno_testing/descriptors.hpp>
#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class OpenUrl : public ::testing::Test {
protected:
    void SetUp() override { saved_path = std::getenv("PATH"); }
    void TearDown() override { setenv("PATH", saved_path.c_str(), 1); }

    teno_testing::TempDir dir;
    std::string saved_path;
};

TEST_F(OpenUrl, TheOpenerGetsTheAddressAndOnlyTheStandardStreams)
{
    const std::string record = (dir / "record").string();
    // ls lists this shell's descriptors from a child of its own (255: the script bash reads).
    teno_testing::write_file(dir / "xdg-open",
        "#!/bin/bash\nprintf '%s\\n' \"$1\" > " + record + ".part\n/bin/ls /proc/$$/fd >> " + record + ".part\n/bin/mv "
            + record + ".part " + record + "\n");
    chmod((dir / "xdg-open").c_str(), 0755);
    setenv("PATH", dir.path().c_str(), 1);

    const teno_testing::HeldDescriptors leaked;
    ASSERT_TRUE(SDL_OpenURL("file:///tmp/a b/print.html")) << SDL_GetError();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(teno_testing::read_file(record), "file:///tmp/a b/print.html\n0\n1\n2\n255\n");
}

TEST_F(OpenUrl, AMissingOpenerIsAnError)
{
    setenv("PATH", dir.path().c_str(), 1);
    EXPECT_FALSE(SDL_OpenURL("https://example.org"));
    EXPECT_STREQ(SDL_GetError(), "Could not start xdg-open: No such file or directory");
}

}
