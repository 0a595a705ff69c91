#include "tenopenno/document_file.hpp"

#include <teno_testing/german_locale.hpp>
#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tenopenno {
namespace {

TEST(DocumentFileTest, ReadsAndRewritesInPlace)
{
    teno_testing::TempDir dir;
    const auto path = (dir / "a.md").string();
    teno_testing::write_file(path, "one\r\ntwo");
    ASSERT_EQ(read_document_file(path).value(), "one\r\ntwo");

    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(write_document_file(path, "x").has_value());
    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(teno_testing::read_file(path), "x");
}

TEST(DocumentFileTest, RefusesWhatIsNotARegularFile)
{
    teno_testing::TempDir dir;
    const auto fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(read_document_file(fifo).has_value()); // must not block
    EXPECT_FALSE(write_document_file(fifo, "x").has_value());
    EXPECT_FALSE(read_document_file(dir.path().string()).has_value());
    EXPECT_FALSE(write_document_file(dir.path().string(), "x").has_value());
    EXPECT_FALSE(read_document_file((dir / "missing").string()).has_value());
    EXPECT_FALSE(write_document_file("/dev/full", "x").has_value());
}

// GTK and SDL programs run under the user's locale; the texts of answers stay English.
TEST(DocumentFileTest, ErrorTextsIgnoreTheLocale)
{
    teno_testing::GermanLocale german;
    if (!german.unavailable().empty())
        GTEST_SKIP() << german.unavailable();
    teno_testing::TempDir dir;
    EXPECT_EQ(read_document_file((dir / "missing").string()).error(), "No such file or directory");
    EXPECT_EQ(write_document_file((dir / "missing" / "a.md").string(), "x").error(), "No such file or directory");
}

}
}
