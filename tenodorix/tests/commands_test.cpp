#include "tenodorix/commands.hpp"

#include <gtest/gtest.h>

#include <future>

using nlohmann::json;
using webhost::Answer;

namespace {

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

TEST(Commands, NamesMatchExactly)
{
    for (const char* name : { "Read_rows", "titlebar_Default", "", "titlebar_default " }) {
        Answer answer = call(name, "{}");
        EXPECT_EQ(answer.kind, Answer::Kind::Failure);
        EXPECT_EQ(answer.text, "Command " + std::string(name) + " not found");
    }
}

TEST(Commands, TitleBarAnswers)
{
    EXPECT_EQ(call("titlebar_default", "{}").text, "true");
    EXPECT_EQ(call("titlebar_max_hovered", "{}").text, "false");
    EXPECT_EQ(call("titlebar_set_max_button", R"({"x":1,"y":2.5,"width":3,"height":4})").text, "null");
    Answer missing = call("titlebar_set_max_button", R"({"y":1,"width":1,"height":1})");
    EXPECT_EQ(missing.kind, Answer::Kind::Failure);
    EXPECT_EQ(missing.text,
        "invalid args `x` for command `titlebar_set_max_button`: command titlebar_set_max_button missing required key x");
}

TEST(Commands, CanUpdateInPlace)
{
    using tenodorix::can_update_in_place;
    EXPECT_TRUE(can_update_in_place(true, std::nullopt));
    EXPECT_FALSE(can_update_in_place(false, std::nullopt));
    EXPECT_FALSE(can_update_in_place(false, "/usr/bin/tenodorix"));
    EXPECT_FALSE(can_update_in_place(false, "/usr"));
    EXPECT_FALSE(can_update_in_place(false, "/usr/local/bin/tenodorix"));
    EXPECT_TRUE(can_update_in_place(false, "/usrlocal/x"));
    EXPECT_TRUE(can_update_in_place(false, "/opt/x/tenodorix"));
    EXPECT_TRUE(can_update_in_place(false, "/home/anna/bin/tenodorix"));
}
