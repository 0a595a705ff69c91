// Opening files: the header test, the read-only reasons, sidecar files left by other processes,
// and the inputs that must fail cleanly.
#include "fixture.hpp"
#include "teno_testing/descriptors.hpp"
#include "teno_testing/unprivileged.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/sql/quote.hpp"

#include "sql/stmt.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using teno_db::Access;
using teno_db::Db;
using teno_db::ReadOnlyBecause;
using teno_db_test::OtherProcess;

struct Folder : teno_testing::TempDir {
    std::filesystem::path db(const std::string& name = "a.db")
    {
        auto path = *this / name;
        teno_db_test::make_db(path, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
        return path;
    }
    void touch(const std::filesystem::path& path) { teno_testing::write_file(path, ""); }
};

std::optional<ReadOnlyBecause> read_only(const std::filesystem::path& path, Access access)
{
    auto db = Db::open(path, access);
    EXPECT_TRUE(db) << db.error().display();
    return db ? db->read_only() : std::nullopt;
}

TEST(Open, ReasonsFollowAccessSidecarsAndPermissionBits)
{
    struct Case {
        Access access;
        bool writable, shm_locked, wal_unfinished;
        std::optional<ReadOnlyBecause> expected;
    };
    using R = ReadOnlyBecause;
    const Case cases[] = {
        { Access::Browse, true, false, false, R::Browsing },
        { Access::Browse, true, true, true, R::Browsing },
        { Access::Edit, true, false, false, std::nullopt },
        { Access::Edit, true, true, false, R::InUseElsewhere },
        { Access::Edit, true, false, true, R::UnfinishedLog },
        { Access::Edit, false, false, true, R::NotWritable },
        { Access::Edit, false, true, false, R::NotWritable },
        { Access::Force, false, true, true, std::nullopt },
    };
    for (const auto& c : cases) {
        Folder folder;
        auto path = folder.db();
        std::optional<OtherProcess> holder;
        if (c.wal_unfinished)
            OtherProcess(path, OtherProcess::Mode::CrashAfterWrite);
        if (c.shm_locked)
            holder.emplace(path, OtherProcess::Mode::HoldOpen);
        if (!c.writable)
            std::filesystem::permissions(path,
                std::filesystem::perms::owner_read | std::filesystem::perms::group_read
                    | std::filesystem::perms::others_read);
        SCOPED_TRACE(::testing::Message() << "access " << int(c.access) << " writable " << c.writable << " shm "
                                          << c.shm_locked << " wal " << c.wal_unfinished);
        EXPECT_EQ(read_only(path, c.access), c.expected);
    }
}

TEST(Open, BothSidecarsInUseGivesInUseElsewhereFirst)
{
    Folder folder;
    auto path = folder.db();
    OtherProcess(path, OtherProcess::Mode::CrashAfterWrite);
    OtherProcess holder(path, OtherProcess::Mode::HoldOpen);
    auto a = teno_db::assess(path);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->reasons, (std::vector { ReadOnlyBecause::InUseElsewhere, ReadOnlyBecause::UnfinishedLog }));
}

TEST(Open, LeftoverSidecarsWithoutALockDoNotMakeAFileReadOnly)
{
    Folder folder;
    auto path = folder.db();
    folder.touch(teno_db::sidecar(path, "-shm"));
    folder.touch(teno_db::sidecar(path, "-wal"));
    EXPECT_EQ(read_only(path, Access::Edit), std::nullopt);

    // SQLite's own leftovers after another program browsed a WAL database and closed it.
    teno_db_test::make_db(path, "PRAGMA journal_mode=WAL");
    {
        OtherProcess browsed(path, OtherProcess::Mode::HoldOpen);
    }
    EXPECT_EQ(read_only(path, Access::Edit), std::nullopt);
}

TEST(Open, WritableFolderRuleAndBareNames)
{
    Folder folder;
    auto path = folder.db();
    EXPECT_TRUE(teno_db::assess(path)->writable);
    std::filesystem::permissions(folder.path(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(teno_db::assess(path)->writable);
    EXPECT_EQ(read_only(path, Access::Edit), ReadOnlyBecause::NotWritable);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);

    // A bare file name lives in the current folder, which is writable.
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    auto bare = teno_db::assess("a.db");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->writable);
}

