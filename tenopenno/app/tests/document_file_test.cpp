#include "tenopenno/document_file.hpp"
#include "tenopenno/kept_text.hpp"

#include <teno_testing/german_locale.hpp>
#include <teno_testing/leftovers.hpp>
#include <teno_testing/process.hpp>
#include <teno_testing/small_tmpfs.hpp>
#include <teno_testing/temp_dir.hpp>
#include <teno_testing/unprivileged.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tenopenno {
namespace {

std::string numbered_lines(std::size_t bytes)
{
    std::string text;
    for (int line = 0; text.size() < bytes; ++line)
        text += "line " + std::to_string(1000000 + line) + " of the document\r\n";
    text.resize(bytes);
    return text;
}

// A write into the file that takes `good` bytes, then fails `times` times (-1: from then on) with
// `error`, or with 0 by writing nothing (an errno left from before stays), then writes again.
PositionedWrite failing_after(std::size_t good, int error, int times)
{
    struct Left {
        std::size_t good;
        int failures;
    };
    auto left = std::make_shared<Left>(Left { good, times });
    return [left, error](int fd, const void* data, std::size_t size, off_t at) -> ssize_t {
        if (left->good > 0) {
            const ssize_t wrote = ::pwrite(fd, data, std::min(size, left->good), at);
            left->good -= static_cast<std::size_t>(std::max<ssize_t>(wrote, 0));
            return wrote;
        }
        if (left->failures == 0)
            return ::pwrite(fd, data, size, at);
        if (left->failures > 0)
            --left->failures;
        errno = error == 0 ? ENOENT : error;
        return error == 0 ? 0 : -1;
    };
}

std::size_t entries(const std::filesystem::path& folder)
{
    std::error_code missing;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder, missing), {}));
}

// Saves with the program's kept-text folder in the test's own scratch folder.
class DocumentFileTest : public ::testing::Test {
protected:
    std::expected<void, SaveFailure> save(const std::string& path, std::string_view bytes) const
    {
        return write_document_file(path, bytes, setup);
    }
    std::size_t kept_files() const { return entries(setup.kept_folder); }
    // Gives the file a save whose writes fail after 4,096 bytes, the put-back too, and tells it:
    // the file is damaged, and the answer is the old text kept.
    std::filesystem::path damage(const std::string& path) const
    {
        SaveSetup failing = setup;
        failing.write_at = failing_after(4096, EIO, -1);
        auto failed = write_document_file(path, std::string(teno_testing::read_file(path).size(), 'd'), failing);
        if (failed || !failed.error().record) {
            ADD_FAILURE() << "the save was put back";
            return {};
        }
        failed.error().record->told();
        return failed.error().kept_text;
    }

    teno_testing::TempDir state;
    SaveSetup setup { state / "kept" };
};

