// The page's reads, each from its start to its end, and the views they are for, by the token the
// page sends with them. When the page leaves a view (another table, another file) it says so with
// leave_view, from outside the command queue, and that view's reads stop at once: the one running,
// even within a single step of SQLite's (a table's count), and those still waiting their turn. A
// read of any other token is never touched, so a stop that comes late cannot hit the next view's
// reads. A watch thread, started with the first read, stops a read whose budget runs out within
// such a step, where the read's own progress handler never looks at the clock.
//
// A read may also run beside its database's handle, on a handle of its own (a table's count), so
// that nothing done on the file waits for it. A write of that file stops such reads first and
// waits for them to end, and none starts until the write is over: a reader would keep the writer
// from committing (it holds its lock on a file with a rollback journal), or count what the write
// changes. Files are told apart by what they are, not by the name they were chosen under: the
// reads of one file opened under two names (a hard link, a path through a linked folder) all stop
// for a write of it.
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
#include <vector>

#include "teno_db/open/file_identity.hpp"
#include "teno_db/sql/read_budget.hpp"

namespace tenodorix {

class ViewReads {
public:
    using Flag = std::shared_ptr<std::atomic<bool>>;

private:
    struct Under {
        std::optional<std::string> view;
        std::optional<teno_db::FileIdentity> file; // read beside a handle of this file
        Flag flag;
        std::shared_ptr<teno_db::Interrupter> interrupter;
        bool gave_way = false; // stopped for a write of its file
    };

public:
    // Stops the view's reads, and those of it that start later.
    void leave(const std::string& view);
    // Stops the reads under way at once, whatever their view: the program is closing, and every
    // handle's stop flag is already set.
    void interrupt_all();

    // One read, from its start to its end: its flag is set once its view is left (already at the
    // start when it was left while the read waited), or, for a read beside the handle of `file`,
    // once a write of that file begins; such a read starts only once a write under way is over
    // (or its view is left meanwhile). The read gives the database its flag and its interrupter
    // (teno_db::ReadBudgets::cancel and ::interrupter).
    class Read {
    public:
        Read(ViewReads& reads, std::optional<std::string> view,
            std::optional<teno_db::FileIdentity> file = std::nullopt);
        ~Read();
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

        const Flag& flag() const { return m_at->flag; }
        const std::shared_ptr<teno_db::Interrupter>& interrupter() const { return m_at->interrupter; }
        // Whether it was told to stop, for either reason.
        bool stopped() const { return m_at->flag->load(); }
        // Whether a write of its file stopped it.
        bool gave_way() const;

    private:
        ViewReads& m_reads;
        std::list<Under>::iterator m_at;
    };

    // One write of a file, from its start to its end: the reads beside that file's handle are
    // stopped and waited for, and none starts until it ends. Take it before any state map (such a
    // read takes Open for a moment). Without a file it does nothing.
    class Write {
    public:
        Write(ViewReads& reads, std::optional<teno_db::FileIdentity> file);
        ~Write();
        Write(const Write&) = delete;
        Write& operator=(const Write&) = delete;

    private:
        ViewReads& m_reads;
        std::optional<teno_db::FileIdentity> m_file;
    };

    // How many left views are remembered for reads that have not started yet.
    static constexpr std::size_t left_kept = 256;

private:
    void watch(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::list<Under> m_under; // the reads under way, waiting for their handle or reading it
    std::size_t m_changes = 0;
    std::deque<std::string> m_left;              // oldest first
    std::vector<teno_db::FileIdentity> m_writes; // the files being written
    // Last, so it is stopped and joined before what it uses goes.
    std::jthread m_watch;
};

}
