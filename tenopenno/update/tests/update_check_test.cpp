#include "tenopenno/update_check.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "teno_testing/process.hpp"
#include "teno_testing/temp_dir.hpp"

namespace tenopenno {
namespace {

namespace fs = std::filesystem;
using teno_testing::read_file;
using teno_testing::write_file;

TEST(UpdateVersions, CompareNumericallyOverSixParts)
{
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    const Case cases[] = {
        { "0.4.10", "0.4.9", 1 },
        { "0.4.4", "0.4.5", -1 },
        { "1.0", "1", 0 },
        { "0.5.0", "0.4.4", 1 },
        { "1.2.3.4.5.6.7", "1.2.3.4.5.6.8", 0 },
        { "0.4.4", "0.4.4", 0 },
        { "10", "9.99", 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare_versions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(UpdateVersions, OnlyDigitsAndDotsComeFromTheAnswer)
{
    struct Case {
        const char* answer;
        const char* version; // nullptr: no usable version
    };
    const Case cases[] = {
        { R"({"version": "v0.5.0"})", "0.5.0" },
        { R"({"tag_name": "V0.6"})", "0.6" },
        { R"({"version": "", "tag_name": "0.7.1"})", "0.7.1" },
        { R"({"version": 5, "tag_name": "0.7.2"})", "0.7.2" },
        { R"({"name": "0.8"})", nullptr },
        { R"({"version": "0.5.0-beta"})", nullptr },
        { R"({"version": "0.5.0\u001b[2J"})", nullptr },
        { R"({"version": "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15"})", nullptr },
        { R"({"version": "v"})", nullptr },
        { R"(version: "0.5.0")", nullptr },
        { R"(["0.5.0"])", nullptr },
        { "<html>\"version\":\"0.9\"</html>", nullptr },
    };
    for (const Case& c : cases) {
        const auto version = version_in_answer(c.answer);
        if (c.version)
            EXPECT_EQ(version.value_or(""), c.version) << c.answer;
        else
            EXPECT_FALSE(version) << c.answer << " gave " << version.value_or("");
    }
    EXPECT_EQ(trim_space(" \t0.5\r\n"), "0.5");
    EXPECT_EQ(trim_space("\v0.5\f"), "\v0.5\f");
}

TEST(UpdateDownload, OnlyAnAnswerProvenWholeGivesItsBody)
{
    struct Case {
        const char* output;
        const char* body;   // nullptr: refused
        const char* reason; // part of why
    };
    const Case cases[] = {
        { "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello", "" },
        { "HTTP/1.1 200 OK\r\ncontent-length:  5 \r\n\r\nhello", "hello", "" },
        { "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", "hi", "" },
        { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nhello", "hello", "" },
        { "HTTP/2 200 \r\nserver: x\r\n\r\nhello", "hello", "" },
        { "HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n"
          "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
            "hello", "" },
        { "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", nullptr, "cut off (5 of 10 bytes arrived)" },
        { "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nrm -rf /tmp/a", nullptr, "did not say how long it is" },
        { "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", nullptr, "not a number" },
        { "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", nullptr, "not a number" },
        { "#!/bin/bash\necho hi\n\nexit 0\n", nullptr, "no readable headers" },
        { "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", nullptr, "no readable headers" },
    };
    for (const Case& c : cases) {
        const auto body = whole_answer_body(c.output);
        if (c.body) {
            EXPECT_EQ(body.value_or("(refused)"), c.body) << c.output;
        } else {
            ASSERT_FALSE(body) << c.output;
            EXPECT_NE(body.error().find(c.reason), std::string::npos) << body.error();
        }
    }
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(UpdateCache, LivesUnderTheUsersCacheFolder)
{
    teno_testing::TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string xdg = (dir / "xdg").string();
    struct Case {
        const char* xdg_cache;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        { xdg.c_str(), home.c_str(), xdg + "/tenopenno" },
        { "", home.c_str(), home + "/.cache/tenopenno" },
        { "relative/cache", home.c_str(), home + "/.cache/tenopenno" },
        { nullptr, nullptr, "" },
        { "", "", "" },
    };
    fs::create_directory(home);
    for (const Case& c : cases) {
        ScopedEnv x("XDG_CACHE_HOME", c.xdg_cache);
        ScopedEnv h("HOME", c.home);
        EXPECT_EQ(update_cache_dir(), c.expected);
        if (!c.expected.empty()) {
            struct stat info { };
            ASSERT_EQ(::stat(c.expected.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
}

TEST(UpdateCache, ADailyCheckAndThePendingNotice)
{
    teno_testing::TempDir dir;
    const std::string cache = dir.path().string();
    const std::time_t now = 2'000'000'000;
    EXPECT_TRUE(update_check_due(cache, now)) << "never checked";
    write_file(dir / "last-check", "1");
    for (auto [age, due] : { std::pair { 86399, false }, std::pair { 86400, true }, std::pair { 0, false } }) {
        utimbuf times { now - age, now - age };
        ASSERT_EQ(::utime((dir / "last-check").c_str(), &times), 0);
        EXPECT_EQ(update_check_due(cache, now), due) << age;
    }

    UpdateSettings settings { "0.4.4", "", "", cache, "" };
    EXPECT_EQ(pending_update(settings), "");
    for (auto [text, notice] : { std::pair { "0.5.0\n", "0.5.0" }, std::pair { "0.4.4", "" }, std::pair { "0.4.3", "" },
             std::pair { "0.5.0 (run rm -rf)", "" }, std::pair { "", "" } }) {
        write_file(dir / "update-available", text);
        EXPECT_EQ(pending_update(settings), notice) << text;
    }
    settings.cache_dir = "";
    EXPECT_EQ(pending_update(settings), "");
}

// The release server on the loopback address with a certificate made for the test.
class UpdateServer : public ::testing::Test {
protected:
    teno_testing::TempDir dir;
    fs::path site = dir / "site";
    fs::path cache = dir / "cache";
    fs::path marker = dir / "installed";
    std::unique_ptr<teno_testing::HttpsFolderServer> server;
    static constexpr const char* endpoint = "updates/penno/linux/x86_64/0.4.4";

    void SetUp() override
    {
        fs::create_directories(site / "updates/penno/linux/x86_64");
        fs::create_directories(cache);
        server = std::make_unique<teno_testing::HttpsFolderServer>(site);
    }
    UpdateSettings settings() const
    {
        return { "0.4.4", server->origin(), server->ca_file().string(), cache.string(), "" };
    }
    void answer(const std::string& body) { write_file(site / endpoint, body); }
    void installer(const std::string& exit_code)
    {
        write_file(site / "install.sh", "printf '%s' \"$*\" > '" + marker.string() + "'\nexit " + exit_code + "\n");
    }

    struct Result {
        int status;
        std::string out;
        std::string err;
    };
    template <class Step>
    Result run(Step step, const UpdateSettings& s)
    {
        std::ostringstream out;
        std::ostringstream err;
        const int status = step(s, out, err);
        return { status, out.str(), err.str() };
    }
};

TEST_F(UpdateServer, CheckUpdateReportsAndEndsWithItsStatus)
{
    struct Case {
        const char* answer;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        { R"({"version": "v0.5.0"})", 10, "An update is available: 0.4.4 -> 0.5.0\nRun:  tenopenno --update\n", "" },
        { R"({"tag_name": "0.4.4"})", 0, "tenopenno 0.4.4 is up to date.\n", "" },
        { R"({"version": "0.4.3"})", 0, "tenopenno 0.4.4 is up to date.\n", "" },
        { " \n\t", 0, "tenopenno 0.4.4 is up to date.\n", "" },
    };
    for (const Case& c : cases) {
        answer(c.answer);
        const Result r = run(check_for_update, settings());
        EXPECT_EQ(r.status, c.status) << c.answer;
        EXPECT_EQ(r.out, c.out) << c.answer;
        EXPECT_EQ(r.err, c.err) << c.answer;
    }
    UpdateSettings plain = settings();
    plain.origin = "http" + server->origin().substr(5);
    answer(R"({"version": "0.5.0"})");
    EXPECT_EQ(run(check_for_update, plain).status, 1) << "plain http is refused";
    UpdateSettings untrusted = settings();
    untrusted.ca_file.clear();
    EXPECT_EQ(run(check_for_update, untrusted).status, 1) << "an unknown certificate is refused";
}

TEST_F(UpdateServer, UpdateRunsTheInstallerWithBashAndReportsItsRealStatus)
{
    answer(R"({"version": "0.5.0"})");
    installer("0");
    Result r = run(run_self_update, settings());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
        "tenopenno 0.4.4: checking for updates...\nUpdating 0.4.4 -> 0.5.0 ...\n"
        "Updated to 0.5.0. Restart Penno to use the new version.\n");
    EXPECT_EQ(read_file(marker), "penno");

    fs::remove(marker);
    installer("3");
    r = run(run_self_update, settings());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "tenopenno: update failed (exit 3)\n");

    // A cut download, a missing or empty installer: nothing is run.
    fs::remove(marker);
    installer("0");
    write_file(site / "install.sh.cut", "5");
    EXPECT_EQ(run(run_self_update, settings()).status, 1);
    fs::remove(site / "install.sh.cut");
    write_file(site / "install.sh", "");
    r = run(run_self_update, settings());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not download the installer: it is empty"), std::string::npos) << r.err;
    fs::remove(site / "install.sh");
    r = run(run_self_update, settings());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
        "tenopenno: could not download the installer: the release server answered HTTP 404; nothing was installed\n");
    EXPECT_FALSE(fs::exists(marker));

    answer(R"({"version": "0.4.4"})");
    r = run(run_self_update, settings());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tenopenno 0.4.4: checking for updates...\nAlready up to date (latest release is 0.4.4).\n");
}

// Each way a check can fail is told for what it is, by --check-update and --update alike, with
// curl and with wget alone: the network words only when no answer came at all.
TEST_F(UpdateServer, EachFailureIsToldForWhatItIs)
{
    enum class Where { Server, ClosedPort, NoTool };
    struct Case {
        const char* name;
        Where where;
        const char* file; // written beside the endpoint: its answer, or how the server answers
        std::string content;
        std::string told;
    };
    const std::string network = "could not reach the release server (need curl or wget and a network connection)";
    const std::string unusable = "the release server's answer cannot be used: ";
    const std::string too_large = "the release server's answer is larger than 64 KiB";
    const Case cases[] = {
        { "503", Where::Server, ".status", "503", "the release server answered HTTP 503" },
        { "500", Where::Server, ".status", "500", "the release server answered HTTP 500" },
        { "404", Where::Server, nullptr, "", "the release server answered HTTP 404" },
        { "long with its length", Where::Server, "",
            R"({"version": "0.5.0", "notes": ")" + std::string(70000, 'x') + "\"}", too_large },
        { "long without a length", Where::Server, ".stream", "1000000", too_large },
        { "not JSON", Where::Server, "", "<html>busy</html>", unusable + "it is not a JSON object" },
        { "no version", Where::Server, "", R"({"name": "x"})", unusable + "it names no version" },
        { "bad version", Where::Server, "", R"({"version": "0.5.0; rm -rf ~"})",
            unusable + "its version is not digits and dots" },
        { "nothing listening", Where::ClosedPort, nullptr, "", network },
        { "no curl or wget", Where::NoTool, nullptr, "", network },
    };
    const fs::path tools = dir / "tools";
    const fs::path no_tools = dir / "no-tools";
    fs::create_directories(tools);
    fs::create_directories(no_tools);
    const std::string wget = teno_testing::run_program({ "sh", "-c", "command -v wget" }).out;
    ASSERT_FALSE(wget.empty());
    fs::create_symlink(trim_space(wget), tools / "wget");
    for (const bool wget_only : { false, true }) {
        for (const Case& c : cases) {
            for (const char* suffix : { "", ".status", ".stream" })
                fs::remove(site / (std::string(endpoint) + suffix));
            if (c.file)
                write_file(site / (std::string(endpoint) + c.file), c.content);
            UpdateSettings s = settings();
            if (c.where == Where::ClosedPort)
                s.origin = "https://127.0.0.1:1";
            const bool no_tool = c.where == Where::NoTool;
            ScopedEnv path("PATH", no_tool ? no_tools.c_str() : wget_only ? tools.c_str() : std::getenv("PATH"));
            const std::string name = std::string(c.name) + (wget_only ? " (wget)" : " (curl)");
            const std::string& told = c.told;

            const Result check = run(check_for_update, s);
            EXPECT_EQ(check.status, 1) << name;
            EXPECT_EQ(check.out, "") << name;
            EXPECT_EQ(check.err, "tenopenno: could not check for updates: " + told + "\n") << name;

            const Result update = run(run_self_update, s);
            EXPECT_EQ(update.status, 1) << name;
            EXPECT_EQ(update.out, "tenopenno 0.4.4: checking for updates...\n") << name;
            EXPECT_EQ(update.err, "tenopenno: " + told + (told == network ? "" : "; nothing was installed") + "\n")
                << name;
        }
    }
}

// An answer without a length that the server cuts short looks whole to curl and wget: it is not
// run, and the user is told why. The same holds with wget alone on the PATH.
TEST_F(UpdateServer, AnInstallerNotProvenWholeIsNotRun)
{
    answer(R"({"version": "0.5.0"})");
    write_file(site / "install.sh",
        "touch '" + marker.string() + ".first'\nrm -rf '" + (dir / "keep").string() + "/inner'\nexit 0\n");
    fs::create_directories(dir / "keep/inner");
    const auto cut_at = read_file(site / "install.sh").find("/inner");
    const fs::path tools = dir / "tools";
    fs::create_directories(tools);
    for (const std::string tool : { "wget", "bash", "touch", "rm" }) {
        const std::string found = teno_testing::run_program({ "sh", "-c", "command -v " + tool }).out;
        ASSERT_FALSE(found.empty()) << tool;
        fs::create_symlink(trim_space(found), tools / tool);
    }
    for (const bool wget_only : { false, true }) {
        ScopedEnv path("PATH", wget_only ? tools.c_str() : std::getenv("PATH"));
        for (const std::string& cut : { std::to_string(cut_at), std::string("100000") }) {
            write_file(site / "install.sh.nolength", cut);
            const Result r = run(run_self_update, settings());
            EXPECT_EQ(r.status, 1) << cut << (wget_only ? " wget" : " curl");
            EXPECT_TRUE(r.err.starts_with("tenopenno: could not download the installer: ")) << r.err;
            EXPECT_TRUE(r.err.ends_with("; nothing was installed\n")) << r.err;
            // wget itself fails on the cut; curl takes it, and the missing length is the reason.
            if (!wget_only) {
                EXPECT_NE(r.err.find("the server did not say how long it is, so a cut-off download cannot be told "
                                     "from a whole one"),
                    std::string::npos)
                    << r.err;
            }
            EXPECT_EQ(r.out.find("Updated to"), std::string::npos) << r.out;
        }
        EXPECT_FALSE(fs::exists(marker.string() + ".first"));
        EXPECT_TRUE(fs::exists(dir / "keep/inner"));

        // A whole answer with its length still installs.
        fs::remove(site / "install.sh.nolength");
        const Result r = run(run_self_update, settings());
        EXPECT_EQ(r.status, 0) << r.err << (wget_only ? " wget" : " curl");
        EXPECT_TRUE(fs::exists(marker.string() + ".first"));
        fs::remove(marker.string() + ".first");
        fs::create_directories(dir / "keep/inner");
    }
}

TEST_F(UpdateServer, BackgroundCheckLeavesItsFindingInTheCache)
{
    answer(R"({"version": "0.5.1"})");
    EXPECT_EQ(background_update_check(settings()), 0);
    EXPECT_EQ(read_file(cache / "update-available"), "0.5.1");
    EXPECT_TRUE(fs::exists(cache / "last-check"));

    answer("not json");
    EXPECT_EQ(background_update_check(settings()), 0);
    EXPECT_EQ(read_file(cache / "update-available"), "0.5.1") << "no answer changes nothing";

    answer(R"({"version": "0.4.4"})");
    EXPECT_EQ(background_update_check(settings()), 0);
    EXPECT_FALSE(fs::exists(cache / "update-available"));
}

#ifndef TENO_TEST_BUILD
// Only a test build (WebDriver allowed) takes its release server from the environment: any other
// asks the suite's own site, which a build without a set origin cannot reach.
TEST_F(UpdateServer, AProgramBuiltForUseTakesNoServerFromTheEnvironment)
{
    const char* binary_dir = std::getenv("TENO_BINARY_DIR");
    ASSERT_TRUE(binary_dir);
    const std::string program = std::string(binary_dir) + "/tenopenno/app/window/tenopenno";
    answer(R"({"version": "0.5.0"})");
    auto ran = teno_testing::run_program({ program, "--check-update" },
        { "TENOPENNO_UPDATE_ORIGIN=" + server->origin(), "TENOPENNO_UPDATE_CA=" + server->ca_file().string(),
            "XDG_CACHE_HOME=" + (dir / "xdg").string(), "ASAN_OPTIONS=detect_leaks=0" });
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err,
        "tenopenno: could not check for updates: could not reach the release server (need curl or wget and a "
        "network connection)\n");
}
#else
// curl and wget write their own lines about a failed download to standard error; the program
// tells the user in its own words, and only those reach its standard error.
TEST_F(UpdateServer, ThePrograms503IsToldInItsOwnWordsOnly)
{
    const char* binary_dir = std::getenv("TENO_BINARY_DIR");
    ASSERT_TRUE(binary_dir);
    const std::string program = std::string(binary_dir) + "/tenopenno/app/window/tenopenno";
    const fs::path tools = dir / "tools";
    fs::create_directories(tools);
    const std::string wget = teno_testing::run_program({ "sh", "-c", "command -v wget" }).out;
    ASSERT_FALSE(wget.empty());
    fs::create_symlink(trim_space(wget), tools / "wget");
    write_file(site / (std::string(endpoint) + ".status"), "503");
    for (const bool wget_only : { false, true }) {
        std::vector<std::string> env { "TENOPENNO_UPDATE_ORIGIN=" + server->origin(),
            "TENOPENNO_UPDATE_CA=" + server->ca_file().string(), "XDG_CACHE_HOME=" + (dir / "xdg").string(),
            "ASAN_OPTIONS=detect_leaks=0" };
        if (wget_only)
            env.push_back("PATH=" + tools.string());
        const std::string tool = wget_only ? " (wget)" : " (curl)";
        auto ran = teno_testing::run_program({ program, "--check-update" }, env);
        EXPECT_EQ(ran.status, 1) << tool;
        EXPECT_EQ(ran.out, "") << tool;
        EXPECT_EQ(ran.err, "tenopenno: could not check for updates: the release server answered HTTP 503\n") << tool;

        ran = teno_testing::run_program({ program, "--update" }, env);
        EXPECT_EQ(ran.status, 1) << tool;
        EXPECT_EQ(ran.out, "tenopenno 0.4.4: checking for updates...\n") << tool;
        EXPECT_EQ(ran.err, "tenopenno: the release server answered HTTP 503; nothing was installed\n") << tool;
    }
}

TEST_F(UpdateServer, TheProgramsOptionsUseATemporaryCache)
{
    const char* binary_dir = std::getenv("TENO_BINARY_DIR");
    ASSERT_TRUE(binary_dir);
    const std::string program = std::string(binary_dir) + "/tenopenno/app/window/tenopenno";
    const fs::path xdg = dir / "xdg";
    const std::vector<std::string> env { "TENOPENNO_UPDATE_ORIGIN=" + server->origin(),
        "TENOPENNO_UPDATE_CA=" + server->ca_file().string(), "XDG_CACHE_HOME=" + xdg.string(),
        "ASAN_OPTIONS=detect_leaks=0" };
    answer(R"({"version": "0.5.0"})");
    auto ran = teno_testing::run_program({ program, "--check-update" }, env);
    EXPECT_EQ(ran.status, 10) << ran.err;
    EXPECT_EQ(ran.out, "An update is available: 0.4.4 -> 0.5.0\nRun:  tenopenno --update\n");

    ran = teno_testing::run_program({ program, "--bg-update-check" }, env);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out + ran.err, "");
    EXPECT_EQ(read_file(xdg / "tenopenno/update-available"), "0.5.0");
}
#endif

}
}
