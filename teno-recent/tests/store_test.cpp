// Recording into and reading from the store, against a scratch state home.
#include "teno_recent/recent.hpp"
#include "teno_testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using teno_testing::read_file;
using teno_testing::write_file;

// Every test gets its own state home and home folder, so the store lives at
// tmp/state/tenosuite/recent and no real user data is touched.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store functions read these variables at each call, which is why a test may change
        // them midway and see the effect at once.
        setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
        setenv("HOME", (tmp / "home").c_str(), 1);
        fs::create_directories(store);
        fs::create_directories(tmp / "docs");
    }

    // Creates the document with one byte the first time it is asked for and leaves an existing one
    // untouched; the path returned is not made canonical.
    fs::path doc(const std::string& name)
    {
        auto path = tmp / "docs" / name;
        if (!fs::exists(path))
            write_file(path, "x");
        return path;
    }

    // The exact text record writes for such an entry, ending in its line feed, so tests can build
    // logs byte for byte.
    static std::string line(const std::string& app, const std::string& path, const std::string& opened,
        const std::string& title = "t")
    {
        return teno_recent::to_line({ app, path, title, opened }) + "\n";
    }

    std::vector<std::string> paths_read()
    {
        std::vector<std::string> out;
        for (const auto& e : teno_recent::read())
            out.push_back(e.path);
        return out;
    }

    // Leftover temporaries of a compaction carry the .part extension; any found means a rewrite
    // did not clean up.
    bool part_files_left()
    {
        for (const auto& entry : fs::directory_iterator(store))
            if (entry.path().extension() == ".part")
                return true;
        return false;
    }

    teno_testing::TempDir tmp;
    // Declared after tmp, so tmp is already made when this path is built from it.
    fs::path store = tmp / "state" / "tenosuite" / "recent";
};

TEST_F(Store, RecordWritesOneExactLineForTheCanonicalPath)
{
    const auto target = fs::canonical(doc("a.sqlite"));
    fs::create_symlink(target, tmp / "ln.sqlite");
    // Recording through a symlink stores the target's canonical path, and white space around the
    // title is trimmed away.
    ASSERT_TRUE(teno_recent::record("dorix", tmp / "ln.sqlite", "  ln.sqlite \t"));
    // A title of only white space is stored as an empty string; each call adds its own line even
    // for the same path.
    ASSERT_TRUE(teno_recent::record("dorix", target, "   "));
    const std::string log = read_file(store / "dorix.jsonl");
    // Opened is a UTC time to the second, written with a trailing Z.
    const std::regex expected("\\{\"app\":\"dorix\",\"path\":\"" + target.string()
        + "\",\"title\":\"ln\\.sqlite\",\"opened\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\"\\}\n"
          "\\{\"app\":\"dorix\",\"path\":\""
        + target.string() + "\",\"title\":\"\",\"opened\":\"[^\"]+\"\\}\n");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST_F(Store, RecordRefusesWrongKindsAndUnknownApplications)
{
    const auto file = doc("a.md");
    const auto folder = tmp / "docs";
    struct Case {
        const char* app;
        fs::path path;
    };
    // dorix refuses a folder, vanto and zentro refuse a file, unknown or empty application names
    // are refused, and penno refuses a path that does not exist, all with the same text.
    for (const auto& c : std::initializer_list<Case> { { "dorix", folder }, { "vanto", file }, { "zentro", file },
             { "other", file }, { "", file }, { "penno", tmp / "missing.md" } }) {
        const auto result = teno_recent::record(c.app, c.path, "t");
        ASSERT_FALSE(result) << c.app << " " << c.path;
        EXPECT_EQ(result.error(), teno_recent::refused_document);
    }
    // Refusal happens before anything is written: no log file appears.
    EXPECT_TRUE(fs::is_empty(store));
    // The same kinds refused above are accepted by the applications that take them: a folder for
    // vanto, a file for penno.
    EXPECT_TRUE(teno_recent::record("vanto", folder, "docs"));
    EXPECT_TRUE(teno_recent::record("penno", file, "a.md"));
}

// Files of this process may grow to `limit` bytes while it lives: a write past it stops short,
// as on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit is lowered, so the destructor can raise it back; ignoring SIGXFSZ turns
    // a write past the limit into a short or failed write instead of the signal ending the
    // process.
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores the limit before the handler, the reverse of the order they were changed in.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    // Copying is forbidden so the saved limit and handler are restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
};