TEST(Open, WritableHandleWritesAndReadOnlyHandleRefusesWriters)
{
    Folder folder;
    auto path = folder.db();
    auto edit = Db::open(path, Access::Edit);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->require_writable());
    EXPECT_TRUE(teno_db::exec(edit->connection(), "INSERT INTO t VALUES (2)"));

    auto browse = Db::open(path, Access::Browse);
    ASSERT_TRUE(browse);
    auto refused = browse->require_writable();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "this database is open read-only: opened for browsing");
    auto write = teno_db::exec(browse->connection(), "INSERT INTO t VALUES (3)");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().display(), "attempt to write a readonly database");
    EXPECT_EQ(browse->path(), path);
    EXPECT_FALSE(browse->geopackage());
}

// A second handle beside a writable one, as a long read on another thread takes it: it reads
// the same file (also after the current folder changed under a bare name), only what is
// committed, with the first handle's budgets, refuses writes, and knows a GeoPackage's functions.
TEST(Open, AHandleBesideReadsWhatIsCommittedToTheSameFile)
{
    Folder folder;
    folder.db();
    teno_db_test::make_db(folder / "a.db",
        "PRAGMA application_id = 1196444487; CREATE VIEW e AS SELECT ST_IsEmpty(NULL);");
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    auto edit = Db::open("a.db", Access::Edit);
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(edit) << edit.error().display();
    teno_db::ReadBudgets budgets = edit->read_budgets();
    budgets.page = std::chrono::milliseconds(1234);
    edit->set_read_budgets(budgets);

    auto beside = edit->open_beside();
    ASSERT_TRUE(beside) << beside.error().display();
    EXPECT_EQ(beside->read_budgets().page, std::chrono::milliseconds(1234));
    EXPECT_EQ(beside->read_only(), ReadOnlyBecause::Browsing);
    EXPECT_TRUE(beside->geopackage());
    EXPECT_EQ(beside->count("e"), 1);
    EXPECT_FALSE(teno_db::exec(beside->connection(), "INSERT INTO t VALUES (5)"));

    ASSERT_TRUE(teno_db::exec(edit->connection(), "BEGIN; INSERT INTO t VALUES (2)"));
    EXPECT_EQ(beside->count("t"), 1);
    ASSERT_TRUE(teno_db::exec(edit->connection(), "COMMIT"));
    EXPECT_EQ(beside->count("t"), 2);
}

// The handle beside is kept open with its database: lent again it is the same one, so its schema
// is read once; a read lent one meanwhile gets one of its own, closed as it comes back. Each comes
// with the database's budgets, holds no lock while idle, and closes with the database.
TEST(Open, AHandleBesideIsKeptForOneReadAtATimeAndClosesWithItsDatabase)
{
    Folder folder;
    const auto path = folder.db();
    {
        Db db = teno_db_test::open_or_die(path, Access::Browse);
        sqlite3* kept = nullptr;
        {
            auto first = db.lend_beside();
            ASSERT_TRUE(first && *first) << (first ? "no handle" : first.error().display());
            kept = (*first)->db().connection();
            EXPECT_EQ((*first)->db().count("t"), 1);
            auto second = db.lend_beside();
            ASSERT_TRUE(second && *second);
            EXPECT_NE((*second)->db().connection(), kept);
            EXPECT_EQ((*second)->db().count("t"), 1);
            EXPECT_EQ(teno_testing::descriptors_on(path), 3);
            first->reset();  // kept
            second->reset(); // closed: one is kept already
        }
        EXPECT_EQ(teno_testing::descriptors_on(path), 2);
        teno_db::ReadBudgets budgets = db.read_budgets();
        budgets.page = std::chrono::milliseconds(1234);
        db.set_read_budgets(budgets);
        auto again = db.lend_beside();
        ASSERT_TRUE(again && *again);
        EXPECT_EQ((*again)->db().connection(), kept);
        EXPECT_EQ((*again)->db().read_budgets().page, std::chrono::milliseconds(1234));
        EXPECT_EQ((*again)->db().count("t"), 1);

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK)
            << "an idle handle holds a lock";
        sqlite3_close(other);
    }
    EXPECT_EQ(teno_testing::descriptors_on(path), 0);
}

