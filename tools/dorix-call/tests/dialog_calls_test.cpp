// dorix-call as a reviewer runs it: calls on standard input, answers on standard output, file
// dialogs answered from the input, and the user's folders in scratch folders.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>

#include "teno_testing/temp_dir.hpp"

using nlohmann::json;

namespace {

// Wraps text in single quotes for sh; each embedded single quote becomes '\'' (close the quote, an
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Each test gets two scratch folders: `files` holds the input and any files a dialog picks, and
// `home` is passed to the program as HOME, with XDG_STATE_HOME at home/state and XDG_CONFIG_HOME
// at home/config, so its state and settings are written there.
class DorixCall : public ::testing::Test {
protected:
    teno_testing::TempDir files;
    teno_testing::TempDir home;

    // The printed lines, each parsed; `env` is put before the command ("A=b C=d").
    std::vector<json> run(const std::vector<std::string>& lines, const std::string& env = "")
    {
        // Every call line is written to a file, each ending in a line feed, and the file is
        // redirected as the program's standard input.
        const auto input = files / "input.jsonl";
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";
        teno_testing::write_file(input, text);
        // Each part is shell-quoted. An empty `env` only adds spaces to the command.
        std::string command = "env XDG_STATE_HOME=" + quote((home / "state").string())
            + " XDG_CONFIG_HOME=" + quote((home / "config").string()) + " HOME=" + quote(home.path().string()) + " "
            + env + " " + quote(DORIX_CALL) + " < " + quote(input.string());
        std::vector<json> answers;
        // popen in "r" mode captures standard output only; standard error goes to the test's own
        // output. If popen fails the result is empty, so the size assertions fail.
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return answers;
        std::string out;
        char buffer[4096];
        std::size_t n;
        // Reads until end of file, that is, until the program closes its standard output.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        // pclose gives the wait status, so 0 means the program exited with status 0; the raw
        // output is printed on failure.
        EXPECT_EQ(::pclose(pipe), 0) << out;
        std::size_t start = 0;
        // Splits on line feeds; text after the last line feed is dropped, and a line that is not
        // JSON makes json::parse throw, which fails the test.
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            answers.push_back(json::parse(out.substr(start, end - start)));
        return answers;
    }

    std::filesystem::path make_file(const std::string& name, const std::string& bytes)
    {
        teno_testing::write_file(files / name, bytes);
        return files / name;
    }
};

// The optional "dialog" value answers the file dialog the call opens: a path string picks that
// file and null cancels it.
std::string call(const std::string& cmd, const json& args = json::object(), const json* dialog = nullptr)
{
    json line = { { "cmd", cmd }, { "args", args } };
    if (dialog)
        line["dialog"] = *dialog;
    return line.dump();
}

}

TEST_F(DorixCall, PickDatabaseTwiceGivesTwoIdsAndCancelGivesNull)
{
    const json chosen = make_file("a.db", "").string();
    const json cancel = nullptr;
    // discard_import with an unknown id still answers {"ok":null}.
    auto out = run({ call("pick_database", {}, &chosen), call("pick_database", {}, &chosen),
        call("pick_database", {}, &cancel), call("discard_import", { { "id", "z" } }) });
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(out[i]["ok"]["name"], "a.db") << out[i];
        // Every pick answers a 32-character id, and two picks of the same file get different ids.
        EXPECT_EQ(out[i]["ok"]["id"].get<std::string>().size(), 32u);
    }
    EXPECT_NE(out[0]["ok"]["id"], out[1]["ok"]["id"]);
    EXPECT_EQ(out[2], json::parse(R"({"ok":null})"));
    EXPECT_EQ(out[3], json::parse(R"({"ok":null})"));
}

