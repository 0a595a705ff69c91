// System error texts: the same English words whatever locale the program runs under.
#include "teno_recent/files.hpp"

#include <teno_testing/german_locale.hpp>
#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace teno_recent;

TEST(Files, OsErrorTextsStayEnglishUnderAGermanLocale)
{
    // Constructing it switches the process to a German locale; when that cannot be done,
    // unavailable() holds the reason and the test is skipped with it rather than run under the
    // default locale.
    teno_testing::GermanLocale german;
    if (!german.unavailable().empty())
        GTEST_SKIP() << german.unavailable();
    struct Case {
        int error;
        std::string text;
    };
    // A number with no known meaning still gets a text, and that text carries the number itself.
    for (const Case& c : std::initializer_list<Case> {
             { ENOENT, "No such file or directory" },
             { EACCES, "Permission denied" },
             { ENOSPC, "No space left on device" },
             { 9999, "Unknown error 9999" },
         })
        EXPECT_EQ(files::os_error(c.error), c.text) << c.error;
    // The suffix adds the raw number after the text; ENOENT is 2 on Linux.
    EXPECT_EQ(files::os_error_with_number(ENOENT), "No such file or directory (os error 2)");

    // Texts that reach callers through the helpers' own answers.
    teno_testing::TempDir dir;
    teno_testing::write_file(dir / "file", "x");
    // Asking for a folder below a regular file fails, and the answer is the ENOTDIR text.
    const auto folders = files::make_folders(dir / "file" / "sub");
    ASSERT_FALSE(folders);
    EXPECT_EQ(folders.error(), "Not a directory");
    // The parent folder does not exist, so the replacement cannot be created and the answer is the
    // ENOENT text.
    const auto replaced = files::replace(dir / "missing" / "target", "x", 0600);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "No such file or directory");
}

}