// One file is one identity whatever name opened it (a hard link, a path through a linked folder);
// once another file is at the path, neither a handle beside nor a lent one reads it, and each says
// so in one form, while the handle still reads the file it opened.
TEST(Open, AFileIsKnownByWhatItIsAndAnotherAtItsPathIsNeverReadBeside)
{
    Folder folder;
    const auto path = folder.db("z.db");
    std::filesystem::create_hard_link(path, folder / "linked.db");
    std::filesystem::create_directory_symlink(folder.path(), folder / "through");
    Db db = teno_db_test::open_or_die(path, Access::Browse);
    for (const auto& name : { folder / "linked.db", folder / "through" / "z.db" })
        EXPECT_EQ(teno_db_test::open_or_die(name, Access::Browse).identity(), db.identity()) << name;
    EXPECT_NE(teno_db_test::open_or_die(folder.db("other.db"), Access::Browse).identity(), db.identity());

    auto kept = db.lend_beside();
    ASSERT_TRUE(kept && *kept);
    kept->reset();
    teno_db_test::make_db(folder / "z2.db", "CREATE TABLE t(x); INSERT INTO t VALUES (7), (7), (7);");
    std::filesystem::rename(folder / "z2.db", path);
    const std::string replaced = "z.db was replaced on disk since it was opened: open it again to see the new file";
    ASSERT_FALSE(db.require_same_file());
    EXPECT_EQ(db.require_same_file().error().display(), replaced);
    auto beside = db.open_beside();
    ASSERT_FALSE(beside) << "counted " << beside->count("t").value_or(-1) << " rows of the other file";
    EXPECT_EQ(beside.error().display(), replaced);
    auto lent = db.lend_beside();
    ASSERT_FALSE(lent);
    EXPECT_EQ(lent.error().display(), replaced);
    EXPECT_EQ(db.count("t"), 1);
}

TEST(Open, ForeignKeysAreEnforcedAndExtensionsCannotLoad)
{
    Folder folder;
    auto path = folder.db();
    auto db = Db::open(path, Access::Edit);
    ASSERT_TRUE(db);
    EXPECT_EQ(teno_db::query_int64(db->connection(), "PRAGMA foreign_keys"), 1);
    auto load = teno_db::exec(db->connection(), "SELECT load_extension('libm.so.6')");
    ASSERT_FALSE(load);
    EXPECT_EQ(load.error().display(), "not authorized");
}

TEST(Open, BadInputGivesClearTexts)
{
    Folder folder;
    const auto dir = folder.path().string();
    teno_testing::write_file(folder / "x15", "SQLite format 3");
    teno_testing::write_file(folder / "x16", std::string("SQLite format 3x"));
    teno_testing::write_file(folder / "notes.txt", "just some text that is long enough to have a header\n");
    teno_testing::write_file(folder / "bad\xFF.db", "nope, not a database at all");
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    struct Case {
        std::string name, text;
    };
    const Case cases[] = {
        { "missing.db", "No such file or directory (os error 2)" },
        { "folder", "Is a directory (os error 21)" },
        { "x15", dir + "/x15 is not a SQLite database" },
        { "x16", dir + "/x16 is not a SQLite database" },
        { "notes.txt", dir + "/notes.txt is not a SQLite database" },
        { "bad\xFF.db", dir + "/bad\uFFFD.db is not a SQLite database" },
        // A FIFO would block a plain open until a writer came; it is refused at once.
        { "fifo", dir + "/fifo is not a SQLite database" },
    };
    for (const auto& c : cases)
        for (Access access : { Access::Browse, Access::Edit, Access::Force }) {
            auto db = Db::open(folder / c.name, access);
            ASSERT_FALSE(db) << c.name;
            EXPECT_EQ(db.error().display(), c.text);
        }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.db"));
}

TEST(Open, UnreadableFileGivesPermissionDenied)
{
    Folder folder;
    auto path = folder.db();
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const auto answer = teno_testing::as_unprivileged_user(folder.path(), [&] {
        auto db = Db::open(path, Access::Browse);
        return db ? std::string("opened") : db.error().display();
    });
    EXPECT_EQ(answer, "Permission denied (os error 13)");
}

TEST(Open, HeaderOnlyFileOpensAndFailsOnFirstQuery)
{
    Folder folder;
    teno_testing::write_file(folder / "header.db", std::string("SQLite format 3\0", 16) + std::string(100, '\x7f'));
    auto db = Db::open(folder / "header.db", Access::Browse);
    ASSERT_TRUE(db) << db.error().display();
    auto objects = db->objects();
    ASSERT_FALSE(objects);
    EXPECT_EQ(objects.error().display(), "file is not a database");
}