TEST_F(DocumentFileTest, ReadsAndRewrites)
{
    teno_testing::TempDir dir;
    const auto path = (dir / "a.md").string();
    teno_testing::write_file(path, "one\r\ntwo");
    ASSERT_EQ(read_document_file(path).value(), "one\r\ntwo");
    ASSERT_TRUE(save(path, "x\r\ny").has_value());
    EXPECT_EQ(teno_testing::read_file(path), "x\r\ny");
    ASSERT_TRUE(save(path, "").has_value());
    EXPECT_EQ(teno_testing::read_file(path), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left";
}

// On a disk filled to its last byte a save either writes the whole new text or leaves the file as
// it was, byte for byte, with nothing left beside it. A save needing only the growth succeeds.
TEST_F(DocumentFileTest, AFullDiskNeverLeavesAPartialFile)
{
    const std::string hundred_k = numbered_lines(100 * 1024);
    const std::string lines_1200 = numbered_lines(1200 * 18);
    struct Case {
        const char* what;
        std::string old_text;
        std::string new_text;
        off_t left;
        bool saves;
    } cases[] = {
        { "typed at the start", hundred_k, "abc" + hundred_k, 0, false },
        { "32 KB pasted at the top", lines_1200, std::string(32 * 1024, 'p') + lines_1200, 0, false },
        { "32 KB pasted with 8 KB free", lines_1200, std::string(32 * 1024, 'p') + lines_1200, 8192, false },
        { "room for the growth, not for a copy", hundred_k, std::string(8192, 'p') + hundred_k, 16384, true },
        { "shorter", hundred_k, "abc" + hundred_k.substr(5000), 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        teno_testing::SmallTmpfs disk("256k");
        if (!disk.unavailable().empty())
            GTEST_SKIP() << disk.unavailable();
        const auto path = (disk / "a.md").string();
        teno_testing::write_file(path, c.old_text);
        disk.fill_leaving(c.left);
        const auto written = save(path, c.new_text);
        ASSERT_EQ(written.has_value(), c.saves) << (written ? "saved" : written.error().reason);
        if (!c.saves) {
            EXPECT_EQ(written.error().reason, "No space left on device");
            EXPECT_TRUE(written.error().no_room);
        }
        EXPECT_TRUE(teno_testing::read_file(path) == (c.saves ? c.new_text : c.old_text));
        EXPECT_EQ(disk.names(), (std::set<std::string> { "a.md", "filler" }));
    }
}

// A save keeps what makes the file the user's: its owner and mode, the other names of a hard
// link, and a symbolic link pointing where it did.
TEST_F(DocumentFileTest, ASaveKeepsTheFilesIdentity)
{
    teno_testing::TempDir dir;
    const auto path = (dir / "a.md").string();
    teno_testing::write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), teno_testing::unprivileged_id, teno_testing::unprivileged_id), 0);
    }
    ASSERT_TRUE(save(path, "new").has_value());
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, teno_testing::unprivileged_id);
        EXPECT_EQ(info.st_gid, teno_testing::unprivileged_id);
    }
    EXPECT_EQ(teno_testing::read_file(path), "new");

    const auto other = (dir / "other name.md").string();
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    ASSERT_TRUE(save(path, "shared").has_value());
    EXPECT_EQ(teno_testing::read_file(other), "shared");
    ASSERT_EQ(::stat(other.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);
    EXPECT_EQ(kept_files(), 0u) << "the old text kept while it was written in place is gone";

    std::filesystem::create_directory(dir / "real");
    const auto target = (dir / "real" / "b.md").string();
    teno_testing::write_file(target, "old");
    const auto link = (dir / "link.md").string();
    ASSERT_EQ(::symlink("real/b.md", link.c_str()), 0);
    ASSERT_TRUE(save(link, "through the link").has_value());
    EXPECT_EQ(std::filesystem::read_symlink(link), "real/b.md");
    EXPECT_EQ(teno_testing::read_file(target), "through the link");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1) << "no temporary left";
}

// A user who may write someone else's file, but cannot give a new file its owner, saves it in place.
TEST_F(DocumentFileTest, AnotherUsersFileKeepsItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another user's file needs root";
    teno_testing::TempDir shared;
    ASSERT_EQ(::chmod(shared.path().c_str(), 0777), 0);
    const auto path = shared / "a.md";
    teno_testing::write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    teno_testing::TempDir home;
    const std::string answer = teno_testing::as_unprivileged_user(home.path(), [&] {
        const auto written = write_document_file(path.string(), "new", { home / "kept" });
        return written ? std::string("saved") : written.error().reason;
    });
    EXPECT_EQ(answer, "saved");
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(teno_testing::read_file(path), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared.path()), {}), 1) << "no temporary left";
}

// A file the user may not write, or one on a read-only file system, is refused and left alone,
// even where its folder would let a new file take its name.
TEST_F(DocumentFileTest, AReadOnlyFileIsRefusedUnchanged)
{
    teno_testing::TempDir dir;
    const auto path = dir / "a.md";
    teno_testing::write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string answer = teno_testing::as_unprivileged_user(dir.path(), [&] {
        const auto written = save(path.string(), "new");
        return (written ? std::string("saved") : written.error().reason) + "; " + teno_testing::read_file(path);
    });
    EXPECT_EQ(answer, "Permission denied; old");

    teno_testing::SmallTmpfs disk("64k");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    teno_testing::write_file(disk / "a.md", "old");
    disk.make_read_only();
    const auto written = save((disk / "a.md").string(), "new");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().reason, "Read-only file system");
    EXPECT_EQ(teno_testing::read_file(disk / "a.md"), "old");
}

