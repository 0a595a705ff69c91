// The settings file: its exact bytes, its mode, damaged files, and writes that are cut short.
#include "teno_base/files.hpp"
#include "teno_signin/settings.hpp"
#include "teno_testing/small_tmpfs.hpp"
#include "teno_testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace settings = teno_signin::settings;
using nlohmann::json;
using teno_testing::read_file;
using teno_testing::write_file;

constexpr const char* app = "org.tenosuite.test";

// Each test gets its own temporary folder, and SetUp points both XDG_CONFIG_HOME and HOME into it,
// so every path that settings resolves lands under `tmp`.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The overwrite flag 1 matters: a test that changes XDG_CONFIG_HOME leaves it changed in
        // the process, and the next SetUp must replace it.
        setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
        setenv("HOME", (tmp / "home").c_str(), 1);
    }

    // Only the permission bits are kept, so 0600 compares directly; if stat fails, `info` stays
    // zeroed and this answers 0.
    unsigned mode() const
    {
        struct stat info { };
        stat(file.c_str(), &info);
        return info.st_mode & 0777;
    }

    // Looks for staged temporaries (extension ".part") beside the settings file;
    // directory_iterator throws if that folder does not exist yet.
    bool part_files_left() const
    {
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().extension() == ".part")
                return true;
        return false;
    }

    teno_testing::TempDir tmp;
    // Initialized after `tmp` because it is declared after it, so `tmp` already names its folder
    // here.
    fs::path file = tmp / "config" / app / "settings.json";
};

TEST_F(Settings, WritesSortedPrettyJsonWithoutFinalLineFeedAndPrivate)
{
    ASSERT_TRUE(settings::set(app, "b", 1));
    ASSERT_TRUE(settings::set(app, "a", json { { "z", 1 }, { "y", 2 } }));
    ASSERT_TRUE(settings::set(app, "\xC3\xA9", json::array()));
    ASSERT_TRUE(settings::set(app, "B", "x"));
    // Keys come out in byte order: "B" (0x42) before "a" (0x61) before "b" before 0xC3, with
    // two-space indentation and no line feed after the closing brace.
    EXPECT_EQ(read_file(file),
        "{\n  \"B\": \"x\",\n  \"a\": {\n    \"y\": 2,\n    \"z\": 1\n  },\n  \"b\": 1,\n"
        "  \"\xC3\xA9\": []\n}");
    EXPECT_EQ(mode(), 0600u);
    EXPECT_FALSE(part_files_left());
    EXPECT_EQ(settings::get(app, "a"), (json { { "y", 2 }, { "z", 1 } }));
    EXPECT_TRUE(settings::get(app, "missing").is_null());

    // Setting null removes the key instead of storing a JSON null.
    ASSERT_TRUE(settings::set(app, "a", nullptr));
    EXPECT_FALSE(settings::read(app).contains("a"));
}

TEST_F(Settings, NullOnAMissingFileWritesAnEmptyObject)
{
    // Even a removal on a file that does not exist creates the file, holding an empty object.
    ASSERT_TRUE(settings::set(app, "a", nullptr));
    EXPECT_EQ(read_file(file), "{}");
}

TEST_F(Settings, DamagedFilesReadAsEmptyAndAreReplacedOnTheNextWrite)
{
    fs::create_directories(file.parent_path());
    // Each case is refused by the reader in a different way: a top-level array, text that is not
    // JSON, a cut-off object, a string with an invalid UTF-8 byte, an empty file, and 100000
    // levels of nesting.
    for (const std::string& damaged : std::vector<std::string> { "[1,2]", "hello", "{\"a\":1", "{\"a\":\"\xFF\"}", "",
             "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}" }) {
        write_file(file, damaged);
        // A looser mode on the damaged file shows that the rewrite restores 0600 instead of
        // keeping the mode it found.
        chmod(file.c_str(), 0644);
        EXPECT_EQ(settings::read(app), json::object());
        EXPECT_TRUE(settings::get(app, "a").is_null());
        ASSERT_TRUE(settings::set(app, "k", true));
        // Nothing of the damaged content survives: the new file holds only the key just set.
        EXPECT_EQ(read_file(file), "{\n  \"k\": true\n}");
        EXPECT_EQ(mode(), 0600u);
    }
}

