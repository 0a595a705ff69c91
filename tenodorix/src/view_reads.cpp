#include "tenodorix/view_reads.hpp"

#include <algorithm>
#include <utility>

namespace tenodorix {

void ViewReads::leave(const std::string& view)
{
    std::lock_guard lock(m_mutex);
    auto [first, last] = m_running.equal_range(view);
    for (auto at = first; at != last; ++at)
        at->second->store(true);
    if (std::find(m_left.begin(), m_left.end(), view) != m_left.end())
        return;
    if (m_left.size() == left_kept)
        m_left.pop_front();
    m_left.push_back(view);
}

ViewReads::Flag ViewReads::begin(const std::string& view)
{
    std::lock_guard lock(m_mutex);
    const bool left = std::find(m_left.begin(), m_left.end(), view) != m_left.end();
    auto flag = std::make_shared<std::atomic<bool>>(left);
    m_running.emplace(view, flag);
    return flag;
}

void ViewReads::end(const std::string& view, const Flag& flag)
{
    std::lock_guard lock(m_mutex);
    auto [first, last] = m_running.equal_range(view);
    for (auto at = first; at != last; ++at) {
        if (at->second == flag) {
            m_running.erase(at);
            return;
        }
    }
}

ViewReads::Read::Read(ViewReads& reads, std::optional<std::string> view) : m_reads(reads), m_view(std::move(view))
{
    if (m_view)
        m_flag = m_reads.begin(*m_view);
}

ViewReads::Read::~Read()
{
    if (m_view)
        m_reads.end(*m_view, m_flag);
}

}
