// Reading a file the user named: regular files only, and never waiting on one.
#include "teno_db/files/file_text.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs read_regular_file over a regular file holding a NUL byte, a symlink to it, an empty file, a
// missing path, a directory, a FIFO and /dev/zero, and compares each result with the expected text
// or error message.
TEST(ReadRegularFile, ReadsFilesAndRefusesEverythingElseAtOnce)
{
    teno_testing::TempDir dir;
    // The explicit length 8 keeps the NUL byte and the newline after it; a plain literal would
    // stop at the NUL.
    teno_testing::write_file(dir / "a.csv", std::string("x,y\n1,\0\n", 8));
    teno_testing::write_file(dir / "empty.csv", "");
    std::filesystem::create_directory(dir / "folder");
    // A FIFO with no writer would block a reader, so this case finishing at all shows it is
    // refused before any wait.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "a.csv", dir / "link.csv");
    struct Case {
        std::filesystem::path path;
        std::string answer; // the text, or "error: " and the error's text
    };
    const Case cases[] = {
        { dir / "a.csv", std::string("x,y\n1,\0\n", 8) },
        { dir / "link.csv", std::string("x,y\n1,\0\n", 8) },
        { dir / "empty.csv", "" },
        { dir / "missing.csv", "error: No such file or directory (os error 2)" },
        { dir / "folder", "error: Is a directory (os error 21)" },
        { dir / "fifo", "error: " + (dir / "fifo").string() + " is not a regular file, so it is not read" },
        { "/dev/zero", "error: /dev/zero is not a regular file, so it is not read" },
    };
    for (const Case& c : cases) {
        auto read = teno_db::read_regular_file(c.path);
        EXPECT_EQ(read ? *read : "error: " + read.error().display(), c.answer) << c.path;
    }
}

}