TEST_F(Store, AnAppendThatRunsOutOfSpaceLeavesTheLogAsItWas)
{
    const auto a = fs::canonical(doc("a"));
    const auto b = fs::canonical(doc("b"));
    ASSERT_TRUE(teno_recent::record("dorix", a, "a"));
    const std::string before = read_file(store / "dorix.jsonl");
    {
        // Room for only 20 more bytes, well short of one line, so the append fails partway and the
        // test sees whether partial bytes are left behind.
        FileSizeLimit full(before.size() + 20);
        const auto result = teno_recent::record("dorix", b, "b");
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().empty());
    }
    // The log must be byte-equal to its state before the failed append.
    EXPECT_EQ(read_file(store / "dorix.jsonl"), before);
    ASSERT_TRUE(teno_recent::record("dorix", b, "b"));
    // With the limit gone recording works again, and read lists b before a because b was opened
    // later.
    EXPECT_EQ(paths_read(), (std::vector<std::string> { b.string(), a.string() }));
}

// Each torn piece has no line feed, so it shares a physical line with the whole line written after
// it; the reader must still find that whole line.
TEST_F(Store, ATornLineDoesNotHideTheLineWrittenAfterIt)
{
    const std::string whole = line("dorix", "/after", "2026-10-03T08:56:51Z");
    const std::string torn_forget = R"({"path":"/gone","forg)";
    for (const std::string torn : { R"({"app":"dorix","pa)", R"({"app":"dorix","path":"/x","title":)",
             "{\"app\":\"dorix\",\"path\":\"/caf\xC3", "{\"app\":\"dorix\",\"title\":\"\xE2\x82", "{[{\"a\":{" }) {
        write_file(store / "dorix.jsonl", line("dorix", "/before", "2026-10-03T08:00:00Z") + torn + whole);
        // The forget line is torn the same way, yet it still withdraws /gone, so penno's entry for
        // it is not listed.
        write_file(store / "zentro.jsonl",
            torn_forget
                + R"({"path":"/gone","forget":"2026-10-04T00:00:00Z"})"
                  "\n");
        write_file(store / "penno.jsonl", line("penno", "/gone", "2026-10-03T08:00:00Z"));
        // /after comes first because its time is later than /before's.
        EXPECT_EQ(paths_read(), (std::vector<std::string> { "/after", "/before" })) << torn;
    }
    // A log torn by another writer: the next record is still listed, and compaction keeps it.
    const auto c = fs::canonical(doc("c"));
    // A log that holds only a torn line with a cut multi-byte sequence and no final line feed.
    write_file(store / "dorix.jsonl",
        R"({"app":"dorix","path":"/caf)"
        "\xC3");
    ASSERT_TRUE(teno_recent::record("dorix", c, "c"));
    // The torn text is not listed, only the new record.
    EXPECT_EQ(paths_read(), std::vector<std::string> { c.string() });
    std::string log;
    // 200 whole lines plus the torn tail make this record cross the limit, so the log is compacted
    // to 50 lines with the new record last and the torn text gone.
    for (int i = 0; i < 200; ++i)
        log += line("dorix", "/p" + std::to_string(i), "2026-10-03T08:56:51Z");
    for (const char* torn : { R"({"app":"dor)", "{\"app\":\"\xFF\xFE" }) {
        write_file(store / "dorix.jsonl", log + torn);
        ASSERT_TRUE(teno_recent::record("dorix", c, "c"));
        const auto kept = teno_recent::lines(store / "dorix.jsonl");
        ASSERT_EQ(kept.size(), 50u) << torn;
        EXPECT_EQ(teno_recent::parse_recent_line(kept.back())->path, c.string());
    }
}

TEST_F(Store, StateHomeFallsBackWhenEmptyOrRelativeAndIsAbsentWithoutHome)
{
    setenv("XDG_STATE_HOME", "", 1);
    // An empty or relative XDG_STATE_HOME is ignored in favour of HOME/.local/state/tenosuite.
    EXPECT_EQ(teno_recent::state_root(), tmp / "home" / ".local/state/tenosuite");
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(teno_recent::state_root(), tmp / "home" / ".local/state/tenosuite");
    ASSERT_TRUE(teno_recent::record("dorix", doc("a"), "a"));
    EXPECT_TRUE(fs::exists(tmp / "home" / ".local/state/tenosuite/recent/dorix.jsonl"));

    unsetenv("XDG_STATE_HOME");
    unsetenv("HOME");
    // With neither variable set there is no state root: record fails with no_state_directory and
    // read answers an empty list instead of an error.
    EXPECT_FALSE(teno_recent::state_root());
    const auto result = teno_recent::record("dorix", doc("a"), "a");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), teno_recent::no_state_directory);
    EXPECT_TRUE(teno_recent::read().empty());
}

