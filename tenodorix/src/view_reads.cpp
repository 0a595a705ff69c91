#include "tenodorix/view_reads.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tenodorix {

namespace {
// How often the watch looks at a read that waits for its handle or is between statements, whose
// deadline it cannot know yet.
constexpr std::chrono::milliseconds between_looks { 100 };
}

void ViewReads::leave(const std::string& view)
{
    std::lock_guard lock(m_mutex);
    for (Under& read : m_under) {
        if (read.view != view)
            continue;
        // The flag first: a statement that starts as the interrupt comes sees it.
        read.flag->store(true);
        read.interrupter->interrupt();
    }
    if (std::find(m_left.begin(), m_left.end(), view) != m_left.end())
        return;
    if (m_left.size() == left_kept)
        m_left.pop_front();
    m_left.push_back(view);
    // A read of it waiting for a write need not wait any longer.
    m_changed.notify_all();
}

void ViewReads::interrupt_all()
{
    std::lock_guard lock(m_mutex);
    for (Under& read : m_under)
        read.interrupter->interrupt();
}

void ViewReads::watch(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        if (m_under.empty()) {
            m_changed.wait(lock, stop, [&] { return !m_under.empty(); });
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> next;
        for (Under& read : m_under) {
            read.interrupter->interrupt_if_late();
            const auto deadline = read.interrupter->deadline();
            const auto look = deadline ? std::max(*deadline, now) : now + between_looks;
            next = next ? std::min(*next, look) : look;
        }
        const std::size_t seen = m_changes;
        m_changed.wait_until(lock, stop, *next, [&] { return m_changes != seen; });
    }
}

ViewReads::Read::Read(ViewReads& reads, std::optional<std::string> view, std::optional<teno_db::FileIdentity> file)
    : m_reads(reads)
{
    std::unique_lock lock(m_reads.m_mutex);
    const auto left = [&] {
        return view && std::find(m_reads.m_left.begin(), m_reads.m_left.end(), *view) != m_reads.m_left.end();
    };
    if (file) {
        const auto& writes = m_reads.m_writes;
        m_reads.m_changed.wait(lock,
            [&] { return left() || std::find(writes.begin(), writes.end(), *file) == writes.end(); });
    }
    auto flag = std::make_shared<std::atomic<bool>>(left());
    m_at = m_reads.m_under.insert(m_reads.m_under.end(),
        Under { std::move(view), std::move(file), std::move(flag), std::make_shared<teno_db::Interrupter>() });
    ++m_reads.m_changes;
    // Started here rather than with the program: nothing starts a thread before GTK is set up.
    if (!m_reads.m_watch.joinable())
        m_reads.m_watch = std::jthread([reads = &m_reads](std::stop_token stop) { reads->watch(stop); });
    m_reads.m_changed.notify_all();
}

ViewReads::Read::~Read()
{
    std::lock_guard lock(m_reads.m_mutex);
    m_reads.m_under.erase(m_at);
    ++m_reads.m_changes;
    m_reads.m_changed.notify_all();
}

bool ViewReads::Read::gave_way() const
{
    std::lock_guard lock(m_reads.m_mutex);
    return m_at->gave_way;
}

ViewReads::Write::Write(ViewReads& reads, std::optional<teno_db::FileIdentity> file) : m_reads(reads), m_file(file)
{
    if (!m_file)
        return;
    std::unique_lock lock(m_reads.m_mutex);
    m_reads.m_writes.push_back(*m_file);
    const auto beside = [&](const Under& read) { return read.file == m_file; };
    for (Under& read : m_reads.m_under) {
        if (!beside(read))
            continue;
        read.gave_way = true;
        // The flag first: a statement that starts as the interrupt comes sees it.
        read.flag->store(true);
        read.interrupter->interrupt();
    }
    // Stopped within one step of SQLite's; one still waiting for Open sees its flag once it has it.
    m_reads.m_changed.wait(lock, [&] { return std::none_of(m_reads.m_under.begin(), m_reads.m_under.end(), beside); });
}

ViewReads::Write::~Write()
{
    if (!m_file)
        return;
    std::lock_guard lock(m_reads.m_mutex);
    m_reads.m_writes.erase(std::find(m_reads.m_writes.begin(), m_reads.m_writes.end(), *m_file));
    ++m_reads.m_changes;
    m_reads.m_changed.notify_all();
}

}
