/*
 * Tests read_message, which turns JSON text into a Message with a kind, name and args, and
 * without_call_key, which accepts text only when it starts with the bridge's key and returns the
 * rest. Objects whose kind is "cmd", "fw" or "piece" and that carry a string name are accepted.
 * Anything else is refused with a text: other shapes, broken JSON, nesting past 200 levels, or
 * more than max_message_bytes. The size limit wins over depth, so an oversized run of braces
 * reports size rather than nesting.
 */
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
    // The depth error names the first character past 200 levels: the set_setting prefix is 51
    // characters and already two levels deep, so the 199th '[' at column 250 makes level 201, and
    // a bare run of '{' fails at column 201.
    const Case cases[] = {
        { R"({"kind":"cmd","name":"read_rows","args":{"id":"x"}})", "" },
        { R"({"kind":"fw","name":"minimize"})", "" },
        { R"({"kind":"piece","name":"answer","args":{"id":1,"index":0}})", "" },
        { R"({"kind":"other","name":"x"})", not_a_call },
        { R"({"kind":"cmd"})", not_a_call },
        { R"({"kind":1,"name":"x"})", not_a_call },
        { R"(["cmd","x"])", not_a_call },
        { R"({"kind":"cmd","name":"x")", not_a_call },
        { "", not_a_call },
        { R"({"kind":"cmd","name":"set_setting","args":{"value":)" + std::string(5000, '[') + std::string(5000, ']')
                + "}}",
            "the message is nested deeper than 200 levels at line 1, column 250" },
        { std::string(1000000, '{'), "the message is nested deeper than 200 levels at line 1, column 201" },
        { R"({"kind":"cmd","name":"x","args":")" + std::string(webhost::max_message_bytes, 'a') + "\"}",
            std::string(webhost::message_too_large_text) },
        { std::string(webhost::max_message_bytes + 1, '{'), std::string(webhost::message_too_large_text) },
    };
    for (const auto& c : cases) {
        auto message = webhost::read_message(c.text);
        // A successful read maps to the empty string, so one comparison covers both outcomes, and
        // only 80 characters are printed because some cases are a megabyte long.
        EXPECT_EQ(message ? std::string() : message.error(), c.failure) << c.text.substr(0, 80);
    }
    const std::string prefix = R"({"kind":"cmd","name":"x","args":")";
    // Prefix, filler and the two closing characters add up to exactly max_message_bytes, showing
    // that the limit itself is still accepted.
    const std::string largest = prefix + std::string(webhost::max_message_bytes - prefix.size() - 2, 'a') + "\"}";
    ASSERT_EQ(largest.size(), webhost::max_message_bytes);
    EXPECT_TRUE(webhost::read_message(largest));
    auto command = webhost::read_message(R"({"kind":"cmd","name":"read_rows","args":{"id":"x"}})");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->kind, Message::Kind::Command);
    EXPECT_EQ(command->name, "read_rows");
    EXPECT_EQ(command->args, (json { { "id", "x" } }));
    auto operation = webhost::read_message(R"({"kind":"fw","name":"minimize"})");
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->kind, Message::Kind::Operation);
    // A message without args leaves args null rather than an empty object.
    EXPECT_TRUE(operation->args.is_null());
}

TEST(Message, OnlyMessagesCarryingTheBridgesKeyAreCalls)
{
    const std::string key = webhost::new_call_key();
    EXPECT_EQ(key.size(), 32u);
    // Each call makes a fresh 32-character key.
    EXPECT_NE(key, webhost::new_call_key());
    const std::string call = R"({"kind":"cmd","name":"about_info"})";
    const std::string keyed = key + call;
    auto taken = webhost::without_call_key(keyed, key);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, call);

    std::string wrong = key;
    // Changes only the last character, so the refusal shows that the whole key is compared and not
    // just its start.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    // A bare call, a wrong key, a cut-short key and empty text all get the same refusal.
    for (const std::string& text : { call, wrong + call, key.substr(0, 31), std::string() })
        EXPECT_EQ(webhost::without_call_key(text, key).error(), webhost::not_from_our_page_text) << text;
    EXPECT_FALSE(webhost::without_call_key(call, "")) << "no key refuses everything";
}
