#include "tenopenno/recent_files.hpp"

#include <teno_recent/recent.hpp>
#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace tenopenno {
namespace {

// Several windows' writers at once (the store is shared by every program of the suite): one
// whole line for each file, none lost or torn.
TEST(RecentFiles, ConcurrentWritersEachAddOneWholeLine)
{
    teno_testing::TempDir dir;
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    constexpr int writers = 4;
    constexpr int files_each = 40;
    for (int w = 0; w < writers; ++w)
        for (int f = 0; f < files_each; ++f)
            teno_testing::write_file(dir / (std::to_string(w) + "-" + std::to_string(f) + ".md"), "#\n");
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int f = 0; f < files_each; ++f) {
                const std::string name = std::to_string(w) + "-" + std::to_string(f) + ".md";
                EXPECT_TRUE(record_recent_file((dir / name).string(), name));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const auto lines = teno_recent::lines(dir / "state" / "tenosuite" / "recent" / "penno.jsonl");
    ASSERT_EQ(lines.size(), std::size_t(writers * files_each));
    for (const std::string& line : lines)
        EXPECT_TRUE(teno_recent::parse_recent_line(line)) << line;
    EXPECT_EQ(teno_recent::read().size(), std::size_t(writers * files_each));

    unsetenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    const std::string saved_home = home ? home : "";
    setenv("HOME", "relative/home", 1);
    EXPECT_FALSE(record_recent_file((dir / "0-0.md").string(), "0-0.md"))
        << "never a store relative to the working folder";
    setenv("HOME", saved_home.c_str(), 1);
}

}
}
