/*
 * Tests replace_file in three situations. A successful replacement swaps in a new file that keeps
 * the old permission bits. A failed write leaves the old contents and no temporary behind. A path
 * that is missing, or is a directory, is refused.
 */
#include "teno_update/install.hpp"

#include <filesystem>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "teno_testing/temp_dir.hpp"

namespace teno_update {
namespace {

namespace fs = std::filesystem;
using teno_testing::read_file;
using teno_testing::write_file;

TEST(ReplaceFile, ReplacesTheFileWholeAndKeepsItsMode)
{
    teno_testing::TempDir dir;
    const fs::path target = dir / "tenodorix";
    write_file(target, "old program");
    ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
    struct stat before { };
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    ASSERT_TRUE(replace_file(target, "new program"));
    EXPECT_EQ(read_file(target), "new program");
    struct stat after { };
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file is renamed in, not the old one rewritten";
    // Only the target may remain in the directory, so no temporary file is left after success.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceFile, LeavesTheOldFileWhenTheNewOneCannotBeWritten)
{
    teno_testing::TempDir dir;
    const fs::path target = dir / "tenodorix";
    write_file(target, "old program");
    // A file size limit makes the write fail, also for root.
    struct rlimit saved { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Four bytes is shorter than the new content, so writing the new file must fail partway.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto replaced = replace_file(target, "a new program longer than four bytes");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().find("cannot write"), std::string::npos) << replaced.error();
    EXPECT_EQ(read_file(target), "old program");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "the temporary is gone";
}

TEST(ReplaceFile, RefusesWhatIsNotAFile)
{
    teno_testing::TempDir dir;
    EXPECT_FALSE(replace_file(dir / "missing", "x"));
    // A directory is refused just as a missing path is.
    EXPECT_FALSE(replace_file(dir.path(), "x"));
}

}
}