TEST_F(DorixCall, AHeldDialogLetsOtherCallsThrough)
{
    const std::string a = make_file("a.db", "").string();
    // The pick's dialog is held, so its tagged answer is written only after the "release" line
    // gives the path; the two calls after it are answered first.
    auto out = run({
        R"({"cmd":"pick_database","tag":"pick","dialog":{"hold":true}})",
        call("get_setting", { { "key", "k" } }),
        call("discard_import", { { "id", "z" } }),
        json({ { "release", a } }).dump(),
    });
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], json::parse(R"({"ok":null})"));
    EXPECT_EQ(out[1], json::parse(R"({"ok":null})"));
    EXPECT_EQ(out[2]["tag"], "pick");
    EXPECT_EQ(out[2]["ok"]["name"], "a.db");

    // Held to the end of the input: dropped.
    out = run({ R"({"cmd":"pick_database","tag":1,"dialog":{"hold":true}})" });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], json::parse(R"({"tag":1,"err":"receiving on a closed channel"})"));
}

TEST_F(DorixCall, ExportForAnIdThatIsNotOpenLeavesTheFileUntouched)
{
    const auto target = make_file("keep.csv", "old\n");
    // Size and nanosecond mtime are recorded so the test can check the file was never opened for
    // writing; the id is well-formed but was never returned by a pick.
    struct stat before { };
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    const json chosen = target.string();
    auto out = run({ call("export_csv",
        { { "id", "0123456789abcdef0123456789abcdef" }, { "sql", "SELECT 1" }, { "suggested", "x.csv" } }, &chosen) });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], json({ { "err", "that database is not open, or was not chosen in a file dialog" } }));
    struct stat after { };
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(DorixCall, SettingsAreKeptPrivateWithSortedKeys)
{
    // nlohmann::json keeps object keys in a sorted map, so the parsed answer dumps as y, z
    // whatever order the program printed; the order on disk is checked on the file text below.
    auto out = run({ call("set_setting", { { "key", "b" }, { "value", 1 } }),
        call("set_setting", { { "key", "a" }, { "value", { { "z", 1 }, { "y", 2 } } } }),
        call("get_setting", { { "key", "a" } }) });
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].dump(), R"({"ok":{"y":2,"z":1}})");
    const auto file = home / "config/org.tenosuite.dorix/settings.json";
    struct stat facts { };
    ASSERT_EQ(stat(file.c_str(), &facts), 0);
    // Only the owner may read or write the settings file.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    const std::string text = teno_testing::read_file(file);
    EXPECT_LT(text.find("\"a\""), text.find("\"b\"")) << text;

    // A second process with the same home still sees "b", so settings persist; setting null
    // removes "a".
    out = run({ call("set_setting", { { "key", "a" }, { "value", nullptr } }), call("get_setting", { { "key", "a" } }),
        call("get_setting", { { "key", "b" } }) });
    EXPECT_EQ(out[1].dump(), R"({"ok":null})");
    EXPECT_EQ(out[2].dump(), R"({"ok":1})");
}

TEST_F(DorixCall, BrowserOpenerAndUpdateInPlace)
{
    const auto bin = files / "bin";
    std::filesystem::create_directory(bin);
    const auto log = files / "opened.log";
    // The fake opener appends its first argument to the log. It comes first on PATH, so the
    // program's xdg-open call reaches it.
    teno_testing::write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + quote(log.string()) + "\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const std::string path = "PATH=" + quote(bin.string() + ":/usr/bin:/bin");
    auto out =
        run({ call("open_in_browser", { { "url", "https://x.example" } }),
                call("open_in_browser", { { "url", "HTTPS://x" } }),
                call("open_in_browser", { { "url", "http://127.0.0.1:@x.example/" } }), call("can_update_in_place") },
            path + " APPIMAGE=");
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].dump(), R"({"ok":null})");
    // An uppercase scheme is refused, as is an http address whose user part looks like a host.
    EXPECT_EQ(out[1].dump(), R"({"err":"Only a secure web address can be opened"})");
    EXPECT_EQ(out[2].dump(), R"({"err":"Only a secure web address can be opened"})");
    EXPECT_EQ(out[3].dump(), R"({"ok":true})");
    // The opener does not wait for the browser: wait for the fake to write (20 s at most).
    for (int i = 0; i < 1000 && !std::filesystem::exists(log); ++i)
        ::usleep(20000);
    // Only the accepted address reached the opener.
    EXPECT_EQ(teno_testing::read_file(log), "https://x.example\n");
}