TEST(Open, RelativePathStartingWithFileIsNotAUri)
{
    Folder folder;
    std::filesystem::create_directory(folder / "file:x?mode=memory");
    auto path = folder.db("file:x?mode=memory/a.db");
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    auto db = Db::open("file:x?mode=memory/a.db", Access::Edit);
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(db) << db.error().display();
    EXPECT_EQ(teno_db::query_int64(db->connection(), "SELECT count(*) FROM t"), 1);
}

// 200 rows of zero blobs, and the journal of a writer killed while it changed them all and deleted half.
void make_hot(const std::filesystem::path& path)
{
    teno_db_test::make_db(path,
        "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
        " INSERT INTO t SELECT i, zeroblob(900) FROM n;");
    teno_db_test::leave_hot_journal(path, "UPDATE t SET v = randomblob(900); DELETE FROM t WHERE id > 100;");
}

// A writer killed mid-transaction leaves a hot journal. Browsing cannot roll it back, so it says
// so (and every read does) rather than blaming the reader; editing rolls it back and the file
// holds what it held before the transaction.
TEST(Open, AHotJournalIsToldWhileBrowsingAndRolledBackByEditing)
{
    Folder dir;
    const auto path = dir / "hot.db";
    make_hot(path);
    const std::string sentence(teno_db::unfinished_write_text);

    auto browsing = Db::open(path, Access::Browse);
    ASSERT_TRUE(browsing) << browsing.error().display();
    EXPECT_EQ(browsing->read_only(), ReadOnlyBecause::UnfinishedWrite);
    EXPECT_EQ(teno_db::text(ReadOnlyBecause::UnfinishedWrite), sentence);
    auto counted = browsing->count("t");
    ASSERT_FALSE(counted);
    EXPECT_EQ(counted.error().display(), sentence);
    EXPECT_TRUE(std::filesystem::exists(path.native() + "-journal")) << "browsing changed nothing";

    auto editing = Db::open(path, Access::Edit);
    ASSERT_TRUE(editing) << editing.error().display();
    EXPECT_EQ(editing->read_only(), std::nullopt);
    EXPECT_EQ(teno_db::query_int64(editing->connection(), "SELECT count(*) FROM t WHERE v = zeroblob(900)"), 200);
    EXPECT_EQ(read_only(path, Access::Browse), ReadOnlyBecause::Browsing);
}

// The same file for a user who may write neither it nor its folder: nothing here can roll it
// back, so every way of opening it reads the file as it was before the unfinished write, from a
// copy, and the file and its journal stay as they are for someone who may.
TEST(Open, AHotJournalThisUserCannotRollBackIsReadFromACopy)
{
    Folder dir;
    const auto path = dir / "hot.db";
    make_hot(path);
    const std::string journal = path.native() + "-journal";
    const std::string file_bytes = teno_testing::read_file(path);
    const std::string journal_bytes = teno_testing::read_file(journal);
    using std::filesystem::perms;
    std::filesystem::permissions(path, perms::owner_read | perms::group_read | perms::others_read);
    std::filesystem::permissions(dir.path(), perms::owner_read | perms::owner_exec);
    const auto answer = teno_testing::as_unprivileged_user(dir.path(), [&] {
        std::string out;
        for (Access access : { Access::Browse, Access::Edit, Access::Force }) {
            auto db = Db::open(path, access);
            if (!db)
                return db.error().display();
            auto whole = teno_db::query_int64(db->connection(), "SELECT count(*) FROM t WHERE v = zeroblob(900)");
            // Nothing else can read that copy.
            auto beside = db->open_beside();
            out += std::string(teno_db::text(db->read_only().value_or(ReadOnlyBecause::Browsing))) + ": "
                + (whole ? std::to_string(*whole) : whole.error().display()) + "; "
                + (beside ? "beside" : beside.error().display()) + "\n";
        }
        return out;
    });
    const std::string line = std::string(teno_db::unfinished_write_not_writable_text)
        + ": 200; this file is read from a private copy, which no second handle can read\n";
    EXPECT_EQ(answer, line + line + line);
    std::filesystem::permissions(dir.path(), perms::owner_all);
    EXPECT_TRUE(teno_testing::read_file(path) == file_bytes) << "the file changed";
    EXPECT_TRUE(teno_testing::read_file(journal) == journal_bytes) << "the journal changed";
    EXPECT_EQ(teno_db::who_may_recover(path),
        "nobody, who owns the file, or an administrator can finish it by opening the file for editing");
}