TEST_F(DocumentFileTest, RefusesWhatIsNotARegularFile)
{
    teno_testing::TempDir dir;
    const auto fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(read_document_file(fifo).has_value()); // must not block
    EXPECT_FALSE(save(fifo, "x").has_value());
    EXPECT_FALSE(read_document_file(dir.path().string()).has_value());
    EXPECT_FALSE(save(dir.path().string(), "x").has_value());
    EXPECT_FALSE(read_document_file((dir / "missing").string()).has_value());
    EXPECT_FALSE(save("/dev/full", "x").has_value());
}

// GTK and SDL programs run under the user's locale; the texts of answers stay English.
TEST_F(DocumentFileTest, ErrorTextsIgnoreTheLocale)
{
    teno_testing::GermanLocale german;
    if (!german.unavailable().empty())
        GTEST_SKIP() << german.unavailable();
    teno_testing::TempDir dir;
    EXPECT_EQ(read_document_file((dir / "missing").string()).error(), "No such file or directory");
    EXPECT_EQ(save((dir / "missing" / "a.md").string(), "x").error().reason, "No such file or directory");
}

// A file written in place (it has a second name) whose write fails after 4,096 bytes gets its old
// bytes back. Only when they cannot be put back is it left changed, and then the failure says so and
// names the copy of its old text, kept whole.
TEST_F(DocumentFileTest, AWriteInPlaceThatFailsIsUndoneOrItsOldTextIsHandedOver)
{
    const std::string old_text = numbered_lines(64 * 1024);
    const std::string same_size = "LINE " + old_text.substr(5);
    struct Case {
        const char* what;
        std::string new_text;
        int error; // 0: a write that takes nothing
        int times;
        bool put_back;
    };
    const Case cases[] = {
        { "an I/O error once", same_size, EIO, 1, true },
        { "a write that takes nothing", same_size, 0, 1, true },
        { "an I/O error from then on", same_size, EIO, -1, false },
        { "an I/O error from then on, in the growth", old_text + numbered_lines(16 * 1024), EIO, -1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        teno_testing::TempDir dir;
        const auto path = (dir / "a.md").string();
        teno_testing::write_file(path, old_text);
        ASSERT_EQ(::link(path.c_str(), (dir / "b.md").c_str()), 0);
        SaveSetup failing = setup;
        failing.write_at = failing_after(4096, c.error, c.times);
        auto written = write_document_file(path, c.new_text, failing);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().reason, "Input/output error");
        if (c.put_back) {
            EXPECT_TRUE(teno_testing::read_file(path) == old_text);
            EXPECT_EQ(written.error().kept_text, "");
            EXPECT_EQ(kept_files(), 0u);
        } else {
            EXPECT_EQ(teno_testing::read_file(path).substr(0, 5), "LINE ");
            const std::filesystem::path& kept = written.error().kept_text;
            ASSERT_NE(kept, "");
            EXPECT_TRUE(teno_testing::read_file(kept) == old_text);
            EXPECT_EQ(save_failure_text("a.md", written.error()),
                "Could not write a.md (Input/output error) nor put its old text back, so it may be damaged; its old "
                "text is kept at "
                    + kept.string() + "; the edits are kept, unsaved");
            EXPECT_TRUE(take_abandoned_texts(setup.kept_folder).empty()) << "its record is held";
            ASSERT_TRUE(written.error().record);
            written.error().record->told();
            EXPECT_EQ(kept_files(), 1u) << "the text alone";
            EXPECT_TRUE(take_abandoned_texts(setup.kept_folder).empty()) << "told already";
            std::filesystem::remove(kept);
        }
        EXPECT_EQ(entries(dir.path()), 2u) << "nothing left beside";
    }
}

