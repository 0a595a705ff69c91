#include "tenopenno/notice_line.hpp"

#include <algorithm>

namespace tenopenno {

void NoticeLine::put(Waiting notice, uint64_t now)
{
    if (m_held || !m_waiting.empty()) {
        // The same text twice in the queue tells nothing new.
        const bool queued = std::ranges::any_of(m_waiting, [&](const Waiting& w) { return w.text == notice.text; });
        if (notice.text != m_text && !queued)
            m_waiting.push_back(std::move(notice));
        return;
    }
    display(std::move(notice), now);
}

void NoticeLine::display(Waiting notice, uint64_t now)
{
    m_text = std::move(notice.text);
    m_held = notice.held;
    m_until = m_held ? 0 : now + shown_ms;
}

void NoticeLine::show(std::string text, uint64_t now) { put({ std::move(text), false }, now); }

void NoticeLine::hold(std::string text, uint64_t now) { put({ std::move(text), true }, now); }

void NoticeLine::show_next(uint64_t now)
{
    m_text.clear();
    m_held = false;
    m_until = 0;
    if (m_waiting.empty())
        return;
    Waiting next = std::move(m_waiting.front());
    m_waiting.pop_front();
    display(std::move(next), now);
}

void NoticeLine::user_acted(uint64_t now)
{
    if (m_held)
        show_next(now);
}

void NoticeLine::expire(uint64_t now)
{
    if (!m_held && !m_text.empty() && now >= m_until)
        show_next(now);
}

}