TEST_F(Store, LogOfExactlyTwoHundredLinesIsLeftAlone)
{
    std::string log;
    for (int i = 0; i < 199; ++i)
        log += line("dorix", "/p" + std::to_string(i), "2026-10-03T08:56:51Z");
    write_file(store / "dorix.jsonl", log);
    struct stat before {
    }, after {};
    stat((store / "dorix.jsonl").c_str(), &before);
    // 199 lines plus this record make exactly 200: the line is appended in place.
    ASSERT_TRUE(teno_recent::record("dorix", doc("new"), "new"));
    stat((store / "dorix.jsonl").c_str(), &after);
    // The same inode shows the file was appended to, not replaced.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(teno_recent::lines(store / "dorix.jsonl").size(), 200u);

    // The 201st line triggers compaction down to 50 lines through a temporary file that is then
    // gone.
    ASSERT_TRUE(teno_recent::record("dorix", doc("new"), "new"));
    EXPECT_EQ(teno_recent::lines(store / "dorix.jsonl").size(), 50u);
    EXPECT_FALSE(part_files_left());
}

// 299 lines cycle through ten paths; with the new record that makes 300 lines.
TEST_F(Store, CompactionKeepsTheNewestLineOfEachPathInOrder)
{
    std::string log;
    for (int i = 0; i < 299; ++i)
        log += line("dorix", "/p" + std::to_string(i % 10), "2026-10-03T08:56:51Z", std::to_string(i));
    write_file(store / "dorix.jsonl", log);
    const auto path = fs::canonical(doc("new"));
    ASSERT_TRUE(teno_recent::record("dorix", path, "new"));
    const auto kept = teno_recent::lines(store / "dorix.jsonl");
    // Only the newest line of each path survives, in the order those lines had: ten old paths plus
    // the new one.
    ASSERT_EQ(kept.size(), 11u);
    for (int k = 0; k < 10; ++k) {
        const int i = 289 + k; // the newest line of path i % 10
        EXPECT_EQ(kept[k] + "\n",
            line("dorix", "/p" + std::to_string(i % 10), "2026-10-03T08:56:51Z", std::to_string(i)));
    }
    EXPECT_EQ(teno_recent::parse_recent_line(kept.back())->path, path.string());
}

TEST_F(Store, CompactionOfDistinctPathsKeepsTheLastFiftyAndDropsDamagedLines)
{
    // Damaged lines (bytes that are not text, an object missing fields, trailing garbage) are
    // dropped before counting.
    std::string log = "\xFF\xFE not text\n{\"app\":1}\n";
    for (int i = 0; i < 299; ++i)
        log += line("dorix", "/p" + std::to_string(i), "2026-10-03T08:56:51Z");
    log += "garbage \xC3\n";
    write_file(store / "dorix.jsonl", log);
    const auto path = fs::canonical(doc("new"));
    ASSERT_TRUE(teno_recent::record("dorix", path, "new"));
    const auto kept = teno_recent::lines(store / "dorix.jsonl");
    ASSERT_EQ(kept.size(), 50u);
    // 299 distinct paths plus the new one: the last 49 old ones, /p250 to /p298, and the new
    // record make 50.
    EXPECT_EQ(teno_recent::parse_recent_line(kept.front())->path, "/p250");
    EXPECT_EQ(teno_recent::parse_recent_line(kept[48])->path, "/p298");
    EXPECT_EQ(teno_recent::parse_recent_line(kept.back())->path, path.string());
    EXPECT_FALSE(part_files_left());
}

