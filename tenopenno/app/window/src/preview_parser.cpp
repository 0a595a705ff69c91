#include "tenopenno/preview_parser.hpp"

#include "teno_base/memory.hpp"

#include <exception>

namespace tenopenno {

PreviewParser::PreviewParser(std::function<void()> wake) : m_wake(std::move(wake)), m_thread([this] { work(); }) { }

PreviewParser::~PreviewParser()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_stop_parse = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

void PreviewParser::request(LineChunks lines, PreviewKey key, SharedBlocks base)
{
    if (!base)
        base = std::make_shared<const std::vector<Block>>();
    std::optional<Request> replaced;
    {
        std::lock_guard lock(m_mutex);
        replaced.swap(m_request);
        m_request = Request { .lines = std::move(lines), .key = key, .base = std::move(base) };
        if (m_busy)
            m_stop_parse = true;
    }
    m_changed.notify_one();
}

std::optional<PreviewParser::Result> PreviewParser::take()
{
    std::optional<Result> taken;
    std::lock_guard lock(m_mutex);
    taken.swap(m_result);
    return taken;
}

bool PreviewParser::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_request || m_busy || m_result;
}

bool PreviewParser::reads(const std::vector<Block>* blocks) const
{
    std::lock_guard lock(m_mutex);
    return m_parsing_base == blocks || (m_request && m_request->base.get() == blocks);
}

void PreviewParser::discard(std::vector<Block> blocks)
{
    {
        std::lock_guard lock(m_mutex);
        m_discarded.push_back(std::move(blocks));
    }
    m_changed.notify_one();
}

void PreviewParser::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || m_request || !m_discarded.empty(); });
        if (m_stopping)
            return;
        if (!m_discarded.empty()) {
            std::vector<std::vector<Block>> freed;
            freed.swap(m_discarded);
            lock.unlock();
            freed.clear();
            lock.lock();
            continue;
        }
        Request request = std::move(*m_request);
        m_request.reset();
        m_busy = true;
        m_parsing_base = request.base.get();
        m_stop_parse = false;
        lock.unlock();
        Result result { .key = request.key, .base = request.base.get(), .patch = std::nullopt };
        // A parse that cannot allocate leaves the preview as it was, like a failed parse.
        try {
            std::string text = joined_lines(request.lines, MarkdownParser::padding);
            request.lines.clear();
            BlockPatch patch(*request.base);
            if (m_parser.parse_in_place(
                    text, [&](Block&& block) { patch.add(std::move(block)); }, &m_stop_parse)) {
                patch.finish();
                result.patch.emplace(std::move(patch));
            }
        } catch (const std::exception&) {
            result.patch.reset();
        }
        // The blocks go before the result is out: the loop may then change them.
        request = {};
        // The text and md4c's own memory, megabytes for a large document, are not left resident
        // beside the next parse.
        teno_base::memory::give_back_freed_memory();
        lock.lock();
        m_busy = false;
        m_parsing_base = nullptr;
        if (m_stopping)
            return;
        if (m_stop_parse)
            continue; // stopped for the newer request waiting
        m_result = std::move(result);
        lock.unlock();
        m_wake();
        lock.lock();
    }
}

}
