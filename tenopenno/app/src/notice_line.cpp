#include "tenopenno/notice_line.hpp"

#include "teno_base/text.hpp"

#include <algorithm>
#include <utility>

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

void NoticeLine::withdraw(std::string_view text, uint64_t now)
{
    std::erase_if(m_waiting, [&](const Waiting& w) { return w.text == text; });
    if (!m_text.empty() && m_text == text)
        show_next(now);
}

std::vector<std::string> wrap_notice(std::string_view text, float width,
    const std::function<float(std::string_view)>& measure)
{
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](std::string_view candidate) { return measure(candidate) <= width; };
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.empty())
            lines.push_back(std::exchange(line, {}));
        // A word wider than a line is cut between characters, each line taking what fits.
        for (std::size_t at = 0; at < word.size();) {
            std::size_t next = at + 1;
            while (next < word.size() && teno_base::text::is_continuation_byte(word[next]))
                ++next;
            if (!line.empty() && !fits(line + std::string(word.substr(at, next - at))))
                lines.push_back(std::exchange(line, {}));
            line.append(word.substr(at, next - at));
            at = next;
        }
    }
    if (!line.empty() || lines.empty())
        lines.push_back(std::move(line));
    return lines;
}

}
