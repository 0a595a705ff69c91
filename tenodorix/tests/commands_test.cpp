/*
 * Tests the command table through webhost::dispatch. call builds a fresh App and WorkerPool for
 * each call, dispatches the named command with parsed arguments, and blocks on a promise until the
 * Responder answers. Results are compared as their JSON text and failures as their message. The
 * settings test points XDG_CONFIG_HOME at a temporary folder, so settings written there go away
 * with that folder.
 */
#include "tenodorix/commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "teno_testing/temp_dir.hpp"

using nlohmann::json;
using webhost::Answer;

namespace {

// The table is built once for all calls, but App and pool are new each time, so only environment
// variables and files on disk carry over between calls. If a command never answers, get() blocks
// forever.
Answer call(std::string_view name, const char* args)
{
    static const tenodorix::CommandTable table = tenodorix::command_table();
    tenodorix::App app;
    webhost::WorkerPool pool;
    std::promise<Answer> answer;
    webhost::dispatch(table, name, json::parse(args), app, pool,
        webhost::Responder([&answer](Answer a) { answer.set_value(std::move(a)); }));
    return answer.get_future().get();
}

}

// Lookup is exact: case, an empty name and a trailing space all fail, and the message echoes the
// name as given.
TEST(Commands, NamesMatchExactly)
{
    for (const char* name : { "Read_rows", "titlebar_Default", "", "titlebar_default " }) {
        Answer answer = call(name, "{}");
        EXPECT_EQ(answer.kind, Answer::Kind::Failure);
        EXPECT_EQ(answer.text, "Command " + std::string(name) + " not found");
    }
}

// added_twice lists each name registered more than once, so an empty list means no command shadows
// another.
TEST(Commands, EveryNameIsRegisteredOnce)
{
    EXPECT_EQ(tenodorix::command_table().added_twice(), std::vector<std::string> {});
}

TEST(Commands, TitleBarAnswers)
{
    // A command with no result answers the text "null". The real 2.5 for y is accepted.
    EXPECT_EQ(call("titlebar_default", "{}").text, "true");
    EXPECT_EQ(call("titlebar_max_hovered", "{}").text, "false");
    EXPECT_EQ(call("titlebar_set_max_button", R"({"x":1,"y":2.5,"width":3,"height":4})").text, "null");
    Answer missing = call("titlebar_set_max_button", R"({"y":1,"width":1,"height":1})");
    EXPECT_EQ(missing.kind, Answer::Kind::Failure);
    EXPECT_EQ(missing.text,
        "invalid args `x` for command `titlebar_set_max_button`: command titlebar_set_max_button missing required key "
        "x");

    // Without GTK running the appearance keeps its defaults; without a calling window there is
    // nothing to install on.
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    // With no window, the appearance answers its fixed defaults, with keys in exactly this order.
    EXPECT_EQ(call("titlebar_appearance", "{}").text,
        R"({"platform":"linux","style":"adwaita","layout":":minimize,maximize,close","icons":{},"cornerRadius":12})");
    Answer install = call("titlebar_install", "{}");
    EXPECT_EQ(install.kind, Answer::Kind::Failure);
    EXPECT_EQ(install.text, "the window is gone");
}

TEST(Commands, CanUpdateInPlace)
{
    using tenodorix::can_update_in_place;
    // When the first argument is true, the path is not consulted. Otherwise an absent path fails,
    // and so do /usr and anything under it, including /usr/local. A prefix such as /usrlocal is a
    // different folder and passes.
    EXPECT_TRUE(can_update_in_place(true, std::nullopt));
    EXPECT_FALSE(can_update_in_place(false, std::nullopt));
    EXPECT_FALSE(can_update_in_place(false, "/usr/bin/tenodorix"));
    EXPECT_FALSE(can_update_in_place(false, "/usr"));
    EXPECT_FALSE(can_update_in_place(false, "/usr/local/bin/tenodorix"));
    EXPECT_TRUE(can_update_in_place(false, "/usrlocal/x"));
    EXPECT_TRUE(can_update_in_place(false, "/opt/x/tenodorix"));
    EXPECT_TRUE(can_update_in_place(false, "/home/anna/bin/tenodorix"));
}

TEST(SuiteCommands, SettingsRoundTripAndNullRemoves)
{
    teno_testing::TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // An unknown key reads as null. Objects come back with their keys sorted, y before z, which is
    // how nlohmann::json orders them by default. Setting null removes only that key, so `b` keeps
    // its value 1.
    EXPECT_EQ(call("get_setting", R"({"key":"a"})").text, "null");
    EXPECT_EQ(call("set_setting", R"({"key":"b","value":1})").text, "null");
    EXPECT_EQ(call("set_setting", R"({"key":"a","value":{"z":1,"y":2}})").text, "null");
    EXPECT_EQ(call("get_setting", R"({"key":"a"})").text, R"({"y":2,"z":1})");
    EXPECT_EQ(call("set_setting", R"({"key":"a","value":null})").text, "null");
    EXPECT_EQ(call("get_setting", R"({"key":"a"})").text, "null");
    EXPECT_EQ(call("get_setting", R"({"key":"b"})").text, "1");
    unsetenv("XDG_CONFIG_HOME");
}

TEST(SuiteCommands, AboutFactsAndTheBrowserGuard)
{
    Answer about = call("about_info", "{}");
    ASSERT_EQ(about.kind, Answer::Kind::Success) << about.text;
    EXPECT_TRUE(about.text.starts_with(R"({"app":"Dorix","version":"0.4.4","suiteVersion":)")) << about.text;
    EXPECT_NE(about.text.find(R"("framework":"webhost )"), std::string::npos) << about.text;
    // The address with credentials before @, the uppercase HTTPS scheme and the file address are
    // all refused with the same message.
    for (const char* url :
        { R"({"url":"http://127.0.0.1:@x.example/"})", R"({"url":"HTTPS://x"})", R"({"url":"file:///etc/passwd"})" }) {
        Answer refused = call("open_in_browser", url);
        EXPECT_EQ(refused.kind, Answer::Kind::Failure) << url;
        EXPECT_EQ(refused.text, "Only a secure web address can be opened") << url;
    }
}
