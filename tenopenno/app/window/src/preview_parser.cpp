#include "tenopenno/preview_parser.hpp"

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

void PreviewParser::request(std::string text, PreviewKey key)
{
    {
        std::lock_guard lock(m_mutex);
        m_request = Request { .text = std::move(text), .key = key };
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

void PreviewParser::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || m_request; });
        if (m_stopping)
            return;
        Request request = std::move(*m_request);
        Result result { .key = request.key, .blocks = nullptr };
        m_request.reset();
        m_busy = true;
        m_stop_parse = false;
        lock.unlock();
        // A parse that cannot allocate leaves the preview as it was, like a failed parse.
        try {
            std::vector<Block> blocks;
            if (m_parser.parse_in_place(request.text, &blocks, &m_stop_parse))
                result.blocks = std::make_shared<const std::vector<Block>>(std::move(blocks));
        } catch (const std::exception&) {
            result.blocks = nullptr;
        }
        lock.lock();
        m_busy = false;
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
