/*
 * Tests Responder, which hands exactly one Answer to its sink: the first succeed or fail wins. A
 * responder destroyed or overwritten before answering sends a failure carrying no_answer_text.
 * Also tests envelope and compact_json, which keep ordered_json key order and replace invalid
 * UTF-8 with U+FFFD.
 */
#include "webhost/responder.hpp"

#include <gtest/gtest.h>

#include <vector>

using webhost::Answer;
using webhost::Responder;

namespace {

// Collects every answer its responders send, so a test can count them after the responders have
// left scope.
struct Recorder {
    std::vector<Answer> answers;
    Responder make()
    {
        return Responder([this](Answer answer) { answers.push_back(std::move(answer)); });
    }
};

}

TEST(Responder, AnswersExactlyOnceAndTheFirstAnswerWins)
{
    Recorder recorder;
    {
        Responder responder = recorder.make();
        responder.succeed(nlohmann::ordered_json { { "b", 1 }, { "a", nullptr } });
        responder.fail("too late");
        EXPECT_TRUE(responder.answered());
    }
    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_EQ(recorder.answers[0].kind, Answer::Kind::Success);
    // ordered_json keeps insertion order, so "b" comes before "a" in the text.
    EXPECT_EQ(recorder.answers[0].text, R"({"b":1,"a":null})");
}

TEST(Responder, ADroppedOrOverwrittenResponderStillAnswers)
{
    Recorder recorder;
    {
        Responder first = recorder.make();
        // The move leaves first with nothing to answer for, so the two answers come only from
        // moved and from first's new sink.
        Responder moved = std::move(first);
        first = recorder.make(); // moved-from gets a new sink; leaving scope answers both
    }
    ASSERT_EQ(recorder.answers.size(), 2u);
    for (const auto& answer : recorder.answers) {
        EXPECT_EQ(answer.kind, Answer::Kind::Failure);
        EXPECT_EQ(answer.text, webhost::no_answer_text);
    }
}

TEST(Envelope, WrapsValuesAndTextsAndReplacesInvalidUtf8)
{
    EXPECT_EQ(webhost::envelope({ Answer::Kind::Success, "null" }), R"({"ok":null})");
    EXPECT_EQ(webhost::envelope({ Answer::Kind::Failure, "say \"no\"" }), R"({"err":"say \"no\""})");
    // The lone 0xFF byte is invalid UTF-8 and becomes U+FFFD, whose bytes are EF BF BD.
    EXPECT_EQ(webhost::envelope({ Answer::Kind::Failure, "bad \xff byte" }), "{\"err\":\"bad \xEF\xBF\xBD byte\"}");
    // A two-byte sequence cut short at the end of the string is replaced the same way.
    EXPECT_EQ(webhost::compact_json(nlohmann::ordered_json("t\xc3")), "\"t\xEF\xBF\xBD\"");
}
