// A dialog provider that answers from a script instead of showing anything: for tools, unit tests
// and test builds driven by WebDriver. Dialogs take the script's answers in the order they are
// shown. One answer is a JSON value:
//
//   "/some/folder/a.db"      the chosen path
//   {"hex": "2f746d70..."}   the chosen path as hex bytes, for names that are not UTF-8
//   null                     cancelled
//   {"drop": true}           the reply is dropped unanswered ("receiving on a closed channel")
//   {"hold": true}           given in code only: the dialog stays open until release()
//
// Answers given in code: a dialog that finds no answer waiting is cancelled. Answers read from a
// file of JSON lines: the file is read anew for every look, dialog k (from 0) takes the k-th
// non-blank line, and while the file has no such line the dialog stays open, as if the user had
// not chosen yet. Every request is kept, so tests can check what was asked.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "webhost/dialogs.hpp"

namespace webhost {

class ScriptedDialogs final : public DialogProvider {
public:
    // Answers given with push() and release().
    ScriptedDialogs();
    // Answers read from the lines of `file`.
    explicit ScriptedDialogs(std::filesystem::path file);
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void show(DialogRequest request, DialogReply reply) override;
    void close_all() override;

    // Queues the answer for the next dialog that has none.
    void push(nlohmann::json answer);
    // Answers the dialog held open longest. When none is held yet, the answer is kept for the
    // next dialog that is to be held, which then answers at once; that gives false.
    bool release(nlohmann::json answer);

    [[nodiscard]] std::vector<DialogRequest> requests() const;
    // Dialogs shown and not answered yet.
    [[nodiscard]] std::size_t open_count() const;
    // Looks at the file finished so far, each with the answers it gave: a test that waits for two
    // more knows that a whole look came after what it did.
    [[nodiscard]] std::size_t looks() const;

private:
    struct Waiting {
        std::size_t index;
        DialogReply reply;
    };
    void poll_file(std::stop_token stop);

    const std::optional<std::filesystem::path> m_file;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_closed = false;
    std::deque<nlohmann::json> m_answers;  // answers given in code, not yet taken
    std::deque<nlohmann::json> m_released; // releases that came before their held dialog
    std::vector<DialogRequest> m_requests;
    std::deque<Waiting> m_waiting; // held (code) or without a line yet (file)
    std::size_t m_looks = 0;       // file only
    std::jthread m_poller;         // file only, started with the first dialog
};

// What a scripted answer stands for; a failure text for a value that is none of the forms above.
[[nodiscard]] DialogAnswer scripted_answer(const nlohmann::json& answer);

}