// A writer killed (kill -9) while it rewrites a file in place leaves the file part new, part old;
// its old text stays kept, not taken while the writer still runs, then found until the user has been
// told. A file that a failed save damaged keeps the text kept then: a killed save of it names that.
TEST_F(DocumentFileTest, AWriterKilledHalfWayLeavesTheOldTextToBeFound)
{
    const std::string old_text = numbered_lines(256 * 1024);
    for (const bool damaged_before : { false, true }) {
        SCOPED_TRACE(damaged_before ? "a file a failed save damaged" : "a whole file");
        teno_testing::TempDir dir;
        const auto path = (dir / "a.md").string();
        teno_testing::write_file(path, old_text);
        ASSERT_EQ(::link(path.c_str(), (dir / "b.md").c_str()), 0);
        const std::filesystem::path first_kept = damaged_before ? damage(path) : std::filesystem::path();
        int halted[2];
        ASSERT_EQ(::pipe2(halted, O_CLOEXEC), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            // Writes 4,096 bytes, says so, and waits to be killed.
            SaveSetup halting = setup;
            auto done = std::make_shared<std::size_t>(0);
            halting.write_at = [&, done](int fd, const void* data, std::size_t size, off_t at) -> ssize_t {
                if (*done == 4096) {
                    [[maybe_unused]] const ssize_t told = ::write(halted[1], "h", 1);
                    for (;;)
                        ::pause();
                }
                const ssize_t wrote = ::pwrite(fd, data, std::min<std::size_t>(size, 4096 - *done), at);
                *done += static_cast<std::size_t>(std::max<ssize_t>(wrote, 0));
                return wrote;
            };
            std::optional<KeptText> again;
            if (damaged_before)
                again.emplace(KeptText::keep_again(path, first_kept).value());
            static_cast<void>(
                write_document_file(path, std::string(old_text.size(), 'n'), halting, again ? &*again : nullptr));
            ::_exit(1);
        }
        ASSERT_GT(writer, 0);
        ::close(halted[1]);
        struct Kill {
            pid_t pid;
            void now()
            {
                if (pid <= 0)
                    return;
                ::kill(pid, SIGKILL);
                ::waitpid(std::exchange(pid, 0), nullptr, 0);
            }
            ~Kill() { now(); }
        } kill_writer { writer };
        char halt = 0;
        const ssize_t got = ::read(halted[0], &halt, 1);
        ::close(halted[0]);
        ASSERT_EQ(got, 1) << "the writer ended before it wrote";

        EXPECT_TRUE(take_abandoned_texts(setup.kept_folder).empty()) << "its writer still runs";
        kill_writer.now();
        EXPECT_EQ(teno_testing::read_file(path).substr(4090, 12), "nnnnnn" + old_text.substr(4096, 6));
        auto found = take_abandoned_texts(setup.kept_folder);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].document(), path);
        if (damaged_before) {
            EXPECT_EQ(found[0].text(), first_kept);
        }
        EXPECT_TRUE(teno_testing::read_file(found[0].text()) == old_text);
        EXPECT_EQ(kept_texts_use(setup.kept_folder).texts, 1u) << "no copy of a damaged file";
        EXPECT_TRUE(take_abandoned_texts(setup.kept_folder).empty()) << "held by the program that found it";
        found.clear(); // as when that program stops before the user is told
        found = take_abandoned_texts(setup.kept_folder);
        ASSERT_EQ(found.size(), 1u) << "found again until told";
        found[0].told();
        EXPECT_TRUE(take_abandoned_texts(setup.kept_folder).empty()) << "told once";
        EXPECT_TRUE(std::filesystem::exists(found[0].text())) << "the text stays for the user";
        std::filesystem::remove(found[0].text());
    }
}

// Kept texts left by the program's earlier form, a record file naming the document, are found as
// well; a record without its text says only that the document was never touched, and goes.
TEST_F(DocumentFileTest, KeptTextsOfTheEarlierFormAreFoundToo)
{
    std::filesystem::create_directories(setup.kept_folder);
    teno_testing::write_file(setup.kept_folder / "4242-AbCdEf.path", "/home/u/a.md");
    teno_testing::write_file(setup.kept_folder / "4242-AbCdEf.md", "# old\n");
    teno_testing::write_file(setup.kept_folder / "4243-GhIjKl.path", "/home/u/b.md");
    auto found = take_abandoned_texts(setup.kept_folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].document(), "/home/u/a.md");
    EXPECT_EQ(found[0].text(), setup.kept_folder / "4242-AbCdEf.md");
    found[0].told();
    EXPECT_EQ(kept_files(), 1u) << "the text alone";
}

