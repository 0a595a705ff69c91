// The editor's preview parse, off the frame loop: one worker thread parses the newest text handed
// to it, and the loop takes the result when `wake` (called on the worker) has woken it. A request
// made while another is waiting replaces it, and one made during a parse stops that parse (its
// text is stale); a result nobody took is replaced by the next. The loop holds the lock only to
// swap a request or a result in or out, never during a parse.
#pragma once

#include "tenopenno/document.hpp"
#include "tenopenno/markdown_parser.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tenopenno {

class PreviewParser {
public:
    // What one request made: the text it was parsed from (the loop compares it with the buffer to
    // drop a stale result) and its blocks, null when the parse failed.
    struct Result {
        std::string text;
        SharedBlocks blocks;
    };

    explicit PreviewParser(std::function<void()> wake);
    ~PreviewParser(); // stops a parse under way and waits for the worker to end
    PreviewParser(const PreviewParser&) = delete;
    PreviewParser& operator=(const PreviewParser&) = delete;

    void request(std::string text);
    // The finished result, if one is there; taking it ends the pending state.
    std::optional<Result> take();
    // A request is waiting, being parsed, or its result not yet taken.
    bool pending() const;

private:
    void work();

    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::string> m_request;
    std::optional<Result> m_result;
    bool m_busy = false;
    bool m_stopping = false;
    std::atomic<bool> m_stop_parse { false }; // read by the parse under way
    MarkdownParser m_parser;
    std::thread m_thread; // last: started once the rest is there
};

}
