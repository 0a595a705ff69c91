// System error texts, the same English words whatever the locale, and new files put in place.
#include "teno_base/files.hpp"
#include "teno_base/new_file.hpp"

#include <teno_testing/german_locale.hpp>
#include <teno_testing/process.hpp>
#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace teno_base;

TEST(Files, OsErrorTextsStayEnglishUnderAGermanLocale)
{
    teno_testing::GermanLocale german;
    if (!german.unavailable().empty())
        GTEST_SKIP() << german.unavailable();
    struct Case {
        int error;
        std::string text;
    };
    for (const Case& c : std::initializer_list<Case> {
             { ENOENT, "No such file or directory" },
             { EACCES, "Permission denied" },
             { ENOSPC, "No space left on device" },
             { 9999, "Unknown error 9999" },
         })
        EXPECT_EQ(files::os_error(c.error), c.text) << c.error;
    EXPECT_EQ(files::os_error_with_number(ENOENT), "No such file or directory (os error 2)");

    // Texts that reach callers through the helpers' own answers.
    teno_testing::TempDir dir;
    teno_testing::write_file(dir / "file", "x");
    const auto folders = files::make_folders(dir / "file" / "sub");
    ASSERT_FALSE(folders);
    EXPECT_EQ(folders.error(), "Not a directory");
    const auto replaced = files::replace(dir / "missing" / "target", "x", 0600);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "No such file or directory");
}

}

// A new file takes the target's name only when put in place: renamed over the old file, or linked
// where nothing may be replaced. Whatever happens, no temporary file stays behind.
TEST(Files, NewFileIsPutInPlaceOrLeavesNothing)
{
    using Existing = files::NewFile::Existing;
    struct Case {
        const char* name;
        bool target_exists;
        Existing existing;
        bool put;
        int error;
        std::string target_after;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "replaces", true, Existing::Replace, true, 0, "new" },
             { "makes", false, Existing::Replace, true, 0, "new" },
             { "links", false, Existing::Refuse, true, 0, "new" },
             { "never replaces", true, Existing::Refuse, true, EEXIST, "old" },
             { "dropped", true, Existing::Replace, false, 0, "old" },
         }) {
        teno_testing::TempDir dir;
        const auto target = dir / "target";
        if (c.target_exists)
            teno_testing::write_file(target, "old");
        {
            auto file = files::NewFile::beside(target, 0640);
            ASSERT_TRUE(file) << c.name;
            ASSERT_TRUE(file->write("new")) << c.name;
            ASSERT_TRUE(file->sync_and_close()) << c.name;
            if (c.put) {
                const auto placed = file->put_in_place(target, c.existing);
                EXPECT_EQ(placed ? 0 : placed.error(), c.error) << c.name;
            }
        }
        EXPECT_EQ(teno_testing::read_file(target), c.target_after) << c.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.name;
        if (c.target_after == "new") {
            EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640)) << c.name;
        }
    }
}

// beside() gives exactly the mode asked for; beside_with_umask() makes the file as any new file is.
TEST(Files, NewFileBesideWithUmaskTakesTheUmaskOff)
{
    struct Umask {
        mode_t saved;
        ~Umask() { ::umask(saved); }
    } const restore { ::umask(027) };
    teno_testing::TempDir dir;
    const auto target = dir / "target";
    for (const bool with_umask : { true, false }) {
        auto file = with_umask ? files::NewFile::beside_with_umask(target, 0666) : files::NewFile::beside(target, 0666);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->path().parent_path(), dir.path());
        EXPECT_TRUE(file->path().filename().native().ends_with(".part")) << file->path();
        ASSERT_TRUE(file->sync_and_close());
        ASSERT_TRUE(file->put_in_place(target, files::NewFile::Existing::Replace));
        EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(with_umask ? 0640 : 0666));
    }
}

// A writer killed before it put its file in place leaves the temporary (and SQLite's journal of
// it); the next file made beside the same target removes those of writers that are gone.
TEST(Files, NewFileBesideRemovesTheTemporariesOfWritersThatAreGone)
{
    const pid_t gone = teno_testing::ended_process();

    teno_testing::TempDir dir;
    const auto target = dir / "a.db";
    const std::string dead = "a.db." + std::to_string(gone) + ".Ab3xYz.part";
    const std::string alive = "a.db." + std::to_string(::getppid()) + ".Ab3xYz.part";
    const std::vector<std::pair<std::string, bool>> files {
        { dead, false },
        { dead + "-journal", false },
        { alive, true },                                           // its writer still runs
        { "b.db." + std::to_string(gone) + ".Ab3xYz.part", true }, // another target's
        { "a.db." + std::to_string(gone) + ".Ab3.part", true },    // not a temporary's name
        { "a.db.before-edit." + std::to_string(gone) + ".Ab3xYz.part", true },
    };
    for (const auto& [name, kept] : files)
        teno_testing::write_file(dir / name, "left");
    for (const bool with_umask : { false, true }) {
        auto file = with_umask ? files::NewFile::beside_with_umask(target, 0666) : files::NewFile::beside(target, 0600);
        ASSERT_TRUE(file);
        for (const auto& [name, kept] : files)
            EXPECT_EQ(std::filesystem::exists(dir / name), kept) << name;
        for (const auto& [name, kept] : files)
            if (!kept)
                teno_testing::write_file(dir / name, "left again");
    }
}

// in_folder_of() names its file after the program, not the target, so it fits beside the longest
// name; making one removes the temporaries of that program's writers that are gone, whatever file
// they were for, and nothing else.
TEST(Files, NewFileInTheFolderFitsAnyNameAndRemovesItsProgramsLeftovers)
{
    const pid_t gone = teno_testing::ended_process();
    struct Umask {
        mode_t saved;
        ~Umask() { ::umask(saved); }
    } const restore { ::umask(027) };

    teno_testing::TempDir dir;
    const auto target = dir / std::string(250, 't');
    const std::vector<std::pair<std::string, bool>> files {
        { ".penno-" + std::to_string(gone) + "-Ab3xYz.part", false },
        { ".penno-" + std::to_string(::getppid()) + "-Ab3xYz.part", true }, // its writer still runs
        { ".dorix-" + std::to_string(gone) + "-Ab3xYz.part", true },        // another program's
        { ".penno-" + std::to_string(gone) + "-Ab3.part", true },           // not a temporary's name
        { "penno-" + std::to_string(gone) + "-Ab3xYz.part", true },
    };
    using Umasked = files::NewFile::Umask;
    for (const Umasked umask : { Umasked::Ignore, Umasked::Apply }) {
        for (const auto& [name, kept] : files)
            teno_testing::write_file(dir / name, "left");
        auto file = files::NewFile::in_folder_of(target, "penno", 0666, umask);
        ASSERT_TRUE(file) << files::os_error(file.error());
        EXPECT_TRUE(file->path().filename().native().starts_with(".penno-" + std::to_string(::getpid()) + "-"))
            << file->path();
        EXPECT_TRUE(file->path().filename().native().ends_with(".part")) << file->path();
        for (const auto& [name, kept] : files)
            EXPECT_EQ(std::filesystem::exists(dir / name), kept) << name;
        ASSERT_TRUE(file->sync_and_close());
        ASSERT_TRUE(file->put_in_place(target, files::NewFile::Existing::Replace));
        EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms(umask == Umasked::Apply ? 0640 : 0666));
    }
}
