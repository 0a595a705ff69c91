/*
 * Tests ScriptedDialogs, which answers dialogs from values pushed in code or from a JSON-lines
 * file read one line per dialog. Answers take several forms: a string path, a hex object for raw
 * path bytes, null for cancel, {"drop":true} for the closed-channel error, and anything else as an
 * error. A {"hold":true} answer keeps its dialog open until release supplies the answer. A release
 * that arrives before any held dialog is kept for the next one. close_all fails open dialogs and
 * every later ask with "receiving on a closed channel", and GtkDialogs does the same once closed.
 */
#include "webhost/scripted_dialogs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "teno_testing/temp_dir.hpp"

using webhost::DialogAnswer;
using webhost::DialogRequest;

namespace {

// Asks on another thread because an unanswered dialog blocks its caller; the lambda keeps a
// reference, so dialogs must outlive the future.
std::future<DialogAnswer> ask_later(webhost::DialogProvider& dialogs)
{
    return std::async(std::launch::async, [&dialogs] { return webhost::ask(dialogs, DialogRequest {}); });
}

// Waits until the dialogs have been asked for `count` in all.
void wait_until_asked(const webhost::ScriptedDialogs& dialogs, std::size_t count)
{
    // Every ask is recorded in requests() before it is answered, so the count shows the other
    // thread has reached the dialog.
    while (dialogs.requests().size() < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Waits until a whole look at the answer file came after this call, with the answers it gave.
void wait_for_a_later_look(const webhost::ScriptedDialogs& dialogs)
{
    // A look already under way at this call may have begun before it, so only the second look
    // after this point is sure to have started later.
    const std::size_t seen = dialogs.looks();
    while (dialogs.looks() < seen + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool answered(const std::future<DialogAnswer>& answer)
{
    // A zero wait only polls, so an open dialog never stalls the test here.
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void append(const std::filesystem::path& file, const std::string& line)
{
    // The temporary stream is closed at the end of the statement, so each line is flushed before
    // the dialogs next read the file.
    std::ofstream(file, std::ios::app) << line << "\n";
}

}

TEST(ScriptedDialogs, AnswerFormsInCode)
{
    webhost::ScriptedDialogs dialogs;
    // In order: a plain path, raw bytes in hex, a cancel, a dropped channel, and a number, which
    // is no answer form.
    for (const char* answer : { R"("/tmp/a b.db")", R"({"hex":"2f61e92e6462"})", "null", R"({"drop":true})", "7" })
        dialogs.push(nlohmann::json::parse(answer));
    EXPECT_EQ(webhost::ask(dialogs, {}), DialogAnswer(std::filesystem::path("/tmp/a b.db")));
    EXPECT_EQ(webhost::ask(dialogs, {}), DialogAnswer(std::filesystem::path("/a\xe9.db")));
    EXPECT_EQ(webhost::ask(dialogs, {}), DialogAnswer(std::nullopt));
    EXPECT_EQ(webhost::ask(dialogs, {}), DialogAnswer(std::unexpected(std::string("receiving on a closed channel"))));
    // A number is not an answer form, so the dialog gets an error.
    EXPECT_FALSE(webhost::ask(dialogs, {}).has_value());
    // Nothing queued: cancelled.
    EXPECT_EQ(webhost::ask(dialogs, {}), DialogAnswer(std::nullopt));
    // All six asks are recorded, including the one on the empty queue.
    EXPECT_EQ(dialogs.requests().size(), 6u);
}

TEST(ScriptedDialogs, HeldDialogsAnswerWhenReleasedEvenIfTheReleaseCameFirst)
{
    webhost::ScriptedDialogs dialogs;
    dialogs.push({ { "hold", true } });
    dialogs.push("/x/later.db");
    auto held = ask_later(dialogs);
    wait_until_asked(dialogs, 1);
    // Answers in code are given as the dialog is shown: the next dialog is answered, the held one
    // stays open.
    EXPECT_EQ(webhost::ask(dialogs, {}), DialogAnswer(std::filesystem::path("/x/later.db")));
    EXPECT_FALSE(answered(held));
    EXPECT_EQ(dialogs.open_count(), 1u);
    // release returns true because it answered a dialog that was open and held.
    EXPECT_TRUE(dialogs.release("/x/a.db"));
    EXPECT_EQ(held.get(), DialogAnswer(std::filesystem::path("/x/a.db")));

    // With nothing held open, release returns false but keeps its answer, so the next held dialog
    // is answered at once.
    EXPECT_FALSE(dialogs.release("/x/b.db"));
    dialogs.push({ { "hold", true } });
    EXPECT_EQ(webhost::ask(dialogs, {}), DialogAnswer(std::filesystem::path("/x/b.db")));
}

TEST(ScriptedDialogs, AFileAnswersEachDialogWithItsLineOnceItIsWritten)
{
    teno_testing::TempDir folder;
    const auto file = folder / "answers.jsonl";
    // Given a file, the dialogs answer from its lines instead of from a queue.
    webhost::ScriptedDialogs dialogs(file);
    auto first = ask_later(dialogs);
    wait_until_asked(dialogs, 1);
    // No file yet: the dialog stays open.
    wait_for_a_later_look(dialogs);
    EXPECT_FALSE(answered(first));
    append(file, R"("/x/a.db")");
    EXPECT_EQ(first.get(), DialogAnswer(std::filesystem::path("/x/a.db")));

    // A file without the dialog's line: it stays open.
    auto second = ask_later(dialogs);
    wait_until_asked(dialogs, 2);
    wait_for_a_later_look(dialogs);
    EXPECT_FALSE(answered(second));
    // The empty line does not count as an answer; the second dialog takes "null" and is cancelled.
    append(file, "");
    append(file, "null");
    EXPECT_EQ(second.get(), DialogAnswer(std::nullopt));

    append(file, "not json");
    // The third dialog reads "not json" and gets an error instead of staying open.
    EXPECT_FALSE(ask_later(dialogs).get().has_value());

    // Open when the program ends: dropped.
    auto last = ask_later(dialogs);
    // Waits until the dialog is actually open, so close_all has something to fail.
    while (dialogs.open_count() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dialogs.close_all();
    EXPECT_EQ(last.get(), DialogAnswer(std::unexpected(std::string("receiving on a closed channel"))));
    // After close_all, new asks fail at once rather than waiting.
    EXPECT_EQ(webhost::ask(dialogs, {}), DialogAnswer(std::unexpected(std::string("receiving on a closed channel"))));
}

TEST(GtkDialogs, ClosedDialogsAnswerAtOnce)
{
    webhost::GtkDialogs dialogs;
    // Closing before any ask makes the dialog fail at once instead of being shown.
    dialogs.close_all();
    EXPECT_EQ(webhost::ask(dialogs, {}), DialogAnswer(std::unexpected(std::string("receiving on a closed channel"))));
}
