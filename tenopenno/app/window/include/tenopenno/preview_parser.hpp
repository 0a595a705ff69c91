// The editor's preview parse, off the frame loop: one worker thread parses the newest text handed
// to it, and the loop takes the result when `wake` (called on the worker) has woken it. A request
// made while another is waiting replaces it, and one made during a parse stops that parse (its
// text is stale or no longer wanted); a result nobody took is replaced by the next. The loop holds
// the lock only to swap a request or a result in or out, never during a parse.
//
// The result is a change of the tab's blocks (a BlockPatch of the blocks the request names), so a
// document of megabytes is never parsed into a second whole copy beside the one shown. The worker
// also frees the blocks the loop hands it, which for a large document takes longer than a frame.
#pragma once

#include "tenopenno/block_patch.hpp"
#include "tenopenno/document.hpp"
#include "tenopenno/line_store.hpp"
#include "tenopenno/markdown_parser.hpp"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
    // What one request made: its key, the blocks it is a change of, and the change; no patch when
    // the parse failed.
    struct Result {
        PreviewKey key;
        const std::vector<Block>* base = nullptr;
        std::optional<BlockPatch> patch;
    };

    explicit PreviewParser(std::function<void()> wake);
    ~PreviewParser(); // stops a parse under way and waits for the worker to end
    PreviewParser(const PreviewParser&) = delete;
    PreviewParser& operator=(const PreviewParser&) = delete;

    // The lines of `base` after edits, joined into one text on the worker; it holds them and
    // `base` until the result is out.
    void request(LineChunks lines, PreviewKey key, SharedBlocks base);
    // The finished result, if one is there; taking it ends the pending state.
    std::optional<Result> take();
    // A request is waiting, being parsed, or its result not yet taken.
    bool pending() const;
    // A request waiting or being parsed reads these blocks: they may not change meanwhile.
    bool reads(const std::vector<Block>* blocks) const;
    // Blocks no longer wanted, freed on the worker.
    void discard(std::vector<Block> blocks);

private:
    void work();

    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    struct Request {
        LineChunks lines;
        PreviewKey key;
        SharedBlocks base;
    };
    std::optional<Request> m_request;
    std::optional<Result> m_result;
    std::vector<std::vector<Block>> m_discarded;
    bool m_busy = false;
    const std::vector<Block>* m_parsing_base = nullptr; // the base of the parse under way
    bool m_stopping = false;
    std::atomic<bool> m_stop_parse { false }; // read by the parse under way
    MarkdownParser m_parser;
    std::thread m_thread; // last: started once the rest is there
};

}