TEST_F(Store, ReadMergesNewestFirstWithLaterLinesWinningTies)
{
    write_file(store / "mirel.jsonl",
        line("mirel", "/same", "2026-10-03T08:00:00Z", "mirel") + line("dorix", "/wrong-app", "2026-10-03T09:00:00Z")
            + line("mirel", "/old", "2026-10-01T00:00:00Z"));
    write_file(store / "dorix.jsonl",
        line("dorix", "/same", "2026-10-03T08:00:00Z", "dorix") + line("dorix", "/tie", "2026-10-02T00:00:00Z", "first")
            + line("dorix", "/tie", "2026-10-02T00:00:00Z", "second") + line("dorix", "/bad", "yesterday"));
    // Times are compared as instants: 10:56:51+02:00 is 08:56:51Z, later than every other line
    // here, and it is returned as written, offset included.
    write_file(store / "penno.jsonl", line("penno", "/x/a.md", "2026-10-03T10:56:51+02:00"));
    const auto entries = teno_recent::read();
    // Four entries: /x/a.md, /same, /tie and /old; /wrong-app and the line whose time is not a
    // time are left out.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, "/x/a.md");
    EXPECT_EQ(entries[0].opened, "2026-10-03T10:56:51+02:00");
    EXPECT_EQ(entries[1].path, "/same");
    // Both logs list /same at the same time; only one entry is kept, the dorix one.
    EXPECT_EQ(entries[1].title, "dorix");
    // Of the two /tie lines at the same time, the later line wins.
    EXPECT_EQ(entries[2].title, "second");
    EXPECT_EQ(entries[3].path, "/old");
}

TEST_F(Store, ForgetLinesWithdrawEntriesUpToTheirTime)
{
    write_file(store / "penno.jsonl",
        line("penno", "/x/a.md", "2026-10-03T10:56:51+02:00") + line("penno", "/x/b.md", "2026-10-03T08:56:51Z")
            + line("penno", "/x/c.md", "2026-10-03T08:56:51Z"));
    // Forget at exactly a.md's opened instant (08:56:51Z) withdraws it, one second earlier leaves
    // b.md listed, and for c.md one forget after its time is enough whatever other forget lines
    // say.
    write_file(store / "zentro.jsonl",
        R"({"path":"/x/a.md","forget":"2026-10-03T08:56:51Z"})"
        "\n"
        R"({"path":"/x/b.md","forget":"2026-10-03T08:56:50Z"})"
        "\n"
        R"({"path":"/x/c.md","forget":"2026-10-03T09:00:00Z"})"
        "\n"
        R"({"path":"/x/c.md","forget":"2026-10-01T00:00:00Z"})"
        "\n"
        "not a forget line\n");
    EXPECT_EQ(paths_read(), std::vector<std::string> { "/x/b.md" });
}

TEST_F(Store, DamagedLogsAreReadAsFarAsTheyCanBe)
{
    // A log whose last line is a lone 0xFF byte contributes nothing, not even the good line before
    // it.
    write_file(store / "penno.jsonl", line("penno", "/x/a.md", "2026-10-03T08:56:51Z") + "\xFF\n");
    // Garbage, an empty line, an empty object, an array, a 10 MiB line missing fields and an
    // unfinished tail are each skipped while /c and /d are read.
    write_file(store / "calvo.jsonl",
        "garbage\n\n{}\n[1,2]\n" + line("calvo", "/c", "2026-10-03T08:56:51Z") + "{\"app\":\"calvo\",\"path\":\""
            + std::string(10 << 20, 'y') + "\"}\n" + line("calvo", "/d", "2026-10-03T08:56:52Z") + "{\"unterminated");
    // A 10 MiB line of open brackets is skipped without losing the line after it.
    write_file(store / "ostra.jsonl", std::string(10 << 20, '[') + "\n" + line("ostra", "/o", "2026-10-03T08:56:50Z"));
    // A folder with a log's name is ignored.
    fs::create_directory(store / "mirel.jsonl");
    // /d, /c, /o are newest first by time: 08:56:52, 08:56:51, 08:56:50.
    EXPECT_EQ(paths_read(), (std::vector<std::string> { "/d", "/c", "/o" }));
}

TEST_F(Store, LinesSplitsAtLineFeedsWithoutATrailingEmptyLine)
{
    write_file(store / "f", "a\r\nb\n\nc\r\r\n");
    // Lines are split only at line feeds; one carriage return before a line feed is dropped, so
    // "c\r\r" keeps one; an empty inner line stays.
    EXPECT_EQ(teno_recent::lines(store / "f"), (std::vector<std::string> { "a", "b", "", "c\r" }));
    write_file(store / "g", "a\nb");
    // A last line without a line feed still counts.
    EXPECT_EQ(teno_recent::lines(store / "g").size(), 2u);
    write_file(store / "h", "a\n\xC3\n");
    // A file that is not valid UTF-8 yields no lines at all, as does a missing file.
    EXPECT_TRUE(teno_recent::lines(store / "h").empty());
    EXPECT_TRUE(teno_recent::lines(store / "missing").empty());
}

}