TEST_F(Settings, ConfigHomeMustBeAbsoluteElseHomeIsUsed)
{
    // An empty value and a relative value are both ignored, falling back to HOME/.config.
    for (const char* value : { "", "relative/config" }) {
        setenv("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ(settings::settings_path(app), tmp / "home/.config" / app / "settings.json") << value;
    }
    // Resolving the path also creates the app's folder.
    EXPECT_TRUE(fs::is_directory(tmp / "home/.config" / app));
    // An app name that would leave the config folder, and an empty one, give no path at all.
    EXPECT_FALSE(settings::settings_path("../escape"));
    EXPECT_FALSE(settings::settings_path(""));
}

TEST_F(Settings, FolderThatCannotBeCreatedIsReported)
{
    // A regular file where the config folder belongs makes creating the app folder fail with
    // ENOTDIR; the error names only "settings.json" and the system's text.
    write_file(tmp / "config", "a file where the folder should be");
    const auto result = settings::set(app, "a", 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "settings.json could not be written: Not a directory");
    EXPECT_TRUE(settings::get(app, "a").is_null());
}

// A process killed while writing, or after writing but before the rename, leaves the previous
// file exactly as it was.
TEST_F(Settings, InterruptedWritesLeaveThePreviousFile)
{
    ASSERT_TRUE(settings::set(app, "keep", "old"));
    const std::string before = read_file(file);

    const pid_t killed_while_writing = fork();
    ASSERT_GE(killed_while_writing, 0);
    if (killed_while_writing == 0) {
        // No core file is left behind by the signal death that follows.
        rlimit no_core { 0, 0 };
        setrlimit(RLIMIT_CORE, &no_core);
        rlimit small { 4096, 4096 };
        // 32 << 10 is 32768 bytes of value, far over the 4096-byte limit; _exit(0) is reached only
        // if no signal came, and then WIFSIGNALED fails.
        setrlimit(RLIMIT_FSIZE, &small); // the write of a larger file ends the process with SIGXFSZ
        (void)settings::set(app, "big", std::string(32 << 10, 'x'));
        // _exit, not exit, so the child runs none of the test runner's exit handlers.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed_while_writing, &status, 0), killed_while_writing);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(read_file(file), before);

    const pid_t killed_before_rename = fork();
    ASSERT_GE(killed_before_rename, 0);
    if (killed_before_rename == 0) {
        // Stages the new text the way a write would, then dies before putting it in place;
        // _exit(1) is reached only if staging failed, which the WIFSIGNALED check then reports.
        auto staged = teno_base::files::StagedFile::create(file, app, 0600);
        if (staged && staged->write("{\n  \"keep\": \"new\"\n}"))
            raise(SIGKILL);
        _exit(1);
    }
    ASSERT_EQ(waitpid(killed_before_rename, &status, 0), killed_before_rename);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(settings::get(app, "keep"), "old");

    // The leftovers of the killed writers do not disturb the next write, which removes them; a
    // temporary whose writer still runs stays.
    ASSERT_TRUE(part_files_left());
    // A temporary named like the others but carrying the pid of the test process's parent, which
    // is still running, unlike the two children already reaped by waitpid.
    const fs::path live =
        file.parent_path() / (std::string(".") + app + "-" + std::to_string(getppid()) + "-AbC123.part");
    write_file(live, "{}");
    ASSERT_TRUE(settings::set(app, "keep", "new"));
    EXPECT_EQ(settings::get(app, "keep"), "new");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().extension() == ".part")
            left.push_back(entry.path());
    // Exactly one temporary remains: both killed writers' leftovers are gone and the live one is
    // kept.
    EXPECT_EQ(left, std::vector<fs::path> { live });
}

TEST_F(Settings, AWriteOnAFullDiskNamesTheFileAndKeepsTheOldOne)
{
    // A 256 KiB filesystem; when it cannot be mounted, the test is skipped with the reason.
    const teno_testing::SmallTmpfs disk("256k");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    // The config home is the small disk itself, so the file is disk/app/settings.json.
    setenv("XDG_CONFIG_HOME", disk.path().c_str(), 1);
    ASSERT_TRUE(settings::set(app, "keep", "old"));
    const fs::path on_disk = disk / app / "settings.json";
    const std::string before = read_file(on_disk);
    // No free space at all is left, so the 32 KiB write fails with ENOSPC while the old file stays
    // readable.
    disk.fill_leaving(0);
    const auto result = settings::set(app, "big", std::string(32 << 10, 'x'));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "settings.json could not be written: No space left on device");
    EXPECT_EQ(read_file(on_disk), before);
}

