// One document's text written to its file on a thread of its own (write_document_file), so that the
// frame loop draws and answers while a large text is gathered, written and synced. The worker first
// calls `bytes` for the text (reading the tab's buffer: until has_bytes(), the caller keeps that
// buffer where it is and unchanged), then touches only its own copy, the path, the setup and the
// old text's record, which the caller keeps in place and leaves alone until done(). `wake`, called
// on the worker once the text is taken and once the result is there, must be safe from another
// thread (pushing an SDL event is).
#pragma once

#include "tenopenno/document_file.hpp"

#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace tenopenno {

class SaveWorker {
public:
    SaveWorker(std::string path, std::function<std::string()> bytes, SaveSetup setup, KeptText* old_text,
        std::function<void()> wake);
    // Waits for the write to end: the program never leaves a save half-done.
    ~SaveWorker() = default;
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;

    // The text to write has been taken: the buffer it came from is free again.
    bool has_bytes() const { return m_has_bytes.load(std::memory_order_acquire); }
    bool done() const { return m_done.load(std::memory_order_acquire); }
    // What the write answered; only once done().
    std::expected<void, SaveFailure>& result() { return *m_result; }

private:
    std::string m_path;
    std::function<std::string()> m_take_bytes;
    SaveSetup m_setup;
    KeptText* m_old_text;
    std::function<void()> m_wake;
    std::optional<std::expected<void, SaveFailure>> m_result;
    std::atomic<bool> m_has_bytes { false };
    std::atomic<bool> m_done { false };
    std::jthread m_thread; // last: started once the rest is there, joined first
};

}
