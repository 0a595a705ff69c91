// System error texts, the same English words whatever the locale, and new files put in place.
#include "teno_base/files.hpp"
#include "teno_base/new_file.hpp"

#include "temporary_seam.hpp"

#include <teno_testing/german_locale.hpp>
#include <teno_testing/leftovers.hpp>
#include <teno_testing/process.hpp>
#include <teno_testing/temp_dir.hpp>
#include <teno_testing/unprivileged.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    const auto replaced = files::replace(dir / "missing" / "target", "penno", "x", 0600);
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
            auto file = files::NewFile::in_folder_of(target, "penno", 0640, files::NewFile::Umask::Ignore);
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

// in_folder_of() names its file after the program, not the target, so it fits beside the longest
// name; making one removes the leftovers of that program's writers that are gone, whatever file
// they were for, and nothing else: not a user's file named like one, nor another program's, nor
// a running writer's, nor a link, a folder or another user's.
TEST(Files, NewFileInTheFolderFitsAnyNameAndRemovesOnlyItsProgramsLeftovers)
{
    struct Umask {
        mode_t saved;
        ~Umask() { ::umask(saved); }
    } const restore { ::umask(027) };

    using Umasked = files::NewFile::Umask;
    for (const Umasked umask : { Umasked::Ignore, Umasked::Apply }) {
        teno_testing::TempDir dir;
        const std::string name(250, 't');
        const auto target = dir / name;
        const teno_testing::Leftovers leftovers(dir.path(), "penno", "x.md");
        auto file = files::NewFile::in_folder_of(target, "penno", 0666, umask);
        ASSERT_TRUE(file) << files::os_error(file.error());
        EXPECT_TRUE(file->path().filename().native().starts_with(".penno-" + std::to_string(::getpid()) + "-"))
            << file->path();
        EXPECT_TRUE(file->path().filename().native().ends_with(".part")) << file->path();
        EXPECT_EQ(leftovers.wrong(), "");
        ASSERT_TRUE(file->sync_and_close());
        ASSERT_TRUE(file->put_in_place(target, files::NewFile::Existing::Replace));
        EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms(umask == Umasked::Apply ? 0640 : 0666));
    }
}

// Run by an ordinary user in a folder anyone may write, the program removes its own leftovers
// there but never another user's, which that folder would let it remove.
TEST(Files, AnotherUsersLeftoverStaysInAFolderAnyoneMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make another user's file";
    teno_testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const auto shared = dir / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string others = ".penno-" + std::to_string(teno_testing::ended_process()) + "-Others.part";
    teno_testing::write_file(shared / others, "root's");
    teno_testing::TempDir home;
    const std::string answer = teno_testing::as_unprivileged_user(home.path(), [&] {
        const teno_testing::Leftovers leftovers(shared, "penno", "x.md");
        files::remove_stale_temporaries_in(shared, "penno");
        return leftovers.wrong() + (std::filesystem::exists(shared / others) ? "" : "removed another user's leftover");
    });
    EXPECT_EQ(answer, "");
}

// A writer holds its temporary's lock until the file has its name, so a remover that cannot
// see the writer's process (in another process namespace) still leaves it alone.
TEST(Files, AWriterHoldsItsTemporarysLockUntilItIsInPlace)
{
    teno_testing::TempDir dir;
    auto file = files::NewFile::in_folder_of(dir / "a.md", "penno", 0600, files::NewFile::Umask::Ignore);
    ASSERT_TRUE(file);
    const auto lockable = [path = file->path()] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    };
    EXPECT_FALSE(lockable()) << "while it is written";
    ASSERT_TRUE(file->write("new"));
    ASSERT_TRUE(file->sync_and_close());
    EXPECT_FALSE(lockable()) << "once synced, until it has its name";
    ASSERT_TRUE(file->put_in_place(dir / "a.md", files::NewFile::Existing::Replace));
    const int fd = ::open((dir / "a.md").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the placed file is not held";
    ::close(fd);
}

namespace {

// The exit status of a child, or -1 when it did not end normally.
int exit_status_of(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Removes penno's leftovers in `folder` from a process in a process namespace of its own, where
// no process of this one's has its number, so every writer looks gone. False when no such
// process could be made here.
bool remove_leftovers_from_another_namespace(const std::filesystem::path& folder)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The namespace is its children's: the remover is the first of them.
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(2);
        const pid_t remover = ::fork();
        if (remover == 0) {
            files::remove_stale_temporaries_in(folder, "penno");
            ::_exit(0);
        }
        ::_exit(remover > 0 ? exit_status_of(remover) : 2);
    }
    return exit_status_of(child) == 0;
}

}

// A remover that cannot see the writer's process takes its temporary for a leftover: the
// temporary is locked before that remover can find it (made without a name, locked, then
// linked), or, where the file system cannot make a file without a name, a temporary taken away
// before its lock is made again. The save goes through either way.
TEST(Files, ARemoverThatCannotSeeTheWriterNeverFailsItsSave)
{
    auto& seam = files::seam::temporaries();
    struct Restore {
        files::seam::Temporaries& seam;
        ~Restore() { seam = {}; }
    } const restore { seam };
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "made without a name" : "made under its name");
        teno_testing::TempDir dir;
        bool removed_from_outside = true;
        std::vector<std::filesystem::path> names;
        seam.unnamed = unnamed;
        seam.named = [&](const std::filesystem::path& name) {
            names.push_back(name);
            if (names.size() == 1)
                removed_from_outside = remove_leftovers_from_another_namespace(dir.path());
        };
        auto file = files::NewFile::in_folder_of(dir / "a.md", "penno", 0600, files::NewFile::Umask::Ignore);
        if (!removed_from_outside)
            GTEST_SKIP() << "no process namespace can be made here";
        ASSERT_TRUE(file) << files::os_error(file.error());
        ASSERT_TRUE(file->write("new"));
        ASSERT_TRUE(file->sync_and_close());
        const auto placed = file->put_in_place(dir / "a.md", files::NewFile::Existing::Replace);
        ASSERT_TRUE(placed) << files::os_error(placed.error());
        EXPECT_EQ(teno_testing::read_file(dir / "a.md"), "new");
        // Made under its name, the first was taken before its lock and the second kept.
        EXPECT_EQ(names.size(), unnamed ? 1u : 2u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}