// A value too deep for the file to be read back is refused before anything is written; the
// deepest value that fits is kept and read back.
TEST_F(Settings, ValuesNestedTooDeepAreRefusedAndTheFileKept)
{
    ASSERT_TRUE(settings::set(app, "keep", "old"));
    const std::string before = read_file(file);
    // Parsed, not built: the JSON library copies nested values recursively.
    const auto nested = [](std::size_t depth) {
        return json::parse(std::string(depth, '[') + "1" + std::string(depth, ']'));
    };
    // One level over the bound, and far over it.
    for (std::size_t depth : { settings::max_value_depth + 1, std::size_t { 20000 } }) {
        const auto result = settings::set(app, "deep", nested(depth));
        ASSERT_FALSE(result) << depth;
        EXPECT_EQ(result.error(), settings::value_too_deep);
        EXPECT_EQ(read_file(file), before);
        EXPECT_FALSE(part_files_left());
    }
    // Exactly the bound is accepted and reads back equal.
    ASSERT_TRUE(settings::set(app, "deep", nested(settings::max_value_depth)));
    EXPECT_EQ(settings::get(app, "deep"), nested(settings::max_value_depth));
    EXPECT_EQ(settings::get(app, "keep"), "old");
}

// Values and keys over their bound are refused before anything is written; the largest that fit are kept.
TEST_F(Settings, ValuesAndKeysOverTheirBoundAreRefusedAndTheFileKept)
{
    ASSERT_TRUE(settings::set(app, "keep", "old"));
    const std::string before = read_file(file);
    // A string's JSON form is its text and two quotes.
    const json largest(std::string(settings::max_value_bytes - 2, 'x'));
    // Its JSON form is one byte over the bound.
    const json too_large(std::string(settings::max_value_bytes - 1, 'x'));
    const std::string longest_key(settings::max_key_bytes, 'k');

    struct Case {
        std::string key;
        json value;
        std::string_view refusal;
    };
    // Wrapping the string in an array makes its JSON two bytes longer still, so the bound applies
    // to the whole value's JSON form; the key case is one byte over max_key_bytes.
    const Case cases[] = {
        { "big", too_large, settings::value_too_large },
        { "big", json::array({ too_large }), settings::value_too_large },
        { longest_key + "k", "v", settings::key_too_long },
    };
    for (const Case& c : cases) {
        const auto result = settings::set(app, c.key, c.value);
        // The key length is printed so a failing case can be told apart.
        ASSERT_FALSE(result) << c.key.size();
        EXPECT_EQ(result.error(), c.refusal);
        EXPECT_EQ(read_file(file), before);
        EXPECT_FALSE(part_files_left());
    }
    ASSERT_TRUE(settings::set(app, "big", largest));
    // A key of exactly max_key_bytes is accepted.
    ASSERT_TRUE(settings::set(app, longest_key, "v"));
    EXPECT_EQ(settings::get(app, "big"), largest);
    EXPECT_EQ(settings::get(app, "keep"), "old");
}
}
