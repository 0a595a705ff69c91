// Several processes recording into one log while it keeps passing the compaction limit: no line
// is torn and no recorded line goes missing.
#include "teno_recent/recent.hpp"
#include "teno_testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The title of the newest line for `path` in the log, or "" when there is none.
std::string newest_title(const fs::path& log, const std::string& path)
{
    const auto all = teno_recent::lines(log);
    for (auto line = all.rbegin(); line != all.rend(); ++line)
        if (auto entry = teno_recent::parse_recent_line(*line); entry && entry->path == path)
            return entry->title;
    return "";
}

// Records `rounds` times over its own few files. After each record the log must hold that very
// line as the newest for its path: only this writer writes those paths, and compaction keeps
// the newest line of every path. Returns the exit status for the child.
int writer(const fs::path& docs, const fs::path& log, int id, int rounds)
{
    for (int n = 0; n < rounds; ++n) {
        const auto path = fs::canonical(docs / ("w" + std::to_string(id) + "-" + std::to_string(n % 4)));
        const std::string title = std::to_string(id) + ":" + std::to_string(n);
        if (!teno_recent::record("dorix", path, title))
            return 2;
        if (newest_title(log, path.string()) != title)
            return 1;
    }
    return 0;
}

TEST(StoreConcurrency, ParallelWritersAndCompactionsLoseNoLine)
{
    teno_testing::TempDir tmp;
    setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
    const auto docs = tmp / "docs";
    fs::create_directories(docs);
    constexpr int writers = 3, rounds = 500;
    for (int id = 0; id < writers; ++id)
        for (int k = 0; k < 4; ++k)
            teno_testing::write_file(docs / ("w" + std::to_string(id) + "-" + std::to_string(k)), "x");
    const auto log = tmp / "state/tenosuite/recent/dorix.jsonl";

    std::vector<pid_t> children;
    for (int id = 0; id < writers; ++id) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(writer(docs, log, id, rounds));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }

    const auto all = teno_recent::lines(log);
    ASSERT_FALSE(all.empty());
    EXPECT_LE(all.size(), teno_recent::compaction_threshold);
    for (const auto& line : all)
        EXPECT_TRUE(teno_recent::parse_recent_line(line)) << line;
    for (int id = 0; id < writers; ++id)
        for (int k = 0; k < 4; ++k) {
            const int last = (rounds - 1) - ((rounds - 1 - k) % 4);
            EXPECT_EQ(newest_title(log, fs::canonical(docs / ("w" + std::to_string(id) + "-" + std::to_string(k)))),
                std::to_string(id) + ":" + std::to_string(last));
        }
}

}
