// The page's reads, each from its start to its end, and the views they are for, by the token the
// page sends with them. When the page leaves a view (another table, another file) it says so with
// leave_view, from outside the command queue, and that view's reads stop at once: the one running,
// even within a single step of SQLite's (a table's count), and those still waiting their turn. A
// read of any other token is never touched, so a stop that comes late cannot hit the next view's
// reads. A watch thread, started with the first read, stops a read whose budget runs out within
// such a step, where the read's own progress handler never looks at the clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "teno_db/sql/read_budget.hpp"

namespace tenodorix {

class ViewReads {
public:
    using Flag = std::shared_ptr<std::atomic<bool>>;

private:
    struct Under {
        std::optional<std::string> view;
        Flag flag;
        std::shared_ptr<teno_db::Interrupter> interrupter;
    };

public:
    // Stops the view's reads, and those of it that start later.
    void leave(const std::string& view);
    // Stops the reads under way at once, whatever their view: the program is closing, and every
    // handle's stop flag is already set.
    void interrupt_all();

    // One read, from its start to its end: its flag is set once its view is left (already at the
    // start when it was left while the read waited). The read gives the database its flag and its
    // interrupter (teno_db::ReadBudgets::cancel and ::interrupter).
    class Read {
    public:
        Read(ViewReads& reads, std::optional<std::string> view);
        ~Read();
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

        const Flag& flag() const { return m_at->flag; }
        const std::shared_ptr<teno_db::Interrupter>& interrupter() const { return m_at->interrupter; }
        bool stopped() const { return m_at->flag->load(); }

    private:
        ViewReads& m_reads;
        std::list<Under>::iterator m_at;
    };

    // How many left views are remembered for reads that have not started yet.
    static constexpr std::size_t left_kept = 256;

private:
    void watch(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::list<Under> m_under; // the reads under way, waiting for their handle or reading it
    std::size_t m_changes = 0;
    std::deque<std::string> m_left; // oldest first
    // Last, so it is stopped and joined before what it uses goes.
    std::jthread m_watch;
};

}