// After a save that could not be put back, the text kept then stays the file's old text: a later
// save keeps no copy of the damaged file, names that text when it cannot put the file back either,
// and never removes it.
TEST_F(DocumentFileTest, ASaveOfAFileAFailedSaveDamagedKeepsTheFirstOldText)
{
    const std::string old_text = numbered_lines(64 * 1024);
    const std::string new_text(old_text.size(), 'n');
    struct Case {
        const char* what;
        PositionedWrite writes;
        bool saves;
        bool put_back;
    };
    const Case cases[] = {
        { "fails again, not put back", failing_after(4096, EIO, -1), false, false },
        { "fails again, put back", failing_after(4096, EIO, 1), false, true },
        { "succeeds", ::pwrite, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        teno_testing::TempDir dir;
        const auto path = (dir / "a.md").string();
        teno_testing::write_file(path, old_text);
        ASSERT_EQ(::link(path.c_str(), (dir / "b.md").c_str()), 0);
        const std::filesystem::path kept = damage(path);
        const std::string damaged = teno_testing::read_file(path);
        ASSERT_EQ(damaged.substr(0, 4097), std::string(4096, 'd') + old_text[4096]);

        auto again = KeptText::keep_again(path, kept);
        ASSERT_TRUE(again) << again.error().text;
        SaveSetup second = setup;
        second.write_at = c.writes;
        const auto written = write_document_file(path, new_text, second, &*again);
        ASSERT_EQ(written.has_value(), c.saves);
        if (!c.saves) {
            EXPECT_EQ(written.error().kept_text, c.put_back ? std::filesystem::path() : kept);
        }
        if (c.put_back) {
            EXPECT_TRUE(teno_testing::read_file(path) == (c.saves ? new_text : damaged));
        }
        EXPECT_EQ(kept_texts_use(setup.kept_folder).texts, 1u) << "no copy of the damaged file";
        again->discard();
        EXPECT_TRUE(teno_testing::read_file(kept) == old_text) << "the first text stays, whole";
        EXPECT_EQ(kept_files(), 1u) << "its record gone";
        std::filesystem::remove(kept);
    }
}

// With the state folder on the same full disk as a hard-linked document, even an edit that fits is
// refused, the file untouched; the notice says what the user can do and where the kept texts are.
TEST_F(DocumentFileTest, AFullStateFolderRefusesTheSaveAndSaysWhatToDo)
{
    teno_testing::SmallTmpfs disk("256k");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const std::string old_text = numbered_lines(100 * 1024);
    const auto path = (disk / "a.md").string();
    teno_testing::write_file(path, old_text);
    ASSERT_EQ(::link(path.c_str(), (disk / "b.md").c_str()), 0);
    const SaveSetup on_disk { disk / "kept" };
    auto earlier = KeptText::keep(on_disk.kept_folder, disk / "c.md", numbered_lines(20 * 1024));
    ASSERT_TRUE(earlier) << earlier.error().text;
    earlier->hand_over();
    earlier->told();
    disk.fill_leaving(8192);

    const auto written = write_document_file(path, "abc" + old_text.substr(3), on_disk);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(teno_testing::read_file(path) == old_text);
    EXPECT_EQ(save_failure_text("a.md", written.error(), kept_texts_note(on_disk.kept_folder)),
        "Could not write a.md (its old text could not be kept: No space left on device); the edits are kept, "
        "unsaved: free some disk space, then save again; kept old texts stay in "
            + on_disk.kept_folder.string() + " until you remove them (1 text, 20 KB)");
}

constexpr uint32_t acl_user_obj = 0x01, acl_user = 0x02, acl_group_obj = 0x04, acl_mask = 0x10, acl_other = 0x20;
constexpr uint32_t acl_no_id = 0xffffffff;

// An ACL in the form the system keeps it as an attribute: version 2, then (tag, permissions, id).
std::string acl(std::initializer_list<std::array<uint32_t, 3>> entries)
{
    std::string value;
    const auto put = [&](auto number) { value.append(reinterpret_cast<const char*>(&number), sizeof number); };
    put(uint32_t { 2 });
    for (const auto& [tag, permissions, id] : entries) {
        put(static_cast<uint16_t>(tag));
        put(static_cast<uint16_t>(permissions));
        put(id);
    }
    return value;
}

std::string attribute(const std::filesystem::path& path, const char* name)
{
    std::string value(256, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return value;
}

// A new file made in a folder with a default ACL takes that ACL; the file that replaces the old
// one takes the old one's access rights and attributes instead, exactly.
TEST_F(DocumentFileTest, AFileWrittenAnewTakesTheOldRightsNotItsFolders)
{
    teno_testing::TempDir dir;
    const std::string others_write = acl({ { acl_user_obj, 6, acl_no_id }, { acl_user, 6, 65534 },
        { acl_group_obj, 6, acl_no_id }, { acl_mask, 6, acl_no_id }, { acl_other, 4, acl_no_id } });
    if (::setxattr(dir.path().c_str(), "system.posix_acl_default", others_write.data(), others_write.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs on this file system";
    const std::string others_read = acl({ { acl_user_obj, 6, acl_no_id }, { acl_user, 4, 65534 },
        { acl_group_obj, 4, acl_no_id }, { acl_mask, 4, acl_no_id }, { acl_other, 4, acl_no_id } });
    struct Case {
        const char* what;
        std::string access;
        mode_t mode;
    };
    for (const Case& c : { Case { "no ACL", "", 0664 }, Case { "an ACL of its own", others_read, 0644 } }) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "a.md";
        teno_testing::write_file(path, "old");
        if (c.access.empty()) {
            ASSERT_EQ(::removexattr(path.c_str(), "system.posix_acl_access"), 0);
        } else {
            ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", c.access.data(), c.access.size(), 0), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "notes", 5, 0), 0);
        const std::string access = attribute(path, "system.posix_acl_access");
        struct stat before { };
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        ASSERT_TRUE(save(path.string(), "new").has_value());
        struct stat after { };
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_NE(after.st_ino, before.st_ino) << "written anew";
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), access);
        EXPECT_EQ(attribute(path, "user.origin"), "notes");
        std::filesystem::remove(path);
    }
}

// A name as long as the system allows leaves no room for a temporary named after it: the save
// still writes a new file and renames it over the old one, or makes it.
TEST_F(DocumentFileTest, ALongNameIsWrittenAnewToo)
{
    teno_testing::TempDir dir;
    const auto path = (dir / (std::string(247, 'n') + ".md")).string();
    ASSERT_TRUE(save(path, "made").has_value());
    EXPECT_EQ(teno_testing::read_file(path), "made");
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(save(path, "new").has_value());
    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written anew, not in place";
    EXPECT_EQ(teno_testing::read_file(path), "new");
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_EQ(kept_files(), 0u);
}

// A save killed half-way leaves its temporary beside the document. The next save or open in that
// folder removes it, and nothing that is not certainly such a leftover: not the user's
// "x.md.<pid>.final1.part", another user's or another program's file, a running writer's, a link
// or a folder.
TEST_F(DocumentFileTest, OnlyTheProgramsOwnLeftoversAreRemoved)
{
    for (const bool by_save : { true, false }) {
        SCOPED_TRACE(by_save ? "save" : "open");
        teno_testing::TempDir dir;
        const auto path = (dir / "x.md").string();
        teno_testing::write_file(path, "old");
        const teno_testing::Leftovers leftovers(dir.path(), "tenopenno", "x.md");
        if (by_save) {
            ASSERT_TRUE(save(path, "new").has_value());
        } else {
            remove_save_leftovers(path);
        }
        EXPECT_EQ(leftovers.wrong(), "");
    }
}

}
}