// A file in WAL mode in a folder this user may not write, where SQLite cannot make the -shm and
// -wal it reads the file through. With no -wal holding changes the file is read alone, by the
// handle beside it too; changes in a -wal are read through the -shm that is there, and never
// passed over where it is not: that file is refused, saying what stops it and what to do.
TEST(Open, AWalFileInAFolderThisUserMayNotWrite)
{
    enum class Left { Nothing, EmptyLog, ShmAlone, LogAndShm, LogAlone };
    const std::string name = "w #?%.db";
    const std::string refused = name + " could not be opened: its last changes are in " + name + "-wal, read through "
        + name + "-shm, and this user may not make " + name
        + "-shm in its folder; open it once as someone who may write that folder, or copy " + name + " with " + name
        + "-wal into a folder you can write\n";
    const auto read = [](const std::string& tables) {
        return "opened for browsing: 3 rows, " + tables + " tables, beside " + tables
            + "\nthe file or its folder is not writable: 3 rows, " + tables + " tables, beside " + tables + "\n";
    };
    const std::pair<Left, std::string> cases[] = {
        { Left::Nothing, read("1") },
        { Left::EmptyLog, read("1") },
        { Left::ShmAlone, read("1") },
        { Left::LogAndShm, read("2") },
        { Left::LogAlone, refused + refused },
    };
    for (const auto& [left, told] : cases) {
        Folder dir;
        const auto path = dir / name;
        teno_db_test::make_db(path,
            "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3); PRAGMA journal_mode = WAL;");
        if (left == Left::EmptyLog)
            dir.touch(teno_db::sidecar(path, "-wal"));
        if (left >= Left::ShmAlone) {
            // A writer that died with a table of its own in the log.
            OtherProcess crashed(path, OtherProcess::Mode::CrashAfterWrite);
        }
        if (left == Left::ShmAlone)
            std::filesystem::remove(teno_db::sidecar(path, "-wal"));
        if (left == Left::LogAlone)
            std::filesystem::remove(teno_db::sidecar(path, "-shm"));
        // The file and its log as they were; the -shm is SQLite's memory, which readers write.
        const auto contents = [&] {
            std::map<std::string, std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                if (!entry.path().native().ends_with("-shm"))
                    files[entry.path().filename()] = teno_testing::read_file(entry.path());
            return files;
        };
        const auto before = contents();
        using std::filesystem::perms;
        std::filesystem::permissions(dir.path(), perms::owner_read | perms::owner_exec);
        const auto answer = teno_testing::as_unprivileged_user(dir.path(), [&] {
            std::string out;
            for (Access access : { Access::Browse, Access::Edit }) {
                auto db = Db::open(path, access);
                if (!db) {
                    out += db.error().display() + "\n";
                    continue;
                }
                const auto count = [](const Db& handle, const char* sql) {
                    auto value = teno_db::query_int64(handle.connection(), sql);
                    return value ? std::to_string(*value) : value.error().display();
                };
                auto beside = db->open_beside();
                out += std::string(teno_db::text(db->read_only().value_or(ReadOnlyBecause::Browsing))) + ": "
                    + count(*db, "SELECT count(*) FROM t") + " rows, "
                    + count(*db, "SELECT count(*) FROM sqlite_master") + " tables, beside "
                    + (beside ? count(*beside, "SELECT count(*) FROM sqlite_master") : beside.error().display()) + "\n";
            }
            return out;
        });
        std::filesystem::permissions(dir.path(), perms::owner_all);
        EXPECT_EQ(answer, told) << static_cast<int>(left);
        EXPECT_TRUE(contents() == before) << "the files changed " << static_cast<int>(left);
    }
}

TEST(Sidecar, AppendsToTheLastComponent)
{
    EXPECT_EQ(teno_db::sidecar("d/a.db", "-shm"), std::filesystem::path("d/a.db-shm"));
    EXPECT_EQ(teno_db::sidecar("/x/b\xFF", "-wal"), std::filesystem::path("/x/b\xFF-wal"));
}

}
