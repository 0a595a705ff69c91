#include "tenopenno/print_file.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace tenopenno {
namespace {

TEST(PrintFile, UrlIsPercentEncoded)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/u/.local/share/pnote/print.html", "file:///home/u/.local/share/pnote/print.html" },
        { "/a b/c#d?e%f", "file:///a%20b/c%23d%3Fe%25f" },
        { "/\xc3\xa9t\xc3\xa9/x", "file:///%C3%A9t%C3%A9/x" },
    };
    for (const auto& [path, url] : cases)
        EXPECT_EQ(file_url(path), url) << path;
}

TEST(PrintFile, DocumentFolderUrl)
{
    const std::string here = std::filesystem::current_path().string();
    const std::pair<std::string, std::string> cases[] = {
        { "/my docs/#1/a.md", "file:///my%20docs/%231/" },
        { "/a.md", "file:///" },
        { "notes/a.md", file_url(here + "/notes/") },
        { "a.md", file_url(here + "/") },
        { "", "" },
    };
    for (const auto& [path, url] : cases)
        EXPECT_EQ(document_folder_url(path), url) << path;
}

TEST(PrintFile, PlaceIsThePreferenceFolderElseThePrivateOne)
{
    teno_testing::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(print_file_path("/home/u/.local/share/pnote/"), "/home/u/.local/share/pnote/print.html");
    EXPECT_EQ(print_file_path(""), (dir / "pnote-print.html").string());
    EXPECT_EQ(print_file_path(nullptr), (dir / "pnote-print.html").string());
}

TEST(PrintFile, IsWrittenForItsOwnerOnlyAndNeverThroughALink)
{
    teno_testing::TempDir dir;
    const std::string path = (dir / "print.html").string();
    teno_testing::write_file(path, "an older, longer page from before");
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(write_print_file(path, "<p>page</p>"));
    EXPECT_EQ(teno_testing::read_file(path), "<p>page</p>");
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string target = (dir / "victim.txt").string();
    teno_testing::write_file(target, "keep me");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    const auto refused = write_print_file(path, "<p>page</p>");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "a link is in its place");
    EXPECT_EQ(teno_testing::read_file(target), "keep me");

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(write_print_file(path, "<p>page</p>"));
}

}
}
