#include "webhost/message.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using webhost::Message;

TEST(Message, CallsAreReadAndEverythingElseIsRefused)
{
    struct Case {
        std::string text;
        std::string failure; // empty: a call
    };
    const std::string not_a_call(webhost::not_a_call_text);
    const Case cases[] = {
        { R"({"kind":"cmd","name":"read_rows","args":{"id":"x"}})", "" },
        { R"({"kind":"fw","name":"minimize"})", "" },
        { R"({"kind":"other","name":"x"})", not_a_call },
        { R"({"kind":"cmd"})", not_a_call },
        { R"({"kind":1,"name":"x"})", not_a_call },
        { R"(["cmd","x"])", not_a_call },
        { R"({"kind":"cmd","name":"x")", not_a_call },
        { "", not_a_call },
        { R"({"kind":"cmd","name":"set_setting","args":{"value":)" + std::string(5000, '[') + std::string(5000, ']')
                + "}}",
            "the message is nested deeper than 200 levels at line 1, column 250" },
        { std::string(10000000, '{'), "the message is nested deeper than 200 levels at line 1, column 201" },
    };
    for (const auto& c : cases) {
        auto message = webhost::read_message(c.text);
        EXPECT_EQ(message ? std::string() : message.error(), c.failure) << c.text.substr(0, 80);
    }
    auto command = webhost::read_message(R"({"kind":"cmd","name":"read_rows","args":{"id":"x"}})");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->kind, Message::Kind::Command);
    EXPECT_EQ(command->name, "read_rows");
    EXPECT_EQ(command->args, (json { { "id", "x" } }));
    auto operation = webhost::read_message(R"({"kind":"fw","name":"minimize"})");
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->kind, Message::Kind::Operation);
    EXPECT_TRUE(operation->args.is_null());
}
