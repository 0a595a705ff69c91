// Time limits on the reads made for the page. A view or query that never ends would otherwise
// hold its database (and every command waiting for it) forever, and an export of one would fill
// the disk. A read that runs out stops with Error::Message (over_budget_text).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace teno_db {

class BudgetScope;

// Lets another thread stop one read at once, also inside a single step of SQLite's, where no
// progress handler is called (counting a table's rows is one step). It reaches the connection
// only while the read's statements run, under a lock that their end takes too: never a statement
// of the handle's next read, nor the read's own clean-up (a rollback, a setting restored).
class Interrupter {
public:
    // Any thread: the read's statement running now stops. Whoever calls this sets the read's
    // `cancel` or `stop` flag first, so that a statement just starting stops as well.
    void interrupt();
    // Any thread: the read stops as having run out of its budget, if its deadline has passed.
    void interrupt_if_late();
    // When the read running now runs out of its budget; none while no statement of it runs or
    // once it has run out.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> deadline() const;

private:
    friend class BudgetScope;
    mutable std::mutex m_mutex;
    BudgetScope* m_running = nullptr;
};

struct ReadBudgets {
    // Counting, pages of a table, following a key and the console query.
    std::chrono::milliseconds page { 15000 };
    // A CSV export streams the whole result, so it may take longer.
    std::chrono::milliseconds csv_export { 120000 };
    // Once this is set, every read stops at its next look at the clock, whatever is left of its
    // budget (the program is closing and waits for the read to end). It then fails as SQLite's
    // "interrupted".
    std::shared_ptr<const std::atomic<bool>> stop;
    // The same for the reads made while it is given: the caller sets it for one read and stops
    // that read alone (the page left what it was for), whatever the handle's next read is.
    std::shared_ptr<const std::atomic<bool>> cancel;
    // Given with `cancel` for the same read: how another thread stops it within a step, and ends
    // it when it outlives its budget in one.
    std::shared_ptr<Interrupter> interrupter;
};

// What a read was for, which decides what its text tells the user to do once it runs out: a
// table view cannot narrow its read or give it a LIMIT as a query can.
enum class BudgetedRead {
    Query,      // a console query or an export
    Count,      // a table's or view's row count
    FirstPage,  // a table's first page, in the natural order or through an index
    Page,       // a later page, in the natural order or through an index
    SortedPage, // a page of rows in the order of a column without an index
    // A page in the order of a column whose index cannot give it (another collation, a partial index).
    SortedPastIndex,
    Lookup, // the rows whose column holds a value (a filter, a followed key)
};

// "this read was stopped after 15 seconds, ...; " and what to do about it, for the budget that
// ran out; a count names its `object`.
std::string over_budget_text(std::chrono::milliseconds budget, BudgetedRead read = BudgetedRead::Query,
    std::string_view object = {});

}
