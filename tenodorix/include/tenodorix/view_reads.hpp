// The page's reads that belong to one of its views, by the token the page sends with them. When
// the page leaves a view (another table, another file) it says so with leave_view, from outside
// the command queue, and that view's reads stop at once: the one running and those still waiting
// their turn. A read of any other token is never touched, so a stop that comes late cannot hit
// the next view's reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tenodorix {

class ViewReads {
public:
    using Flag = std::shared_ptr<std::atomic<bool>>;

    // Stops the view's reads, and those of it that start later.
    void leave(const std::string& view);

    // One read of a view, from its start to its end: its flag is set once the view is left
    // (already at the start when it was left while the read waited).
    class Read {
    public:
        Read(ViewReads& reads, std::optional<std::string> view);
        ~Read();
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

        const Flag& flag() const { return m_flag; }
        bool stopped() const { return m_flag && m_flag->load(); }

    private:
        ViewReads& m_reads;
        std::optional<std::string> m_view;
        Flag m_flag;
    };

    // How many left views are remembered for reads that have not started yet.
    static constexpr std::size_t left_kept = 256;

private:
    Flag begin(const std::string& view);
    void end(const std::string& view, const Flag& flag);

    std::mutex m_mutex;
    std::multimap<std::string, Flag> m_running;
    std::deque<std::string> m_left; // oldest first
};

}
