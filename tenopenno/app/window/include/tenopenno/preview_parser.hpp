// The editor's preview parse, off the frame loop: one worker thread parses the newest text handed
// to it, and the loop takes the result when `wake` (called on the worker) has woken it. A request
// made while another is waiting replaces it, and one made during a parse stops that parse (its
// text is stale or no longer wanted); a result nobody took is replaced by the next. The loop holds
// the lock only to swap a request or a result in or out, never during a parse.
#pragma once

#include "tenopenno/document.hpp"
#include "tenopenno/markdown_parser.hpp"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tenopenno {

// Which text a request is of: a tab, and the edit of its buffer. The result goes to that tab
// whether or not it is still shown, and is dropped when the tab was typed on or closed since.
struct PreviewKey {
    uint64_t document = 0;
    uint64_t edit = 0;

    friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
};

class PreviewParser {
public:
    // What one request made: its key and its blocks, null when the parse failed.
    struct Result {
        PreviewKey key;
        SharedBlocks blocks;
    };

    explicit PreviewParser(std::function<void()> wake);
    ~PreviewParser(); // stops a parse under way and waits for the worker to end
    PreviewParser(const PreviewParser&) = delete;
    PreviewParser& operator=(const PreviewParser&) = delete;

    void request(std::string text, PreviewKey key);
    // The finished result, if one is there; taking it ends the pending state.
    std::optional<Result> take();
    // A request is waiting, being parsed, or its result not yet taken.
    bool pending() const;

private:
    void work();

    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    struct Request {
        std::string text;
        PreviewKey key;
    };
    std::optional<Request> m_request;
    std::optional<Result> m_result;
    bool m_busy = false;
    bool m_stopping = false;
    std::atomic<bool> m_stop_parse { false }; // read by the parse under way
    MarkdownParser m_parser;
    std::thread m_thread; // last: started once the rest is there
};

}
